/*
 * Reads and writes the key file and turns it back into plain keys. Saving encrypts the master key
 * (slot 0) under the pass phrase, rekeys the same cipher with the plain master key, encrypts each
 * content key with it, and writes one hex line per key. Loading runs parse_key_lines to fill the
 * encrypted forms and the count, then decrypt_keys to undo the same two steps. Both directions
 * need the same cipher type and pass phrase, and slot 0 must be handled first because its plain
 * form keys the rest. Only fingerprints of keys reach the log.
 */
#include "zkeys.h"

#include "zcipher.h"
#include "zlog.h"
#include "ztext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Value of one hex digit in either case, or -1 for any other character, which makes decodeHex
// refuse the line.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns 2*length hex characters into length bytes, high digit first: "0aF3" with length 2 gives
// 0x0a, 0xf3. The caller must supply at least 2*length characters, and out may be partly written
// when it returns false.
bool decodeHex(std::string_view hex, std::size_t length, std::uint8_t* out)
{
    for (std::size_t i = 0; i < length; ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

std::string fingerprint(const std::uint8_t* key, std::size_t length)
{
    // key_fingerprint writes into a nine-byte buffer, which is then copied into the returned
    // string.
    char text[9];
    key_fingerprint(key, length, text);
    return text;
}

bool writeAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    // Loops because write may take fewer bytes than asked; EINTR retries the same chunk, and a
    // zero return counts as failure so the loop cannot spin.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string keyLine(const char* name, const zkey_t& key)
{
    // Sized for the longest key a slot holds, two hex characters per byte plus the terminator;
    // only the encrypted form enckey is written.
    char hex[2 * KEY_SLOT_SIZE + 1];
    hex_of(key.enckey, key.length, hex);
    return std::string(name) + ":" + hex + "\n";
}

} // namespace

int key_cipher_type(int cipher)
{
    // Every type other than CIPHER_AES maps to CIPHER_ARC4.
    return cipher == CIPHER_AES ? CIPHER_AES : CIPHER_ARC4;
}

void clear_keys(zkeys_t& keys)
{
    // explicit_bzero keeps the wipe of key material from being dropped as a dead store.
    explicit_bzero(&keys, sizeof keys);
}

bool generate_keys(zkeys_t& keys)
{
    // Cleared first so slots 2 to 4 stay zero with length 0.
    clear_keys(keys);
    for (int n = 0; n < 2; ++n) {
        zkey_t& key = keys.slot[n];
        key.length = GENERATED_KEY_SIZE;
        // Any result other than the full count, an interrupted call included, fails the whole
        // generation and leaves the keys partly filled.
        if (getrandom(key.key, GENERATED_KEY_SIZE, 0) != static_cast<ssize_t>(GENERATED_KEY_SIZE))
            return false;
    }
    // One content key, so savekeys writes the lines M1 and C1.
    keys.contentKeys = 1;
    return true;
}

int savekeys(const char* path, int cipher, const char* passphrase, zkeys_t& keys, std::string& message)
{
    const int keyCipher = key_cipher_type(cipher);
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char when[64] = "";
    // The asctime_r text ends in a newline, which is why the format of the first line has none.
    asctime_r(&local, when);

    std::string text =
        text_printf("# %s key file generated %s", keyCipher == CIPHER_AES ? "AES" : "ARC4", when);
    text += text_printf("# version %s with build options: %d%d%d%d\n", TOOL_VERSION, 1, 1, 1, 1);
    // The N line counts every key, master included; parse_key_lines skips it as a non-key line, so
    // it has no effect on loading.
    text += text_printf("N:%d\n", keys.contentKeys + 1);

    ZCipher protector(keyCipher);
    protector.setKey(reinterpret_cast<const std::uint8_t*>(passphrase), std::strlen(passphrase));
    for (int n = 0; n <= keys.contentKeys; ++n) {
        zkey_t& key = keys.slot[n];
        std::memcpy(key.enckey, key.key, key.length);
        protector.encrypt(key.enckey, key.length);
        text += n == 0 ? keyLine("M1", key) : keyLine(text_printf("C%d", n).c_str(), key);
        // Slot 0 has just been encrypted under the pass phrase; rekeying with the plain master key
        // here means content keys 1 .. contentKeys are encrypted under the master key, which is
        // the order decrypt_keys reverses.
        if (n == 0)
            protector.setKey(key.key, key.length);
    }
    protector.clear();

    // Written beside the target and renamed over it, so an old key file survives a failed write.
    std::string temporary = std::string(path) + ".XXXXXX";
    // mkstemp replaces the XXXXXX in temporary's buffer with the created name, which rename and
    // unlink then use.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        log_write(ZLOG_ERROR, "%s:%d failed to open key file %s %s\n", "savekeys", __LINE__, path, "w");
        message = text_printf("Key File %s Open Failed", path);
        return -1;
    }
    // The && chain stops at the first failing step; fsync comes before the rename so the renamed
    // file already holds the whole text.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
        log_system_error(ZLOG_ERROR, "savekeys");
        ::unlink(temporary.c_str());
        message = text_printf("Key File %s Write Failed", path);
        return -1;
    }
    return 0;
}

int parse_key_lines(const char* text, std::size_t length, const char* path, zkeys_t& keys,
                    std::string& message)
{
    // Cleared here and again by refuse, so on any failure the keys hold no partial material.
    clear_keys(keys);
    const auto refuse = [&](std::string why) {
        message = std::move(why);
        clear_keys(keys);
        return -1;
    };
    bool seen[KEY_SLOTS] = {};
    int highest = 0;
    std::size_t position = 0;
    while (position < length) {
        const void* lineEnd = std::memchr(text + position, '\n', length - position);
        const std::size_t end =
            lineEnd ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text) : length;
        std::string_view line(text + position, end - position);
        // A last line without a newline ends at length; position then passes length and the loop
        // stops.
        position = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Any line holding '#' anywhere, not only at its start, is skipped as a comment.
        if (line.find('#') != std::string_view::npos)
            continue;

        // "M1:<hex>" is the master key (slot 0), "C<n>:<hex>" content key n (slots 1 to 4); every
        // other line is not a key.
        int slot = 0;
        std::size_t tagLength = 0;
        if (line.substr(0, 3) == "M1:") {
            tagLength = 3;
        } else if (line.size() >= 2 && line[0] == 'C' && line[1] >= '0' && line[1] <= '9') {
            const std::size_t colon = line.find(':');
            const std::string_view number = line.substr(1, colon == std::string_view::npos ? 0 : colon - 1);
            if (colon == std::string_view::npos ||
                number.find_first_not_of("0123456789") != std::string_view::npos) {
                log_write(ZLOG_ERROR, "%s:%d bad key line in file %s\n", "loadkeys", __LINE__, path);
                return refuse(text_printf("Key File %s has a Bad Key Line", path));
            }
            // Only a single digit names a slot; longer numbers become KEY_SLOTS and are refused
            // below. "C3:..." gives slot 3, while "C12:..." and "C0:..." are both refused.
            slot = number.size() == 1 ? number[0] - '0' : KEY_SLOTS;
            if (slot < 1 || slot >= KEY_SLOTS) {
                const std::string tag(line.substr(0, colon));
                log_write(ZLOG_ERROR, "key number %s outside 1 to %d in file %s\n", tag.c_str(),
                          KEY_SLOTS - 1, path);
                return refuse(text_printf("Key File %s has Key Number %s Outside 1 to %d", path, tag.c_str(),
                                          KEY_SLOTS - 1));
            }
            tagLength = colon + 1;
        } else {
            continue;
        }
        const std::string tag = slot == 0 ? "M1" : text_printf("C%d", slot);
        if (seen[slot]) {
            log_write(ZLOG_ERROR, "%s:%d key %s twice in file %s\n", "loadkeys", __LINE__, tag.c_str(), path);
            return refuse(text_printf("Key File %s has Key %s Twice", path, tag.c_str()));
        }
        seen[slot] = true;

        // Two hex characters per byte: "C1:00ff" has 4 characters after the tag, so keyLength is
        // 2.
        const std::size_t keyLength = (line.size() - tagLength) / 2;
        if (keyLength > KEY_SLOT_SIZE) {
            log_write(ZLOG_ERROR, "%s:%d key of %zu bytes in file %s, a key holds at most %zu\n", "loadkeys",
                      __LINE__, keyLength, path, KEY_SLOT_SIZE);
            return refuse(text_printf("Key File %s has a Key Longer Than %zu Bytes", path, KEY_SLOT_SIZE));
        }
        zkey_t& key = keys.slot[slot];
        // Only the encrypted form enckey is filled here; decrypt_keys fills the plain key.
        if (keyLength == 0 || !decodeHex(line.substr(tagLength), keyLength, key.enckey)) {
            log_write(ZLOG_ERROR, "%s:%d bad key line in file %s\n", "loadkeys", __LINE__, path);
            return refuse(text_printf("Key File %s has a Bad Key Line", path));
        }
        key.length = static_cast<std::uint32_t>(keyLength);
        if (slot == 0) {
            log_write(ZLOG_INFO, "loaded master key (%zu bytes, fingerprint %s)\n", keyLength,
                      fingerprint(key.enckey, keyLength).c_str());
        } else {
            highest = std::max(highest, slot);
            log_write(ZLOG_INFO, "loaded content key %d (%zu bytes, fingerprint %s)\n", slot, keyLength,
                      fingerprint(key.enckey, keyLength).c_str());
        }
    }

    if (!seen[0]) {
        log_write(ZLOG_ERROR, "%s:%d did not find master key in file %s\n", "loadkeys", __LINE__, path);
        return refuse(text_printf("Key File %s has no Master Key", path));
    }
    if (highest == 0) {
        log_write(ZLOG_ERROR, "%s:%d did not find any content keys in file %s\n", "loadkeys", __LINE__, path);
        return refuse(text_printf("Key File %s has no Content Keys", path));
    }
    // Content keys are used as 1 .. n: a gap would leave an empty key in the header.
    for (int n = 1; n <= highest; ++n) {
        if (!seen[n]) {
            log_write(ZLOG_ERROR, "%s:%d did not find content key %d in file %s\n", "loadkeys", __LINE__, n,
                      path);
            return refuse(text_printf("Key File %s has no Content Key %d", path, n));
        }
    }
    // highest is the last content key and, after the gap check, also their count.
    keys.contentKeys = highest;
    return 0;
}

void decrypt_keys(int cipher, const char* passphrase, zkeys_t& keys)
{
    ZCipher protector(key_cipher_type(cipher));
    protector.setKey(reinterpret_cast<const std::uint8_t*>(passphrase), std::strlen(passphrase));
    zkey_t& master = keys.slot[0];
    // The plain master key is recovered first with the pass phrase and then keys the cipher for
    // the content keys, mirroring savekeys.
    std::memcpy(master.key, master.enckey, master.length);
    protector.decrypt(master.key, master.length);
    protector.setKey(master.key, master.length);
    for (int n = 1; n <= keys.contentKeys; ++n) {
        zkey_t& key = keys.slot[n];
        std::memcpy(key.key, key.enckey, key.length);
        protector.decrypt(key.key, key.length);
    }
    protector.clear();
}

int loadkeys(const char* path, int cipher, const char* passphrase, zkeys_t& keys, std::string& message)
{
    // "e" is the glibc mode flag that opens the file close-on-exec.
    std::FILE* file = std::fopen(path, "re");
    if (!file) {
        log_write(ZLOG_ERROR, "%s:%d failed to open key file %s %s\n", "loadkeys", __LINE__, path, "r");
        message = text_printf("Key File %s Open Failed", path);
        return -1;
    }
    std::string text;
    char chunk[4096];
    // The whole file is read into memory in 4096-byte chunks; a read error ends the loop just as
    // end of file does.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    std::fclose(file);

    if (parse_key_lines(text.data(), text.size(), path, keys, message) != 0)
        return -1;
    decrypt_keys(cipher, passphrase, keys);

    log_write(ZLOG_INFO, "%s %d content keys loaded\n", "loadkeys", keys.contentKeys);
    for (int n = 0; n <= keys.contentKeys; ++n) {
        const zkey_t& key = keys.slot[n];
        if (n == 0)
            log_write(ZLOG_INFO, "master key:\n");
        else
            log_write(ZLOG_INFO, "content key %d:\n", n);
        log_write(ZLOG_INFO, "+-length: %u\n", key.length);
        // Only fingerprints of both forms are logged, never the key bytes.
        log_write(ZLOG_INFO, "+-key:    fingerprint %s\n", fingerprint(key.key, key.length).c_str());
        log_write(ZLOG_INFO, "+-enckey: fingerprint %s\n", fingerprint(key.enckey, key.length).c_str());
    }
    return 0;
}
