#pragma once

#include <QString>
#include <QStringList>

// The maintenance browser's address history: the addresses reached in this run, oldest first.
// It is never stored.
class TBrowserHistory
{
public:
    static constexpr int kMaxEntries = 15;

    // Records a reached address. An address already listed changes nothing; with the list full,
    // the second entry makes room (the first one, usually the start address, stays).
    void add(const QString& address);
    const QStringList& entries() const { return m_entries; }

private:
    QStringList m_entries;
};
