/*
 * Admits property names from notifications for one connection, counting each new name up to
 * kMaxNewNames; names already in the store always pass.
 */
#include "TowerNotificationNames.h"

#include "Logger.h"

bool TTowerNotificationNames::admit(const TUSBSerialDeviceInfo& store, const QString& name)
{
    if (store.getProperty(name))
        return true;
    if (m_added < kMaxNewNames) {
        ++m_added;
        return true;
    }
    // Only the first refusal since reset() is logged, so a flood of new names writes one line.
    if (!m_logged) {
        m_logged = true;
        TLogger::error(QStringLiteral("Tower: notifications added %1 new properties; further new names are "
                                      "ignored, starting with: %2")
                           .arg(kMaxNewNames)
                           .arg(name.left(64)));
    }
    return false;
}

void TTowerNotificationNames::reset()
{
    m_added = 0;
    m_logged = false;
}
