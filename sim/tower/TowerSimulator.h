#pragma once

#include "BootLoader.h"
#include "FakeUsbDevice.h"
#include "TowerState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace towersim {

// Every delay of the simulated tower, all of them shortenable by a test.
struct TowerTiming
{
    int answerDelayMs = 0;     // before an answer's first byte
    std::size_t chunkSize = 0; // split everything the tower sends into pieces of this size (0: don't)
    int chunkGapMs = 0;        // pause between two pieces
    int bytesPerSecond = 0;    // line throttle, both directions (0: none; 960 is a real 9600-baud line)
    int rebootDelayMs = 3000;  // after "REBOOTSYSTEM" or reboot()
    // Time away from the bus; negative: stays away until powerOn() (the user cycles the power).
    int bootLoaderDelayMs = 3000;            // after "bootra <image>"; comes back in the boot loader
    int haltReturnMs = -1;                   // after "HALTSYSTEM"
    int bootRequestIntervalMs = 1000;        // how often the default boot loader repeats its request
    int bootLoaderRetryMs = 1000;            // before a failed boot loader client is started again
    int dspUpdateDelayMs = 1000;             // after a successful transfer, before the first DSPUPDATE notice
    int dspUpdateGapMs = 200;                // between DSPUPDATE notices
    int dspUpdateSteps = 5;                  // "Block->i/N" notices before "COMPLETE"
    std::string dspUpdateFinal = "COMPLETE"; // last DSPUPDATE value: "COMPLETE" or "REBOOT"
    int setDefaultsNotices = 1;              // "$SETDEFAULTS$" lines sent after "SetDefaults"
    std::string lineEnding = "\r\n";         // ends every answer line and notification
};

struct TowerConfig
{
    std::string root; // device root: the tower appears under <root>/sys and <root>/dev
    UsbIdentity identity;
    int firstIndex = 0;             // lowest ttyACM index to use
    bool startInBootLoader = false; // a tower without working firmware
    bool plugIn = true;             // attach at construction
    TowerTiming timing;
    BootLoaderClient bootLoader;                     // empty: requestOnlyBootLoader
    std::function<void(const std::string&)> logSink; // see setLogSink
};

enum class TowerMode
{
    Unplugged,
    Firmware,
    BootLoader
};

// A simulated classroom tower on a pseudo-terminal, published as a USB serial device under a
// device root (see FakeUsbDevice). It answers the command protocol on the pty from a thread of its
// own; it needs no event loop, so tests with a QApplication can drive it from their main thread
// while the program under test runs its own loop.
//
// What the tower sends while no one has the line open is dropped, not kept for a later reader.
//
// Every public function is thread-safe. None blocks for long: bus changes and state changes
// happen at once, sending is queued and paced on the simulator's thread.
class TowerSimulator
{
public:
    explicit TowerSimulator(TowerConfig config);
    ~TowerSimulator(); // unplugs (removes the entries, hangs up the pty) and stops the thread

    TowerSimulator(const TowerSimulator&) = delete;
    TowerSimulator& operator=(const TowerSimulator&) = delete;

    // --- the USB bus ---
    bool plug();    // attach with working firmware (or in the boot loader if configured so)
    void unplug();  // detach now; cancels a pending return after reboot, halt or bootra
    void replug();  // unplug, then plug
    void reboot();  // as "REBOOTSYSTEM": away for rebootDelayMs, then back
    void halt();    // as "HALTSYSTEM": away until powerOn() (or haltReturnMs)
    bool powerOn(); // back from halt() or a boot loader restart that stays away; else as plug()
    // As "bootra <image>". Ways of failing an update: ignoreCommand("bootra") keeps the tower on the
    // bus; TowerTiming::bootLoaderDelayMs < 0 keeps it away until powerOn(); failNextUpdateAfter
    // breaks the transfer off.
    void enterBootLoader(const std::string& imageName);
    TowerMode mode() const;
    bool isPlugged() const { return mode() != TowerMode::Unplugged; }
    int index() const;              // k of ttyACM<k>, -1 while unplugged
    int comPortNumber() const;      // k + 1, -1 while unplugged
    std::string devicePath() const; // <root>/dev/ttyACM<k>, empty while unplugged
    std::string lastError() const;  // why the last plug failed

    // --- what the tower sends on its own ---
    // Sends "$NAME$" or "$NAME=VALUE$" and lets the tower's own state follow it first: a summary
    // item or flag name stores the value, "sysflags"/"statflags"/"batstat" replace a flag word,
    // "L_C_D" toggles the lock.
    void sendNotification(const std::string& name, const std::optional<std::string>& value = std::nullopt);
    void sendRaw(const std::string& bytes); // anything, as is
    // Sends `bytes` ahead of what is still queued, after the next queued line end: with chunking
    // and a delay, a notification lands between the lines of a summary.
    void interject(const std::string& bytes);

    // --- the tower's state ---
    TowerState state() const;
    void updateState(const std::function<void(TowerState&)>& change); // runs under the lock
    std::string item(const std::string& name) const;
    void setItem(const std::string& name, const std::string& value);
    std::optional<int> flag(const std::string& name) const;
    void setFlag(const std::string& name, int value);
    void setSensoryInitFlags(int flags);

    // --- script knobs ---
    TowerTiming timing() const;
    void setTiming(const TowerTiming& timing);
    void setAnswerDelay(int ms);
    void setChunking(std::size_t size, int gapMs);
    void setByteRate(int bytesPerSecond);
    void setSilent(bool silent); // commands still act, but nothing is answered
    // Ignore a command entirely (no effect, no answer), by its first word: "bootra", "HALTSYSTEM".
    void ignoreCommand(const std::string& keyword, bool ignore = true);
    void silenceNext(int count); // leave the next `count` commands unanswered
    void setStartInBootLoader(bool bricked);
    void setIdentity(const UsbIdentity& identity);     // used from the next plug on
    void setBootLoaderClient(BootLoaderClient client); // empty: requestOnlyBootLoader
    // The next transfer breaks off: the boot loader stops answering once `imageBytes` bytes of the
    // image have come in, and the tower is left without working firmware. With `resetAfterMs` >= 0
    // it restarts that long after (leaves the bus, which hangs up the line, and comes back in its boot
    // loader after bootLoaderDelayMs); otherwise it stays silent until powerOn(). Negative
    // `imageBytes`: no failure. Used once.
    void failNextUpdateAfter(long imageBytes, int resetAfterMs = -1);

    // --- observation ---
    std::vector<std::string> receivedCommands() const; // every command line, without its line end
    void clearReceivedCommands();
    // Gets one line per event (plug, command, answer, notification). Called on the simulator's
    // thread or the caller's with the lock held: it must not call back into the simulator.
    void setLogSink(std::function<void(const std::string&)> sink);

private:
    using Clock = std::chrono::steady_clock;
    struct Segment
    {
        Clock::time_point notBefore;
        int gapMs; // pause after the previous piece has gone out
        std::string bytes;
    };
    struct Timer
    {
        Clock::time_point due;
        std::function<void()> action;
    };
    class PtyLink;

    void run();
    void wake();
    void log(const std::string& line);
    bool plugLocked(TowerMode mode, const std::string& imageName);
    void unplugLocked();
    void leaveBusLocked(int returnDelayMs, TowerMode returnMode, const std::string& imageName);
    TowerMode powerOnModeLocked() const;
    void scheduleLocked(int delayMs, std::function<void()> action);
    void queueLocked(const std::string& bytes, int delayMs);
    void notifyLocked(const std::string& name, const std::optional<std::string>& value);
    void onBytesLocked(const char* data, std::size_t size);
    bool onCommandLocked(const std::string& line); // false when the tower left the bus
    void startBootLoaderLocked();
    void stopBootLoaderLocked();
    void finishBootLoaderLocked();
    bool flushOutputLocked(Clock::time_point now, Clock::time_point& nextWake);

    mutable std::mutex m_mutex;
    TowerConfig m_config;
    TowerState m_state;
    FakeUsbDevice m_usb;
    TowerMode m_mode = TowerMode::Unplugged;
    int m_lastIndex = -1;
    std::string m_lastError;

    int m_master = -1;
    // While nobody has the line open the tower's output goes nowhere, as on a USB port that the
    // host is not reading; the master then reports a hang-up, which is checked again every 20 ms.
    bool m_noListener = false;
    Clock::time_point m_listenerCheck;
    unsigned m_generation = 0;
    std::string m_input;
    std::deque<Segment> m_output;
    std::vector<Timer> m_timers;
    double m_readTokens = 0;
    double m_writeTokens = 0;
    Clock::time_point m_tokenTime;
    bool m_silent = false;
    int m_silenceNext = 0;
    std::vector<std::string> m_received;
    std::vector<std::string> m_ignored;            // upper-case keywords
    TowerMode m_returnMode = TowerMode::Unplugged; // where a tower that left the bus comes back to
    std::string m_returnImage;
    std::function<void(const std::string&)> m_logSink;

    BootLoaderClient m_client;
    std::string m_bootImage;
    long m_failAfterBytes = -1;
    int m_failResetMs = -1;
    std::unique_ptr<PtyLink> m_link;
    std::thread m_clientThread;
    std::atomic<bool> m_clientDone{false};
    BootLoaderResult m_clientResult; // written by the client thread before m_clientDone
    std::atomic<int> m_rate{0};

    int m_wakeFd = -1;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace towersim
