#pragma once

#include "Logger.h"

#include <QMutexLocker>
#include <QRecursiveMutex>
#include <algorithm>
#include <exception>
#include <vector>

// One listener list with its own lock. Listeners are not owned; whoever adds one removes it
// before it goes away. The lock is recursive: a listener may add or remove listeners (itself
// included) from inside a notification on the same thread.
template <class TListener> class TTowerListenerList
{
public:
    enum class EOrder
    {
        FirstRegisteredFirst,
        LastRegisteredFirst
    };

    void add(TListener* listener)
    {
        if (!listener)
            return;
        QMutexLocker locker(&m_lock);
        m_listeners.push_back(listener);
    }

    // Removes every entry that refers to `listener`.
    void remove(TListener* listener)
    {
        QMutexLocker locker(&m_lock);
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
    }

    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_listeners.clear();
    }

    int count()
    {
        QMutexLocker locker(&m_lock);
        return int(m_listeners.size());
    }

    QRecursiveMutex& lock() { return m_lock; }

    // Calls `call(listener)` for each listener under the lock. The first exception ends the pass
    // and is logged as `errorPrefix` followed by its message.
    template <class TCall> void notify(EOrder order, const QString& errorPrefix, TCall call)
    {
        QMutexLocker locker(&m_lock);
        try {
            // Indices are re-checked after every call, since a listener may change the list.
            if (order == EOrder::FirstRegisteredFirst) {
                for (size_t i = 0; i < m_listeners.size(); ++i)
                    call(m_listeners[i]);
            } else {
                for (size_t i = m_listeners.size(); i > 0; --i) {
                    i = std::min(i, m_listeners.size());
                    if (i == 0)
                        break;
                    call(m_listeners[i - 1]);
                }
            }
        } catch (const std::exception& ex) {
            TLogger::error(errorPrefix, ex);
        } catch (...) {
            TLogger::error(errorPrefix + QStringLiteral("unknown exception"));
        }
    }

private:
    QRecursiveMutex m_lock;
    std::vector<TListener*> m_listeners;
};
