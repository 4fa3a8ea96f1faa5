/*
 * Holds shared helpers for the panel UI tests. Layout XML files are written by hand from
 * ButtonSpec entries, then written to or read from disk. LoopbackHttp is a local HTTP server that
 * counts the requests it receives. PanelTest installs a fresh TAppOptions in a scoped data home,
 * lowers the password hashing iterations, and sets short transport timeouts with a 20 ms pause
 * between actions. Its TearDown closes the shared panel, stops the queue and puts the global state
 * back.
 */
#pragma once

#include "ActionQueue.h"
#include "AppOptions.h"
#include "ControlLayout.h"
#include "ControlPanelFrm.h"
#include "PasswordLock.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// One button of a hand-written layout file.
struct ButtonSpec
{
    QString title = QStringLiteral("B");
    bool visible = true;
    QString actionsXml; // the inside of <actions>
    bool askBeforeRunning = false;
};

// The element name "httpacion" is used as it stands. name and url are inserted without escaping,
// so callers pass text that is already valid inside XML.
inline QString httpActionXml(const QString& name, const QString& url)
{
    return QStringLiteral("<httpacion><actionname>%1</actionname><httpurl>%2</httpurl></httpacion>")
        .arg(name, url);
}

// A layout file as another program might have written it.
inline QByteArray layoutXml(const QList<ButtonSpec>& buttons, const QString& macrosXml = QString(),
                            const QString& root = QStringLiteral("velunorcontrollayout"))
{
    // root lets a test write a file whose top element is not the usual one.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><%1><buttons>").arg(root);
    // Every button gets the same fixed values: no image (-1), repeat off and a 500 repeat delay.
    // Only title, visibility, actions and the ask flag vary.
    for (const ButtonSpec& b : buttons)
        xml += QStringLiteral("<button><title>%1</title><visible>%2</visible><imageindex>-1</imageindex>"
                              "<repeatwhiledown>0</repeatwhiledown><repeatdelay>500</repeatdelay>"
                              "<actions>%3</actions><askbeforerunning>%4</askbeforerunning></button>")
                   .arg(b.title, b.visible ? QStringLiteral("1") : QStringLiteral("0"), b.actionsXml,
                        b.askBeforeRunning ? QStringLiteral("1") : QStringLiteral("0"));
    // macrosXml goes into <macros> as raw XML.
    xml += QStringLiteral("</buttons><macros>%1</macros></%2>").arg(macrosXml, root);
    return xml.toUtf8();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folder so that a first write into a new data home can open the file. If
    // that fails, the open below fails.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // Returns true only when the file opened and every byte was written. Truncate drops whatever
    // was there before.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An HTTP server on 127.0.0.1 that counts requests; it answers 200 unless told to keep silent.
class LoopbackHttp
{
public:
    explicit LoopbackHttp(bool silent = false) : m_silent(silent)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Drains every pending connection each time the signal fires, because one signal can
            // stand for several connections.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Bytes build up per socket until the header end "\r\n\r\n" arrives.
                    // m_answered makes sure only the first complete header on a socket counts as a
                    // request.
                    m_buffers[s] += s->readAll();
                    if (!m_buffers[s].contains("\r\n\r\n") || m_answered.contains(s))
                        return;
                    m_answered << s;
                    ++requests;
                    // In silent mode a request is counted but never answered, so the client waits
                    // until its own timeout.
                    if (!m_silent) {
                        s->write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
                        s->disconnectFromHost();
                    }
                });
            }
        });
        // Port 0 lets the system choose a free port, and url() reads it back from the server.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path = QStringLiteral("/x")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // connections counts accepted sockets and requests counts complete headers. The two differ
    // when a client connects but never finishes a header.
    int connections = 0;
    int requests = 0;

private:
    QTcpServer m_server;
    bool m_silent;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QSet<QTcpSocket*> m_answered;
};

class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The options file lives inside the scoped home. setInstance makes it the global instance,
        // which TearDown clears before the unique_ptr frees it.
        options = std::make_unique<TAppOptions>(home.path() + QStringLiteral("/Options.ini"));
        TAppOptions::setInstance(options.get());
        // Fewer hashing iterations keep password tests fast. TearDown sets 200000 again.
        PasswordLock::setIterations(1000);
        TTransportLimits limits;
        limits.httpConnectMs = 2000;
        limits.httpReadMs = 3000;
        limits.tcpConnectMs = 2000;
        limits.tcpReadMs = 2000;
        // The queue's limits are static and outlive the test, so each SetUp sets them again, with
        // a 20 ms pause between actions.
        VNActionCommsQueueThread::setLimits(limits, 20);
    }
    void TearDown() override
    {
        // The panel is closed and its shared instance gone before the queue is stopped and the
        // options instance is removed.
        TControlPanelForm::hideSharedInstance();
        waitUntil([] { return TControlPanelForm::sharedInstance() == nullptr; });
        VNActionCommsQueueThread::stop();
        PasswordLock::setIterations(200000);
        TAppOptions::setInstance(nullptr);
    }

    bool writeUserLayout(const QList<ButtonSpec>& buttons, const QString& macrosXml = QString())
    {
        // Writes to the path TControlLayout gives for the user layout, which lies inside the
        // scoped home.
        return writeFile(TControlLayout::userLayoutPath(), layoutXml(buttons, macrosXml));
    }
    TControlPanelForm* openPanel()
    {
        TControlPanelForm::showSharedInstance();
        return TControlPanelForm::sharedInstance();
    }

    ScopedDataHome home;
    std::unique_ptr<TAppOptions> options;
};
