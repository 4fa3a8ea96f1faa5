/*
 * Builds the modal diagnostic-options dialog and carries out its buttons. The constructor fills a
 * checkable list with one item per described log type and keeps each type's registered name in the
 * item. Check boxes only change on screen until OK writes every item's state back to the logger.
 * The dialog also opens the current log file in the desktop's editor. It can save a support bundle
 * through the replaceable `chooseBundlePath` picker, and the bundle's contents depend on the
 * AV-settings check box.
 */
#include "DiagnosticOptionsFrm.h"

#include "Logger.h"
#include "SupportBundle.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The untranslated registered name, kept so that OK can find the log type even though the item
// shows a translated description.
constexpr int kTypeNameRole = Qt::UserRole;

QString askBundlePath(QWidget* parent, const QString& suggested)
{
    // An empty result means the user cancelled, and SaveBundleBttnClick then stops.
    return QFileDialog::getSaveFileName(
        parent, QApplication::translate("TDiagnosticOptionsForm", "Save Support Bundle"), suggested,
        QApplication::translate("TDiagnosticOptionsForm", "Support bundles (*.tar.gz)"));
}

} // namespace

// This defaults to the real file dialog. A test can assign a function that returns a fixed path or
// an empty one.
std::function<QString(QWidget*, const QString&)> TDiagnosticOptionsForm::chooseBundlePath = askBundlePath;

TDiagnosticOptionsForm::TDiagnosticOptionsForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("DiagnosticOptionsForm"));
    setWindowTitle(tr("Diagnostic Options"));
    setModal(true);

    auto* listLabel = new QLabel(tr("&Log the details of:"), this);
    LogTypeList = new QListWidget(this);
    LogTypeList->setObjectName(QStringLiteral("LogTypeList"));
    LogTypeList->setAccessibleName(tr("Log types"));
    LogTypeList->setAccessibleDescription(tr("Each checked item writes its details to the diagnostic file"));
    LogTypeList->setMinimumSize(320, 220);
    listLabel->setBuddy(LogTypeList);

    CheckAllBttn = new QPushButton(tr("Check &All"), this);
    CheckAllBttn->setObjectName(QStringLiteral("CheckAllBttn"));
    CheckAllBttn->setAccessibleName(tr("Check All"));
    CheckAllBttn->setAutoDefault(false);

    auto* fileLabel = new QLabel(tr("Diagnostic &File:"), this);
    LogFileEdit = new QLineEdit(this);
    LogFileEdit->setObjectName(QStringLiteral("LogFileEdit"));
    // Read-only because the field only shows where the logger writes; the "..." button opens that
    // file.
    LogFileEdit->setReadOnly(true);
    LogFileEdit->setAccessibleName(tr("Diagnostic File"));
    fileLabel->setBuddy(LogFileEdit);
    OpenLogBttn = new QToolButton(this);
    OpenLogBttn->setObjectName(QStringLiteral("OpenLogBttn"));
    OpenLogBttn->setText(QStringLiteral("..."));
    OpenLogBttn->setToolTip(tr("Open log file in default editor for .log files"));
    OpenLogBttn->setAccessibleName(tr("Open log file"));
    OpenLogBttn->setAccessibleDescription(tr("Open log file in default editor for .log files"));
    OpenLogBttn->setFocusPolicy(Qt::StrongFocus);

    SaveBundleBttn = new QPushButton(tr("Save Support &Bundle..."), this);
    SaveBundleBttn->setObjectName(QStringLiteral("SaveBundleBttn"));
    SaveBundleBttn->setAccessibleName(tr("Save Support Bundle"));
    SaveBundleBttn->setAccessibleDescription(
        tr("Saves the logs, the settings without the password, versions and device details in one file "
           "to send to support"));
    SaveBundleBttn->setAutoDefault(false);
    IncludeAvSettingsCheck = new QCheckBox(tr("include AV settings"), this);
    IncludeAvSettingsCheck->setObjectName(QStringLiteral("IncludeAvSettingsCheck"));
    IncludeAvSettingsCheck->setAccessibleName(tr("include AV settings"));
    IncludeAvSettingsCheck->setAccessibleDescription(
        tr("Adds the values of the control panel's global settings to the support bundle. They are "
           "device addresses and may hold user names and passwords."));
    // Off by default, so a bundle leaves those values out unless the user asks for them each time
    // the dialog is opened.
    IncludeAvSettingsCheck->setChecked(false);
    BundleLabel = new QLabel(this);
    BundleLabel->setObjectName(QStringLiteral("BundleLabel"));
    BundleLabel->setWordWrap(true);
    BundleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BundleLabel->setAccessibleName(tr("Support bundle saved"));

    QHBoxLayout* buttons = okCancelRow(this, OKBttn, CancelBttn);
    OKBttn->setAccessibleName(tr("OK"));
    CancelBttn->setAccessibleName(tr("Cancel"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(listLabel, 0, 0, 1, 3);
    layout->addWidget(LogTypeList, 1, 0, 1, 3);
    layout->addWidget(CheckAllBttn, 2, 0, Qt::AlignLeft);
    layout->addWidget(fileLabel, 3, 0, 1, 3);
    layout->addWidget(LogFileEdit, 4, 0, 1, 2);
    layout->addWidget(OpenLogBttn, 4, 2);
    layout->addWidget(SaveBundleBttn, 5, 0, Qt::AlignLeft);
    layout->addWidget(IncludeAvSettingsCheck, 5, 1, 1, 2, Qt::AlignLeft);
    layout->addWidget(BundleLabel, 6, 0, 1, 3);
    layout->addLayout(buttons, 7, 0, 1, 3);
    layout->setColumnStretch(1, 1);

    connect(CheckAllBttn, &QPushButton::clicked, this, &TDiagnosticOptionsForm::CheckAllBttnClick);
    connect(OpenLogBttn, &QToolButton::clicked, this, &TDiagnosticOptionsForm::OpenLogBttnClick);
    connect(SaveBundleBttn, &QPushButton::clicked, this, &TDiagnosticOptionsForm::SaveBundleBttnClick);
    connect(OKBttn, &QPushButton::clicked, this, &TDiagnosticOptionsForm::OKBttnClick);

    // The list is filled last, after every widget it uses exists.
    LogFileEdit->setText(TLogger::logFilePath());
    fillLogTypes();
}

bool TDiagnosticOptionsForm::editDiagnostics(QWidget* parent)
{
    // The form lives on the stack for the length of exec(), so nothing outlives the call.
    TDiagnosticOptionsForm form(parent);
    return form.exec() == QDialog::Accepted;
}

// The registry is a map ordered by QString's operator<, which compares UTF-16 code units: the
// ordinal order the list wants. Types without a description are left out, and so keep their state.
void TDiagnosticOptionsForm::fillLogTypes()
{
    for (const auto& [name, type] : TLogger::registeredLogTypes()) {
        if (type.description.trimmed().isEmpty())
            continue;
        // Registered in English; shown in the user's language.
        auto* item = new QListWidgetItem(
            QCoreApplication::translate("LogTypes", type.description.toUtf8().constData()), LogTypeList);
        // There is no Qt::ItemIsEditable, so the translated text cannot be changed; only the check
        // state can.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(type.enabled ? Qt::Checked : Qt::Unchecked);
        // The registered name is stored so OKBttnClick can write the state back to it.
        item->setData(kTypeNameRole, name);
    }
    // A current row gives keyboard users a starting point. An empty list is left without one.
    if (LogTypeList->count() > 0)
        LogTypeList->setCurrentRow(0);
}

void TDiagnosticOptionsForm::CheckAllBttnClick()
{
    // This only changes the boxes on screen. The loggers change when OK is pressed.
    for (int i = 0; i < LogTypeList->count(); ++i)
        LogTypeList->item(i)->setCheckState(Qt::Checked);
}

void TDiagnosticOptionsForm::OpenLogBttnClick()
{
    const QString path = LogFileEdit->text().trimmed();
    // A blank path is ignored rather than handed to the shell.
    if (!path.isEmpty())
        openWithShell(path);
}

void TDiagnosticOptionsForm::SaveBundleBttnClick()
{
    // The suggested file goes on the desktop, or in the home folder when there is no desktop
    // folder. Its name comes from the current time.
    QString folder = desktopFolder();
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString path =
        chooseBundlePath(this, QDir(folder).filePath(supportBundleFileName(QDateTime::currentDateTime())));
    if (path.isEmpty())
        return;
    // The extension is added unless one of the two accepted ones is already there, ignoring case:
    // "logs" becomes "logs.tar.gz", while "logs.TGZ" is kept as it is.
    if (!path.endsWith(QLatin1String(".tar.gz"), Qt::CaseInsensitive) &&
        !path.endsWith(QLatin1String(".tgz"), Qt::CaseInsensitive))
        path += QStringLiteral(".tar.gz");

    QString why;
    // The wait cursor covers gathering and writing, and it is restored before any error box so
    // that box does not show it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TSupportFacts facts = gatherSupportFacts();
    // The check box is read now, at save time, so the choice made just before clicking applies.
    facts.includeAvSettings = IncludeAvSettingsCheck->isChecked();
    const bool saved = writeSupportBundle(path, facts, why);
    QApplication::restoreOverrideCursor();
    // On success the path is shown in the label, where it can be selected; on failure the writer's
    // reason goes in the error box.
    if (saved)
        BundleLabel->setText(tr("Support bundle saved to %1").arg(QDir::toNativeSeparators(path)));
    else
        showErrorBox(tr("The support bundle could not be saved.\n%1").arg(why));
}

void TDiagnosticOptionsForm::OKBttnClick()
{
    // Every listed type is written, checked or not. Types left out of the list because they have
    // no description keep their current state.
    for (int i = 0; i < LogTypeList->count(); ++i) {
        const QListWidgetItem* item = LogTypeList->item(i);
        TLogger::enable(item->data(kTypeNameRole).toString(), item->checkState() == Qt::Checked);
    }
    accept();
}
