#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// One request of the recording module: "http://127.0.0.1:<port>/<command>?name=value&...".
// Values are percent-encoded one by one (UTF-8), so names holding '&', '=', '#', '+' or blanks
// arrive intact; `displayText` is the URL as written before encoding, for the log.
class TTrelmRequest
{
public:
    TTrelmRequest(int port, const QString& command) : m_port(port), m_command(command) {}

    TTrelmRequest& arg(const QString& name, const QString& value);
    TTrelmRequest& arg(const QString& name, qint64 value) { return arg(name, QString::number(value)); }

    int port() const { return m_port; }
    QString displayText() const;
    // Path and query as sent: "/StartCapture?captureType=audio&outputPath=%2Ftmp%2Fa%20b.m4a".
    QByteArray encodedTarget() const;

private:
    int m_port;
    QString m_command;
    std::vector<std::pair<QString, QString>> m_args;
};

struct THttpResult
{
    bool ok = false;
    int status = 0;
    QByteArray body;
    QString errorMessage;
};

// A small blocking HTTP/1.1 GET client for the loopback interface. It never runs an event
// loop, so it is safe on the UI thread (which it blocks for at most the two time-outs) and on
// threads without one. Redirects are followed, but only to loopback addresses.
// This function is thread-safe.
THttpResult httpGet(int port, const QByteArray& target, int connectTimeoutMs, int readTimeoutMs);
