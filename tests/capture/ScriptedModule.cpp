/*
 * Runs a small HTTP server on loopback for tests. The constructor binds to a system-chosen port,
 * listens and starts serve() on its own thread. serve() handles one connection at a time: it reads
 * the request header, records the target, replies with the body scripted for that command or a
 * bare OK code, and closes. The answer map and request list are shared between the test thread and
 * the server thread under m_lock.
 */
#include "ScriptedModule.h"

#include <QList>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

ScriptedModule::ScriptedModule()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port field stays zero from the value-initialisation, so the system picks a free port,
    // which getsockname then reads back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    ::listen(m_listenFd, 16);
    m_thread = std::thread([this] { serve(); });
}

ScriptedModule::~ScriptedModule()
{
    // The thread is stopped and joined before the socket closes, so serve() never polls a closed
    // descriptor. The join takes at most about one 50 ms poll.
    m_stop = true;
    m_thread.join();
    ::close(m_listenFd);
}

void ScriptedModule::answer(const QString& command, const QByteArray& xml)
{
    std::lock_guard lock(m_lock);
    m_answers[command] = xml;
}

std::vector<QByteArray> ScriptedModule::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

QByteArray ScriptedModule::lastRequest(const QString& command) const
{
    std::lock_guard lock(m_lock);
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        // Searches newest first and matches by prefix: for command "tasks", "/tasks?id=1" matches.
        if (it->startsWith('/' + command.toUtf8()))
            return *it;
    }
    return {};
}

QByteArray ScriptedModule::ok(const QByteArray& children)
{
    return code("OK", children);
}

QByteArray ScriptedModule::code(const QByteArray& word, const QByteArray& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response><result><code>" + word +
           "</code></result>" + children + "</response>\n";
}

void ScriptedModule::serve()
{
    while (!m_stop) {
        pollfd pfd{m_listenFd, POLLIN, 0};
        // The 50 ms poll timeout lets the loop see m_stop even when no client connects.
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        QByteArray request;
        char buf[4096];
        // Reads only up to the blank line that ends the header; any request body is not read.
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, n);
        }
        // The target is the second space-separated word: "GET /tasks?x=1 HTTP/1.1" gives
        // "/tasks?x=1" and command "tasks".
        const QByteArray target = request.split(' ').value(1);
        const QString command = QString::fromUtf8(target.mid(1).split('?').value(0));
        QByteArray body;
        {
            std::lock_guard lock(m_lock);
            m_requests.push_back(target);
            const auto it = m_answers.find(command);
            // A command with no scripted answer gets an OK code with no children.
            body = it == m_answers.end() ? code("OK") : it->second;
        }
        const QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                    QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(fd, response.constData(), static_cast<size_t>(response.size()), MSG_NOSIGNAL);
        ::close(fd);
    }
}
