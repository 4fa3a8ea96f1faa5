/*
 * Keeps the address list free of repeats and capped, dropping the second entry when full.
 */
#include "BrowserHistory.h"

void TBrowserHistory::add(const QString& address)
{
    if (m_entries.contains(address))
        return;
    if (m_entries.size() >= kMaxEntries)
        m_entries.removeAt(1);
    m_entries.append(address);
}
