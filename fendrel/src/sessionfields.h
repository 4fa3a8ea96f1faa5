#pragma once
// The session record is read by the caller while the session thread writes it, without a lock:
// every shared word goes through these atomic accessors.

#include <atomic>
#include <cstring>

template <typename T> inline void sessionSet(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

template <typename T> inline T sessionGet(T& field)
{
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

// Copies text into a fixed field, cut to fit and NUL-terminated.
template <std::size_t N> inline void sessionSetText(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}
