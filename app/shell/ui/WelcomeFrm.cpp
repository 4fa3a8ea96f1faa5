/*
 * Builds the welcome window and reacts to its controls. Only one instance exists at a time: a
 * guarded pointer holds it, and it deletes itself on close, which nulls the pointer. The
 * show-at-start check box writes straight to the application options. The settings button posts
 * the caller's callback and then closes the window, so the callback runs after this window has
 * gone.
 */
#include "WelcomeFrm.h"

#include "AppOptions.h"
#include "ShellPictures.h"
#include "UtilsGui.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPointer<TWelcomeForm> g_welcome;

} // namespace

TWelcomeForm::TWelcomeForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("WelcomeForm"));
    setWindowTitle(tr("Welcome"));
    // Closing deletes the window, and that is what makes g_welcome null again for showNonModal and
    // current().
    setAttribute(Qt::WA_DeleteOnClose);

    const QPixmap background = shellPicture(QStringLiteral("welcome"));
    Picture = new QLabel(this);
    Picture->setObjectName(QStringLiteral("Picture"));
    Picture->setPixmap(background);
    // The device-independent size keeps the label at the picture's logical size, so an @2x picture
    // is not shown twice as large.
    Picture->setFixedSize(background.deviceIndependentSize().toSize());
    Picture->setAccessibleName(tr("Welcome to Velunor Podeska"));

    const QPixmap small = shellPicture(QStringLiteral("welcome_settings"));
    const QSize smallSize = small.deviceIndependentSize().toSize();
    // The button is a child of the picture so it can be placed over it with move().
    SettingsPicture = new QToolButton(Picture);
    SettingsPicture->setObjectName(QStringLiteral("SettingsPicture"));
    SettingsPicture->setIcon(QIcon(small));
    SettingsPicture->setIconSize(smallSize);
    SettingsPicture->setAutoRaise(true);
    SettingsPicture->setCursor(Qt::PointingHandCursor);
    SettingsPicture->setFocusPolicy(Qt::StrongFocus);
    SettingsPicture->setToolTip(tr("Set up recording in the options"));
    SettingsPicture->setAccessibleName(tr("Set up recording"));
    SettingsPicture->setAccessibleDescription(tr("Opens the options and closes this window"));
    // The 6 pixels are room for the button's frame around the icon.
    SettingsPicture->setFixedSize(smallSize + QSize(6, 6));
    // This puts the button 20 pixels in from the picture's bottom-right corner. It works because
    // the picture's fixed size is already set.
    SettingsPicture->move(Picture->width() - SettingsPicture->width() - 20,
                          Picture->height() - SettingsPicture->height() - 20);

    ShowAtStartBox = new QCheckBox(tr("&Show this window when Podeska starts"), this);
    ShowAtStartBox->setObjectName(QStringLiteral("ShowAtStartBox"));
    ShowAtStartBox->setAccessibleName(tr("Show this window when Podeska starts"));
    // Without loaded options the box starts unchecked, and ShowAtStartBoxClick will not save.
    ShowAtStartBox->setChecked(TAppOptions::exists() && TAppOptions::instance().showWelcomeWindow);
    CloseBttn = new QPushButton(tr("Close"), this);
    CloseBttn->setObjectName(QStringLiteral("CloseBttn"));
    CloseBttn->setAccessibleName(tr("Close"));
    CloseBttn->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(ShowAtStartBox);
    row->addStretch(1);
    row->addWidget(CloseBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Picture);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // clicked fires only on user action, not on the setChecked above, so building the window never
    // writes the options.
    connect(ShowAtStartBox, &QCheckBox::clicked, this, &TWelcomeForm::ShowAtStartBoxClick);
    connect(SettingsPicture, &QToolButton::clicked, this, &TWelcomeForm::SettingsPictureClick);
    connect(CloseBttn, &QPushButton::clicked, this, &QWidget::close);
    CloseBttn->setFocus();
}

TWelcomeForm* TWelcomeForm::showNonModal(QWidget* parent, std::function<void()> openSettings)
{
    if (!g_welcome) {
        g_welcome = new TWelcomeForm(parent);
        g_welcome->show();
    }
    // The callback is replaced on every call, including when the window already exists. The window
    // is only shown when it is first made.
    g_welcome->m_openSettings = std::move(openSettings);
    bringWindowForward(g_welcome);
    return g_welcome;
}

TWelcomeForm* TWelcomeForm::current()
{
    return g_welcome;
}

void TWelcomeForm::ShowAtStartBoxClick(bool checked)
{
    if (!TAppOptions::exists())
        return;
    TAppOptions::instance().showWelcomeWindow = checked;
    TAppOptions::instance().save();
}

void TWelcomeForm::SettingsPictureClick()
{
    // Posted: the settings dialog is modal and opens after this window has gone.
    if (m_openSettings) {
        // The parent or the application is used instead of this window because the window deletes
        // itself on close, and a destroyed context would drop the posted call.
        QObject* context =
            parentWidget() ? static_cast<QObject*>(parentWidget()) : QCoreApplication::instance();
        QTimer::singleShot(0, context, m_openSettings);
    }
    close();
}
