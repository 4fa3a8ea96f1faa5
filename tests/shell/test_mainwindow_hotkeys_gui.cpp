// The main window's record and stop hot keys, through a stand-in for the desktop's hot key
// facility that hands out what it is asked for and reports presses like the real one.
#include "AppOptions.h"
#include "LessonCapture.h"
#include "MainFrm.h"
#include "ProcessInit.h"
#include "TestUtils.h"
#include "UtilsGui.h"

#include <QKeySequence>
#include <gtest/gtest.h>

namespace {

// Runs during static initialisation, before any test builds a window, so that every TMainForm made
// in this file starts with startRecordingModule already false; the bool exists only to give the
// lambda somewhere to run.
const bool kWithoutRecordingModule = [] {
    TMainForm::startRecordingModule = false;
    return true;
}();

// Turns key text into the single int that QKeySequence gives its first key, key and modifiers
// together, which is the form grab() receives and idOf() searches for. The callers test for an
// empty string first and use 0 instead of calling this.
int combined(const char* text)
{
    return QKeySequence(QString::fromLatin1(text))[0].toCombined();
}

// Replaces the hot key backend for as long as the object lives. It records each grab and release,
// and refuses one chosen shortcut.
class TFakeHotKeys : public IHotKeyBackend
{
public:
    // Registers itself in the constructor and clears the registration in the destructor. The
    // fixture destroys the form in TearDown, which runs before this member's destructor, so the
    // form never releases through a cleared backend.
    TFakeHotKeys() { setHotKeyBackend(this); }
    ~TFakeHotKeys() override { setHotKeyBackend(nullptr); }

    bool grab(QWidget*, int shortcut, int id) override
    {
        // With refused at 0 no shortcut is turned down, assuming no real shortcut combines to 0.
        // Otherwise the matching shortcut is reported as not grabbed and is not added to held.
        if (shortcut == refused)
            return false;
        held.append({shortcut, id});
        return true;
    }
    void release(QWidget*, int id) override
    {
        // The release is logged before anything else, even for an id that is not held. That log
        // lets a test compare release order with grab order. Every held entry with this id is then
        // dropped.
        released.append(id);
        held.removeIf([id](const QPair<int, int>& g) { return g.second == id; });
    }
    // The id under which a shortcut is held; 0 when it is not.
    int idOf(int shortcut) const
    {
        for (const auto& [s, id] : held)
            if (s == shortcut)
                return id;
        return 0;
    }

    int refused = 0;
    QList<QPair<int, int>> held; // shortcut, id
    QList<int> released;
};

class MainWindowHotKeys : public ::testing::Test
{
protected:
    void SetUp() override { ProcessInit::initialise(); }
    void TearDown() override
    {
        form.reset();
        ProcessInit::finalise();
    }
    // Shows the window (which registers the keys at its first show) and waits for start-up.
    void startUp(const char* recordKey, const char* stopKey)
    {
        TAppOptions::instance().recordHotKey = QString::fromLatin1(recordKey);
        TAppOptions::instance().stopHotKey = QString::fromLatin1(stopKey);
        form = std::make_unique<TMainForm>();
        form->settleDelayMs = 20;
        // Keeps the test below in Countdown after the record key has been pressed.
        form->lessonCapture()->countdownIntervalMs = 60000; // the countdown never ends here
        bool completed = false;
        QObject::connect(form.get(), &TMainForm::startupCompleted, [&] { completed = true; });
        form->show();
        // If start-up never finishes, ASSERT_TRUE ends only this helper. The calling test goes on,
        // so it can still check form values.
        ASSERT_TRUE(waitUntil([&] { return completed; }));
    }
    // Sends the same signal that a real press would, with the form as the target window.
    void press(int id) { emit THotKeyNotifier::instance()->hotKeyPressed(form.get(), id); }

    ScopedDataHome home;
    TFakeHotKeys keys;
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainWindowHotKeys, EachKeyHasItsOwnIdAndAKeyNotHadKeepsZero)
{
    struct Case
    {
        const char* record;
        const char* stop;
        const char* refused;
        bool recordHeld, stopHeld;
    };
    const Case cases[] = {
        {"Ctrl+F12", "Shift+Ctrl+S", "", true, true},
        {"Ctrl+F12", "", "", true, false},
        {"", "Shift+Ctrl+S", "", false, true},
        {"Ctrl+F12", "Shift+Ctrl+S", "Ctrl+F12", false, true},
        {"Ctrl+F12", "Shift+Ctrl+S", "Shift+Ctrl+S", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.record) + " / " + c.stop + " refused " + c.refused);
        // Only held is cleared between cases, and released keeps growing, which this test never
        // reads. Without the clear, a key held by the previous form would still be found by idOf.
        keys.held.clear();
        // Example: in the fourth case Ctrl+F12 is refused, so grab() returns false for it. The
        // form must then keep recordHotKeyId at 0 while the stop key is still held under a
        // non-zero id.
        keys.refused = *c.refused ? combined(c.refused) : 0;
        startUp(c.record, c.stop);
        const int recordId = *c.record ? keys.idOf(combined(c.record)) : 0;
        const int stopId = *c.stop ? keys.idOf(combined(c.stop)) : 0;
        EXPECT_EQ(form->recordHotKeyId, recordId);
        EXPECT_EQ(form->stopHotKeyId, stopId);
        EXPECT_EQ(recordId != 0, c.recordHeld);
        EXPECT_EQ(stopId != 0, c.stopHeld);
        if (recordId && stopId) {
            EXPECT_NE(recordId, stopId);
        }
        // Destroys this case's form so the next startUp() builds a fresh one and registers its
        // keys again at first show.
        form.reset();
    }
}

TEST_F(MainWindowHotKeys, TheStopKeyDoesNotStartARecordingAndClosingReleasesBothKeys)
{
    startUp("Ctrl+F12", "Shift+Ctrl+S");
    // Nothing records: the stop key does nothing, the record key starts the countdown.
    press(keys.idOf(combined("Shift+Ctrl+S")));
    // Gives any queued handling of the stop press time to run before the test checks that nothing
    // changed.
    spinEvents(50);
    EXPECT_EQ(form->appState, TMainForm::Controlling);
    EXPECT_FALSE(form->lessonCapture()->isCountingDown());
    press(keys.idOf(combined("Ctrl+F12")));
    // Checked without waiting, so the record key must change the state while the signal is being
    // delivered.
    EXPECT_EQ(form->appState, TMainForm::Countdown);
    EXPECT_TRUE(form->lessonCapture()->isCountingDown());

    // Copied before close(), because release() removes entries from held.
    const QList<QPair<int, int>> heldBefore = keys.held;
    ASSERT_TRUE(waitUntil([&] { return !form->initializing; }));
    EXPECT_TRUE(form->close());
    QList<int> ids;
    for (const auto& g : heldBefore)
        ids.append(g.second);
    // Releasing must happen in the same order as grabbing, one release for each held id.
    EXPECT_EQ(keys.released, ids);
    EXPECT_TRUE(keys.held.isEmpty());
    EXPECT_EQ(form->recordHotKeyId, 0);
    EXPECT_EQ(form->stopHotKeyId, 0);
}

} // namespace
