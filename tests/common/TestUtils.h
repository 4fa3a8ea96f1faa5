#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Runs the event loop until `pred` holds or `timeoutMs` passes; returns the last `pred` value.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Lets queued events run for `ms` milliseconds: only for showing that something does NOT happen
// (keep `ms` a small multiple of the timer under test, shortened through its settings). Anything
// that should happen is waited for with waitUntil.
void spinEvents(int ms);

// A TCP port on 127.0.0.1 held for one test, for a server in another process that must be told its
// port in advance. The port stays bound (not listening, with SO_REUSEADDR) for the object's life:
// the kernel hands it to no other socket, not even as the local end of a connection, while a
// server that also sets SO_REUSEADDR (Java's and Qt's servers do) can still bind it and listen.
// A port closed again before the server binds it could meanwhile go to anyone.
class ReservedPort
{
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A private XDG_DATA_HOME for one test, so options and logs never touch the user's own.
class ScopedDataHome
{
public:
    ScopedDataHome();
    ~ScopedDataHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// An environment variable set (or, for a null value, unset) for one scope, restored afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// A tool's standard output from a --json run, as a configuration tool reads it: Python's json.tool
// must take it (exactly one JSON document, nothing else), and the object it holds is returned.
// Records a test failure and returns an empty object when it is not one.
QJsonObject parseWithJsonTool(const QByteArray& output);

// Checks a tool's manual page (roff source) against its --help: every command (the lines two
// spaces in before "Options:", with the word after "firmware" or "set") and every --option must
// be named on the page, and man must render it at 80 columns without a warning (a skip, or a
// failure in CI, when man is missing). Returns the names it looked for.
QStringList expectManualPageCovers(const QString& help, const QString& manPage);

// The permission bits of a file (for example 0600), or -1 when it does not exist.
int filePermissions(const QString& path);

// A process umask for one scope (0 lets files be made as open as their creator asks), restored
// afterwards.
class ScopedUmask
{
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned m_old;
};
