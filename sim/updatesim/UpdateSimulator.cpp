/*
 * Serves firmware lists and images over HTTP on loopback, with settings that slow, cut or distort
 * the answers to exercise clients. start binds the socket and spawns an accept thread, and each
 * accepted connection gets its own thread running serve. serve reads one request head, records its
 * target and dispatches to a redirect, the list, an image, a site file or a 404, and the socket is
 * then closed. One eventfd is the stop signal: nothing reads it, so once stop writes it, every
 * poll in acceptLoop, waitReadable and pause sees it readable and returns. m_lock guards the
 * recorded targets and the hang-up count.
 */
#include "UpdateSimulator.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace updatesim {

namespace {

const std::string kListPath = "updates/firmware/lst";
const std::string kGetPath = "updates/firmware/get/";
const std::string kNotesSuffix = ".notes";

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A
// zero or negative result returns false, and the caller cannot tell how much was sent.
bool sendAll(int fd, const char* data, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

bool sendAll(int fd, const std::string& s)
{
    return sendAll(fd, s.data(), s.size());
}

std::string xmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // As a reference, so that a reader gets the character itself (a raw CR would be read
            // as a line end).
            if ((unsigned char)c < 0x20)
                out += "&#" + std::to_string(int(c)) + ";";
            else
                out += c;
        }
    }
    return out;
}

std::string percentDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // "%2F" becomes "/", and callers run their '/' and ".." checks on the decoded text. A
        // sequence that is not two hex digits, such as "%zz", is copied literally.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit((unsigned char)s[i + 1]) &&
            std::isxdigit((unsigned char)s[i + 2])) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool readFile(const fs::path& path, std::string& body)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The file is read whole in binary mode. When the file cannot be opened, body is left
    // untouched and false is returned.
    body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string answer(const std::string& status, const std::string& type, size_t length)
{
    // "Connection: close" matches the rule of one request per connection.
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

void sendText(int fd, const std::string& status, const std::string& type, const std::string& body)
{
    sendAll(fd, answer(status, type, body.size()) + body);
}

// The folder's images in name order: regular files, not the notes.
std::vector<std::string> imageNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form turns a missing folder into an empty list instead of an exception. Names
    // are sorted by byte value, so "B" comes before "a".
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        const bool notes =
            name.size() >= kNotesSuffix.size() &&
            name.compare(name.size() - kNotesSuffix.size(), kNotesSuffix.size(), kNotesSuffix) == 0;
        if (e.is_regular_file(ec) && !notes)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string extraImage()
{
    return std::string("oxem") + std::string(60, '\x5a');
}

UpdateSimulator::UpdateSimulator(Config config) : m_config(std::move(config))
{
    // A chunk of zero would make sendImage send nothing and never advance, looping forever.
    if (m_config.chunkBytes < 1)
        m_config.chunkBytes = 1;
}

UpdateSimulator::~UpdateSimulator()
{
    stop();
}

std::string UpdateSimulator::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

bool UpdateSimulator::start(std::string* error)
{
    // Both descriptors are created before any check, so the failure path can rely on stop to close
    // whichever was opened.
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(m_config.port));
    if (m_stopFd < 0 || m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0) {
        if (error)
            *error = "port " + std::to_string(m_config.port) + ": " + std::strerror(errno);
        stop();
        return false;
    }
    // With port 0 the kernel picks the port; m_port records the real one, which baseUrl uses. It
    // is 0 before start.
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void UpdateSimulator::stop()
{
    // The counter is never read, so it stays readable for every thread polling it.
    if (m_stopFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
    }
    // The accept thread is joined first, so no new connection thread can be appended after the
    // list is swapped out.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_threadsLock);
        threads.swap(m_connectionThreads);
    }
    for (std::thread& t : threads)
        t.join();
    // Setting -1 makes a second stop, such as the destructor's after an explicit stop, do nothing.
    for (int* fd : {&m_listen, &m_stopFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

std::vector<std::string> UpdateSimulator::targets() const
{
    std::lock_guard guard(m_lock);
    return m_targets;
}

int UpdateSimulator::hangUps() const
{
    std::lock_guard guard(m_lock);
    return m_hangUps;
}

std::string UpdateSimulator::listXml() const
{
    std::vector<std::string> names = imageNames(m_config.folder);
    // Extra names follow the folder's images before any reversal, so reverseOrder puts them first.
    names.insert(names.end(), m_config.extraNames.begin(), m_config.extraNames.end());
    if (m_config.reverseOrder)
        std::reverse(names.begin(), names.end());
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n  <filelist>\n";
    for (const std::string& name : names) {
        std::error_code ec;
        const fs::path path = fs::path(m_config.folder) / name;
        const bool extra = std::find(m_config.extraNames.begin(), m_config.extraNames.end(), name) !=
                           m_config.extraNames.end();
        // Extra names never touch the filesystem; their size is that of extraImage.
        const long long size = extra ? (long long)extraImage().size() : (long long)fs::file_size(path, ec);
        std::string notes;
        if (!extra)
            readFile(path.string() + kNotesSuffix, notes);
        const std::string sizeElement =
            m_config.omitSizes ? "" : "<filesize>" + std::to_string(size + m_config.sizeSkew) + "</filesize>";
        xml += "    <file>\n      <filename>" + xmlEscape(name) + "</filename>\n      " + sizeElement +
               "\n      <description>" + xmlEscape(notes) + "</description>\n    </file>\n";
    }
    xml += "  </filelist>\n</updates>\n";
    return xml;
}

void UpdateSimulator::acceptLoop()
{
    for (;;) {
        // The stop descriptor is checked first, so a pending stop wins over a waiting connection.
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_listen, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (!fds[1].revents)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Appended under the lock that stop uses for its swap. Finished threads are not joined
        // until stop.
        std::lock_guard guard(m_threadsLock);
        m_connectionThreads.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

bool UpdateSimulator::pause(int ms) const
{
    pollfd p{m_stopFd, POLLIN, 0};
    // A negative delay counts as 0. Returns true only when stop was signalled; a timeout returns
    // false.
    return ::poll(&p, 1, std::max(ms, 0)) > 0;
}

bool UpdateSimulator::waitReadable(int fd) const
{
    pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    // True only when the client has data and no stop is pending. A client hang-up also sets
    // revents, and the following recv then returns 0.
    return !fds[0].revents && fds[1].revents;
}

void UpdateSimulator::serve(int fd)
{
    std::string head;
    char buf[4096];
    // Reads until the blank line that ends the head, or until 64 KiB have arrived. Any request
    // body is ignored, and an oversized head is parsed from what arrived.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        if (!waitReadable(fd))
            return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        head.append(buf, size_t(n));
    }
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    if (m_config.onRequest)
        m_config.onRequest(requestLine);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    // The target is the text between the first and last spaces: "GET /a b HTTP/1.1" gives "/a b".
    // With fewer than two spaces the target is empty and the request ends in a 404.
    std::string target = sp1 != sp2 ? requestLine.substr(sp1 + 1, sp2 - sp1 - 1) : std::string();
    {
        std::lock_guard guard(m_lock);
        // Recorded before the query is cut off, so targets() includes query strings.
        m_targets.push_back(target);
    }
    target = target.substr(0, target.find('?'));

    const std::string redirect = "/redirect/";
    if (target.compare(0, redirect.size(), redirect) == 0) {
        sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /" + target.substr(redirect.size()) +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    // Matched as a suffix, so any prefix works, for example "/x/updates/firmware/lst".
    if (target.size() >= kListPath.size() &&
        target.compare(target.size() - kListPath.size(), kListPath.size(), kListPath) == 0) {
        if (!m_config.listText.empty())
            sendText(fd, "200 OK", "text/html", m_config.listText);
        else
            sendText(fd, "200 OK", "text/xml", listXml());
        return;
    }
    // Found anywhere in the target. The name is everything after it, so "get/a/b" gives "a/b",
    // which the plain-name check then rejects.
    const size_t get = target.find(kGetPath);
    if (get != std::string::npos) {
        const std::string name = percentDecode(target.substr(get + kGetPath.size()));
        // Extra names are matched before the plain-name check, so a name like "../x" listed as
        // extra is still served.
        const bool extra = std::find(m_config.extraNames.begin(), m_config.extraNames.end(), name) !=
                           m_config.extraNames.end();
        std::string body;
        if (extra) {
            sendImage(fd, extraImage());
            return;
        }
        // The check runs on the decoded name, so "%2F" cannot bring in a slash.
        const bool plainName = !name.empty() && name.find('/') == std::string::npos && name != "..";
        if (plainName && readFile(fs::path(m_config.folder) / name, body)) {
            sendImage(fd, body);
            return;
        }
    }
    // Get names that matched no image also fall through to here.
    if (sendSiteFile(fd, target))
        return;
    sendText(fd, "404 Not Found", "text/plain", "not found\n");
}

bool UpdateSimulator::sendSiteFile(int fd, const std::string& target)
{
    if (m_config.siteFolder.empty() || target.empty() || target[0] != '/')
        return false;
    const std::string path = percentDecode(target.substr(1));
    const fs::path relative(path);
    // Absolute paths and any ".." component are rejected after decoding.
    if (path.empty() || relative.is_absolute() ||
        std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; }))
        return false;
    std::error_code ec;
    const fs::path file = fs::path(m_config.siteFolder) / relative;
    std::string body;
    if (!fs::is_regular_file(file, ec) || !readFile(file, body))
        return false;
    sendImage(fd, body, file.extension() == ".xml" ? "application/rss+xml" : "application/octet-stream");
    return true;
}

void UpdateSimulator::sendImage(int fd, const std::string& body, const std::string& type)
{
    // A negative overrun counts as 0.
    const size_t overrun = size_t(std::max(0LL, m_config.overrunBytes));
    const size_t total = body.size() + overrun;
    if (!sendAll(fd, answer("200 OK", type, total)))
        return;
    // When cut, Content-Length still states the full total, but only half is sent: for a total of
    // 15, 7 bytes go out before the connection thread closes the socket.
    const size_t end = m_config.cutHalfway ? total / 2 : total;
    const std::string filler(size_t(m_config.chunkBytes), 'Z');
    for (size_t at = 0; at < end;) {
        // The delay comes before every piece, the first included. A stop aborts the download
        // without counting a hang-up.
        if (pause(m_config.chunkDelayMs))
            return;
        const size_t n = std::min(end - at, size_t(m_config.chunkBytes));
        // The body is sent first, then 'Z' filler. With a 10-byte body, a chunk size of 4 and an
        // overrun of 5, the pieces are 4, 4 and 2 from the body, then 4 and 1 of filler.
        const bool sent = at < body.size() ? sendAll(fd, body.data() + at, std::min(n, body.size() - at))
                                           : sendAll(fd, filler.data(), n);
        // Only a failed body send counts as a hang-up; a failed header send returns without
        // counting.
        if (!sent) {
            std::lock_guard guard(m_lock);
            ++m_hangUps;
            return;
        }
        at += at < body.size() ? std::min(n, body.size() - at) : n;
    }
}

} // namespace updatesim
