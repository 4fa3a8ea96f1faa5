/*
 * Shows one release from the update feed in a dialog: showRelease() fills in the version text and
 * the notes and keeps the release, and the two link buttons later open addresses from that stored
 * copy. The notes browser never follows links itself and loads no resources, so only a click on an
 * http or https link leaves the dialog, through the desktop shell.
 */
#include "SoftwareUpdateFrm.h"

#include "UtilsGui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TReleaseNotesBrowser::TReleaseNotesBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // With both off the browser neither navigates inside itself nor hands links on; the handler
    // below alone decides what is opened and ignores every other scheme.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            openWithShell(url.toString());
    });
}

// Every resource name gets the same empty answer, whatever its type.
QVariant TReleaseNotesBrowser::loadResource(int, const QUrl&)
{
    // Notes come from the network: a picture they name could track who reads them, and a local or
    // relative name would be read from this computer's disk. Empty data, not a null value: for a
    // null value the document goes on to read local files itself.
    return QVariant(QByteArray());
}

TSoftwareUpdateForm::TSoftwareUpdateForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("SoftwareUpdateForm"));
    setWindowTitle(tr("Software Update"));
    resize(560, 420);

    HeadingLabel = new QLabel(tr("A new version of Velunor Podeska is available!"), this);
    HeadingLabel->setObjectName(QStringLiteral("HeadingLabel"));
    QFont bold = HeadingLabel->font();
    bold.setBold(true);
    HeadingLabel->setFont(bold);
    VersionLabel = new QLabel(this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    VersionLabel->setWordWrap(true);

    auto* notesLabel = new QLabel(tr("&Release notes:"), this);
    ReleaseNotes = new TReleaseNotesBrowser(this);
    ReleaseNotes->setObjectName(QStringLiteral("ReleaseNotes"));
    ReleaseNotes->setAccessibleName(tr("Release notes"));
    notesLabel->setBuddy(ReleaseNotes);

    NotesLinkBttn = new QPushButton(tr("Release Notes &Online"), this);
    NotesLinkBttn->setObjectName(QStringLiteral("NotesLinkBttn"));
    NotesLinkBttn->setAccessibleName(tr("Release notes online"));
    DownloadBttn = new QPushButton(tr("Open &Download Page"), this);
    DownloadBttn->setObjectName(QStringLiteral("DownloadBttn"));
    DownloadBttn->setAccessibleName(tr("Open the download page"));
    // The default button, so Enter opens the download page; Close rejects the dialog.
    DownloadBttn->setDefault(true);
    CloseBttn = new QPushButton(tr("Close"), this);
    CloseBttn->setObjectName(QStringLiteral("CloseBttn"));
    CloseBttn->setAccessibleName(tr("Close"));
    connect(DownloadBttn, &QPushButton::clicked, this, &TSoftwareUpdateForm::DownloadBttnClick);
    connect(NotesLinkBttn, &QPushButton::clicked, this, &TSoftwareUpdateForm::NotesLinkBttnClick);
    connect(CloseBttn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(NotesLinkBttn);
    buttons->addStretch(1);
    buttons->addWidget(DownloadBttn);
    buttons->addWidget(CloseBttn);
    auto* column = new QVBoxLayout(this);
    column->addWidget(HeadingLabel);
    column->addWidget(VersionLabel);
    column->addWidget(notesLabel);
    column->addWidget(ReleaseNotes, 1);
    column->addLayout(buttons);
    DownloadBttn->setFocus();
}

void TSoftwareUpdateForm::showRelease(const TAppcastItem& release, const QString& currentVersion)
{
    m_release = release;
    VersionLabel->setText(
        tr("Velunor Podeska %1 is now available; you are running %2. Would you like to open "
           "its download page?")
            .arg(release.displayVersion(), currentVersion));
    // Empty notes get a placeholder that points to the web when a notes address exists; plain text
    // is set as text so that a '<' in it is shown, not parsed.
    if (release.releaseNotes.isEmpty())
        ReleaseNotes->setPlainText(release.releaseNotesLink.isEmpty()
                                       ? tr("This release comes without notes.")
                                       : tr("The release notes are on the web."));
    else if (release.releaseNotesArePlainText)
        ReleaseNotes->setPlainText(release.releaseNotes);
    else
        ReleaseNotes->setHtml(release.releaseNotes);
    // The online notes button appears only when the feed gave a notes address that passed the
    // http/https filter.
    NotesLinkBttn->setVisible(!release.releaseNotesLink.isEmpty());
}

void TSoftwareUpdateForm::DownloadBttnClick()
{
    // downloadPage() falls back to the item's web page when the enclosure gave no address; the
    // dialog is accepted after opening it.
    openWithShell(m_release.downloadPage().toString());
    accept();
}

void TSoftwareUpdateForm::NotesLinkBttnClick()
{
    openWithShell(m_release.releaseNotesLink.toString());
}
