/*
 * Guards a vector of firmware entries with one mutex, which every public method holds; hasHigher
 * runs only with the mutex held. add checks for a duplicate name before checking for a higher
 * version, so a repeated file is reported as SameName even when it is also outranked. Adding a
 * higher version leaves lower ones listed; removeSupersededLocal removes them, for local entries
 * only.
 */
#include "UpdateList.h"

bool TFirmwareUpdateList::hasHigher(const TFirmwareUpdateFileDetails& details) const
{
    for (const TFirmwareUpdateFileDetails& e : m_entries) {
        // Only a strictly higher version counts; an equal version for the same locale does not
        // supersede.
        if (e.locale == details.locale && e.version.higherThan(details.version))
            return true;
    }
    return false;
}

TFirmwareUpdateList::EAddResult TFirmwareUpdateList::add(const TFirmwareUpdateFileDetails& details)
{
    std::lock_guard guard(m_lock);
    for (const TFirmwareUpdateFileDetails& e : m_entries) {
        if (e.filename == details.filename)
            return EAddResult::SameName;
    }
    if (hasHigher(details))
        return EAddResult::Superseded;
    m_entries.push_back(details);
    return EAddResult::Added;
}

std::vector<TFirmwareUpdateFileDetails> TFirmwareUpdateList::removeSupersededLocal()
{
    std::lock_guard guard(m_lock);
    std::vector<TFirmwareUpdateFileDetails> removed;
    for (const TFirmwareUpdateFileDetails& e : m_entries) {
        if (e.isLocal && hasHigher(e))
            removed.push_back(e);
    }
    // Entries are chosen on the unchanged list first and erased by name afterwards, so each choice
    // sees every higher version, even one that is itself being removed.
    std::erase_if(m_entries, [&](const TFirmwareUpdateFileDetails& e) {
        for (const TFirmwareUpdateFileDetails& r : removed) {
            if (r.filename == e.filename)
                return true;
        }
        return false;
    });
    return removed;
}

void TFirmwareUpdateList::markLocal(const QString& filename, qint64 filesize)
{
    std::lock_guard guard(m_lock);
    for (TFirmwareUpdateFileDetails& e : m_entries) {
        if (e.filename == filename) {
            e.isLocal = true;
            e.filesize = filesize;
        }
    }
}

std::vector<TFirmwareUpdateFileDetails> TFirmwareUpdateList::entries() const
{
    std::lock_guard guard(m_lock);
    return m_entries;
}

std::optional<TFirmwareUpdateFileDetails> TFirmwareUpdateList::find(const QString& filename) const
{
    std::lock_guard guard(m_lock);
    for (const TFirmwareUpdateFileDetails& e : m_entries) {
        if (e.filename == filename)
            return e;
    }
    return std::nullopt;
}
