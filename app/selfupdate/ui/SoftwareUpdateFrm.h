#pragma once

#include "Appcast.h"
#include "BaseForm.h"

#include <QTextBrowser>

class QLabel;
class QPushButton;

// Shows release notes without reaching out: no image, style sheet or other resource a note names
// is loaded (remote or local), and a link opens in the user's browser only when clicked.
class TReleaseNotesBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TReleaseNotesBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

// "Software Update": a newer release of the program, its release notes, and a button that opens
// its download page in the user's browser. Nothing is downloaded here.
class TSoftwareUpdateForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TSoftwareUpdateForm(QWidget* parent = nullptr);

    void showRelease(const TAppcastItem& release, const QString& currentVersion);
    const TAppcastItem& release() const { return m_release; }

    QLabel* HeadingLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    TReleaseNotesBrowser* ReleaseNotes = nullptr;
    QPushButton* NotesLinkBttn = nullptr;
    QPushButton* DownloadBttn = nullptr;
    QPushButton* CloseBttn = nullptr;

private:
    void DownloadBttnClick();
    void NotesLinkBttnClick();

    TAppcastItem m_release;
};
