/*
 * Checks ZCipher against openssl. AES restarts from a zero IV on every call and zero-fills a short
 * key to 16 bytes. ARC4 continues its keystream across calls until setKey, skips ARC4_DROP_BYTES
 * of keystream at the start, and refuses keys of 0 or 257 bytes. CIPHER_NONE leaves data
 * unchanged.
 */
#include "test_image_support.h"
#include "zcipher.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// data is taken by value, so the caller's string is left as it was and the transformed copy is
// returned.
std::string crypt(ZCipher& cipher, std::string data, bool encrypt = true)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
    if (encrypt)
        cipher.encrypt(bytes, data.size());
    else
        cipher.decrypt(bytes, data.size());
    return data;
}

const std::uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

const std::string sample = "firmware image bytes that span more than one AES block";

} // namespace

TEST(ZCipher, AesRestartsFromTheZeroVectorOnEveryCall)
{
    ZCipher aes(CIPHER_AES);
    ASSERT_TRUE(aes.setKey(bytesOf("short"), 5)); // zero-filled to 16 bytes
    const std::string once = crypt(aes, sample);
    EXPECT_EQ(crypt(aes, sample), once);
    EXPECT_EQ(openssl::aesDecrypt(std::string("short") + std::string(11, '\0'), once), sample);
    EXPECT_EQ(crypt(aes, once, false), sample);
}

TEST(ZCipher, Arc4StreamRunsOnUntilKeyedAgainAndUsesTheKeyAtItsLength)
{
    const std::string key = "abcde";
    ZCipher arc4(CIPHER_ARC4);
    ASSERT_TRUE(arc4.setKey(bytesOf(key), key.size()));
    const std::string whole = crypt(arc4, sample + sample);
    ASSERT_TRUE(arc4.setKey(bytesOf(key), key.size()));
    const std::string first = crypt(arc4, sample);
    EXPECT_EQ(first + crypt(arc4, sample), whole);

    // A 5-byte key is RC4 with 40 bits, not a zero-filled longer key.
    const std::string reference =
        openssl::run("enc -rc4-40 -provider legacy -provider default -K " + openssl::hex(key),
                     std::string(ARC4_DROP_BYTES, '\0') + sample + sample);
    ASSERT_EQ(reference.size(), ARC4_DROP_BYTES + 2 * sample.size());
    EXPECT_EQ(reference.substr(ARC4_DROP_BYTES), whole);

    EXPECT_FALSE(arc4.setKey(bytesOf(key), 0));
    const std::string tooLong(257, 'k');
    EXPECT_FALSE(arc4.setKey(bytesOf(tooLong), tooLong.size()));
}

TEST(ZCipher, OtherTypesLeaveDataAlone)
{
    ZCipher none(CIPHER_NONE);
    ASSERT_TRUE(none.setKey(bytesOf("key"), 3));
    EXPECT_EQ(crypt(none, sample), sample);
}
