#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A real HTTP server on 127.0.0.1 that answers each command (the request path) with a scripted
// XML body, and remembers every request target it received. It runs on its own thread, so the
// blocking client under test may call it from the test's thread.
class ScriptedModule
{
public:
    ScriptedModule();
    ~ScriptedModule();

    int port() const { return m_port; }
    void answer(const QString& command, const QByteArray& xml);
    std::vector<QByteArray> requests() const;
    QByteArray lastRequest(const QString& command) const;

    static QByteArray ok(const QByteArray& children = {});
    static QByteArray code(const QByteArray& word, const QByteArray& children = {});

private:
    void serve();

    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::map<QString, QByteArray> m_answers;
    std::vector<QByteArray> m_requests;
    std::thread m_thread;
};
