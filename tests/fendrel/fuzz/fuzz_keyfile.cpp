// Fuzz target: the key file reader, from raw text to decrypted keys, for both key ciphers.

#include "zkeys.h"
#include "zlog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool logSilenced = (log_set_file("/dev/null"), true);
    (void)logSilenced;
    zkeys_t keys;
    std::string message;
    const char* text = reinterpret_cast<const char*>(data);
    if (parse_key_lines(text, size, "fuzz.keys", keys, message) != 0) {
        if (message.empty())
            std::abort(); // every refusal must explain itself
        return 0;
    }
    if (keys.slot[0].length == 0 || keys.contentKeys < 1 || keys.contentKeys >= KEY_SLOTS)
        std::abort();
    for (int n = 1; n <= keys.contentKeys; ++n)
        if (keys.slot[n].length == 0)
            std::abort(); // every content key in use holds a key

    for (int cipher : {4, 6}) {
        zkeys_t copy = keys;
        decrypt_keys(cipher, "pass", copy);
    }
    return 0;
}
