/*
 * Single tool window showing the tower's microphone channels. A file-scope QPointer holds the one
 * instance; openShared creates it on demand, and WA_DeleteOnClose frees it after close. At close,
 * FormClose clears the pointer, saves the position and unregisters the listener. Each channel is a
 * focusable panel found again by object name, so refresh reaches its icon, label and battery
 * through panelPart rather than stored pointers. Showing the window and tower detail changes both
 * call refresh, which makes panels visible only while exactly one tower is connected.
 */
#include "MicrophonesFrm.h"

#include "AppOptions.h"
#include "DevicePictures.h"
#include "FormPositions.h"
#include "MicUtils.h"
#include "TowerManager.h"
#include "UtilsGui.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The QPointer also becomes null on its own when the window is deleted by its owner.
QPointer<TMicrophonesForm> g_microphones;

QChar channelLetter(int number)
{
    // Channel numbers start at 1, e.g. 3 gives 'C'.
    return QLatin1Char(char('A' + number - 1));
}

QString channelProperty(const char* prefix, int number, const char* suffix)
{
    // Example: ("CH", 2, "NAME") gives "CHBNAME", and ("Channel", 1, "Battery") gives
    // "ChannelABattery".
    return QLatin1String(prefix) + channelLetter(number) + QLatin1String(suffix);
}

QString micTypeText(EMicType type)
{
    switch (type) {
    case EMicType::Teacher:
        return TMicrophonesForm::tr("Teacher microphone");
    case EMicType::Student:
        return TMicrophonesForm::tr("Student microphone");
    // Both, like any value not listed, gets the generic text below.
    case EMicType::Both:
        break;
    }
    return TMicrophonesForm::tr("Microphone");
}

} // namespace

void TMicrophonesForm::openShared(QWidget* owner)
{
    if (!g_microphones)
        g_microphones = new TMicrophonesForm(owner);
    g_microphones->show();
    // Also brings an existing, already shown window to the front.
    bringWindowForward(g_microphones);
}

TMicrophonesForm* TMicrophonesForm::sharedInstance()
{
    return g_microphones;
}

TMicrophonesForm::TMicrophonesForm(QWidget* owner) : TBaseForm(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("MicrophonesForm"));
    setWindowTitle(tr("Microphones"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Together with the fixed-size layout, the window keeps the size of its panels.
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    QWidget* previous = nullptr;
    for (int n = 1; n <= kChannelCount; ++n) {
        const QString base = QStringLiteral("Mic%1").arg(n);
        auto* panel = new QFrame(this);
        panel->setObjectName(base + QStringLiteral("Panel"));
        panel->setFrameShape(QFrame::StyledPanel);
        // Focusable, so that the keyboard reaches each channel and a screen reader reads its
        // identity (the tooltip) as the description.
        panel->setFocusPolicy(Qt::StrongFocus);
        panel->setAccessibleName(tr("Channel %1").arg(channelLetter(n)));
        // The selector matches only this panel's object name, so the dotted focus border does not
        // reach the labels inside it.
        panel->setStyleSheet(QStringLiteral("QFrame#%1:focus { border: 1px dotted palette(highlight); }")
                                 .arg(panel->objectName()));

        auto* icon = new QLabel(panel);
        icon->setObjectName(base + QStringLiteral("Icon"));
        icon->setFixedSize(32, 32);
        icon->setAccessibleName(tr("Microphone"));

        auto* label = new QLabel(tr("Mic Name..."), panel);
        label->setObjectName(base + QStringLiteral("Label"));
        label->setMinimumWidth(120);
        label->setAccessibleName(tr("Channel %1 name").arg(channelLetter(n)));

        auto* battery = new QLabel(panel);
        battery->setObjectName(base + QStringLiteral("Battery"));
        battery->setFixedSize(32, 16);
        battery->setAccessibleName(tr("Battery"));

        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(6, 4, 6, 4);
        row->addWidget(icon);
        row->addWidget(label, 1);
        row->addWidget(battery);
        layout->addWidget(panel);
        // Tab moves through the panels in channel order A to E.
        if (previous)
            setTabOrder(previous, panel);
        previous = panel;
    }
    // Runs while still in the constructor, so the listener is registered before the first show.
    FormCreate();
}

TMicrophonesForm::~TMicrophonesForm()
{
    // Also when the owner window frees it without a close.
    if (m_listening)
        TTowerManager::removeListener(this);
}

QWidget* TMicrophonesForm::panel(int number) const
{
    return findChild<QWidget*>(QStringLiteral("Mic%1Panel").arg(number));
}

QLabel* TMicrophonesForm::panelPart(int number, const QString& part) const
{
    QWidget* p = panel(number);
    if (!p)
        return nullptr;
    QString name = p->objectName();
    // Swaps "Panel" in the object name for the part, e.g. Mic3Panel with "Battery" looks up
    // Mic3Battery.
    name.replace(QStringLiteral("Panel"), part);
    return p->findChild<QLabel*>(name);
}

void TMicrophonesForm::FormCreate()
{
    restoreFormPosition(TAppOptions::instance(), this);
    TTowerManager::addListener(this);
    m_listening = true;
}

void TMicrophonesForm::FormShow()
{
    // Panels are shown only with exactly one tower; with none or several they stay hidden.
    refresh(TTowerManager::numTowersConnected() == 1);
}

void TMicrophonesForm::FormClose()
{
    // The flag makes the destructor skip a second removeListener after a close.
    if (m_listening)
        TTowerManager::removeListener(this);
    m_listening = false;
    saveFormPosition(TAppOptions::instance(), this);
    // Cleared at close rather than at deletion, which WA_DeleteOnClose defers, so openShared
    // builds a fresh window instead of reusing the closing one.
    g_microphones = nullptr;
}

void TMicrophonesForm::refresh(bool showPanels)
{
    const bool threeChannels = TTowerManager::boolValue(QStringLiteral("ThreeChannelReceiverPresent"));
    // Without the three-channel receiver only channels 1 and 2 are read; channels 3 to 5 keep
    // their earlier contents and are hidden below.
    const int filled = threeChannels ? kChannelCount : 2;
    for (int n = 1; n <= filled; ++n) {
        const QString name = TTowerManager::strValue(channelProperty("CH", n, "NAME"));
        const QString serial = TTowerManager::strValue(channelProperty("CH", n, "SERIAL"));
        const QString version = TTowerManager::strValue(channelProperty("CH", n, "VERSION"));
        const bool active = TTowerManager::boolValue(channelProperty("Channel", n, "Active"));
        const int level =
            shownBatteryLevel(active, TTowerManager::intValue(channelProperty("Channel", n, "Battery")));
        const EMicType type = micTypeFromSerial(serial);

        QLabel* label = panelPart(n, QStringLiteral("Label"));
        label->setText(name);
        label->setEnabled(active);

        QLabel* icon = panelPart(n, QStringLiteral("Icon"));
        icon->setPixmap(devicePicture(micImageName(type, active)));
        icon->setAccessibleDescription(active ? micTypeText(type)
                                              : tr("%1, not active").arg(micTypeText(type)));

        QLabel* battery = panelPart(n, QStringLiteral("Battery"));
        battery->setPixmap(devicePicture(batteryImageName(active, level)));
        battery->setAccessibleDescription(tr("Level %1 of 5").arg(level));
        battery->show();

        const QString hint = micChannelHint(channelLetter(n), name, serial, version);
        panel(n)->setToolTip(hint);
        // The same hint serves as tooltip and as the description a screen reader reads when the
        // panel has focus.
        panel(n)->setAccessibleDescription(hint);
    }
    for (int n = 1; n <= kChannelCount; ++n)
        panel(n)->setVisible(showPanels && (n <= 2 || threeChannels));
}

void TMicrophonesForm::showEvent(QShowEvent* event)
{
    TBaseForm::showEvent(event);
    // Spontaneous show events come from the window system, e.g. when restoring a minimised window;
    // only shows by the application refresh.
    if (!event->spontaneous())
        FormShow();
}

void TMicrophonesForm::closeEvent(QCloseEvent* event)
{
    // Every close, whether from the close box, Escape or leaveTower, goes through FormClose before
    // the window is freed.
    FormClose();
    event->accept();
}

void TMicrophonesForm::reject()
{
    // QDialog's reject would only hide the window; closing runs closeEvent and frees it.
    close(); // Escape closes the window like its close box
}

void TMicrophonesForm::leaveTower()
{
    close();
}

void TMicrophonesForm::towerDetailsChanged(const QStringList& /*changedProperties*/)
{
    refresh(TTowerManager::numTowersConnected() == 1);
}
