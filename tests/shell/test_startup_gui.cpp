/*
 * Tests the main window and the shared form helpers inside a running Qt application: the caption
 * built from command-line switches, the deferred OnShown callback, centring of windows placed off
 * every screen, setters that hold back signal handlers, control lookup, hot-key ids and restoring
 * remembered positions. The main-window tests each run in a scratch data home between
 * ProcessInit::initialise and ProcessInit::finalise. They drive a TMainForm through its Startup
 * and Controlling states by polling with waitUntil, then read back the log and Options.ini it
 * wrote. Any TMainForm built here starts with the recording module switched off, because the
 * static initialiser below sets that flag before any test body runs.
 */
#include "AppOptions.h"
#include "BaseForm.h"
#include "FormPositions.h"
#include "Logger.h"
#include "MainFrm.h"
#include "ProcessInit.h"
#include "SystemEnd.h"
#include "TestUtils.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// These windows run without a recording module: start-up goes straight on to the tower link.
const bool kWithoutRecordingModule = [] {
    // The constant exists only so that this assignment runs during static initialisation, ahead of
    // every test in the file.
    TMainForm::startRecordingModule = false;
    return true;
}();

// A file that cannot be opened yields an empty array, so any later contains() check on it fails
// instead of throwing.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MainWindow, CaptionAndSwitches)
{
    struct Case
    {
        QStringList args;
        const char* caption;
    };
    // Switches match regardless of case but only with a single leading dash, so "mfg" and "--dbg"
    // are ignored, as are unknown words such as "range". The caption always puts MFG before DBG,
    // whatever order the switches came in.
    const Case cases[] = {
        {{"Podeska"}, "Velunor Podeska 1.2.3.4"},
        {{"Podeska", "-MFG"}, "Velunor Podeska 1.2.3.4 - MFG MODE"},
        {{"Podeska", "-dbg", "-Mfg"}, "Velunor Podeska 1.2.3.4 - MFG MODE - DBG MODE"},
        {{"Podeska", "mfg", "--dbg", "range"}, "Velunor Podeska 1.2.3.4"},
        {{"-mfg"}, "Velunor Podeska 1.2.3.4"}, // the program's own name is not a switch
    };
    for (const Case& c : cases) {
        // Both flags start false for each case, so a switch that is not found leaves its mode off.
        bool mfg = false, dbg = false;
        TMainForm::readCommandLineSwitches(c.args, mfg, dbg);
        EXPECT_EQ(
            TMainForm::captionFor(QStringLiteral("Velunor Podeska"), QStringLiteral("1.2.3.4"), mfg, dbg),
            QString::fromLatin1(c.caption));
    }
}

// show() must not call OnShown itself: the count is still 0 right after it. The callback only runs
// once control returns to the event loop, and it runs again on every later show after a hide.
TEST(BaseForm, OnShownRunsAfterTheShowingCodeHasReturned)
{
    TBaseForm form;
    int shown = 0;
    form.OnShown = [&] { ++shown; };
    form.show();
    EXPECT_EQ(shown, 0);
    ASSERT_TRUE(waitUntil([&] { return shown == 1; }));
    form.hide();
    form.show();
    EXPECT_TRUE(waitUntil([&] { return shown == 2; }));
}

// The centred frame's top-left is the available area's centre minus half the frame size. For
// example, with an area at (0,0) sized 1920x1040 and a frame of 302x230, it lands at (960-151,
// 520-115) = (809, 405). A window that is already on screen keeps the position it was moved to.
TEST(BaseForm, WindowOffEveryScreenIsCentredWhenShown)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TBaseForm off;
    off.resize(300, 200);
    off.move(area.right() + 500, area.bottom() + 500);
    off.show();
    const QRect f = off.frameGeometry();
    EXPECT_EQ(f.topLeft(), QPoint(area.x() + area.width() / 2 - f.width() / 2,
                                  area.y() + area.height() / 2 - f.height() / 2));
    TBaseForm on;
    on.resize(300, 200);
    on.move(area.x() + 10, area.y() + 20);
    on.show();
    EXPECT_EQ(on.frameGeometry().topLeft(), QPoint(area.x() + 10, area.y() + 20));
}

TEST(Helpers, SetWithoutEventFindControlAndErrorAtControlPage)
{
    QWidget panel;
    auto* box = new QCheckBox(&panel);
    box->setObjectName(QStringLiteral("RecordCheck"));
    auto* combo = new QComboBox(&panel);
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    int handled = 0;
    QObject::connect(box, &QCheckBox::toggled, [&] { ++handled; });
    QObject::connect(combo, &QComboBox::currentIndexChanged, [&] { ++handled; });
    // While the setter runs, the control's handlers do not fire, so handled stays 0 even though
    // both values changed.
    setWithoutEvent(box, [&] { box->setChecked(true); });
    setWithoutEvent(combo, [&] { combo->setCurrentIndex(1); });
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(handled, 0);
    box->setChecked(false);
    EXPECT_EQ(handled, 1); // the handler is back afterwards
    // The exception passes out through setWithoutEvent and is swallowed here. The checks that
    // follow show that the handler is connected again even when the setter throws.
    try {
        setWithoutEvent(box, [&] {
            box->setChecked(true);
            throw std::runtime_error("setter failed");
        });
    } catch (const std::runtime_error&) {
    }
    box->setChecked(false);
    EXPECT_EQ(handled, 2);

    EXPECT_EQ(findControlByName(&panel, QStringLiteral("recordcheck")), box);
    EXPECT_EQ(findControlByName(&panel, QStringLiteral("Missing")), nullptr);
    // The label is parented to panel, so it is deleted with the panel even though the call fails
    // for an unknown resource name.
    EXPECT_FALSE(loadPngResource(new QLabel(&panel), QStringLiteral("NoSuchImage")));

    // Key 0 fails and leaves id untouched. A real key combination also reports failure here, but
    // it still hands out the next id, 1.
    int id = 0;
    EXPECT_FALSE(registerHotKey(&panel, 0, id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(registerHotKey(&panel, QKeySequence(QStringLiteral("Ctrl+F12"))[0].toCombined(), id));
    EXPECT_EQ(id, 1);
}

// Start-up, refused close and the close sequence of the real main window.
TEST(MainWindow, StartupRefusesCloseUntilSettledThenSavesOnClose)
{
    // The form lives in an inner block, so it is destroyed before ProcessInit::finalise runs.
    ScopedDataHome home;
    ProcessInit::initialise();
    {
        TMainForm form;
        // The settle delay is cut to 50 ms so the Startup phase ends quickly.
        form.settleDelayMs = 50;
        EXPECT_EQ(form.appState, TMainForm::Startup);
        EXPECT_EQ(form.PageControl->currentWidget(), form.InitSheet);
        EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Velunor Podeska ")));
        bool completed = false;
        QObject::connect(&form, &TMainForm::startupCompleted, [&] { completed = true; });
        form.show();
        EXPECT_FALSE(form.close());
        ASSERT_TRUE(waitUntil([&] { return completed; }));
        EXPECT_EQ(form.appState, TMainForm::Controlling);
        EXPECT_EQ(form.PageControl->currentWidget(), form.ControlSheet);
        EXPECT_TRUE(form.initializing);
        EXPECT_FALSE(form.close());
        ASSERT_TRUE(waitUntil([&] { return !form.initializing; }));
        // The position at close is what lands in Options.ini as entry 0 (Left0=40, Top0=30).
        form.move(40, 30);
        EXPECT_TRUE(form.close());
    }
    // The paths are read while the process is still initialised. finalise then runs before the
    // files are read, so what the window and logger wrote is complete.
    const QString folder = appDataFolder(PodeskaSubPath);
    const QString log = TLogger::logFilePath();
    ProcessInit::finalise();
    const QByteArray text = readAll(log);
    // The separator is 61 dashes, and log lines end in CR LF.
    EXPECT_TRUE(text.contains(" I " + QByteArray(61, '-') + "\r\n"));
    EXPECT_TRUE(text.contains(" I Started. v"));
    EXPECT_TRUE(text.contains(" I Windows Locale: "));
    EXPECT_TRUE(text.contains(" I Trelm Port: 8888\r\n"));
    EXPECT_EQ(text.count(">>> Cannot close app while Startup or initializing. <<<"), 2);
    const QByteArray ini = readAll(folder + QStringLiteral("Options.ini"));
    EXPECT_TRUE(ini.contains("Name0=MainForm\r\nLeft0=40\r\nTop0=30\r\n")) << ini.data();
}

// SIGTERM ends the program in every phase of start-up, over an open message box, within 5 s: the
// close the user asks for stays refused in the same phases.
TEST(MainWindow, SigtermEndsStartupAndInitializingThroughAnOpenMessageBox)
{
    enum EPhase
    {
        StartupPage,
        Initializing,
    };
    // Each phase gets its own data home and its own initialise/finalise cycle, so each log only
    // counts that phase's refused close.
    for (const EPhase phase : {StartupPage, Initializing}) {
        SCOPED_TRACE(int(phase));
        ScopedDataHome home;
        ProcessInit::initialise();
        {
            TMainForm form;
            // endRequested is routed to closeRequestedBySystem, the path that the SIGTERM sent
            // below has to take to end the window.
            TSystemEndSignals endSignals;
            QObject::connect(&endSignals, &TSystemEndSignals::endRequested, &form,
                             &TMainForm::closeRequestedBySystem);
            // The phase is held as long as the test needs it: the settle time before start-up
            // completes, or the time closing stays refused after it.
            form.settleDelayMs = phase == StartupPage ? 600000 : 20;
            // In the StartupPage phase this never fires within the test, because the ten-minute
            // settle delay keeps start-up from completing.
            QObject::connect(&form, &TMainForm::startupCompleted, [&] { form.StartupTimer->start(600000); });
            form.show();
            // Both phases wait until the recording settings have been checked, so the signal
            // always arrives after that step.
            ASSERT_TRUE(waitUntil([&] { return form.checkedTrelmSettings; }));
            if (phase == Initializing) {
                ASSERT_TRUE(waitUntil([&] { return form.appState == TMainForm::Controlling; }));
            }
            EXPECT_EQ(form.appState, phase == StartupPage ? TMainForm::Startup : TMainForm::Controlling);
            EXPECT_EQ(form.initializing, phase == Initializing);
            EXPECT_FALSE(form.close());
            // SIGTERM comes while an error box waits for an answer in its own event loop.
            QElapsedTimer clock;
            QTimer sender;
            // The timer polls every 10 ms until a modal box is up. The clock's validity serves as
            // a once-only guard, so exactly one SIGTERM is sent, and elapsed time is measured from
            // that moment.
            QObject::connect(&sender, &QTimer::timeout, [&] {
                if (QApplication::activeModalWidget() && !clock.isValid()) {
                    clock.start();
                    ::kill(::getpid(), SIGTERM);
                }
            });
            sender.start(10);
            bool boxOpen = false;
            // The box is opened from the event loop and blocks there in its own loop. boxOpen only
            // turns false once that nested loop has returned.
            QTimer::singleShot(0, [&] {
                boxOpen = true;
                showErrorBox(QStringLiteral("An error nobody answers"));
                boxOpen = false;
            });
            // The wait allows 10 s so that a slow end is reported by the 5 s check below rather
            // than by a timeout.
            ASSERT_TRUE(waitUntil([&] { return clock.isValid() && !boxOpen && !form.isVisible(); }, 10000));
            EXPECT_LT(clock.elapsed(), 5000);
        }
        const QString folder = appDataFolder(PodeskaSubPath);
        const QString log = TLogger::logFilePath();
        ProcessInit::finalise();
        EXPECT_TRUE(readAll(folder + QStringLiteral("Options.ini")).contains("Name0=MainForm"));
        const QByteArray text = readAll(log);
        EXPECT_EQ(text.count(">>> Cannot close app while Startup or initializing. <<<"), 1);
        EXPECT_TRUE(text.contains(
            phase == StartupPage ? "The system asked the program to end (state Startup)"
                                 : "The system asked the program to end (state Controlling, initializing)"))
            << text.data();
    }
}

// "Configure Microphone" follows the tool named in the options as they were read at start, and
// only while that file exists.
TEST(MainWindow, MicrophoneToolIsTheOneNamedAtStartWhileItsFileExists)
{
    ScopedDataHome home;
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("miccfg"));
    // An empty file is enough: only the tool file's existence is tested.
    QFile(tool).open(QIODevice::WriteOnly);
    const QString ini = appDataFolder(PodeskaSubPath) + QStringLiteral("Options.ini");
    auto writeIni = [&](const QString& named) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\nmicConfigTool=" + named.toUtf8() + "\r\n");
    };
    // The options file is written before initialise, so the tool named in it is the one read at
    // start.
    writeIni(tool);
    ProcessInit::initialise();
    {
        TMainForm form;
        form.settleDelayMs = 20;
        bool completed = false;
        QObject::connect(&form, &TMainForm::startupCompleted, [&] { completed = true; });
        form.show();
        ASSERT_TRUE(waitUntil([&] { return completed; }));
        // As when a tower connects: the item is shown and enabled only with the tool.
        auto offered = [&] {
            // Announcing the tower again on each call makes the item's visibility and enabled
            // state be worked out afresh each time.
            form.setTowerAvailable(true);
            return form.ConfigureMicItem->isVisible() && form.ConfigureMicItem->isEnabled();
        };
        EXPECT_TRUE(offered());
        // Clearing the name in the file changes nothing, because the path read at start is kept.
        writeIni(QString()); // not read again while the program runs
        EXPECT_TRUE(offered());
        QFile::remove(tool);
        EXPECT_FALSE(offered());
    }
    ProcessInit::finalise();
}

TEST(MainWindow, RememberedPositionIsRestoredOrCentredWhenItsMonitorIsGone)
{
    ScopedDataHome home;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    TAppOptions options(home.path() + QStringLiteral("/Options.ini"));
    options.formPositions.add(QStringLiteral("Kept"), 15, 25, 10, 10);
    // The left edge lies 100 pixels past the primary screen's right edge, so no monitor holds this
    // position.
    options.formPositions.add(QStringLiteral("Gone"), screen.right() + 100, 25, 10, 10);
    QWidget kept, gone;
    kept.setObjectName(QStringLiteral("Kept"));
    gone.setObjectName(QStringLiteral("Gone"));
    kept.resize(200, 100);
    gone.resize(200, 100);
    restoreFormPosition(options, &kept);
    restoreFormPosition(options, &gone);
    // restoreFormPosition also shows the widget.
    EXPECT_TRUE(kept.isVisible());
    EXPECT_EQ(kept.pos(), QPoint(15, 25));
    // The centre comes from the full screen geometry, not the available area. On a 1920x1080
    // screen it is ((1920-200)/2, (1080-100)/2) = (860, 490), and this new left edge is written
    // back into the stored entry.
    const QPoint centred((screen.width() - 200) / 2, (screen.height() - 100) / 2);
    EXPECT_EQ(gone.pos(), centred);
    EXPECT_EQ(options.formPositions.find(QStringLiteral("Gone"))->left, centred.x());
}

} // namespace
