// Firmware updates through the main window, end to end: the simulated tower with its boot loader
// over a pseudo-terminal, the real library serving the image, the update window, and the
// simulated update server on loopback.
//
// The update manager is process-wide and keeps what it has learnt: each test uses a locale of
// its own, so that images listed for an earlier test in the same process are never offered.
#include "ConfirmFirmwareDownloadFrm.h"
#include "FirmwareUpdateFrm.h"
#include "MainWindowTowerFixture.h"
#include "TftpBootLoader.h"
#include "UpdateCommands.h"
#include "UpdateSimulator.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>

namespace {

class MainWindowUpdateTest : public MainWindowTowerTest
{
protected:
    void SetUp() override
    {
        MainWindowTowerTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"server", "program", "files"})
            QDir(dir.path()).mkdir(QString::fromLatin1(sub));
        QFile keyset(path("program") + QStringLiteral("/keyset1.txt"));
        ASSERT_TRUE(keyset.open(QIODevice::WriteOnly));
        keyset.write(QByteArray(48, 'k'));
        keyset.close();

        updatesim::Config config;
        config.folder = path("server").toStdString();
        server = std::make_unique<updatesim::UpdateSimulator>(config);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        TAppOptions::instance().velunorServerURL = QString::fromStdString(server->baseUrl());

        const QString program = path("program");
        setFirmwareUpdateSettingsAdjuster([program](TFirmwareUpdateFormSettings& settings) {
            settings.session.programFolder = program;
            settings.session.leaveTimeoutMs = 1000; // a tower in its boot loader does not leave
            settings.lowBatteryPercent = 0;
        });
        setUpdateFileDialog(
            [this](QWidget*, const QString& title, const QString& startPath, const QString& filter) {
                dialogs << QStringList{title, startPath, filter};
                return nextFile;
            });

        // Answers the modal windows as the user would.
        QObject::connect(&answer, &QTimer::timeout, [this] { answerModal(); });
        answer.start(20);
    }

    void TearDown() override
    {
        answer.stop();
        setFirmwareUpdateSettingsAdjuster({});
        setUpdateFileDialog({});
        MainWindowTowerTest::TearDown();
        server->stop();
    }

    void answerModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* confirm = qobject_cast<TConfirmFirmwareDownloadForm*>(modal)) {
            confirmations << confirm->versionLabel->text();
            confirm->YesBttn->click();
        } else if (auto* update = qobject_cast<TFirmwareUpdateForm*>(modal)) {
            if (update->startBttn->isEnabled() && !started.contains(update)) {
                started.insert(update);
                update->startBttn->click();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            QAbstractButton* button = box->button(QMessageBox::Ok);
            if (!button)
                button = box->button(questionAnswer);
            button->click();
        }
    }

    QString path(const char* sub) const { return dir.filePath(QString::fromLatin1(sub)); }

    // An image as the server and the library see it: "oxem" first, unless `valid` is false.
    QString image(const char* folder, const char* name, bool valid = true)
    {
        const QString file = path(folder) + QLatin1Char('/') + QString::fromLatin1(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write((valid ? QByteArray("oxem") : QByteArray("mexo")) + QByteArray(3000, 'i'));
        return file;
    }

    // A tower that takes updates: its boot loader fetches keyset and image from the program.
    // `bootImage` names the image a tower without firmware asks for, `bootVersion` the firmware
    // it then runs.
    std::function<void(towersim::TowerSimulator&)> updatable(const char* locale, const char* version,
                                                             std::string bootImage = {},
                                                             std::string bootVersion = {})
    {
        return [=, this](towersim::TowerSimulator& tower) {
            towersim::TowerTiming timing = tower.timing();
            timing.bootLoaderDelayMs = 300;
            timing.bootLoaderRetryMs = 200;
            // The tower's own report of the end of its update is played by the test (updatedTo),
            // once the program has the line again: what the tower sends before is lost.
            timing.dspUpdateDelayMs = 600000;
            tower.setTiming(timing);
            tower.setItem("LOCALE", locale);
            tower.setItem("FWVERSION", version);
            towersim::BootLoaderClient transfer = bootsim::towerBootLoaderClient(500, 40);
            tower.setBootLoaderClient(
                [=](towersim::BootLoaderLink& link, const towersim::BootLoaderRequest& request) {
                    towersim::BootLoaderRequest asked = request;
                    if (asked.imageName.empty())
                        asked.imageName = bootImage;
                    towersim::BootLoaderResult result = transfer(link, asked);
                    if (result.success && !bootVersion.empty())
                        result.firmwareVersion = bootVersion;
                    return result;
                });
        };
    }

    // The update window has closed and the program has read the tower's new firmware version;
    // then the tower reports its own part of the update, and the window goes from the update page
    // back to the control page.
    bool updatedTo(towersim::TowerSimulator& tower, const char* version)
    {
        const bool back = waitUntil(
            [&] {
                return QApplication::activeModalWidget() == nullptr &&
                       TTowerManager::strValue(QStringLiteral("FWVERSION")) == QLatin1String(version);
            },
            40000);
        if (!back) {
            QWidget* modal = QApplication::activeModalWidget();
            ADD_FAILURE() << "tower " << tower.item("FWVERSION") << ", program "
                          << TTowerManager::strValue(QStringLiteral("FWVERSION")).toStdString()
                          << ", boxes: " << boxes.join('|').toStdString()
                          << ", modal: " << (modal ? modal->metaObject()->className() : "none");
            return false;
        }
        tower.sendNotification("DSPUPDATE", std::string("Block->3/4"));
        EXPECT_TRUE(waitUntil([&] {
            return form->appState == TMainForm::UpdatingAndRestarting &&
                   !form->dspUpdateProgressBar->isHidden() && form->dspUpdateProgressBar->value() == 3 &&
                   form->dspUpdateProgressBar->maximum() == 4;
        }));
        tower.sendNotification("DSPUPDATE", std::string("COMPLETE"));
        return waitUntil([&] { return form->appState == TMainForm::Controlling && deviceControlsShown(); });
    }

    QTemporaryDir dir;
    std::unique_ptr<updatesim::UpdateSimulator> server;
    QTimer answer;
    QStringList confirmations;
    QStringList boxes;
    QSet<TFirmwareUpdateForm*> started;
    QMessageBox::StandardButton questionAnswer = QMessageBox::No;
    QString nextFile;
    QList<QStringList> dialogs;
};

TEST_F(MainWindowUpdateTest, UpdateInTheNoticeDownloadsAndLoadsTheNewerImage)
{
    image("server", "7314_A_fr-FR_1_60.bin.qbm");
    image("server", "7314_A_de-DE_1_90.bin.qbm"); // another locale
    TAppOptions::instance().checkForTorvikUpdates = true;
    form->UpdateCheckTimer->setInterval(50);
    startUp();
    EXPECT_TRUE(form->UpdateNoticeBox->isHidden());
    towersim::TowerSimulator& tower = addTower(0, false, updatable("fr-FR", "1.45"));
    ASSERT_TRUE(controlling(tower));
    ASSERT_TRUE(waitUntil([&] { return form->UpdateNoticeBox->isVisible(); }));
    EXPECT_TRUE(form->UpdateBttn->isEnabled());

    tower.clearReceivedCommands();
    QTimer::singleShot(0, form->UpdateBttn, &QPushButton::click);
    ASSERT_TRUE(updatedTo(tower, "1.60"));
    EXPECT_EQ(confirmations, QStringList{QStringLiteral("Update v1.60 is available")});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(received(tower, "bootra 7314_A_fr-FR_1_60.bin.qbm"));
    EXPECT_TRUE(QFile::exists(TUpdateManager::instance().dataFolder() +
                              QStringLiteral("/7314_A_fr-FR_1_60.bin.qbm")));
    // Nothing newer is known now.
    EXPECT_TRUE(form->UpdateNoticeBox->isHidden());
}

TEST_F(MainWindowUpdateTest, EachSummaryOfTheTowerChecksForNewerFirmware)
{
    image("server", "7314_A_it-IT_1_60.bin.qbm");
    TAppOptions::instance().checkForTorvikUpdates = true;
    form->UpdateCheckTimer->setInterval(600000); // only the tower's summary asks
    startUp();
    towersim::TowerSimulator& tower = addTower(0, false, updatable("it-IT", "1.45"));
    ASSERT_TRUE(controlling(tower));
    ASSERT_TRUE(waitUntil([&] { return form->UpdateNoticeBox->isVisible(); }));
    EXPECT_TRUE(form->UpdateCheckTimer->isActive());
}

TEST_F(MainWindowUpdateTest, ADownloadThatBreaksOffIsToldAndChangesNothing)
{
    image("server", "7314_A_it-IT_1_60.bin.qbm");
    updatesim::Config config;
    config.folder = path("server").toStdString();
    config.cutHalfway = true;
    updatesim::UpdateSimulator broken(config);
    std::string error;
    ASSERT_TRUE(broken.start(&error)) << error;
    const QString url = QString::fromStdString(broken.baseUrl());
    TAppOptions::instance().velunorServerURL = url;
    TAppOptions::instance().checkForTorvikUpdates = true;
    form->UpdateCheckTimer->setInterval(50);
    startUp();
    towersim::TowerSimulator& tower = addTower(0, false, updatable("it-IT", "1.45"));
    ASSERT_TRUE(controlling(tower));
    ASSERT_TRUE(waitUntil([&] { return form->UpdateNoticeBox->isVisible(); }));

    tower.clearReceivedCommands();
    QTimer::singleShot(0, form->UpdateBttn, &QPushButton::click);
    ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(boxes,
              QStringList{QStringLiteral("The update server could not be contacted. Ensure that you have an "
                                         "active Internet connection. If the problem persists, visit ") +
                          url + QStringLiteral(" for support.")});
    EXPECT_EQ(confirmations.size(), 1);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(receivedStartingWith(tower, "bootra"), 0);
    EXPECT_EQ(form->appState, TMainForm::Controlling);
    EXPECT_FALSE(QFile::exists(TUpdateManager::instance().dataFolder() +
                               QStringLiteral("/7314_A_it-IT_1_60.bin.qbm")));
    broken.stop();
}

TEST_F(MainWindowUpdateTest, UpdateFromFileRefusesOtherFilesAndAsksBeforeChangingTheLocale)
{
    startUp();
    towersim::TowerSimulator& tower = addTower(0, false, updatable("en-US", "1.45"));
    ASSERT_TRUE(controlling(tower));
    ASSERT_TRUE(form->UpdateFromFileItem->isEnabled());
    tower.clearReceivedCommands();

    // A file by a valid name that is no firmware image.
    QDir(path("files")).mkdir(QStringLiteral("bad"));
    nextFile = image("files/bad", "7314_A_en-US_1_60.bin.qbm", false);
    form->UpdateFromFileItem->trigger();
    EXPECT_EQ(boxes, QStringList{QStringLiteral(
                         "The file you selected is not a valid Velunor device firmware file.")});
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0][0], QStringLiteral("Select Update File"));
    EXPECT_EQ(dialogs[0][2], QStringLiteral("Update Files (*.qbm)"));

    // An image for another locale: the user is asked; No changes nothing.
    const QString spanish = image("files", "7314_A_ES-MX_1_60.bin.qbm");
    nextFile = spanish;
    boxes.clear();
    form->UpdateFromFileItem->trigger();
    EXPECT_EQ(
        boxes,
        QStringList{QStringLiteral(
            "The update file you have selected is for a different locale (Spanish / Castilian - Mexico) "
            "than is currently used on the device (English - United States) . Changing the locale will "
            "alter the language understood by the voice command system, and displayed on the LCD "
            "screen\r\rAre you sure you want to continue?")});
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(receivedStartingWith(tower, "bootra"), 0);
    EXPECT_TRUE(TAppOptions::instance().lastUpdateFileName.isEmpty());

    // Yes: the image is loaded and the tower speaks Spanish; the next dialog starts at the file.
    questionAnswer = QMessageBox::Yes;
    boxes.clear();
    QTimer::singleShot(0, form->UpdateFromFileItem, &QAction::trigger);
    ASSERT_TRUE(updatedTo(tower, "1.60"));
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(received(tower, "bootra 7314_A_ES-MX_1_60.bin.qbm"));
    EXPECT_EQ(TTowerManager::strValue(QStringLiteral("LOCALE")).toLower(), QStringLiteral("es-mx"));
    EXPECT_EQ(TAppOptions::instance().lastUpdateFileName, spanish);
    nextFile.clear();
    form->UpdateFromFileItem->trigger();
    EXPECT_EQ(dialogs.last()[1], spanish);
}

// A tower that runs only its boot loader: the device update window offers the server's image as
// soon as its check has brought it, and "Update Now" recovers the tower.
TEST_F(MainWindowUpdateTest, UpdateNowRecoversABrickedTower)
{
    image("server", "8251_A_en-US_2_80.bin.qbm");
    QStringList captions;
    onRecoveryWindow = [&](TRecoveryForm* recovery) {
        captions << recovery->downloadBttn->text();
        auto* poll = new QTimer(recovery);
        QObject::connect(poll, &QTimer::timeout, recovery, [&captions, recovery, poll] {
            if (!recovery->downloadBttn->isEnabled())
                return;
            poll->stop();
            captions << recovery->downloadBttn->text();
            recovery->downloadBttn->click();
        });
        poll->start(20);
    };
    towersim::TowerSimulator& tower =
        addTower(0, true, updatable("en-US", "1.45", "8251_A_en-US_2_80.bin.qbm", "2.80"));
    startUp();
    // No version known: in manufacturing mode the recovery goes on at once.
    TAppOptions::instance().MfgMode = true;
    form->RecoveryCheckTimer->setInterval(50);
    ASSERT_TRUE(updatedTo(tower, "2.80"));
    EXPECT_EQ(recoveryWindowsSeen, 1);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("No Update Available"), QStringLiteral("Update Now")}));
    EXPECT_TRUE(confirmations.isEmpty()); // no question before the download here
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowUpdateTest, ASecondTowerWhileTheDeviceUpdateWindowIsOpenClosesTheProgram)
{
    addTower(0, true);
    startUp();
    onRecoveryWindow = [&](TRecoveryForm*) { QTimer::singleShot(0, [&] { addTower(1); }); };
    TAppOptions::instance().MfgMode = true;
    form->RecoveryCheckTimer->setInterval(50);
    ASSERT_TRUE(waitUntil([&] { return !form->isVisible(); }, 10000));
    EXPECT_EQ(recoveryWindowsSeen, 1);
    EXPECT_EQ(recoveryWindow(), nullptr);
}

} // namespace
