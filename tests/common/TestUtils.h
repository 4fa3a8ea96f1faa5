#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>

// Runs the event loop until `pred` holds or `timeoutMs` passes; returns the last `pred` value.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Lets queued events run for `ms` milliseconds.
void spinEvents(int ms);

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
