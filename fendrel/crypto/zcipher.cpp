/*
 * Implements ZCipher on Nettle, plus SHA-1 and hex helpers. setKey must come before encrypt or
 * decrypt: until then, and after clear, both leave data unchanged. Each AES call starts a fresh
 * CFB run from a zero IV. ARC4 instead keeps its stream state in m_arc4 across calls, so ARC4 data
 * must be deciphered in the same order of calls as it was enciphered.
 */
#include "zcipher.h"

#include <cstring>
#include <nettle/cfb.h>
#include <nettle/sha1.h>

namespace {

// Adapts Nettle's generic block-function signature, whose context is void*, back to the AES-128
// context.
void aesEncryptBlock(const void* context, std::size_t length, std::uint8_t* dst, const std::uint8_t* src)
{
    aes128_encrypt(static_cast<const aes128_ctx*>(context), length, dst, src);
}

} // namespace

bool ZCipher::setKey(const std::uint8_t* key, std::size_t length)
{
    clear();
    // At most 16 bytes are copied into a zero-filled buffer, so a 10-byte key keeps 6 trailing
    // zero bytes. A type that is neither AES nor ARC4 still ends up keyed and returns true.
    if (m_type == CIPHER_AES) {
        std::uint8_t material[AES128_KEY_SIZE] = {};
        std::memcpy(material, key, length < sizeof material ? length : sizeof material);
        aes128_set_encrypt_key(&m_aes, material);
        explicit_bzero(material, sizeof material);
    } else if (m_type == CIPHER_ARC4) {
        if (length < ARCFOUR_MIN_KEY_SIZE || length > ARCFOUR_MAX_KEY_SIZE)
            return false;
        arcfour_set_key(&m_arc4, length, key);
        std::uint8_t drop[ARC4_DROP_BYTES] = {};
        // Enciphering a zero buffer in place advances the stream past the first 768 bytes. The
        // buffer is then wiped.
        arcfour_crypt(&m_arc4, sizeof drop, drop, drop);
        explicit_bzero(drop, sizeof drop);
    }
    m_keyed = true;
    return true;
}

void ZCipher::encrypt(std::uint8_t* data, std::size_t length)
{
    if (!m_keyed || length == 0)
        return;
    if (m_type == CIPHER_AES) {
        std::uint8_t iv[AES_BLOCK_SIZE] = {};
        // CFB uses the block cipher only in its encrypt direction, including for decryption, which
        // is why setKey sets only the encrypt key.
        cfb_encrypt(&m_aes, aesEncryptBlock, AES_BLOCK_SIZE, iv, length, data, data);
    } else if (m_type == CIPHER_ARC4) {
        arcfour_crypt(&m_arc4, length, data, data);
    }
}

void ZCipher::decrypt(std::uint8_t* data, std::size_t length)
{
    if (!m_keyed || length == 0)
        return;
    if (m_type == CIPHER_AES) {
        std::uint8_t iv[AES_BLOCK_SIZE] = {};
        cfb_decrypt(&m_aes, aesEncryptBlock, AES_BLOCK_SIZE, iv, length, data, data);
    } else if (m_type == CIPHER_ARC4) {
        arcfour_crypt(&m_arc4, length, data, data);
    }
}

void ZCipher::clear()
{
    explicit_bzero(&m_aes, sizeof m_aes);
    explicit_bzero(&m_arc4, sizeof m_arc4);
    m_keyed = false;
}

void sha1_of(const std::uint8_t* data, std::size_t length, std::uint8_t digest[SHA1_SIZE])
{
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, length, data);
    sha1_digest(&context, SHA1_SIZE, digest);
}

void hex_of(const std::uint8_t* data, std::size_t length, char* text)
{
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        // High nibble first, so 0xA5 becomes "a5". text needs 2 * length + 1 bytes.
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 0x0f];
    }
    text[2 * length] = '\0';
}

void key_fingerprint(const std::uint8_t* key, std::size_t length, char text[9])
{
    std::uint8_t digest[SHA1_SIZE];
    sha1_of(key, length, digest);
    // Four digest bytes give 8 hex digits plus the terminator, which is the 9 bytes text holds.
    hex_of(digest, 4, text);
}
