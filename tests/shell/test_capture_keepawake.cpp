// Keeping the computer awake while a capture runs: a login manager on a private system bus
// hands out inhibitors and sees when they are let go.
#include "FakeLogin.h"
#include "KeepAwake.h"
#include "Logger.h"
#include "SkipOrFail.h"
#include "TestUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

int countInLog(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count(text)) : 0;
}

TEST(KeepAwake, HoldsASleepAndIdleBlockWhileWantedAndSaysOnceWhenNobodyListens)
{
    PrivateSystemBus bus;
    if (bus.address().isEmpty())
        SKIP_OR_FAIL_IN_CI("dbus-daemon not available");
    QTemporaryDir dir;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TLogger::openInFolder(dir.path());
    const QString log = dir.filePath(QStringLiteral("diagnostic.log"));

    // No login manager yet: one line, however often the capture asks.
    {
        TKeepAwake awake;
        for (int i = 0; i < 3; ++i) {
            awake.setAwake(true);
            EXPECT_FALSE(awake.systemHeld());
            awake.setAwake(false);
        }
    }
    TLogger::info(QStringLiteral("marker one"));
    ASSERT_TRUE(waitUntil([&] { return countInLog(log, "marker one") == 1; }));
    EXPECT_EQ(countInLog(log, "the system cannot be kept awake"), 1);

    FakeLogin* login = bus.startLogin();
    ASSERT_TRUE(login);
    {
        TKeepAwake awake;
        awake.setAwake(true);
        awake.setAwake(true); // asked again while held: nothing new
        ASSERT_EQ(login->taken().size(), 1);
        EXPECT_EQ(login->taken()[0].what, QStringLiteral("sleep:idle"));
        EXPECT_EQ(login->taken()[0].mode, QStringLiteral("block"));
        EXPECT_TRUE(awake.systemHeld());
        EXPECT_FALSE(FakeLogin::released(login->taken()[0]));
        awake.setAwake(false);
        EXPECT_TRUE(waitUntil([&] { return FakeLogin::released(login->taken()[0]); }));

        awake.setAwake(true);
        ASSERT_EQ(login->taken().size(), 2);
    } // destroyed while held: let go
    EXPECT_TRUE(waitUntil([&] { return FakeLogin::released(login->taken()[1]); }));
    TLogger::close();
}

} // namespace
