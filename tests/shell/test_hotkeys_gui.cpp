#include "HotKeyX11.h"
#include "SkipOrFail.h"
#include "TestUtils.h"
#include "UtilsGui.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

int combined(const char* text)
{
    return QKeySequence(QString::fromLatin1(text))[0].toCombined();
}

// Runs inside an X server (started by the test below): grabs real keys and presses them with
// xdotool, as a user would on another program's window.
TEST(HotKeysX11Inner, GrabbedKeysAreReportedWithTheirIds)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs only inside the X server of HotKeysX11.PressesArriveFromAnyWindow";
    ASSERT_TRUE(TX11HotKeys::install());
    QWidget window;
    QList<int> pressed;
    QObject::connect(THotKeyNotifier::instance(), &THotKeyNotifier::hotKeyPressed,
                     [&](QWidget* w, int id) { pressed.append(w == &window ? id : -1); });
    int recordId = 0, stopId = 10;
    ASSERT_TRUE(registerHotKey(&window, combined("Ctrl+F12"), recordId));
    ASSERT_TRUE(registerHotKey(&window, combined("Shift+Ctrl+S"), stopId));
    EXPECT_EQ(recordId, 1);
    EXPECT_EQ(stopId, 11); // registering waits for the X server's answer: the grabs stand now

    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    auto press = [&](const char* keys) {
        EXPECT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QString::fromLatin1(keys)}), 0);
    };
    press("ctrl+F12");
    ASSERT_TRUE(waitUntil([&] { return pressed.size() == 1; }));
    press("F12"); // without its modifier: not the hot key
    press("ctrl+shift+s");
    ASSERT_TRUE(waitUntil([&] { return pressed.size() == 2; }));
    EXPECT_EQ(pressed, (QList<int>{1, 11}));

    // Key events arrive in order: once the still-grabbed key is reported, the released one would
    // have been too.
    unregisterHotKey(&window, recordId);
    press("ctrl+F12");
    press("ctrl+shift+s");
    ASSERT_TRUE(waitUntil([&] { return pressed.size() == 3; }));
    EXPECT_EQ(pressed, (QList<int>{1, 11, 11}));
    setHotKeyBackend(nullptr);
}

TEST(HotKeysX11, PressesArriveFromAnyWindow)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty())
        SKIP_OR_FAIL_IN_CI("needs Xvfb and xdotool");
    // Xvfb picks a free display itself and writes its number once it accepts clients.
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    while (!server.canReadLine() && server.waitForReadyRead(30000)) {
    }
    const QString display = QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());
    ASSERT_NE(display, QStringLiteral(":")) << server.readAllStandardError().toStdString();
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=HotKeysX11Inner.*"),
                                                          QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(inner.waitForFinished(60000));
    const QByteArray out = inner.readAll();
    EXPECT_EQ(inner.exitCode(), 0) << out.data();
    EXPECT_TRUE(out.contains("[       OK ] HotKeysX11Inner.GrabbedKeysAreReportedWithTheirIds"))
        << out.data();
    server.terminate();
    server.waitForFinished();
}

} // namespace
