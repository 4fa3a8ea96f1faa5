#pragma once

#include "Logger.h"

#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QString>
#include <algorithm>
#include <exception>
#include <iterator>
#include <variant>
#include <vector>

// The order in which a notification pass calls the listeners.
enum class ENotifyOrder
{
    FirstRegisteredFirst,
    LastRegisteredFirst
};

// What a notification pass does after a listener has thrown (and the pass has logged it).
enum class EAfterThrow
{
    CallTheRest,
    SkipTheRest
};

// The program's listener list: listeners (not owned) with their own lock, and the one way they
// are told about something. Whoever adds a listener removes it before it goes away.
//
// A notification pass copies the list under the lock and calls the copy without holding it, so
// a listener may add or remove listeners (itself included) while it is called, and other threads
// may register meanwhile. Just before each call the pass checks, under the lock, that the entry
// is still registered: an entry removed during the pass is not called any more, an entry added
// during the pass is first called by the next pass (a removal on another thread does not wait
// for a call that has already begun). Whatever a listener throws is logged as the pass's error
// prefix followed by the exception's message; then the pass goes on with the next listener,
// unless it was asked to skip the rest.
//
// Every operation is thread-safe. `TTag` is data kept with each entry (for example the identity
// a listener registered for); notifyMatching calls only the entries whose tag matches.
template <class TListener, class TTag = std::monostate> class TListenerList
{
public:
    // Appends an entry; the same listener may be added more than once.
    void add(TListener* listener, TTag tag = {})
    {
        if (!listener)
            return;
        QMutexLocker locker(&m_lock);
        m_entries.push_back({++m_lastId, listener, std::move(tag)});
    }

    // Removes every entry of `listener`.
    void remove(TListener* listener)
    {
        removeIf([listener](TListener* l, const TTag&) { return l == listener; });
    }

    // Removes every entry for which `pred(listener, tag)` holds.
    template <class TPred> void removeIf(TPred pred)
    {
        QMutexLocker locker(&m_lock);
        std::erase_if(m_entries, [&](const TEntry& e) { return pred(e.listener, e.tag); });
    }

    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_entries.clear();
    }

    int count() const
    {
        QMutexLocker locker(&m_lock);
        return int(m_entries.size());
    }

    // For an owner that must keep notifications of other threads from going on while it changes
    // its state; a pass on the holding thread is not blocked (the lock is recursive).
    QRecursiveMutex& lock() { return m_lock; }

    // One pass over every entry: `call(listener)` for each.
    template <class TCall>
    void notify(const QString& errorPrefix, TCall call,
                ENotifyOrder order = ENotifyOrder::FirstRegisteredFirst,
                EAfterThrow afterThrow = EAfterThrow::CallTheRest)
    {
        notifyMatching([](const TTag&) { return true; }, errorPrefix, call, order, afterThrow);
    }

    // One pass over the entries whose tag satisfies `match(tag)`.
    template <class TMatch, class TCall>
    void notifyMatching(TMatch match, const QString& errorPrefix, TCall call,
                        ENotifyOrder order = ENotifyOrder::FirstRegisteredFirst,
                        EAfterThrow afterThrow = EAfterThrow::CallTheRest)
    {
        std::vector<TEntry> pass;
        {
            QMutexLocker locker(&m_lock);
            std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(pass),
                         [&](const TEntry& e) { return match(e.tag); });
        }
        if (order == ENotifyOrder::LastRegisteredFirst)
            std::reverse(pass.begin(), pass.end());
        for (const TEntry& e : pass) {
            if (!isRegistered(e.id))
                continue;
            if (!callOne(e.listener, errorPrefix, call) && afterThrow == EAfterThrow::SkipTheRest)
                return;
        }
    }

private:
    struct TEntry
    {
        quint64 id = 0; // tells a new registration from an earlier one of the same listener
        TListener* listener = nullptr;
        TTag tag;
    };

    bool isRegistered(quint64 id) const
    {
        QMutexLocker locker(&m_lock);
        return std::any_of(m_entries.begin(), m_entries.end(), [id](const TEntry& e) { return e.id == id; });
    }

    // False when the listener threw.
    template <class TCall> static bool callOne(TListener* listener, const QString& errorPrefix, TCall& call)
    {
        try {
            call(listener);
            return true;
        } catch (const std::exception& ex) {
            TLogger::error(errorPrefix, ex);
        } catch (...) {
            TLogger::error(errorPrefix + QStringLiteral("unknown exception"));
        }
        return false;
    }

    mutable QRecursiveMutex m_lock;
    std::vector<TEntry> m_entries;
    quint64 m_lastId = 0;
};
