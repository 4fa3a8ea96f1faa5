#include "DeviceEvents.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

// In the watched folders: the class entries and /dev links, which appear by creation or by a
// rename onto their final name, and go by deletion or a rename away.
constexpr uint32_t kTargetMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Above a watched folder that does not exist yet: whatever could bring it (or take the folder
// being watched away).
constexpr uint32_t kAncestorMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// On a target: the watch is gone or stands on a folder that is no longer at its path.
constexpr uint32_t kTargetGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

class TDeviceTreeEvents : public IDeviceEventSource
{
public:
    TDeviceTreeEvents(int fd, std::vector<std::string> targets) : m_fd(fd), m_targets(std::move(targets))
    {
        arm();
    }
    ~TDeviceTreeEvents() override { ::close(m_fd); }
    TDeviceTreeEvents(const TDeviceTreeEvents&) = delete;
    TDeviceTreeEvents& operator=(const TDeviceTreeEvents&) = delete;

    int fd() const override { return m_fd; }

    void takeEvents() override
    {
        alignas(inotify_event) char buffer[16 * 1024];
        bool rearm = false;
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW)
                    rearm = true;
                else if (m_ancestorWatches.count(event->wd))
                    rearm = true;
                else if (m_targetWatches.count(event->wd) && (event->mask & kTargetGone))
                    rearm = true;
            }
        }
        if (rearm)
            arm();
    }

private:
    // Watches every target, or the nearest existing folder above one that is missing, and drops
    // the watches no longer needed. inotify gives an inode already watched its old descriptor.
    void arm()
    {
        std::set<int> targets;
        std::set<int> ancestors;
        std::set<int> unused(m_targetWatches);
        unused.insert(m_ancestorWatches.begin(), m_ancestorWatches.end());
        for (const std::string& target : m_targets)
            armOne(target, targets, ancestors, unused);
        for (int wd : unused)
            if (!targets.count(wd) && !ancestors.count(wd))
                inotify_rm_watch(m_fd, wd);
        m_targetWatches = std::move(targets);
        m_ancestorWatches = std::move(ancestors);
    }

    // Adds the deepest watch that stands for `target`; watches made on the way down go to `unused`.
    void armOne(const std::string& target, std::set<int>& targets, std::set<int>& ancestors,
                std::set<int>& unused)
    {
        std::vector<std::string> chain{target}; // the target, then each folder above it
        while (chain.back() != "/")
            chain.push_back(parentOf(chain.back()));
        size_t i = 0;
        int ancestor = -1;
        // Bounded: a folder that keeps coming and going must not hold the thread here.
        for (int attempts = 0; attempts < 64 && i < chain.size(); ++attempts) {
            const int wd = inotify_add_watch(m_fd, chain[i].c_str(), i == 0 ? kTargetMask : kAncestorMask);
            if (wd < 0) {
                if (errno != ENOENT && errno != ENOTDIR)
                    break; // e.g. no permission: the safety rescan is all that is left
                ++i;
                continue;
            }
            if (ancestor >= 0)
                unused.insert(ancestor);
            if (i == 0) {
                targets.insert(wd);
                return;
            }
            ancestor = wd;
            // The folder below may have been made before this watch stood; then no event tells.
            if (!exists(chain[i - 1]))
                break;
            --i;
        }
        if (ancestor >= 0)
            ancestors.insert(ancestor);
    }

    int m_fd;
    std::vector<std::string> m_targets;
    std::set<int> m_targetWatches;
    std::set<int> m_ancestorWatches;
};

} // namespace

std::unique_ptr<IDeviceEventSource> openDeviceTreeEvents(const QString& root, QString& error)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("inotify_init1: ") + QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    std::string base = root.toStdString();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return std::make_unique<TDeviceTreeEvents>(
        fd, std::vector<std::string>{base + "/sys/class/tty", base + "/dev"});
}
