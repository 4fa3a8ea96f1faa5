// The "Update" window and performUpdate against the simulated tower with its boot loader, the real
// library and a USB monitor under a private device root: a whole update as the user sees it, the
// ways out, the checks made before the update starts, and pictures for the documentation.
#include "AppOptions.h"
#include "ConfirmFirmwareDownloadFrm.h"
#include "FakeLogin.h"
#include "FirmwareFileRules.h"
#include "FirmwareUpdateFrm.h"
#include "Logger.h"
#include "ModalDriver.h"
#include "PerformUpdate.h"
#include "SelectLanguageFrm.h"
#include "TestUtils.h"
#include "TftpBootLoader.h"
#include "TowerManager.h"
#include "TowerSimulator.h"
#include "UpdateCommands.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace {

// The image every update here sends; SetUp writes it into the app folder, and
// towerRunsTheNewFirmware expects the tower to report FWVERSION "2.07" once it is flashed.
const QString kImage = QStringLiteral("7314_A_EN-US_2_07.bin.qbm");
// The image's byte count; the sampled progress maximum must equal it, and the Pictures test saves
// its shot once the bar passes a third of it (10000).
constexpr int kImageSize = 30000;

// What the open "Update" window shows, sampled while it is open: its status lines (each change
// once), the progress bar's positions while it transfers, and whether the computer was kept
// awake then.
class WindowSampler
{
public:
    // `inhibitor`: the index of the login manager's next inhibitor, the one the update takes.
    WindowSampler(FakeLogin* login, int inhibitor) : m_login(login), m_inhibitor(inhibitor)
    {
        // A QTimer fires only while events are processed, so samples are taken inside whatever
        // event loop keeps the window open.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
        // Every 5 ms; against a transfer of about a second, this gives enough samples to see
        // several bar positions.
        m_timer.start(5);
    }
    // Consecutive repeats are dropped, so a status shows up again only if a different one came
    // between.
    QStringList statuses;
    // A set, so each bar value counts once however many samples saw it.
    std::set<int> positions;
    int maximum = 0;
    int awakeSamples = 0; // while transferring, with the login manager's inhibitor held
    // Samples taken while the status starts with "Transferring..."; a fully kept-awake transfer
    // has awakeSamples equal to this.
    int transferSamples = 0;

private:
    void sample()
    {
        // Looks through the top-level widgets for the update window; when none is open the sample
        // is skipped.
        TFirmwareUpdateForm* form = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TFirmwareUpdateForm*>(w))
                form = f;
        if (!form)
            return;
        const QString status = form->statusLabel->text();
        if (statuses.isEmpty() || statuses.last() != status)
            statuses << status;
        // Only transfer-phase samples feed positions, maximum and the awake count.
        if (!status.startsWith(QStringLiteral("Transferring...")))
            return;
        ++transferSamples;
        positions.insert(form->progressBar->value());
        maximum = form->progressBar->maximum();
        // The inhibitor counts as held only once it exists at m_inhibitor and is not yet released;
        // with no login manager, awakeSamples stays 0.
        if (m_login && m_login->taken().size() > m_inhibitor &&
            !FakeLogin::released(m_login->taken()[m_inhibitor]))
            ++awakeSamples;
    }
    // Null when the private bus has no address.
    FakeLogin* m_login;
    qsizetype m_inhibitor;
    QTimer m_timer;
};

// Each test gets a temporary folder with a device root, a key file and an image, one simulated
// tower seen by the USB monitor, and app options read from that folder.
class UpdateWindowTest : public ::testing::Test
{
protected:
    // One login manager for the whole suite: the program's system bus connection is made once.
    static void SetUpTestSuite()
    {
        // With an empty bus address s_login stays null, and the tests skip their keep-awake
        // checks.
        s_bus = new PrivateSystemBus;
        if (!s_bus->address().isEmpty())
            s_login = s_bus->startLogin();
    }
    static void TearDownTestSuite()
    {
        // The login pointer is cleared, not deleted, before the bus goes.
        s_login = nullptr;
        delete s_bus;
        s_bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Saved so TearDown can put the variable back for later tests.
        m_oldRoot = qgetenv("PODESKA_DEVICE_ROOT");
        // "empty" stays empty for the missing-key test, and "log" receives the diagnostic log.
        for (const char* sub : {"root/dev", "app", "program", "empty", "log"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        // Must be set before makeTower, whose simulator uses the same "root" folder.
        qputenv("PODESKA_DEVICE_ROOT", path("root").toLocal8Bit());
        // The key file; the missing-key test points programFolder at "empty" instead and checks
        // that no copy lands in the app folder.
        writeFile(QStringLiteral("program/keyset1.txt"), QByteArray(48, 'k'));
        QByteArray image(kImageSize, '\0');
        // Only the low 8 bits are kept, so i = 37 gives 262 and stores 6; the bytes vary and are
        // not all zero.
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7 + 3);
        writeFile(QStringLiteral("app/") + kImage, image);

        m_options = std::make_unique<TAppOptions>(path("Options.ini"));
        // Cleared again in TearDown before m_options frees it.
        TAppOptions::setInstance(m_options.get());

        // Index 0; the "two towers" case adds a second simulator at index 1.
        tower = makeTower(0);
        ASSERT_TRUE(tower->isPlugged()) << tower->lastError();
        // Started after the tower is plugged, then the test waits until exactly one tower is
        // counted.
        monitor.Start();
        ASSERT_TRUE(waitUntil([&] { return towerCount() == 1; }));

        // Settings that pass through the adjuster get the fixture's monitor, recording check,
        // folders and timings; supportPage is not copied, so theirs is kept. This lets
        // performUpdate tests run in the same environment as windows built from formSettings().
        setFirmwareUpdateSettingsAdjuster([this](TFirmwareUpdateFormSettings& settings) {
            const TFirmwareUpdateFormSettings own = formSettings();
            settings.monitor = own.monitor;
            settings.isRecording = own.isRecording;
            settings.session.appDataFolder = own.session.appDataFolder;
            settings.session.programFolder = own.session.programFolder;
            settings.session.leaveTimeoutMs = own.session.leaveTimeoutMs;
            settings.session.statusPollMs = own.session.statusPollMs;
        });
    }

    void TearDown() override
    {
        // Cleared first, because the adjuster captures this fixture.
        setFirmwareUpdateSettingsAdjuster({});
        // The manager, created in one test with &monitor, goes before the towers and the monitor
        // it was given.
        TTowerManager::destroy();
        // Releases the log file before the temporary folder is removed.
        TLogger::close();
        // The second tower goes before the first, and both go before the monitor is shut down.
        second.reset();
        tower.reset();
        monitor.shutdown();
        TAppOptions::setInstance(nullptr);
        qputenv("PODESKA_DEVICE_ROOT", m_oldRoot);
    }

    std::unique_ptr<towersim::TowerSimulator> makeTower(int firstIndex)
    {
        towersim::TowerConfig config;
        config.root = path("root").toStdString();
        config.firstIndex = firstIndex;
        config.timing.bootLoaderDelayMs = 200;
        config.timing.dspUpdateDelayMs = 10;
        config.timing.dspUpdateGapMs = 5;
        config.bootLoader = towersim::tftpBootLoaderClient();
        return std::make_unique<towersim::TowerSimulator>(config);
    }

    // Reads the fixture's fields when called, so a test changes leaveTimeoutMs, programFolder or
    // recording before it builds the window; isRecording reads recording whenever it is asked.
    TFirmwareUpdateFormSettings formSettings()
    {
        TFirmwareUpdateFormSettings settings;
        settings.monitor = &monitor;
        settings.isRecording = [this] { return recording; };
        settings.session.appDataFolder = path("app") + QLatin1Char('/');
        settings.session.programFolder = programFolder;
        settings.session.supportPage = firmwareSupportWebPage();
        settings.session.leaveTimeoutMs = leaveTimeoutMs;
        settings.session.statusPollMs = 10;
        return settings;
    }

    // Counts towers under either vendor ID with the same product ID.
    int towerCount() const
    {
        return monitor.numConnected(QStringLiteral("VID_6C2E"), QStringLiteral("PID_7314")) +
               monitor.numConnected(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"));
    }

    static bool heardBootCommand(const towersim::TowerSimulator& t)
    {
        // rfind with position 0 is a prefix test: true when any command starts with "bootra".
        for (const std::string& command : t.receivedCommands())
            if (command.rfind("bootra", 0) == 0)
                return true;
        return false;
    }

    // Ends once the tower runs the firmware of kImage.
    bool towerRunsTheNewFirmware() const
    {
        // Polls for up to 10 s until the tower is back in firmware mode with the new version.
        return waitUntil(
            [&] {
                return tower->mode() == towersim::TowerMode::Firmware && tower->item("FWVERSION") == "2.07";
            },
            10000);
    }

    // Writes a battery's type, capacity and status under the private device root; the check-cases
    // test removes the whole power_supply folder before each case.
    void makeBattery(const char* capacity, const char* status)
    {
        const QString supply = QStringLiteral("root/sys/class/power_supply/BAT0/");
        QDir(m_dir.path()).mkpath(supply);
        writeFile(supply + QStringLiteral("type"), "Battery\n");
        writeFile(supply + QStringLiteral("capacity"), QByteArray(capacity) + '\n');
        writeFile(supply + QStringLiteral("status"), QByteArray(status) + '\n');
    }

    // Closes the logger before reading the log, so anything logged after this needs the logger
    // opened again; returns an empty array when the file can't be opened.
    QByteArray logText() const
    {
        TLogger::close();
        QFile log(path("log") + QStringLiteral("/diagnostic.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QString path(const char* sub) const { return m_dir.filePath(QString::fromLatin1(sub)); }
    void writeFile(const QString& sub, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(sub));
        // An ASSERT in a void helper returns only from the helper; the test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Shared by every test of the suite, set up once in SetUpTestSuite.
    static inline PrivateSystemBus* s_bus = nullptr;
    static inline FakeLogin* s_login = nullptr;

    ScopedDataHome m_home;
    // Declared before programFolder, whose initialiser calls path() and so needs m_dir built
    // first.
    QTemporaryDir m_dir;
    QByteArray m_oldRoot;
    std::unique_ptr<TAppOptions> m_options;
    // Declared before the towers, so it is destroyed after them, besides the explicit shutdown in
    // TearDown.
    TUSBSerialDeviceMonitor monitor;
    std::unique_ptr<towersim::TowerSimulator> tower;
    std::unique_ptr<towersim::TowerSimulator> second;
    QString programFolder = path("program");
    // The power-cycle test lowers this to 400 ms so its prompt comes quickly.
    int leaveTimeoutMs = 10000;
    bool recording = false;
};

// The byte count and the percentage are each captured as a group of digits.
const QRegularExpression kTransferLine(QStringLiteral("^Transferring\\.\\.\\. (\\d+) bytes - (\\d+)%$"));

TEST_F(UpdateWindowTest, AWholeUpdateShowsTheTransferAndEndsAccepted)
{
    // At 30000 bytes per second the 30000-byte image takes about a second, so many polls happen
    // during the transfer.
    tower->setByteRate(30000); // a second or so of transfer, many status polls
    // The next inhibitor's index; the update must take exactly this one.
    const int takenBefore = s_login ? int(s_login->taken().size()) : 0;
    ModalDriver driver;
    QPointer<TFirmwareUpdateForm> shown;
    driver.then([&](QWidget* modal) {
        shown = qobject_cast<TFirmwareUpdateForm*>(modal);
        if (shown)
            QTest::keyClick(shown, Qt::Key_Return); // Start Update is the default button
    });
    WindowSampler sampler(s_login, takenBefore);

    EXPECT_TRUE(performUpdate(nullptr, tower->comPortNumber(), kImage));
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(driver.titles, QStringList{QStringLiteral("Update")});
    EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join('|').toStdString();
    // The QPointer becomes null when the window is deleted, so null means it was freed after
    // closing.
    EXPECT_TRUE(shown.isNull()); // freed once closed

    ASSERT_FALSE(tower->receivedCommands().empty());
    // The first command the tower hears must be the boot command naming the image.
    EXPECT_EQ(tower->receivedCommands().front(), "bootra " + kImage.toStdString());
    EXPECT_TRUE(sampler.statuses.contains(QStringLiteral("Waiting for Device...")));
    const QStringList transferring = sampler.statuses.filter(QStringLiteral("Transferring..."));
    // At least two different transfer lines, so the status changed during the transfer.
    ASSERT_GE(transferring.size(), 2) << sampler.statuses.join('|').toStdString();
    for (const QString& line : transferring)
        EXPECT_TRUE(kTransferLine.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(sampler.maximum, kImageSize);
    // The bar moves: several positions between the start and the end of the image.
    int between = 0;
    // The endpoints 0 and kImageSize are left out, so only intermediate positions count.
    for (int position : sampler.positions)
        between += position > 0 && position < kImageSize;
    EXPECT_GE(between, 2);

    if (s_login) {
        // Each transfer sample saw the inhibitor held.
        EXPECT_EQ(sampler.awakeSamples, sampler.transferSamples); // kept awake all along
        ASSERT_EQ(s_login->taken().size(), takenBefore + 1);
        // The inhibitor is released afterwards, possibly a little later, hence the wait.
        EXPECT_TRUE(waitUntil([&] { return FakeLogin::released(s_login->taken()[takenBefore]); }));
    }
    EXPECT_TRUE(towerRunsTheNewFirmware());
}

// As in the program: the tower manager holds the port until the update starts, and takes it back
// once the window has closed.
TEST_F(UpdateWindowTest, TheTowerManagerLetsGoOfThePortForTheUpdateAndTakesItBackAfterwards)
{
    TTowerManager::create({}, &monitor);
    TTowerManager::startup();
    // Plugged in again, so that the manager hears of it.
    tower->unplug();
    ASSERT_TRUE(waitUntil([&] { return towerCount() == 0; }));
    ASSERT_TRUE(tower->plug());
    ASSERT_TRUE(waitUntil([] { return TTowerManager::isTowerConnected(); }, 10000));
    const int port = TTowerManager::devicePort();
    ASSERT_EQ(port, tower->comPortNumber());

    ModalDriver driver;
    bool connectedWhileOpen = true;
    driver.then([&](QWidget* modal) {
        // Recorded when the window opens, after the port was handed over.
        connectedWhileOpen = TTowerManager::isTowerConnected();
        if (auto* form = qobject_cast<TFirmwareUpdateForm*>(modal))
            form->startBttn->click();
    });
    EXPECT_TRUE(performUpdate(nullptr, port, kImage));
    EXPECT_TRUE(connectedWhileOpen);
    EXPECT_TRUE(waitUntil(
        [] {
            return TTowerManager::isTowerConnected() &&
                   TTowerManager::strValue(QStringLiteral("FWVERSION")) == QStringLiteral("2.07");
        },
        15000));
}

TEST_F(UpdateWindowTest, WhileReadyCancelOrEscapeCloseTheWindowAndTheTowerHearsNothing)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        TFirmwareUpdateForm form(nullptr, tower->comPortNumber(), kImage, formSettings());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Update"));
        // No close button, so the window can be left only through its own controls.
        EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(form.titleLabel->text(),
                  QStringLiteral("Ready to update your device.\n\nClick Start Update to begin."));
        EXPECT_TRUE(form.statusLabel->text().isEmpty());
        EXPECT_FALSE(form.progressBar->isEnabled());
        EXPECT_EQ(form.startBttn->text(), QStringLiteral("Start Update"));
        EXPECT_TRUE(form.startBttn->isDefault());
        EXPECT_EQ(form.cancelBttn->text(), QStringLiteral("Cancel"));
        for (QWidget* control :
             {static_cast<QWidget*>(form.startBttn), static_cast<QWidget*>(form.cancelBttn),
              static_cast<QWidget*>(form.progressBar)})
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();

        ModalDriver driver;
        driver.then([&](QWidget*) {
            if (escape)
                QTest::keyClick(&form, Qt::Key_Escape);
            else
                form.cancelBttn->click();
        });
        EXPECT_EQ(form.execModal(), QDialog::Rejected);
        // Closing while Ready leaves the session in that phase, and no command reaches the tower.
        EXPECT_EQ(form.session()->phase(), EFirmwareUpdatePhase::Ready);
    }
    // Gives anything queued time to reach the tower before checking that it heard nothing.
    spinEvents(100);
    EXPECT_TRUE(tower->receivedCommands().empty());
}

TEST_F(UpdateWindowTest, ATowerThatNeverLeavesAsksForAPowerCycleAndCancelAborts)
{
    TLogger::openInFolder(path("log"));
    TLogger::enable(TFirmwareUpdateSession::LogTypeUpdateSessions, true);
    // The tower ignores the boot command, so it never leaves firmware mode and the 400 ms leave
    // timeout runs out.
    tower->ignoreCommand("bootra");
    leaveTimeoutMs = 400;
    TFirmwareUpdateForm form(nullptr, tower->comPortNumber(), kImage, formSettings());

    ModalDriver driver;
    bool refusedToClose = false;
    driver.then([&](QWidget*) {
        form.startBttn->click();
        // From here on neither the keyboard nor the window manager closes it.
        QTest::keyClick(&form, Qt::Key_Escape);
        // Neither Escape nor close() may shut the window once the update runs, and both buttons
        // are disabled.
        refusedToClose = !form.close() && form.isVisible() && !form.cancelBttn->isEnabled() &&
                         !form.startBttn->isEnabled();
    });
    bool formHidden = false;
    QString boxText;
    // The second modal is the power-cycle prompt, answered with Cancel.
    driver.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        boxText = box->text();
        formHidden = !form.isVisible();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Reboot Torvik Device"));
        EXPECT_TRUE(box->button(QMessageBox::Ok));
        box->button(QMessageBox::Cancel)->click();
    });

    EXPECT_EQ(form.execModal(), TFirmwareUpdateForm::AbortResult);
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(refusedToClose);
    EXPECT_TRUE(formHidden);
    EXPECT_EQ(boxText, QStringLiteral("Cycle the power on your Torvik Device.\nThen click OK."));
    // Only the update window and the prompt open; no error box follows Cancel.
    EXPECT_EQ(driver.titles.size(), 2) << driver.titles.join('|').toStdString(); // no error box after
    EXPECT_TRUE(heardBootCommand(*tower));
    const QByteArray log = logText();
    EXPECT_TRUE(log.contains(">>> Torvik is taking too long.  Ask user to cycle power. <<<"));
    EXPECT_TRUE(log.contains(">>> Update aborted by user. <<<"));
}

TEST_F(UpdateWindowTest, ATransferThatBreaksOffShowsTheErrorAndEndsAborted)
{
    // The boot loader stops answering part-way and restarts, which hangs up the line.
    tower->failNextUpdateAfter(2048, 0);
    TFirmwareUpdateForm form(nullptr, tower->comPortNumber(), kImage, formSettings());
    ModalDriver driver;
    driver.then([&](QWidget*) { form.startBttn->click(); });
    bool openUnderTheBox = false;
    driver.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        // Result 0 means the window has not finished yet, so the error box appears over a window
        // that is still open.
        openUnderTheBox = form.isVisible() && form.result() == 0;
        driver.messages << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(form.execModal(), TFirmwareUpdateForm::AbortResult);
    EXPECT_TRUE(openUnderTheBox);
    EXPECT_EQ(driver.messages,
              QStringList{QStringLiteral("An error occurred and the device could not be updated. \n"
                                         "Close this message, turn the device off and back on and "
                                         "start the update again.")});
    // After the failure the computer is no longer kept awake.
    EXPECT_FALSE(form.keptAwake());
}

TEST_F(UpdateWindowTest, StartUpdateFirstChecksTowersRecordingAndBattery)
{
    // Each case sets up one condition that should stop Start Update, the answer given to its box
    // and the start of that box's text.
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        QMessageBox::StandardButton answer;
        const char* message; // the start of the box's text
    } cases[] = {
        {"two towers",
         [&] {
             second = makeTower(1);
             ASSERT_TRUE(waitUntil([&] { return towerCount() == 2; }));
         },
         QMessageBox::Ok, "More than one device is connected."},
        {"a recording", [&] { recording = true; }, QMessageBox::Ok, "A lesson is being recorded."},
        {"battery at 20 %, answered No", [&] { makeBattery("20", "Discharging"); }, QMessageBox::No,
         "Your computer is running on battery power with 20% left."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to one tower, no recording and no battery, so each case tests only its own
        // condition.
        second.reset();
        ASSERT_TRUE(waitUntil([&] { return towerCount() == 1; }));
        recording = false;
        QDir(path("root/sys/class/power_supply")).removeRecursively();
        c.arrange();

        TFirmwareUpdateForm form(nullptr, tower->comPortNumber(), kImage, formSettings());
        ModalDriver driver;
        bool stillReady = false;
        driver.then([&](QWidget*) {
            form.startBttn->click(); // the box opens and is answered inside
            // After the box is answered, the window must still be Ready with both buttons enabled.
            stillReady = form.session()->phase() == EFirmwareUpdatePhase::Ready &&
                         form.startBttn->isEnabled() && form.cancelBttn->isEnabled();
            form.cancelBttn->click();
        });
        // ModalDriver's reply to the box.
        driver.answer(c.answer);
        EXPECT_EQ(form.execModal(), QDialog::Rejected);
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(stillReady);
        ASSERT_EQ(driver.messages.size(), 1);
        EXPECT_TRUE(driver.messages[0].startsWith(QString::fromLatin1(c.message)))
            << driver.messages[0].toStdString();
    }
    spinEvents(100);
    EXPECT_FALSE(heardBootCommand(*tower));
    // second is null unless the "two towers" case left it set.
    EXPECT_FALSE(second && heardBootCommand(*second));
}

TEST_F(UpdateWindowTest, OnALowBatteryYesStartsTheUpdate)
{
    makeBattery("20", "Discharging");
    TFirmwareUpdateForm form(nullptr, tower->comPortNumber(), kImage, formSettings());
    ModalDriver driver;
    driver.then([&](QWidget*) { form.startBttn->click(); });
    // Yes on the battery box lets the update go ahead.
    driver.answer(QMessageBox::Yes);
    EXPECT_EQ(form.execModal(), QDialog::Accepted);
    EXPECT_EQ(driver.messages.size(), 1);
    EXPECT_TRUE(heardBootCommand(*tower));
    EXPECT_TRUE(towerRunsTheNewFirmware());
}

TEST_F(UpdateWindowTest, PerformUpdateWithoutTheKeyFileSaysWhereToGetHelpAndOpensNoWindow)
{
    // An empty program folder, so there is no key file.
    programFolder = path("empty");
    ModalDriver driver; // answers the error box with OK
    EXPECT_FALSE(performUpdate(nullptr, tower->comPortNumber(), kImage));
    EXPECT_EQ(driver.messages,
              QStringList{QStringLiteral("The update could not be completed. Please visit ") +
                          firmwareSupportWebPage() + QStringLiteral(" for support.")});
    // Only the error box opens, not the update window.
    EXPECT_EQ(driver.titles.size(), 1) << driver.titles.join('|').toStdString();
    // The missing key file is not copied into the app folder.
    EXPECT_FALSE(QFile::exists(path("app/keyset1.txt")));
    spinEvents(100);
    EXPECT_TRUE(tower->receivedCommands().empty());
}

// Pictures for the documentation, saved only when PODESKA_CAPTURE_SHOTS names a folder.
TEST_F(UpdateWindowTest, Pictures)
{
    const QString folder = qEnvironmentVariable("PODESKA_CAPTURE_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PODESKA_CAPTURE_SHOTS names no folder";
    // Creates the folder if needed; a failed save shows up in save's EXPECT.
    QDir().mkpath(folder);
    const auto save = [&](QWidget* window, const char* name) {
        EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QString::fromLatin1(name)))) << name;
    };

    // The update window a third of the way through the transfer.
    tower->setByteRate(6000);
    TFirmwareUpdateForm form(nullptr, tower->comPortNumber(), kImage, formSettings());
    ModalDriver driver;
    driver.then([&](QWidget*) { form.startBttn->click(); });
    bool saved = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Saves once, the first time the bar passes 10000 bytes while the status still shows a
        // transfer line.
        if (!saved && form.progressBar->value() > kImageSize / 3 &&
            kTransferLine.match(form.statusLabel->text()).hasMatch()) {
            saved = true;
            save(&form, "firmware-update.png");
        }
    });
    watch.start(10);
    // The transfer runs to the end before the remaining windows are shot.
    EXPECT_EQ(form.execModal(), QDialog::Accepted);
    EXPECT_TRUE(saved);

    TFirmwareUpdateFileDetails details(QStringLiteral("7314_A_EN-US_2_15.bin.qbm"),
                                       TFirmwareFileRules(QStringLiteral("1.45"), false));
    details.description =
        QStringLiteral("Voice commands respond faster.\nThe display dims after ten minutes.");
    TConfirmFirmwareDownloadForm confirm(details);
    confirm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&confirm));
    save(&confirm, "firmware-confirm-download.png");

    std::vector<TFirmwareUpdateFileDetails> images;
    for (const char* name : {"7314_A_DE-DE_2_15.bin.qbm", "7314_A_ES-MX_2_15.bin.qbm",
                             "7314_A_FR-CA_2_10.bin.qbm", "7314_A_EN-GB_2_15.bin.qbm"})
        images.emplace_back(QString::fromLatin1(name), TFirmwareFileRules(QStringLiteral("1.45"), false));
    TSelectLanguageForm select;
    select.setItems(images, QStringLiteral("EN-US"));
    // Row 1 is selected so the picture shows a highlighted entry.
    select.langListbox->setCurrentRow(1);
    select.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&select));
    save(&select, "firmware-select-language.png");
}

} // namespace
