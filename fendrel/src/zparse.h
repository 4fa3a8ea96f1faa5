#pragma once
// Splitting of colon- or comma-separated parameter strings, and the library's zero-filling
// allocation.

#include <cstddef>

// Most fields z_create_sep takes from one text.
constexpr int MAX_TOKENS = 24;

// Splits text in place at any of the separator characters; runs of separators count as one and
// empty fields vanish. Takes at most MAX_TOKENS fields (logging a note when the last one is taken)
// and ignores the rest. Stores the number of fields in *count when count is given.
// The returned list belongs to the caller, who releases it with free(); it always has room for
// MAX_TOKENS + 1 entries and the entry after the last field is null. Null when the list cannot be
// allocated (count is then 0). Thread-safe: every call has its own list and position.
char** z_create_sep(char* text, const char* separators, int* count);

// Zero-filled block of count * size bytes, or null (logged) for a request of 0 bytes or a failed
// or overflowing allocation. Release it with free().
void* MALLOC(std::size_t count, std::size_t size);
