#include "TestUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

void spinEvents(int ms)
{
    QTest::qWait(ms);
}

ScopedDataHome::ScopedDataHome() : m_old(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
}

ScopedDataHome::~ScopedDataHome()
{
    if (m_old.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_old);
}
