/*
 * Builds the modal name prompt and runs it. promptForRecordingName() fills the form with a cleaned
 * proposed name, waits for the user, and joins the accepted name with a time stamp, while a
 * file-wide flag tells other code that the prompt is open.
 */
#include "SetRecordingNameFrm.h"

#include "AppOptions.h"
#include "FileNameValidator.h"
#include "NameRules.h"
#include "UtilsGui.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
bool g_promptShowing = false;
}

TSetRecordingNameForm::TSetRecordingNameForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("SetRecordingNameForm"));
    setWindowTitle(tr("Set Recording Name"));
    // Custom hints drop the close and help buttons, so Start Recording is the only button the
    // window offers.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));

    RecordingNameEdit = new QLineEdit(this);
    RecordingNameEdit->setObjectName(QStringLiteral("RecordingNameEdit"));
    RecordingNameEdit->setMaxLength(255);
    // The validator is owned by the edit it checks.
    RecordingNameEdit->setValidator(new TFileNameValidator(RecordingNameEdit));
    StartRecordingBttn = new QPushButton(tr("Start Recording"), this);
    StartRecordingBttn->setObjectName(QStringLiteral("StartRecordingBttn"));
    StartRecordingBttn->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Recording Name"), this));
    layout->addWidget(RecordingNameEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(StartRecordingBttn);
    layout->addLayout(buttons);

    connect(StartRecordingBttn, &QPushButton::clicked, this, &TSetRecordingNameForm::StartRecordingBttnClick);
}

void TSetRecordingNameForm::setProposedName(const QString& name)
{
    // A title from a hand-edited options file may hold characters a file name cannot.
    QString clean = name;
    clean.removeIf([](QChar c) { return !isFileNameCharAllowed(c); });
    RecordingNameEdit->setText(clean);
    RecordingNameEdit->selectAll();
}

void TSetRecordingNameForm::StartRecordingBttnClick()
{
    const QString name = RecordingNameEdit->text().trimmed();
    const QString problem = recordingNameProblem(name, m_storage, m_captureType);
    // A non-empty problem text keeps the dialog open and is shown at the edit.
    if (!problem.isEmpty()) {
        showErrorAtControl(problem, RecordingNameEdit);
        return;
    }
    m_chosenName = name;
    accept();
}

bool promptForRecordingName(ETrelmCaptureType captureType, QString& name, QWidget* parent)
{
    // The flag is set before the form is built and cleared right after exec() returns, so it
    // covers the whole time the dialog runs its event loop.
    g_promptShowing = true;
    TSetRecordingNameForm form(parent);
    form.setCaptureType(captureType);
    // Without options the storage stays empty for the name check.
    if (TAppOptions::exists())
        form.setStorage(TAppOptions::instance().vaduStorage);
    form.setProposedName(recordingBaseName(false));
    const bool ok = form.exec() == QDialog::Accepted;
    g_promptShowing = false;
    if (!ok)
        return false;
    // For a typed "Drill" the result is "Drill_" followed by the current time stamp.
    name = form.chosenName() + QLatin1Char('_') + recordingTimeStamp(QDateTime::currentDateTime());
    return true;
}

bool isRecordingNamePromptShowing()
{
    return g_promptShowing;
}
