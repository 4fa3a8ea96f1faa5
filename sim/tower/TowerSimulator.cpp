/*
 * Simulates one serial tower behind a pseudo-terminal. A background thread, run, waits on the pty
 * master and a wake eventfd, reads command lines, answers them through the command table and
 * writes queued output in paced segments. Public methods take m_mutex and call the *Locked
 * helpers, which change the bus state, output queue or timers and then wake the thread so it
 * recomputes its poll timeout. Plugging creates a pty and publishes it as a fake USB device;
 * m_generation counts plugs and unplugs so work started earlier can tell it is stale. In
 * boot-loader mode a separate client thread owns the line through PtyLink.
 */
#include "TowerSimulator.h"

#include "ImageName.h"
#include "TowerCommands.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace towersim {

namespace {

using Clock = std::chrono::steady_clock;

// One millisecond is added so a poll with this timeout does not wake just before `t`; 0 once `t`
// has passed, capped at INT_MAX.
int msUntil(Clock::time_point now, Clock::time_point t)
{
    if (t <= now)
        return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
    return int(std::min<long long>(ms, INT_MAX));
}

// Bytes allowed on a line of `rate` bytes per second: refilled with time, a burst of 20 ms at most.
struct TokenBucket
{
    // A burst is 1/50 s of traffic but never under one byte, so slow rates still move: 9600 B/s
    // gives 192 bytes, 20 B/s gives 1.
    static double capacity(int rate) { return std::max(1.0, rate / 50.0); }
    static void refill(double& tokens, int rate, double seconds)
    {
        tokens = std::min(capacity(rate), tokens + seconds * rate);
    }
    static Clock::time_point nextToken(double tokens, int rate, Clock::time_point now)
    {
        // The wait covers the missing part of one token plus a microsecond: 0.25 tokens at 1000
        // B/s gives 751 µs.
        const double missing = std::max(0.0, 1.0 - tokens);
        return now + std::chrono::microseconds(long(missing * 1e6 / rate) + 1);
    }
};

// Empties the eventfd so the next poll blocks again; the fd is non-blocking, so the loop ends once
// it is empty.
void drain(int fd)
{
    std::uint64_t v;
    while (::read(fd, &v, sizeof v) > 0) {
    }
}

// A descriptor whose settings cannot be read is left unchanged.
void makeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
}

// For log lines: CR and LF become \r and \n, other bytes outside printable ASCII become \xHH.
std::string printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 32 || c > 126) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else
            out += char(c);
    }
    return out;
}

} // namespace

// The serial line as the boot loader client sees it: blocking reads and writes on the pty master,
// paced by the tower's throttle, cut short by a stop request.
class TowerSimulator::PtyLink : public BootLoaderLink
{
public:
    // Holds a reference to the tower's rate, so a throttle change applies during a running
    // transfer.
    PtyLink(int master, const std::atomic<int>& rate) : m_master(master), m_rate(rate)
    {
        // Lets requestStop end a poll that would otherwise keep blocking.
        m_stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_last = Clock::now();
    }
    ~PtyLink() override
    {
        if (m_stopFd >= 0)
            ::close(m_stopFd);
    }
    void requestStop()
    {
        // m_stop is set before the eventfd is signalled, so a poll woken by it finds the flag
        // already set.
        m_stop = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_stopFd, &one, sizeof one);
    }
    bool stopRequested() const override { return m_stop; }

    // Returns the byte count, 0 when timeoutMs passes without data, or -1 on a stop request, end
    // of file or error; a negative timeout waits without limit.
    long read(void* data, std::size_t size, int timeoutMs) override
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        for (;;) {
            if (m_stop)
                return -1;
            const auto now = Clock::now();
            const int rate = m_rate;
            std::size_t allowed = size;
            int wait = timeoutMs < 0 ? -1 : msUntil(now, deadline);
            short events = POLLIN;
            if (rate > 0) {
                TokenBucket::refill(m_readTokens, rate, secondsSince(now));
                // Only whole tokens are spent: with 3.7 tokens at most 3 bytes are read this
                // round.
                allowed = std::min(size, std::size_t(m_readTokens));
                if (allowed == 0) {
                    // With no tokens the master is not polled for input; only the stop fd or the
                    // next token can end the wait.
                    events = 0;
                    const int tokenWait = msUntil(now, TokenBucket::nextToken(m_readTokens, rate, now));
                    wait = wait < 0 ? tokenWait : std::min(wait, tokenWait);
                }
            }
            // Past the deadline with no tokens there is nothing left to wait for.
            if (timeoutMs >= 0 && now >= deadline && allowed == 0)
                return 0;
            pollfd fds[2] = {{m_master, events, 0}, {m_stopFd, POLLIN, 0}};
            // After the deadline a zero timeout still picks up data that is already waiting.
            const int r = ::poll(fds, 2, timeoutMs >= 0 && now >= deadline ? 0 : wait);
            if (r < 0 && errno != EINTR)
                return -1;
            if (fds[1].revents)
                return -1;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(m_master, data, allowed);
                if (n > 0) {
                    m_readTokens -= double(n);
                    return long(n);
                }
                // End of file or a hard error ends the link; EAGAIN and EINTR go round the loop
                // again.
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    return -1;
            } else if (fds[0].revents & POLLHUP) {
                // Nobody has the line open yet: nothing to read, look again shortly.
                pollfd stop{m_stopFd, POLLIN, 0};
                ::poll(&stop, 1, timeoutMs < 0 ? 20 : std::min(20, msUntil(Clock::now(), deadline)));
            } else if (fds[0].revents & (POLLERR | POLLNVAL)) {
                return -1;
            }
            if (timeoutMs >= 0 && Clock::now() >= deadline)
                return 0;
        }
    }

    // Returns true once every byte is written or dropped for lack of a reader, false on a stop
    // request or error; unlike read it has no timeout.
    bool write(const void* data, std::size_t size) override
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            if (m_stop)
                return false;
            const auto now = Clock::now();
            const int rate = m_rate;
            std::size_t allowed = size;
            short events = POLLOUT;
            int wait = -1;
            if (rate > 0) {
                TokenBucket::refill(m_writeTokens, rate, secondsSince(now));
                allowed = std::min(size, std::size_t(m_writeTokens));
                if (allowed == 0) {
                    events = 0;
                    wait = msUntil(now, TokenBucket::nextToken(m_writeTokens, rate, now));
                }
            }
            pollfd fds[2] = {{m_master, events, 0}, {m_stopFd, POLLIN, 0}};
            if (::poll(fds, 2, wait) < 0 && errno != EINTR)
                return false;
            if (fds[1].revents)
                return false;
            if (fds[0].revents & POLLHUP) {
                return true; // nobody has the line open: the bytes go nowhere
            }
            if (fds[0].revents & POLLOUT) {
                const ssize_t n = ::write(m_master, p, allowed);
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return false;
                if (n > 0) {
                    p += n;
                    // Partial writes continue from where they stopped, spending one token per
                    // byte.
                    size -= std::size_t(n);
                    m_writeTokens -= double(n);
                }
            } else if (fds[0].revents & (POLLERR | POLLNVAL)) {
                return false;
            }
        }
        return true;
    }

private:
    // Returns the seconds since the previous call and starts a new interval.
    double secondsSince(Clock::time_point now)
    {
        const double s = std::chrono::duration<double>(now - m_last).count();
        m_last = now;
        return s;
    }

    int m_master;
    const std::atomic<int>& m_rate;
    int m_stopFd = -1;
    std::atomic<bool> m_stop{false};
    double m_readTokens = 0;
    double m_writeTokens = 0;
    Clock::time_point m_last;
};

TowerSimulator::TowerSimulator(TowerConfig config)
    : m_config(std::move(config)), m_usb(m_config.root, m_config.identity)
{
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_rate = m_config.timing.bytesPerSecond;
    m_client = m_config.bootLoader;
    m_logSink = m_config.logSink;
    // Set before plugging so the first refill in run measures from now.
    m_tokenTime = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        // Plugged under the lock before the thread starts, so the thread's first pass already sees
        // the device.
        if (m_config.plugIn)
            plugLocked(powerOnModeLocked(), {});
    }
    // Started last, after every member it reads has been set.
    m_thread = std::thread([this] { run(); });
}

TowerSimulator::~TowerSimulator()
{
    {
        std::lock_guard lock(m_mutex);
        // Stop flag and unplug happen under the lock; unplugging also stops any boot loader client
        // thread before the join.
        m_stop = true;
        unplugLocked();
    }
    // Breaks the thread out of its poll so the join can return.
    wake();
    m_thread.join();
    ::close(m_wakeFd);
}

void TowerSimulator::wake()
{
    const std::uint64_t one = 1;
    // Adds one to the eventfd counter; the thread drains it after poll returns.
    [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
}

void TowerSimulator::log(const std::string& line)
{
    // Called from most paths with m_mutex held.
    if (m_logSink)
        m_logSink(line);
}

// --- bus ---

bool TowerSimulator::plugLocked(TowerMode mode, const std::string& imageName)
{
    // Any current connection is dropped first, so each plug makes a new pty.
    if (m_mode != TowerMode::Unplugged)
        unplugLocked();
    int master = -1;
    int slave = -1;
    char name[128] = {};
    // On failure the tower stays unplugged and the reason is kept for lastError.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        m_lastError = std::string("openpty failed: ") + std::strerror(errno);
        log(m_lastError);
        return false;
    }
    // Raw 9600 8N1 until whoever opens the line sets its own; the settings outlive this slave fd.
    makeRaw(master);
    makeRaw(slave);
    ::close(slave);
    // Non-blocking, so reads and writes made while holding m_mutex never stall.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    m_usb.setIdentity(m_config.identity);
    std::string error;
    // m_lastIndex asks for the index used last time, so a reboot reappears under the same ttyACM
    // name when it is still free.
    if (!m_usb.publish(name, m_config.firstIndex, m_lastIndex, error)) {
        ::close(master);
        m_lastError = error;
        log(error);
        return false;
    }
    m_master = master;
    // Nobody is assumed to have the line open until poll reports an event other than a hang-up.
    m_noListener = true;
    m_listenerCheck = Clock::now();
    // Tells earlier timers, byte handlers and loop passes that their connection is gone.
    ++m_generation;
    m_lastIndex = m_usb.index();
    m_mode = mode;
    m_bootImage = imageName;
    // The tower is on the bus, so there is no pending return mode for powerOn.
    m_returnMode = TowerMode::Unplugged;
    m_input.clear();
    m_output.clear();
    m_readTokens = m_writeTokens = 0;
    m_tokenTime = Clock::now();
    log("plugged in as " + m_usb.devicePath() + " -> " + name +
        (mode == TowerMode::BootLoader ? " (boot loader)" : ""));
    // The client thread takes over the line; run neither reads nor writes it in this mode.
    if (mode == TowerMode::BootLoader)
        startBootLoaderLocked();
    wake();
    return true;
}

void TowerSimulator::unplugLocked()
{
    // Timers are cleared even when already unplugged, which cancels any scheduled return to the
    // bus.
    m_timers.clear();
    if (m_mode == TowerMode::Unplugged)
        return;
    // The client thread is stopped and joined before the master is closed, so it never uses a
    // closed fd.
    stopBootLoaderLocked();
    const std::string path = m_usb.devicePath();
    m_usb.withdraw();
    // Closing the master hangs up whoever has the line open, like a pulled cable.
    ::close(m_master);
    m_master = -1;
    ++m_generation;
    m_mode = TowerMode::Unplugged;
    m_input.clear();
    m_output.clear();
    log("unplugged " + path);
    wake();
}

TowerMode TowerSimulator::powerOnModeLocked() const
{
    return m_config.startInBootLoader ? TowerMode::BootLoader : TowerMode::Firmware;
}

void TowerSimulator::leaveBusLocked(int returnDelayMs, TowerMode returnMode, const std::string& imageName)
{
    unplugLocked();
    // Kept after the unplug so powerOn can come back into the boot loader with the same image.
    m_returnMode = returnMode;
    m_returnImage = imageName;
    // A negative delay leaves the tower off until plug or powerOn.
    if (returnDelayMs >= 0) {
        scheduleLocked(returnDelayMs, [this, returnMode, imageName] { plugLocked(returnMode, imageName); });
    }
}

bool TowerSimulator::plug()
{
    std::lock_guard lock(m_mutex);
    // Cancels any scheduled return; an already plugged tower counts as success.
    m_timers.clear();
    if (m_mode != TowerMode::Unplugged)
        return true;
    return plugLocked(powerOnModeLocked(), {});
}

void TowerSimulator::unplug()
{
    std::lock_guard lock(m_mutex);
    unplugLocked();
}

void TowerSimulator::replug()
{
    std::lock_guard lock(m_mutex);
    unplugLocked();
    // Always a fresh connection in the power-on mode, whatever a pending timer would have done.
    plugLocked(powerOnModeLocked(), {});
}

void TowerSimulator::reboot()
{
    std::lock_guard lock(m_mutex);
    // Comes back in the power-on mode, which is the boot loader while the tower is set to start
    // there.
    leaveBusLocked(m_config.timing.rebootDelayMs, powerOnModeLocked(), {});
}

void TowerSimulator::halt()
{
    std::lock_guard lock(m_mutex);
    leaveBusLocked(m_config.timing.haltReturnMs, powerOnModeLocked(), {});
}

bool TowerSimulator::powerOn()
{
    std::lock_guard lock(m_mutex);
    m_timers.clear();
    if (m_mode != TowerMode::Unplugged)
        return true;
    // A tower switched off on its way into the boot loader comes back in it.
    const TowerMode mode =
        m_returnMode == TowerMode::BootLoader ? TowerMode::BootLoader : powerOnModeLocked();
    // The image saved by leaveBusLocked is handed to the boot loader again.
    return plugLocked(mode, mode == TowerMode::BootLoader ? m_returnImage : std::string());
}

void TowerSimulator::enterBootLoader(const std::string& imageName)
{
    std::lock_guard lock(m_mutex);
    leaveBusLocked(m_config.timing.bootLoaderDelayMs, TowerMode::BootLoader, imageName);
}

void TowerSimulator::ignoreCommand(const std::string& keyword, bool ignore)
{
    std::lock_guard lock(m_mutex);
    // Stored upper-cased and at most once, matching the upper-cased first word that
    // onCommandLocked compares.
    const std::string key = upper(keyword);
    m_ignored.erase(std::remove(m_ignored.begin(), m_ignored.end(), key), m_ignored.end());
    if (ignore)
        m_ignored.push_back(key);
}

TowerMode TowerSimulator::mode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}

int TowerSimulator::index() const
{
    std::lock_guard lock(m_mutex);
    return m_usb.index();
}

int TowerSimulator::comPortNumber() const
{
    std::lock_guard lock(m_mutex);
    // Numbered from 1, so ttyACM0 is port 1; -1 when unplugged.
    return m_usb.published() ? m_usb.index() + 1 : -1;
}

std::string TowerSimulator::devicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_usb.published() ? m_usb.devicePath() : std::string();
}

std::string TowerSimulator::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

// --- sending ---

void TowerSimulator::scheduleLocked(int delayMs, std::function<void()> action)
{
    // Negative delays run on the next pass; the wake makes the thread recompute its timeout with
    // this timer.
    m_timers.push_back({Clock::now() + std::chrono::milliseconds(std::max(0, delayMs)), std::move(action)});
    wake();
}

void TowerSimulator::queueLocked(const std::string& bytes, int delayMs)
{
    // Output exists only in firmware mode; in the boot loader or unplugged it is dropped.
    if (m_mode != TowerMode::Firmware || bytes.empty())
        return;
    const TowerTiming& t = m_config.timing;
    const auto notBefore = Clock::now() + std::chrono::milliseconds(std::max(0, delayMs));
    // Example: 10 bytes, chunk size 4, gap 5 ms give pieces of 4, 4 and 2, each sent at least 5 ms
    // after the one before was fully written.
    const std::size_t piece = t.chunkSize > 0 ? t.chunkSize : bytes.size();
    for (std::size_t pos = 0; pos < bytes.size(); pos += piece)
        m_output.push_back({notBefore, pos == 0 ? 0 : std::max(0, t.chunkGapMs), bytes.substr(pos, piece)});
    wake();
}

void TowerSimulator::notifyLocked(const std::string& name, const std::optional<std::string>& value)
{
    const std::string key = upper(name);
    // L_C_D toggles Locked whatever value it carries.
    if (key == "L_C_D") {
        m_state.setFlag("Locked", m_state.flag("Locked").value_or(0) ? 0 : 1);
    } else if (value && !value->empty()) {
        // A value stoll cannot read, or out of its range, counts as 0; other numbers wrap to 32
        // bits.
        std::uint32_t word = 0;
        try {
            word = std::uint32_t(std::stoll(*value));
        } catch (...) {
        }
        // Three names fill the flag words, a known flag takes the number, DSPUPDATE and UPDATING
        // are only sent, and anything else is stored as an item with its raw text.
        if (key == "SYSFLAGS")
            m_state.sysflags = word;
        else if (key == "STATFLAGS")
            m_state.statflags = word;
        else if (key == "BATSTAT")
            m_state.batflags = word;
        else if (findFlag(name))
            m_state.setFlag(name, int(word));
        else if (key != "DSPUPDATE" && key != "UPDATING")
            m_state.setItem(key, *value);
    }
    // The notice keeps the name's original case, even though the state used the upper-cased key.
    const std::string line = "$" + name + (value ? "=" + *value : std::string()) + "$";
    log("notify " + line);
    queueLocked(line + m_config.timing.lineEnding, 0);
}

void TowerSimulator::sendNotification(const std::string& name, const std::optional<std::string>& value)
{
    std::lock_guard lock(m_mutex);
    notifyLocked(name, value);
}

void TowerSimulator::sendRaw(const std::string& bytes)
{
    std::lock_guard lock(m_mutex);
    log("raw " + printable(bytes));
    queueLocked(bytes, 0);
}

void TowerSimulator::interject(const std::string& bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_mode != TowerMode::Firmware || bytes.empty())
        return;
    log("interject " + printable(bytes));
    // Right after the next line end still queued, so no line of the answer is cut in two.
    for (std::size_t i = 0; i < m_output.size(); ++i) {
        const std::size_t eol = m_output[i].bytes.find('\n');
        if (eol == std::string::npos)
            continue;
        // When the line end is not the segment's last byte, the rest becomes its own segment:
        // queued "A\r\nB" becomes "A\r\n", the text, then "B".
        if (eol + 1 < m_output[i].bytes.size()) {
            Segment rest{m_output[i].notBefore, 0, m_output[i].bytes.substr(eol + 1)};
            m_output[i].bytes.resize(eol + 1);
            m_output.insert(m_output.begin() + long(i) + 1, rest);
        }
        m_output.insert(m_output.begin() + long(i) + 1, Segment{Clock::now(), 0, bytes});
        wake();
        return;
    }
    // No line end is queued, so the text goes after everything else.
    m_output.push_back(Segment{Clock::now(), 0, bytes});
    wake();
}

// --- receiving ---

void TowerSimulator::onBytesLocked(const char* data, std::size_t size)
{
    // Noted so handling stops once a command has unplugged or replugged the tower.
    const unsigned generation = m_generation;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            // CR and LF both end a line and empty lines are skipped, so CRLF yields one command.
            if (m_input.empty())
                continue;
            std::string line;
            line.swap(m_input);
            // Bytes after a command that left the bus belong to a connection that is gone and are
            // dropped.
            if (!onCommandLocked(line) || generation != m_generation || m_mode != TowerMode::Firmware)
                return;
        } else if (m_input.size() < 4096) {
            m_input += c;
        }
    }
}

bool TowerSimulator::onCommandLocked(const std::string& raw)
{
    const auto first = raw.find_first_not_of(" \t");
    const auto last = raw.find_last_not_of(" \t");
    // Spaces and tabs are trimmed from both ends.
    const std::string line = first == std::string::npos ? std::string() : raw.substr(first, last - first + 1);
    if (line.empty())
        return true;
    // Every non-empty line is recorded, including ignored and unknown ones.
    m_received.push_back(line);
    // The keyword is the first word upper-cased, so "bootra x.qbm" matches an ignored "BOOTRA".
    const std::string keyword = upper(line.substr(0, line.find(' ')));
    if (std::find(m_ignored.begin(), m_ignored.end(), keyword) != m_ignored.end()) {
        log("command \"" + printable(line) + "\" ignored on purpose");
        return true;
    }
    CommandReply reply;
    const bool known = interpretCommand(m_state, line, reply);
    log("command \"" + printable(line) + "\"" + (known ? "" : " (unknown, ignored)"));

    bool answered = !reply.lines.empty();
    // Withholding drops only the answer; the state change and action still happen, and silenceNext
    // counts only commands that would have answered.
    if (answered && (m_silent || m_silenceNext > 0)) {
        if (m_silenceNext > 0)
            --m_silenceNext;
        log("answer withheld");
        answered = false;
    }
    if (answered) {
        std::string text;
        for (const std::string& l : reply.lines)
            text += l + m_config.timing.lineEnding;
        log("answer " + printable(text.size() > 80 ? text.substr(0, 77) + "..." : text));
        // Delayed by answerDelayMs, and cut into chunks by queueLocked.
        queueLocked(text, m_config.timing.answerDelayMs);
    }

    switch (reply.action) {
    case TowerAction::None:
        return true;
    case TowerAction::DefaultsRestored:
        for (int i = 0; i < m_config.timing.setDefaultsNotices; ++i)
            notifyLocked("SETDEFAULTS", std::nullopt);
        return true;
    case TowerAction::Halt:
        leaveBusLocked(m_config.timing.haltReturnMs, powerOnModeLocked(), {});
        // False tells onBytesLocked that the connection is gone.
        return false;
    case TowerAction::Reboot:
        // Unlike reboot(), this always comes back in firmware, even on a tower set to start in the
        // boot loader.
        leaveBusLocked(m_config.timing.rebootDelayMs, TowerMode::Firmware, {});
        return false;
    case TowerAction::EnterBootLoader:
        leaveBusLocked(m_config.timing.bootLoaderDelayMs, TowerMode::BootLoader, reply.argument);
        return false;
    }
    return true;
}

// --- boot loader ---

void TowerSimulator::startBootLoaderLocked()
{
    stopBootLoaderLocked();
    BootLoaderClient client =
        m_client ? m_client : requestOnlyBootLoader(m_config.timing.bootRequestIntervalMs);
    // Image name and failure plan are read now; later changes affect only the next run.
    const BootLoaderRequest request{m_bootImage, m_failAfterBytes};
    m_link = std::make_unique<PtyLink>(m_master, m_rate);
    m_clientDone = false;
    log("boot loader started" + (m_bootImage.empty() ? std::string() : " for " + m_bootImage));
    PtyLink* link = m_link.get();
    // The client runs without m_mutex and touches the simulator only to hand back its result and
    // wake the loop.
    m_clientThread = std::thread([this, link, client = std::move(client), request] {
        BootLoaderResult result;
        try {
            result = client(*link, request);
        } catch (...) {
            // A throwing client is treated as returning a default-constructed result.
            result = BootLoaderResult{};
        }
        m_clientResult = result;
        m_clientDone = true;
        wake();
    });
}

void TowerSimulator::stopBootLoaderLocked()
{
    if (!m_link)
        return;
    // Breaks the client's poll, so the join does not wait for a read timeout.
    m_link->requestStop();
    if (m_clientThread.joinable())
        m_clientThread.join();
    m_link.reset();
    m_clientDone = false;
}

void TowerSimulator::finishBootLoaderLocked()
{
    if (m_clientThread.joinable())
        m_clientThread.join();
    m_link.reset();
    m_clientDone = false;
    const BootLoaderResult result = m_clientResult;
    // A result that arrives after the tower left boot-loader mode is discarded.
    if (m_mode != TowerMode::BootLoader)
        return;
    if (result.stalled) {
        // Half an image in the flash: no working firmware until an update completes.
        log("boot loader stopped answering part-way through the image");
        // The planned failure is used once, and the tower now powers on into the boot loader.
        m_failAfterBytes = -1;
        m_config.startInBootLoader = true;
        // With a reset time the tower drops off and returns in the boot loader, unless it was
        // replugged in the meantime.
        if (m_failResetMs >= 0) {
            const unsigned generation = m_generation;
            scheduleLocked(m_failResetMs, [this, generation] {
                if (generation == m_generation && m_mode == TowerMode::BootLoader)
                    leaveBusLocked(m_config.timing.bootLoaderDelayMs, TowerMode::BootLoader, {});
            });
        }
        return;
    }
    if (!result.success) {
        log("boot loader transfer failed; retrying");
        const unsigned generation = m_generation;
        // Retries after bootLoaderRetryMs, unless the connection changed or a client is already
        // running.
        scheduleLocked(m_config.timing.bootLoaderRetryMs, [this, generation] {
            if (generation == m_generation && m_mode == TowerMode::BootLoader && !m_link)
                startBootLoaderLocked();
        });
        return;
    }
    // The new firmware runs on the same port and reports its own update until it is done.
    log("boot loader transfer done; firmware running");
    // The image name gives the locale and, when the client reports no version, the version:
    // "7314_A_de_3_10.qbm" gives "de" and "3.10".
    const std::optional<ImageNameInfo> image = parseImageName(m_bootImage);
    if (image)
        m_state.setItem("LOCALE", image->locale);
    if (!result.firmwareVersion.empty())
        m_state.setItem("FWVERSION", result.firmwareVersion);
    else if (image)
        m_state.setItem("FWVERSION", image->version);
    m_config.startInBootLoader = false;
    // Switches to firmware on the same pty and device, with no replug.
    m_mode = TowerMode::Firmware;
    m_input.clear();
    const TowerTiming& t = m_config.timing;
    // Example: 3 steps, delay 100 and gap 50 send Block->1/3 at 100 ms, 2/3 at 150, 3/3 at 200 and
    // dspUpdateFinal at 250.
    for (int i = 1; i <= t.dspUpdateSteps + 1; ++i) {
        const std::string value = i <= t.dspUpdateSteps
                                      ? "Block->" + std::to_string(i) + "/" + std::to_string(t.dspUpdateSteps)
                                      : t.dspUpdateFinal;
        scheduleLocked(t.dspUpdateDelayMs + (i - 1) * t.dspUpdateGapMs,
                       [this, value] { notifyLocked("DSPUPDATE", value); });
    }
}

// --- the simulator's thread ---

bool TowerSimulator::flushOutputLocked(Clock::time_point now, Clock::time_point& nextWake)
{
    // Returns true only when a write hit EAGAIN, asking run to poll for POLLOUT; nextWake is
    // lowered to when a segment or token is due.
    const int rate = m_rate;
    while (!m_output.empty() && m_master >= 0) {
        Segment& s = m_output.front();
        if (s.notBefore > now) {
            nextWake = std::min(nextWake, s.notBefore);
            return false;
        }
        pollfd p{m_master, POLLOUT, 0};
        // With no reader the segment is dropped rather than kept waiting.
        if (::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP)) {
            log("nobody has the line open: dropped " + std::to_string(s.bytes.size()) + " bytes");
            m_output.pop_front();
            continue;
        }
        std::size_t allowed = s.bytes.size();
        if (rate > 0) {
            allowed = std::min(allowed, std::size_t(m_writeTokens));
            if (allowed == 0) {
                nextWake = std::min(nextWake, TokenBucket::nextToken(m_writeTokens, rate, now));
                return false;
            }
        }
        const ssize_t n = ::write(m_master, s.bytes.data(), allowed);
        if (n < 0)
            return errno == EAGAIN; // the line is full: wait until it drains
        if (rate > 0)
            m_writeTokens -= double(n);
        // A partial write leaves the rest at the front for the next pass.
        s.bytes.erase(0, std::size_t(n));
        if (s.bytes.empty()) {
            m_output.pop_front();
            if (!m_output.empty()) {
                Segment& next = m_output.front();
                // The gap counts from when the previous segment finished, not from when it was
                // queued.
                next.notBefore = std::max(next.notBefore, now + std::chrono::milliseconds(next.gapMs));
            }
        }
    }
    return false;
}

void TowerSimulator::run()
{
    // The lock is held except during poll, so public calls wait only while the loop is working.
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        auto now = Clock::now();
        // Timers may add timers: take the due ones out first.
        std::vector<Timer> due;
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = m_timers.erase(it);
            } else {
                ++it;
            }
        }
        // Due timers run in due order with the lock held; timers they add wait for the next pass.
        std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
        for (Timer& t : due)
            t.action();
        if (m_clientDone)
            finishBootLoaderLocked();

        now = Clock::now();
        const int rate = m_rate;
        if (rate > 0) {
            const double s = std::chrono::duration<double>(now - m_tokenTime).count();
            TokenBucket::refill(m_readTokens, rate, s);
            TokenBucket::refill(m_writeTokens, rate, s);
        }
        // Moves on even at rate 0, so turning the throttle on later does not credit the idle time.
        m_tokenTime = now;

        auto nextWake = Clock::time_point::max();
        for (const Timer& t : m_timers)
            nextWake = std::min(nextWake, t.due);
        // Only firmware mode reads or writes here; in the boot loader PtyLink owns the line.
        const bool active = m_mode == TowerMode::Firmware && m_master >= 0;
        const bool wantWrite = active && flushOutputLocked(now, nextWake);
        bool wantRead = active;
        if (active && m_noListener) {
            // A hung-up master polls ready at once: look again a little later instead.
            if (now < m_listenerCheck) {
                wantRead = false;
                nextWake = std::min(nextWake, m_listenerCheck);
            }
        }
        // Without a whole read token the master is not polled for input until one is due.
        if (wantRead && rate > 0 && m_readTokens < 1) {
            wantRead = false;
            nextWake = std::min(nextWake, TokenBucket::nextToken(m_readTokens, rate, now));
        }

        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {-1, 0, 0}};
        if (wantRead || wantWrite)
            fds[1] = {m_master, short((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0};
        // Noted before unlocking so a replug or unplug during poll can be detected afterwards.
        const unsigned generation = m_generation;
        const int timeout = nextWake == Clock::time_point::max() ? -1 : msUntil(now, nextWake);

        lock.unlock();
        ::poll(fds, 2, timeout);
        lock.lock();

        if (fds[0].revents)
            drain(m_wakeFd);
        // The connection changed during poll, so these results are stale and the pass starts over.
        if (generation != m_generation || m_master < 0 || fds[1].fd < 0)
            continue;
        if ((fds[1].revents & POLLHUP) && generation == m_generation) {
            // A real line drains what was written before the port closes (close waits for it),
            // however slow the line: take what is still buffered, beyond the throttle.
            if (wantRead && (fds[1].revents & POLLIN)) {
                char buf[512];
                ssize_t n;
                while (generation == m_generation && m_mode == TowerMode::Firmware && m_master >= 0 &&
                       (n = ::read(m_master, buf, sizeof buf)) > 0)
                    onBytesLocked(buf, std::size_t(n));
            }
            m_noListener = true;
            m_input.clear();
            m_listenerCheck = Clock::now() + std::chrono::milliseconds(20);
        } else if (fds[1].revents) {
            // Any other event means a reader has the line open.
            m_noListener = false;
        }
        if (fds[1].revents & POLLIN) {
            char buf[512];
            std::size_t allowed = sizeof buf;
            if (rate > 0)
                allowed = std::min(allowed, std::size_t(std::max(1.0, m_readTokens)));
            const ssize_t n = ::read(m_master, buf, allowed);
            if (n > 0) {
                if (rate > 0)
                    m_readTokens -= double(n);
                onBytesLocked(buf, std::size_t(n));
            }
        }
    }
}

// --- state and knobs ---

TowerState TowerSimulator::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void TowerSimulator::updateState(const std::function<void(TowerState&)>& change)
{
    std::lock_guard lock(m_mutex);
    // change runs with m_mutex held.
    change(m_state);
}

std::string TowerSimulator::item(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return m_state.item(name);
}

void TowerSimulator::setItem(const std::string& name, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    m_state.setItem(name, value);
}

std::optional<int> TowerSimulator::flag(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return m_state.flag(name);
}

void TowerSimulator::setFlag(const std::string& name, int value)
{
    std::lock_guard lock(m_mutex);
    m_state.setFlag(name, value);
}

void TowerSimulator::setSensoryInitFlags(int flags)
{
    std::lock_guard lock(m_mutex);
    m_state.sensoryInitFlags = flags;
}

TowerTiming TowerSimulator::timing() const
{
    std::lock_guard lock(m_mutex);
    return m_config.timing;
}

void TowerSimulator::setTiming(const TowerTiming& timing)
{
    std::lock_guard lock(m_mutex);
    m_config.timing = timing;
    // m_rate is updated too, so the loop and any running PtyLink use the new rate at once.
    m_rate = timing.bytesPerSecond;
    wake();
}

void TowerSimulator::setAnswerDelay(int ms)
{
    std::lock_guard lock(m_mutex);
    // Applies to answers queued later; output already queued keeps its times.
    m_config.timing.answerDelayMs = ms;
}

void TowerSimulator::setChunking(std::size_t size, int gapMs)
{
    std::lock_guard lock(m_mutex);
    // Applies to later output only.
    m_config.timing.chunkSize = size;
    m_config.timing.chunkGapMs = gapMs;
}

void TowerSimulator::setByteRate(int bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    m_config.timing.bytesPerSecond = bytesPerSecond;
    m_rate = bytesPerSecond;
    wake();
}

void TowerSimulator::setSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

void TowerSimulator::silenceNext(int count)
{
    std::lock_guard lock(m_mutex);
    // Negative counts become 0.
    m_silenceNext = std::max(0, count);
}

void TowerSimulator::setStartInBootLoader(bool bricked)
{
    std::lock_guard lock(m_mutex);
    // Takes effect at the next power-on, reboot or halt return; a finished update clears it and a
    // stalled one sets it.
    m_config.startInBootLoader = bricked;
}

void TowerSimulator::setIdentity(const UsbIdentity& identity)
{
    std::lock_guard lock(m_mutex);
    // Copied to the USB device at the next plug.
    m_config.identity = identity;
}

void TowerSimulator::setBootLoaderClient(BootLoaderClient client)
{
    std::lock_guard lock(m_mutex);
    // Used from the next boot loader run on.
    m_client = std::move(client);
}

void TowerSimulator::failNextUpdateAfter(long imageBytes, int resetAfterMs)
{
    std::lock_guard lock(m_mutex);
    // Any negative count cancels the plan; it is read when the next boot loader run starts and
    // cleared after a stalled transfer.
    m_failAfterBytes = imageBytes < 0 ? -1 : imageBytes;
    m_failResetMs = resetAfterMs;
}

std::vector<std::string> TowerSimulator::receivedCommands() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void TowerSimulator::clearReceivedCommands()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

void TowerSimulator::setLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(m_mutex);
    m_logSink = std::move(sink);
}

} // namespace towersim
