#pragma once
// The ciphers and digest of the image preparation tool, on Nettle.
//  - AES (type 4): AES-128 in CFB mode with 128-bit segments; every call starts again from an
//    all-zero IV, so each piece given to one call is enciphered independently.
//  - ARC4 (type 6): RC4 keyed with the key at its actual length, the first 768 bytes of key stream
//    discarded; the stream runs on from call to call until the cipher is keyed again or cleared.
//  - Any other type leaves the data as it is.

#include <cstddef>
#include <cstdint>
#include <nettle/aes.h>
#include <nettle/arcfour.h>

enum
{
    CIPHER_NONE = 0,
    CIPHER_AES = 4,
    CIPHER_ARC4 = 6
};

constexpr std::size_t SHA1_SIZE = 20;
constexpr std::size_t ARC4_DROP_BYTES = 768;

class ZCipher
{
public:
    explicit ZCipher(int type) : m_type(type) {}
    ~ZCipher() { clear(); }
    ZCipher(const ZCipher&) = delete;
    ZCipher& operator=(const ZCipher&) = delete;

    int type() const { return m_type; }
    // AES takes the first 16 bytes of the key (zero-filled when shorter); ARC4 the whole key,
    // which must be 1 to 256 bytes long. Returns false when the key cannot be used.
    bool setKey(const std::uint8_t* key, std::size_t length);
    void encrypt(std::uint8_t* data, std::size_t length);
    void decrypt(std::uint8_t* data, std::size_t length);
    // Forgets the key and the stream position.
    void clear();

private:
    int m_type;
    bool m_keyed = false;
    aes128_ctx m_aes{};
    arcfour_ctx m_arc4{};
};

void sha1_of(const std::uint8_t* data, std::size_t length, std::uint8_t digest[SHA1_SIZE]);

// Lower-case hexadecimal, two digits per byte.
void hex_of(const std::uint8_t* data, std::size_t length, char* text);

// A short fingerprint of key material that does not reveal it: the first 4 bytes of its SHA-1 digest
// in hexadecimal (9 characters with the terminating zero).
void key_fingerprint(const std::uint8_t* key, std::size_t length, char text[9]);
