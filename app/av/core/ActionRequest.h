#pragma once

#include <QByteArray>
#include <QString>

// What one action sends when it runs: an HTTP GET of a URL, or bytes over a TCP connection.
// Built from an action and the global settings (see VNBaseAction::request), performed by
// performActionRequest (ActionTransport.h).
struct TActionRequest
{
    enum class ETransport
    {
        HttpGet,
        TcpText
    };
    ETransport transport = ETransport::HttpGet;
    QString url;      // HttpGet: as built, before URL encoding; empty sends nothing
    QString host;     // TcpText
    int port = 0;     // TcpText
    QString text;     // TcpText: the text as logged (escapes decoded, before the 7-bit conversion)
    QByteArray bytes; // TcpText: what goes on the wire
    int waitMs = 0;   // TcpText: how long to wait for the peer's answer (0 to kMaxActionWaitMs)
    QString error;    // when not empty, the action cannot be sent and this says why

    bool operator==(const TActionRequest& other) const = default;
};

inline constexpr int kDefaultActionPort = 7262;
inline constexpr int kDefaultActionWaitMs = 400;
// Wait times outside 0 to 10 s are taken as the nearest end of that range: a layout from elsewhere
// cannot hold the queue for days.
inline constexpr int kMaxActionWaitMs = 10000;

// A wait time as the action gives it (decimal milliseconds; not a number: the default), clamped
// to 0 to kMaxActionWaitMs.
int actionWaitMs(const QString& text);

// A decimal number (blanks around it allowed), else `fallback`.
int decimalOr(const QString& text, int fallback);
// Socket text escapes: "$$" is "$", "$" + two hex digits is that character (a non-hex digit
// counts as 0), a "$" with fewer than two characters after it is dropped.
QString decodeDollarEscapes(const QString& text);
// 7-bit ASCII: every character above 127 becomes "?".
QByteArray toSevenBitAscii(const QString& text);
