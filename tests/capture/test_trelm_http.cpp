// The recording module's HTTP client against raw answers from a loopback server: how bodies are
// framed, and which lengths it refuses before reading.
#include "TrelmHttp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Accepts one connection per answer, reads the request, sends the answer's bytes as they are and
// then closes, or (hold) keeps the connection open until the client closes it, so a client that
// waits for more bytes runs into its read time-out instead of seeing the end of the stream.
class RawAnswerServer
{
public:
    // None of the socket calls is checked. The zero-initialised address binds port 0, so the
    // system picks a free loopback port, which getsockname reads back. The backlog is 4.
    RawAnswerServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_fd, 4);
    }
    ~RawAnswerServer() { ::close(m_fd); }
    int port() const { return m_port; }

    // A server thread accepts exactly one connection while httpGet runs on the calling thread.
    // join waits for the server, which with hold means until the client closes. The answer is
    // captured by reference, which holds because join happens before returning.
    THttpResult get(const QByteArray& answer, bool hold, int readTimeoutMs = 5000)
    {
        std::thread server([&] { serveOne(answer, hold); });
        THttpResult r = httpGet(m_port, "/GetCaptures", 2000, readTimeoutMs);
        server.join();
        return r;
    }

private:
    void serveOne(const QByteArray& answer, bool hold)
    {
        const int fd = ::accept(m_fd, nullptr, nullptr);
        // If accept fails, nothing is served and the client's request fails on its own.
        if (fd < 0)
            return;
        QByteArray request;
        char buf[4096];
        // Reads only until the blank line that ends the request header; the server expects no
        // request body.
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, n);
        }
        for (qsizetype sent = 0; sent < answer.size();) {
            // With MSG_NOSIGNAL, sending to a socket the client has closed returns an error
            // instead of raising SIGPIPE, which would end the test process.
            const ssize_t n = ::send(fd, answer.constData() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break; // the client gave up early
            sent += n;
        }
        // Drains input until the client closes, when recv returns 0, or until an error.
        if (hold)
            while (::recv(fd, buf, sizeof buf, 0) > 0) {
            }
        ::close(fd);
    }

    int m_fd = -1;
    int m_port = 0;
};

QByteArray withLength(const QByteArray& length, const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body;
}

QByteArray chunked(const QByteArray& chunks)
{
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
}

// 4 MiB, which is 0x400000, is the largest body the client accepts.
constexpr qsizetype kLimit = 4 * 1024 * 1024;

struct AnswerCase
{
    const char* name;
    QByteArray answer;
    bool hold;         // keep the connection open after the answer
    QByteArray body;   // expected body when the request succeeds
    const char* error; // expected part of the error message; nullptr when it succeeds
};

TEST(TrelmHttp, AnswersAreFramedByTheirLengths)
{
    const QByteArray atLimit(kLimit, 'x');
    // With hold set, a passing case proves that the client stops at the length it was given,
    // because waiting for the stream to end would run into the read time-out. "A" is 10 bytes, the
    // size of ", world!!!", and the chunk extension is ignored. 0x400000 equals kLimit.
    const AnswerCase cases[] = {
        {"content length", withLength("5", "hello"), true, "hello", nullptr},
        {"content length, more bytes follow", withLength("5", "hello world"), true, "hello", nullptr},
        {"no length, read to the end", "HTTP/1.1 200 OK\r\n\r\nhello", false, "hello", nullptr},
        {"chunks with extension and upper-case hex",
         chunked("5\r\nhello\r\nA;name=value\r\n, world!!!\r\n0\r\n\r\n"), true, "hello, world!!!", nullptr},
        {"chunk size with leading zeros", chunked("0000000000000000000005\r\nhello\r\n0\r\n\r\n"), true,
         "hello", nullptr},
        {"content length at the limit", withLength(QByteArray::number(kLimit), atLimit), true, atLimit,
         nullptr},
        {"chunk at the limit", chunked("400000\r\n" + atLimit + "\r\n0\r\n\r\n"), true, atLimit, nullptr},
    };
    RawAnswerServer server;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call accepts a new connection on the same listening socket.
        const THttpResult r = server.get(c.answer, c.hold);
        EXPECT_TRUE(r.ok) << r.errorMessage.toStdString();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST(TrelmHttp, BadLengthsFailTheRequestBeforeAnythingIsRead)
{
    const QByteArray big(3 * 1024 * 1024, 'x');
    // Oversized sizes must be refused as soon as their size line is read; with hold set, waiting
    // for their short or absent data would only time out. The two 0x300000 chunks are 3 MiB each,
    // 6 MiB in all, so the second size is refused before its data arrives. A Content-Length beyond
    // 64 bits counts as too large, not as a bad number. The "closed" cases do not hold, so the
    // stream ends early.
    const AnswerCase cases[] = {
        {"chunk of 2^63 - 1 bytes", chunked("7fffffffffffffff\r\nabc\r\n0\r\n\r\n"), true, {}, "too large"},
        {"chunk of 2^63 bytes", chunked("8000000000000000\r\nabc"), true, {}, "too large"},
        {"chunk of 2^64 bytes", chunked("10000000000000000\r\nabc"), true, {}, "too large"},
        {"chunk one byte over the limit", chunked("400001\r\nabc"), true, {}, "too large"},
        {"chunks adding up to more than the limit",
         chunked("300000\r\n" + big + "\r\n300000\r\n" + big.left(10)),
         true,
         {},
         "too large"},
        {"negative chunk size", chunked("-5\r\nhello\r\n0\r\n\r\n"), true, {}, "chunk size"},
        {"chunk size with sign", chunked("+5\r\nhello\r\n0\r\n\r\n"), true, {}, "chunk size"},
        {"chunk size with 0x", chunked("0x5\r\nhello\r\n0\r\n\r\n"), true, {}, "chunk size"},
        {"chunk size not hex", chunked("zz\r\nhello\r\n0\r\n\r\n"), true, {}, "chunk size"},
        {"empty chunk size", chunked("\r\nhello\r\n0\r\n\r\n"), true, {}, "chunk size"},
        {"chunk size line without end", chunked(QByteArray(5000, '1')), true, {}, "chunk size"},
        {"chunk data longer than its size", chunked("5\r\nhelloXX\r\n0\r\n\r\n"), true, {}, "chunk"},
        {"negative content length", withLength("-1", "hello"), false, {}, "Content-Length"},
        {"content length not a number", withLength("abc", "hello"), false, {}, "Content-Length"},
        {"content length with sign", withLength("+5", "hello"), false, {}, "Content-Length"},
        {"content length beyond 64 bits",
         withLength("99999999999999999999", "hello"),
         false,
         {},
         "too large"},
        {"content length of 2^63 - 1", withLength("9223372036854775807", "hello"), true, {}, "too large"},
        {"content length one byte over the limit",
         withLength(QByteArray::number(kLimit + 1), "hello"),
         true,
         {},
         "too large"},
        {"two different content lengths",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 3\r\n\r\nhello",
         false,
         {},
         "Content-Length"},
        {"header that never ends",
         "HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(70 * 1024, 'h'),
         true,
         {},
         "header"},
        {"body without length over the limit", "HTTP/1.1 200 OK\r\n\r\n" + big + big, true, {}, "too large"},
        {"closed before the content length", withLength("10", "hello"), false, {}, "closed"},
        {"closed inside a chunk", chunked("5\r\nhel"), false, {}, "closed"},
        {"closed before the last chunk", chunked("5\r\nhello\r\n"), false, {}, "closed"},
    };
    RawAnswerServer server;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const THttpResult r = server.get(c.answer, c.hold);
        // A failed request also leaves the body empty: partial data is never returned.
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_TRUE(r.errorMessage.contains(QLatin1String(c.error))) << r.errorMessage.toStdString();
    }
}

} // namespace
