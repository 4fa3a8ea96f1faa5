/*
 * A modal dialog that shows a message, the chosen save folder and that folder's free space. The
 * free space refreshes whenever the location text changes and once a second from FreeSpaceTimer.
 * OK passes the folder to saveLocationProblem and accepts only when that returns no text. Cancel
 * Recording asks for confirmation and then rejects. askForNewSaveLocation runs the dialog and
 * hands back the folder. freeBytesOf is the only source of free space for both the display and the
 * check, so replacing it changes both.
 */
#include "ChangeOutputDirFrm.h"

#include "AppOptions.h"
#include "CaptureActivity.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

TChangeOutputDirForm::TChangeOutputDirForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("ChangeOutputDirForm"));
    setWindowTitle(tr("Change Output Directory"));
    // freeBytesOf is set before the initial setLocation further down in this constructor, because
    // setLocation calls refreshFreeSpace, which calls it.
    freeBytesOf = [](const QString& folder) { return ::freeBytes(folder); };

    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setWordWrap(true);
    MessageLabel->setMinimumWidth(420);
    LocationEdit = new QLineEdit(this);
    LocationEdit->setObjectName(QStringLiteral("LocationEdit"));
    LocationEdit->setReadOnly(true);
    BrowseBttn = new QPushButton(QStringLiteral("..."), this);
    BrowseBttn->setObjectName(QStringLiteral("BrowseBttn"));
    BrowseBttn->setFixedWidth(32);
    FreeSpaceLabel = new QLabel(this);
    FreeSpaceLabel->setObjectName(QStringLiteral("FreeSpaceLabel"));
    OKBttn = new QPushButton(tr("OK"), this);
    OKBttn->setObjectName(QStringLiteral("OKBttn"));
    OKBttn->setDefault(true);
    CancelRecordingBttn = new QPushButton(tr("Cancel Recording"), this);
    CancelRecordingBttn->setObjectName(QStringLiteral("CancelRecordingBttn"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Recording Save Location"), this), 0, 0);
    grid->addWidget(LocationEdit, 0, 1);
    grid->addWidget(BrowseBttn, 0, 2);
    grid->addWidget(new QLabel(tr("Free Space:"), this), 1, 0);
    grid->addWidget(FreeSpaceLabel, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBttn);
    buttons->addWidget(CancelRecordingBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageLabel);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    FreeSpaceTimer = new QTimer(this);
    FreeSpaceTimer->setObjectName(QStringLiteral("FreeSpaceTimer"));
    FreeSpaceTimer->setInterval(1000);
    connect(FreeSpaceTimer, &QTimer::timeout, this, &TChangeOutputDirForm::refreshFreeSpace);
    connect(LocationEdit, &QLineEdit::textChanged, this, &TChangeOutputDirForm::refreshFreeSpace);
    connect(BrowseBttn, &QPushButton::clicked, this, &TChangeOutputDirForm::BrowseBttnClick);
    connect(OKBttn, &QPushButton::clicked, this, &TChangeOutputDirForm::OKBttnClick);
    connect(CancelRecordingBttn, &QPushButton::clicked, this,
            &TChangeOutputDirForm::CancelRecordingBttnClick);

    // When no options exist, the location starts empty.
    if (TAppOptions::exists())
        setLocation(TAppOptions::instance().vaduStorage);
    FreeSpaceTimer->start();
}

void TChangeOutputDirForm::setMessage(const QString& message)
{
    QString shown = message;
    // Carriage returns become line breaks, so "a\r\nb" is shown with an empty line between a and
    // b.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    MessageLabel->setText(shown);
}

void TChangeOutputDirForm::setLocation(const QString& folder)
{
    LocationEdit->setText(folder);
    refreshFreeSpace();
}

QString TChangeOutputDirForm::newLocation() const
{
    return LocationEdit->text().trimmed();
}

int TChangeOutputDirForm::showModalWith(const QString& message)
{
    setMessage(message);
    return exec();
}

void TChangeOutputDirForm::refreshFreeSpace()
{
    const qint64 bytes = freeBytesOf(newLocation());
    // Example: 5242880 bytes shows "5.00 MB" in the locale's number format. An error value below
    // zero is shown as 0.00.
    FreeSpaceLabel->setText(QLocale().toString(double(std::max<qint64>(bytes, 0)) / 1048576.0, 'f', 2) +
                            QStringLiteral(" MB"));
}

void TChangeOutputDirForm::BrowseBttnClick()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Select the Save Location"), newLocation());
    if (!chosen.isEmpty())
        setLocation(chosen);
}

void TChangeOutputDirForm::OKBttnClick()
{
    const QString folder = newLocation();
    // A path that is not a directory is checked with 0 free bytes and not queried. A negative
    // count from freeBytesOf is also treated as 0.
    const qint64 bytes = QFileInfo(folder).isDir() ? freeBytesOf(folder) : -1;
    const QString problem = saveLocationProblem(folder, std::max<qint64>(bytes, 0));
    if (!problem.isEmpty()) {
        // The dialog stays open after the error, so the user can pick another folder.
        showErrorBox(problem);
        return;
    }
    accept();
}

void TChangeOutputDirForm::CancelRecordingBttnClick()
{
    if (askYesNo(tr("Are you sure you want to cancel the recording?")))
        reject();
}

bool askForNewSaveLocation(const QString& message, QString& folder, QWidget* parent)
{
    TChangeOutputDirForm form(parent);
    // The form lives only for this call. On Cancel, or on a reject after Cancel Recording, folder
    // is left untouched.
    if (form.showModalWith(message) != QDialog::Accepted)
        return false;
    folder = form.newLocation();
    return true;
}
