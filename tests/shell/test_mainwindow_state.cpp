// The main window's rules without a window: state names, enabled commands, layout, firmware
// status messages, the restart counter, the sensory caption and the recovery gate.
#include "MainState.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(MainState, StateNamesAsTheLogShowsThem)
{
    // Only MultipleTowers gains a space in its name. The other states appear exactly as their
    // enumerator names.
    EXPECT_EQ(appStateName(EAppState::MultipleTowers), QStringLiteral("Multiple Towers"));
    EXPECT_EQ(appStateName(EAppState::UpdatingAndRestarting), QStringLiteral("UpdatingAndRestarting"));
    EXPECT_EQ(appStateName(EAppState::CommsError), QStringLiteral("CommsError"));
}

TEST(MainState, DeviceCommandsFollowStateTowersAndRecording)
{
    struct Case
    {
        EAppState state;
        int towers;
        bool recording;
        bool startupLike, deviceReady, updateFromFile;
    };
    const Case cases[] = {
        {EAppState::Startup, 1, false, true, false, false},
        {EAppState::UpdatingAndRestarting, 1, false, true, false, false},
        {EAppState::Controlling, 1, false, false, true, true},
        {EAppState::Controlling, 1, true, false, true, false},
        {EAppState::Controlling, 0, false, false, false, false},
        {EAppState::MultipleTowers, 2, false, false, false, false},
        {EAppState::Countdown, 1, false, false, false, true},
        {EAppState::CommsError, 1, false, false, false, true},
    };
    for (const Case& c : cases) {
        // With the last argument true, configureMic follows startupLike, as the loop checks. The
        // check after the loop shows that false turns configureMic off even in Controlling.
        const TDeviceCommandState s = deviceCommandState(c.state, c.towers, c.recording, true);
        SCOPED_TRACE(appStateName(c.state).toStdString() + " towers " + std::to_string(c.towers));
        EXPECT_EQ(s.startupLike, c.startupLike);
        EXPECT_EQ(s.deviceReady, c.deviceReady);
        EXPECT_EQ(s.updateFromFile, c.updateFromFile);
        EXPECT_EQ(s.vaduMenu, !c.startupLike);
        EXPECT_EQ(s.control, !c.startupLike);
        EXPECT_EQ(s.configureMic, !c.startupLike);
    }
    EXPECT_FALSE(deviceCommandState(EAppState::Controlling, 1, false, false).configureMic);
}

TEST(MainState, ToolbarAndCapturePanelPlaces)
{
    // Examples with start 118 and width 56: control sits at 126, then mixer, lock and mics follow
    // at 190, 248 and 306.
    const TToolbarLayout withControl = toolbarLayout(118, true, 56);
    EXPECT_EQ(withControl.control, 126);
    EXPECT_EQ(withControl.mixer, 190);
    EXPECT_EQ(withControl.lock, 248);
    EXPECT_EQ(withControl.mics, 306);
    const TToolbarLayout without = toolbarLayout(118, false, 56);
    // Without the control, -1 marks it as absent. The mixer moves to 126, the control's place, and
    // lock follows at 184, still 58 further on.
    EXPECT_EQ(without.control, -1);
    EXPECT_EQ(without.mixer, 126);
    EXPECT_EQ(without.lock, 184);

    EXPECT_EQ(capturePanelPlace(true, 600, 300).left, 196);
    EXPECT_EQ(capturePanelPlace(true, 600, 300).top, 88);
    EXPECT_EQ(capturePanelPlace(false, 601, 301).left, 300 - 150);
    EXPECT_EQ(capturePanelPlace(false, 601, 301).top, 60);
}

TEST(MainState, FirmwareStatusMessages)
{
    struct Case
    {
        const char* message;
        TDspStatus::EKind kind;
        bool numbers;
        int position, maximum;
    };
    // Only COMPLETE tolerates surrounding spaces. REBOOT with spaces falls back to Progress. The
    // number form must start the text or follow "Block->" directly, so " 12/340" with a leading
    // space has no numbers. Any text after the maximum is ignored, as in "12/340 blocks".
    const Case cases[] = {
        {"COMPLETE", TDspStatus::Complete, false, 0, 0},
        {" complete ", TDspStatus::Complete, false, 0, 0},
        {"REBOOT", TDspStatus::Reboot, false, 0, 0},
        {"reboot", TDspStatus::Reboot, false, 0, 0},
        {" REBOOT ", TDspStatus::Progress, false, 0, 0},
        {"Block->12/340", TDspStatus::Progress, true, 12, 340},
        {"12/340", TDspStatus::Progress, true, 12, 340},
        {"12/340 blocks", TDspStatus::Progress, true, 12, 340},
        {" 12/340", TDspStatus::Progress, false, 0, 0},
        {"Block->12", TDspStatus::Progress, false, 0, 0},
        {"Block->99999999999/340", TDspStatus::Progress, false, 0, 0}, // does not convert
        {"Erasing", TDspStatus::Progress, false, 0, 0},
        {"", TDspStatus::Progress, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const TDspStatus s = classifyDspStatus(QString::fromLatin1(c.message));
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.hasNumbers, c.numbers);
        if (c.numbers) {
            EXPECT_EQ(s.position, c.position);
            EXPECT_EQ(s.maximum, c.maximum);
        }
    }
}

TEST(MainState, RebootWithUnknownVersionAsksForASummaryThenWaits30000MoreBeforeRepower)
{
    int counter = 0;
    // With version 0, the first call asks for a summary and sets the counter to 1.
    EXPECT_EQ(nextRebootStep(counter, 0, false), ERebootAction::RequestSummary);
    EXPECT_EQ(counter, 1);
    int summaries = 1;
    int repowerAt = 0;
    // Later calls pass true and count up without asking again. Repower comes on the 30001st
    // message overall, that is 30000 calls after the summary request, and the counter goes back to
    // 0.
    for (int message = 2; message <= 30001 && repowerAt == 0; ++message) {
        switch (nextRebootStep(counter, 0, true)) {
        case ERebootAction::RequestSummary:
            ++summaries;
            break;
        case ERebootAction::Repower:
            repowerAt = message;
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(repowerAt, 30001);
    EXPECT_EQ(counter, 0);
}

TEST(MainState, RebootWithKnownVersion)
{
    // A newer tower box is halted once, then waited for.
    int counter = 5;
    // With version 276 and a tower box, the counter becomes negative: -1 after the halt, then one
    // lower on each later call that returns None.
    EXPECT_EQ(nextRebootStep(counter, 276, true), ERebootAction::HaltAndWaitForRestart);
    EXPECT_EQ(counter, -1);
    EXPECT_EQ(nextRebootStep(counter, 276, true), ERebootAction::None);
    EXPECT_EQ(counter, -2);
    // Once the counter reaches -kRebootPatience, the next call repowers and resets it to 0.
    counter = -kRebootPatience;
    EXPECT_EQ(nextRebootStep(counter, 276, true), ERebootAction::Repower);
    EXPECT_EQ(counter, 0);
    // Older firmware or no tower box: switch off and on at once.
    for (auto [version, box] : {std::pair{275, true}, std::pair{300, false}}) {
        counter = 7;
        EXPECT_EQ(nextRebootStep(counter, version, box), ERebootAction::Repower);
        EXPECT_EQ(counter, 0);
    }
}

TEST(MainState, SensoryCaption)
{
    // The code is written in uppercase hex with at least two digits. So 10 becomes 0x0A, while
    // 0x1ab keeps its three digits as 0x1AB.
    EXPECT_EQ(sensoryErrorCaption(10), QStringLiteral("Sensory Initialization Error 0x0A"));
    EXPECT_EQ(sensoryErrorCaption(1), QStringLiteral("Sensory Initialization Error 0x01"));
    EXPECT_EQ(sensoryErrorCaption(0x1ab), QStringLiteral("Sensory Initialization Error 0x1AB"));
}

TEST(MainState, RecoveryGate)
{
    bool marked = false;
    // Version unknown, not in manufacturing mode: the first message starts the check timer.
    EXPECT_EQ(recoveryStep(0, false, false, marked), ERecoveryStep::StartTimer);
    EXPECT_TRUE(marked);
    // While the timer runs, further messages wait and the mark stays set.
    EXPECT_EQ(recoveryStep(0, false, true, marked), ERecoveryStep::Wait);
    EXPECT_TRUE(marked);
    // The timer has stopped without an answer: the next message goes on.
    EXPECT_EQ(recoveryStep(0, false, false, marked), ERecoveryStep::Proceed);
    EXPECT_FALSE(marked);
    // A known version or manufacturing mode goes on at once and clears the mark.
    marked = true;
    // Version 3 proceeds even though the timer is running, and it clears the mark.
    EXPECT_EQ(recoveryStep(3, false, true, marked), ERecoveryStep::Proceed);
    EXPECT_FALSE(marked);
    EXPECT_EQ(recoveryStep(0, true, true, marked), ERecoveryStep::Proceed);

    // recoveryCheckDue is true when either argument is set, and false only when version is 0 and
    // the second argument is false.
    EXPECT_FALSE(recoveryCheckDue(0, false));
    EXPECT_TRUE(recoveryCheckDue(0, true));
    EXPECT_TRUE(recoveryCheckDue(2, false));
}

TEST(MainState, MicrophoneToolOnlyWhenTheNamedFileExists)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("miccfg"));
    // The path comes back only once a file exists there. A missing file, a folder or an empty path
    // all give an empty string.
    EXPECT_TRUE(micConfigToolPath(tool).isEmpty());
    QFile t(tool);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    EXPECT_EQ(micConfigToolPath(tool), tool);
    EXPECT_TRUE(micConfigToolPath(dir.path()).isEmpty()); // a folder is not a tool
    EXPECT_TRUE(micConfigToolPath(QString()).isEmpty());
}

} // namespace
