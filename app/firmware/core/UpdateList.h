#pragma once

#include "FirmwareUpdateFileDetails.h"

#include <mutex>
#include <optional>
#include <vector>

// The firmware images known to the update manager, in the order they were first added, at most
// one per file name. The list's owner adds to it from the user-interface thread (the local scan)
// and from the update check's thread (the server's list); every operation is thread-safe and
// atomic, and readers get copies, so none sees an entry half added or half removed.
class TFirmwareUpdateList
{
public:
    enum class EAddResult
    {
        Added,
        SameName,   // an entry of that file name is listed already
        Superseded, // a higher version for its locale is listed already
    };

    EAddResult add(const TFirmwareUpdateFileDetails& details);
    // Removes the local entries whose locale has a higher version listed, and returns them.
    std::vector<TFirmwareUpdateFileDetails> removeSupersededLocal();

    // The image of that name is now in the data folder, with this size.
    void markLocal(const QString& filename, qint64 filesize);

    std::vector<TFirmwareUpdateFileDetails> entries() const;
    std::optional<TFirmwareUpdateFileDetails> find(const QString& filename) const;

private:
    bool hasHigher(const TFirmwareUpdateFileDetails& details) const;

    mutable std::mutex m_lock;
    std::vector<TFirmwareUpdateFileDetails> m_entries;
};
