/*
 * Builds the maintenance browser window and runs its actions. The window's layout and links are
 * made once in the constructor. "Go" trims the typed address, hands it to the desktop's default
 * handler and then rebuilds the drop-down from the run's history. The other button launches the
 * firmware utility's jar as a separate process. One shared instance is kept in a guarded pointer,
 * so it is made on first use and reused after that.
 */
#include "BrowserFrm.h"

#include "Utils.h"
#include "UtilsGui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

namespace {

// A QPointer goes null by itself if the dialog is ever deleted, so showShared then makes a new one
// instead of using a dangling pointer.
QPointer<TBrowserForm> g_browser;

} // namespace

TBrowserForm::TBrowserForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BrowserForm"));
    setWindowTitle(tr("CM Firmware Update"));

    auto* addressLabel = new QLabel(tr("&Address:"), this);
    AddressBox = new QComboBox(this);
    AddressBox->setObjectName(QStringLiteral("AddressBox"));
    AddressBox->setEditable(true);
    AddressBox->setInsertPolicy(QComboBox::NoInsert);
    AddressBox->setAccessibleName(tr("Address"));
    AddressBox->lineEdit()->setAccessibleName(tr("Address"));
    AddressBox->setMinimumWidth(420);
    AddressBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addressLabel->setBuddy(AddressBox);

    GoBttn = new QPushButton(tr("&Go"), this);
    GoBttn->setObjectName(QStringLiteral("GoBttn"));
    GoBttn->setAccessibleName(tr("Go"));
    GoBttn->setDefault(true);
    ParvixBttn = new QPushButton(tr("&Parvix"), this);
    ParvixBttn->setObjectName(QStringLiteral("ParvixBttn"));
    ParvixBttn->setAccessibleName(tr("Parvix"));
    ParvixBttn->setToolTip(tr("Open Parvix firmware utility"));
    ParvixBttn->setAccessibleDescription(tr("Open Parvix firmware utility"));
    ParvixBttn->setAutoDefault(false);

    PageLabel = new QLabel(tr("Pages open in your web browser."), this);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    PageLabel->setAlignment(Qt::AlignCenter);
    PageLabel->setMinimumHeight(120);
    PageLabel->setFrameShape(QFrame::StyledPanel);

    auto* layout = new QGridLayout(this);
    layout->addWidget(addressLabel, 0, 0);
    layout->addWidget(AddressBox, 0, 1);
    layout->addWidget(GoBttn, 0, 2);
    layout->addWidget(ParvixBttn, 0, 3);
    layout->addWidget(PageLabel, 1, 0, 1, 4);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);

    connect(GoBttn, &QPushButton::clicked, this, &TBrowserForm::GoBttnClick);
    connect(ParvixBttn, &QPushButton::clicked, this, &TBrowserForm::ParvixBttnClick);
    AddressBox->setFocus();
}

TBrowserForm* TBrowserForm::showShared(QWidget* parent)
{
    // `parent` only counts on the first call; later calls reuse the existing window whatever
    // parent they pass.
    if (!g_browser)
        g_browser = new TBrowserForm(parent);
    g_browser->show();
    bringWindowForward(g_browser);
    return g_browser;
}

void TBrowserForm::GoBttnClick()
{
    navigate(AddressBox->currentText());
}

void TBrowserForm::navigate(const QString& address)
{
    const QString target = address.trimmed();
    // An address that is blank after trimming neither opens anything nor enters the history.
    if (target.isEmpty())
        return;
    // The result of opening is not checked, so the address is recorded even when no handler takes
    // it.
    openWithShell(target);
    navigationCompleted(target);
}

void TBrowserForm::navigationCompleted(const QString& address)
{
    // The history is changed first, so the list rebuilt below already holds the new address.
    m_history.add(address);
    setWithoutEvent(AddressBox, [&] {
        AddressBox->clear();
        AddressBox->addItems(m_history.entries());
        // The list is cleared and refilled, so the new address is looked up again to reselect it.
        // If the history does not hold it, indexOf gives -1 and the box ends up with no current
        // item.
        AddressBox->setCurrentIndex(int(m_history.entries().indexOf(address)));
    });
}

// The working folder is the program's own folder, so the relative "Parvix.jar" is found there
// whatever the current directory is.
void TBrowserForm::ParvixBttnClick()
{
    // The utility's own window reports its problems; whether it started is not checked.
    QProcess::startDetached(QStringLiteral("java"), {QStringLiteral("-jar"), QStringLiteral("Parvix.jar")},
                            executableFolder());
}
