#pragma once
// The key file of the image preparation tool: a master key (slot 0) and up to four content keys
// (slots 1 to 4). The file holds only the keys' encrypted forms: the master key under the pass
// phrase ("M1:" line) and the content keys under the master key ("C<n>:" lines). It is written with
// mode 0600; plain keys and the pass phrase never reach the file or the log.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int KEY_SLOTS = 5;
constexpr std::size_t KEY_SLOT_SIZE = 32;
constexpr std::size_t GENERATED_KEY_SIZE = 16;
constexpr std::size_t KEY_LINE_MAX = 128;
constexpr std::size_t PASSPHRASE_MAX = 16;
constexpr const char* TOOL_VERSION = "0.2.0.0";

struct zkey_t
{
    std::uint32_t length;
    std::uint8_t key[KEY_SLOT_SIZE];
    std::uint8_t enckey[KEY_SLOT_SIZE];
};

struct zkeys_t
{
    zkey_t slot[KEY_SLOTS];
    int contentKeys; // content keys in slots 1 .. contentKeys
};

// The cipher that protects the keys of a key file: AES for type 4, ARC4 for every other type
// (as the file's first line names it), so the file never holds a key in clear.
int key_cipher_type(int cipher);

// Makes a master key and one content key of GENERATED_KEY_SIZE random bytes.
bool generate_keys(zkeys_t& keys);

// Encrypts the keys and writes the key file (atomically, mode 0600). 0 or -1 with message set.
int savekeys(const char* path, int cipher, const char* passphrase, zkeys_t& keys, std::string& message);

// Reads the key file and decrypts its keys. 0 or -1 with message set.
int loadkeys(const char* path, int cipher, const char* passphrase, zkeys_t& keys, std::string& message);

// The reading half of loadkeys on text already in memory: fills the encrypted keys and the content
// key count from the "M1:" and "C<n>:" lines. path only names the file in messages.
int parse_key_lines(const char* text, std::size_t length, const char* path, zkeys_t& keys,
                    std::string& message);

// Decrypts the encrypted keys read by parse_key_lines.
void decrypt_keys(int cipher, const char* passphrase, zkeys_t& keys);

// Wipes all key material.
void clear_keys(zkeys_t& keys);
