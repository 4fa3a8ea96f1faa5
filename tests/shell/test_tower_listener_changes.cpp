// Listeners of the real tower manager that change the list while they are being told: whoever is
// still registered when its turn comes hears the event exactly once.
#include "TowerManagerCore.h"
#include "TowerTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Writes "<name>:<event>" to a shared log; `onEvent` runs inside the call.
class TListChangingListener : public ITowerEventListener
{
public:
    TListChangingListener(QStringList* log, QString name) : m_log(log), m_name(std::move(name)) {}

    std::function<void()> onEvent;

    void towerConnected() override { record(QStringLiteral("connected")); }
    void towerConnectedWithError() override { record(QStringLiteral("error")); }
    void towerDisconnected() override { record(QStringLiteral("disconnected")); }
    void towerDetailsChanged(const QStringList&) override { record(QStringLiteral("details")); }

private:
    void record(const QString& event)
    {
        m_log->append(m_name + QLatin1Char(':') + event);
        if (onEvent)
            onEvent();
    }

    QStringList* m_log;
    QString m_name;
};

TEST(TowerManagerListeners, ListenersThatChangeTheListDuringACall)
{
    const TUSBSerialDeviceInfo tower(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"),
                                     QStringLiteral("gone"), 7);
    // Connection events go from the last registered to the first, details from the first on.
    const struct
    {
        const char* name;
        int changer;       // index of the listener that changes the list
        int removed;       // index it removes (itself or another)
        bool detailsEvent; // details (first registered first) or an error (last registered first)
        const char* expected;
    } cases[] = {
        {"details: first removes itself", 0, 0, true, "a:details b:details c:details"},
        {"details: first removes the second", 0, 1, true, "a:details c:details"},
        {"error: last removes itself", 2, 2, false, "c:error b:error a:error"},
        {"error: last removes the middle one", 2, 1, false, "c:error a:error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScopedDeviceRoot root; // no port: the record stays current with a failed connection
        TUSBSerialDeviceMonitor monitor;
        TTowerManagerCore manager({}, &monitor);
        manager.deviceAdded(tower);
        ASSERT_TRUE(manager.isTowerConnected());

        QStringList log;
        TListChangingListener listeners[] = {
            {&log, QStringLiteral("a")}, {&log, QStringLiteral("b")}, {&log, QStringLiteral("c")}};
        for (auto& l : listeners)
            manager.addListener(&l);
        TListChangingListener* removed = &listeners[c.removed];
        listeners[c.changer].onEvent = [&] { manager.removeListener(removed); };

        if (c.detailsEvent)
            manager.setStrValue(QStringLiteral("NAME"), QStringLiteral("Room 12"));
        else
            manager.deviceAdded(tower); // a second tower: an error for everyone
        EXPECT_EQ(log.join(QLatin1Char(' ')).toStdString(), c.expected);
        for (auto& l : listeners)
            manager.removeListener(&l);
    }
}

} // namespace
