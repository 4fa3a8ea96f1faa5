/*
 * Splits parameter texts into a null-terminated list of field pointers and provides the
 * zero-filling allocator that list comes from.
 */
#include "zparse.h"

#include "zlog.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

char** z_create_sep(char* text, const char* separators, int* count)
{
    if (count)
        *count = 0;
    // calloc zero-fills all MAX_TOKENS + 1 slots, so the entry after the last field is already
    // null.
    auto** list = static_cast<char**>(MALLOC(MAX_TOKENS + 1, sizeof(char*)));
    if (!list)
        return nullptr;
    // Null text or separators give an empty list, not null.
    if (!text || !separators)
        return list;

    int found = 0;
    char* position = nullptr;
    for (char* field = strtok_r(text, separators, &position); field;
         field = strtok_r(nullptr, separators, &position)) {
        list[found++] = field;
        if (found == MAX_TOKENS) {
            log_note("%s end of token list increase MAX_TOKENS=%d\n", "z_create_sep", MAX_TOKENS);
            break;
        }
    }
    if (count)
        *count = found;
    return list;
}

void* MALLOC(std::size_t count, std::size_t size)
{
    if (count == 0 || size == 0) {
        log_note("MALLOC zero size\n");
        return nullptr;
    }
    // Rejects a count * size product that would wrap size_t before calloc sees it.
    void* block = count > SIZE_MAX / size ? nullptr : std::calloc(count, size);
    if (!block)
        log_note("MALLOC NULL\n");
    return block;
}
