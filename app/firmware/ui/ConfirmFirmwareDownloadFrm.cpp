/*
 * Builds the modal download confirmation window: a bold version line, read-only release notes with
 * a fallback text, and Yes and No buttons wired to accept and reject. The static helper shows it
 * and turns the answer into a bool.
 */
#include "ConfirmFirmwareDownloadFrm.h"

#include "FirmwareUpdateFileDetails.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TConfirmFirmwareDownloadForm::TConfirmFirmwareDownloadForm(const TFirmwareUpdateFileDetails& fileDetails,
                                                           QWidget* parent)
    : TBaseForm(parent)
{
    setObjectName(QStringLiteral("ConfirmFirmwareDownloadForm"));
    setWindowTitle(tr("Confirm Firmware Download"));
    setModal(true);

    versionLabel = new QLabel(tr("Update v%1 is available").arg(fileDetails.version.toShortString()), this);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    QFont bold = versionLabel->font();
    bold.setBold(true);
    versionLabel->setFont(bold);

    detailsMemo = new QPlainTextEdit(this);
    detailsMemo->setObjectName(QStringLiteral("detailsMemo"));
    detailsMemo->setReadOnly(true);
    // Tab stops in the notes are 64 pixels apart.
    detailsMemo->setTabStopDistance(64);
    detailsMemo->setAccessibleName(tr("Release details"));
    // An empty description gets a generic text, so the notes never appear blank.
    detailsMemo->setPlainText(fileDetails.description.isEmpty()
                                  ? tr("General performance and stability improvements.")
                                  : fileDetails.description);
    detailsMemo->setMinimumSize(360, 160);

    // The "&" makes Alt+D a mnemonic, and the buddy sends that focus to the notes.
    auto* detailsLabel = new QLabel(tr("&Details for this release are:"), this);
    detailsLabel->setBuddy(detailsMemo);
    auto* question = new QLabel(tr("Do you want to download and install this update?"), this);

    YesBttn = new QPushButton(tr("&Yes"), this);
    YesBttn->setObjectName(QStringLiteral("YesBttn"));
    YesBttn->setDefault(true);
    YesBttn->setAutoDefault(true);
    NoBttn = new QPushButton(tr("&No"), this);
    NoBttn->setObjectName(QStringLiteral("NoBttn"));
    // With auto-default off, focusing No does not make it the default, so Enter keeps answering
    // Yes.
    NoBttn->setAutoDefault(false);
    connect(YesBttn, &QPushButton::clicked, this, &QDialog::accept);
    connect(NoBttn, &QPushButton::clicked, this, &QDialog::reject); // Escape also answers No

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(YesBttn);
    buttons->addWidget(NoBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(versionLabel);
    layout->addWidget(detailsLabel);
    layout->addWidget(detailsMemo);
    layout->addWidget(question);
    layout->addLayout(buttons);
    YesBttn->setFocus();
}

bool TConfirmFirmwareDownloadForm::confirmDownloadOfFirmware(QWidget* parent,
                                                             const TFirmwareUpdateFileDetails& fileDetails)
{
    // The window lives on the stack and is destroyed when the call returns.
    TConfirmFirmwareDownloadForm form(fileDetails, parent);
    return form.exec() == QDialog::Accepted;
}
