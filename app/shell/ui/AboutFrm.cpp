/*
 * Builds the About window: a picture beside the product name, version, notice and two link-styled
 * buttons, on a white background at a fixed size. Show keeps at most one instance through a
 * guarded pointer that clears itself when the window, deleted on close, goes away; later calls
 * just bring it forward. The buttons open the online help through the system's handler and the
 * licence list as a modal dialog.
 */
#include "AboutFrm.h"

#include "LicensesFrm.h"
#include "ShellPictures.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

// The pointer becomes null once the form is destroyed, which WA_DeleteOnClose makes happen on
// close, so Show then builds a fresh form.
QPointer<TAboutForm> g_about;

// A push button that looks like a link: keyboard and screen readers treat it as a button.
QPushButton* linkButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Not auto-default, so pressing Enter in the window does not trigger a link.
    button->setAutoDefault(false);
    // palette(link) takes the link colour from the current palette.
    button->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); text-decoration: underline; "
                                         "border: none; padding: 2px; text-align: left; }"));
    return button;
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(tr("About"));
    setAttribute(Qt::WA_DeleteOnClose);
    // With auto-fill on, the white window colour is actually painted; the text is forced black so
    // it stays readable on it.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    Picture = new QLabel(this);
    Picture->setObjectName(QStringLiteral("Picture"));
    Picture->setPixmap(shellPicture(QStringLiteral("about")));
    Picture->setAccessibleName(tr("Velunor Podeska"));
    ProductLabel = new QLabel(tr("Velunor Podeska"), this);
    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    QFont big = ProductLabel->font();
    // The product name is drawn at one and a half times the default size, so 9 pt becomes 13.5 pt.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    ProductLabel->setFont(big);
    VersionLabel = new QLabel(tr("Version: ") + fileVersionText(), this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    // The version text can be selected with the mouse and copied.
    VersionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    NoticeLabel = new QLabel(tr("Copyright \u00A9 Velunor. All rights reserved.\n"
                                "Velunor, Torvik, Vozeve Rudiduv and Podeska are trademarks of Velunor.\n"
                                "This program is protected by copyright law and international treaties."),
                             this);
    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    NoticeLabel->setWordWrap(true);
    // The minimum width keeps word wrap from squeezing the notice into a narrow column.
    NoticeLabel->setMinimumWidth(360);

    OnlineHelpLink = linkButton(tr("Online &Help"), QStringLiteral("OnlineHelpLink"), this);
    OnlineHelpLink->setAccessibleName(tr("Online Help"));
    OnlineHelpLink->setAccessibleDescription(tr("Opens the online help in your web browser"));
    LicensesLink = linkButton(tr("&Licenses"), QStringLiteral("LicensesLink"), this);
    LicensesLink->setAccessibleName(tr("Licenses"));
    LicensesLink->setAccessibleDescription(tr("Lists the open-source components and their licences"));

    auto* links = new QHBoxLayout;
    links->addWidget(OnlineHelpLink);
    links->addWidget(LicensesLink);
    links->addStretch(1);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setHorizontalSpacing(18);
    // The picture spans all four rows used by the text column and is top-aligned.
    layout->addWidget(Picture, 0, 0, 4, 1, Qt::AlignTop);
    layout->addWidget(ProductLabel, 0, 1);
    layout->addWidget(VersionLabel, 1, 1);
    layout->addWidget(NoticeLabel, 2, 1);
    layout->addLayout(links, 3, 1);
    // The window takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OnlineHelpLink, &QPushButton::clicked, this, &TAboutForm::OnlineHelpLinkClick);
    connect(LicensesLink, &QPushButton::clicked, this, &TAboutForm::LicensesLinkClick);
}

TAboutForm* TAboutForm::Show(QWidget* parent)
{
    if (!g_about) {
        g_about = new TAboutForm(parent);
        g_about->show();
    }
    // Runs for a new and an existing window alike, so a second call raises the one already open.
    bringWindowForward(g_about);
    return g_about;
}

TAboutForm* TAboutForm::current()
{
    // Null when no About window is open.
    return g_about;
}

void TAboutForm::OnlineHelpLinkClick()
{
    openWithShell(OnlineHelpAddress);
}

void TAboutForm::LicensesLinkClick()
{
    TLicensesForm::showModal(this);
}
