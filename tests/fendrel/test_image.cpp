/*
 * Drives wZTL_Encrypt_File with comma-separated name=value parameters and checks its output with
 * openssl alone. Each image is a 200-byte header, then hdrpad bytes of 0x33, then the image.
 * Header bytes 52..179 are encrypted with the master key, the image with the content key, and the
 * key file holds both keys encrypted under the pass phrase. openImage reverses this layout and
 * verifies three SHA-1 digests. The other tests cover parameter parsing, file errors, key-file
 * rules and cutting the message to the caller's buffer.
 */
#include "fendrel.h"
#include "test_image_support.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace {

const std::string passPhrase = "Pass-phrase-0016"; // 16 characters, so openssl's RC4 takes it as is

// The defaults ask for AES (cipher 4) with new keys. text() emits all nine fields, ending with
// hdrpad, so cutting at ",hdrpad=" leaves eight.
struct Params
{
    int cipher = 4;
    int genkeys = 1;
    std::string infile, outfile, keyfile;
    std::string version = "1.2.3";
    std::string startaddr = "0x8000";
    std::string passphrase = passPhrase;
    int hdrpad = 0;

    std::string text() const
    {
        return "cipher=" + std::to_string(cipher) + ",genkeys=" + std::to_string(genkeys) +
               ",infile=" + infile + ",outfile=" + outfile + ",keyfile=" + keyfile + ",version=" + version +
               ",startaddr=" + startaddr + ",passphrase=" + passphrase + ",hdrpad=" + std::to_string(hdrpad);
    }
};

struct Outcome
{
    int result;
    std::string message;
};

Outcome encryptFile(const std::string& parameters)
{
    char message[256];
    // The buffer is filled with 'x' so text left over from an earlier call cannot pass for this
    // call's message.
    std::memset(message, 'x', sizeof message);
    const int result = wZTL_Encrypt_File(parameters.c_str(), message, sizeof message);
    return {result, message};
}

// Decrypts with openssl as the image's cipher type does (identity for the clear types).
std::string decryptAs(int cipher, const std::string& key, const std::string& data)
{
    if (cipher == 4)
        return openssl::aesDecrypt(key, data);
    if (cipher == 6)
        return openssl::arc4Decrypt(key, data);
    return data;
}

// A prepared image opened with openssl alone.
struct OpenedImage
{
    std::string master, content; // plain keys
    std::string header;          // with bytes 52..179 in clear
    std::string image;           // plain image
    bool headerDigestHolds = false, plainDigestHolds = false, encryptedDigestHolds = false;
};

// Keys are decrypted with AES for AES images and with ARC4 otherwise, clear images included: the
// master key under the pass phrase, the content key under the master key. A file shorter than 200
// + hdrpad bytes returns only the keys.
OpenedImage openImage(const std::string& path, const std::string& keyFile, int cipher, int hdrpad)
{
    OpenedImage opened;
    const int keyCipher = cipher == 4 ? 4 : 6;
    opened.master = decryptAs(keyCipher, passPhrase, keyFileLine(keyFile, "M1"));
    opened.content = decryptAs(keyCipher, opened.master, keyFileLine(keyFile, "C1"));

    const std::string file = readWholeFile(path);
    if (file.size() < 200u + hdrpad)
        return opened;
    opened.header =
        file.substr(0, 52) + decryptAs(cipher, opened.master, file.substr(52, 128)) + file.substr(180, 20);
    const std::string stored = file.substr(200 + hdrpad);
    // AES images are decrypted in independent 1024-byte pieces, each starting from the zero IV, as
    // ZCipher's AES does per call. For example, 2500 bytes decrypt as 1024, 1024 and 452.
    if (cipher == 4) {
        for (std::size_t at = 0; at < stored.size(); at += 1024)
            opened.image += openssl::aesDecrypt(opened.content, stored.substr(at, 1024));
    } else {
        opened.image = decryptAs(cipher, opened.content, stored);
    }
    // Bytes 180..199 hold the SHA-1 of header bytes 0..179 with the middle part in clear, 52..71
    // that of the plain image, and 72..91 that of the stored image bytes.
    opened.headerDigestHolds = openssl::sha1(opened.header.substr(0, 180)) == opened.header.substr(180, 20);
    opened.plainDigestHolds = openssl::sha1(opened.image) == opened.header.substr(52, 20);
    opened.encryptedDigestHolds = openssl::sha1(stored) == opened.header.substr(72, 20);
    return opened;
}

std::string randomImage(std::size_t size)
{
    // Seeding with the size makes the same size always give the same bytes, so runs are
    // repeatable.
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string data(size, '\0');
    for (auto& c : data)
        c = static_cast<char>(generator());
    return data;
}

std::uint32_t byteSum(const std::string& data)
{
    // 32-bit sum of the unsigned bytes, which wraps on overflow; it is compared with the header's
    // word at offset 16.
    std::uint32_t sum = 0;
    for (unsigned char c : data)
        sum += c;
    return sum;
}

class ImageTool : public ::testing::Test
{
protected:
    Params params(const std::string& in = "raw.bin", const std::string& out = "out.img")
    {
        Params p;
        p.infile = folder.file(in);
        p.outfile = folder.file(out);
        p.keyfile = folder.file("keys.txt");
        return p;
    }

    TempFolder folder;
    ScopedLogFile log;
    // 2500 = 2 × 1024 + 452.
    const std::string raw = randomImage(2500); // two whole 1024-byte pieces and a short one
};

} // namespace

TEST_F(ImageTool, PreparedImageOpensWithIndependentToolsAndRefreshesInPlace)
{
    struct Case
    {
        int cipher;
        int hdrpad;
    };
    // AES with and without padding, ARC4 with a pad of 7 (not a multiple of 16), and a clear image
    // with a pad of 16.
    for (const Case c : {Case{4, 0}, Case{4, 16}, Case{6, 0}, Case{6, 7}, Case{0, 16}}) {
        SCOPED_TRACE("cipher " + std::to_string(c.cipher) + " hdrpad " + std::to_string(c.hdrpad));
        // The log is emptied for each case, so the checks below see only this case's lines.
        writeWholeFile(log.path(), "");
        writeWholeFile(folder.file("raw.bin"), raw);
        Params p = params();
        p.cipher = c.cipher;
        p.hdrpad = c.hdrpad;
        const Outcome made = encryptFile(p.text());
        ASSERT_EQ(made.result, 0) << made.message;
        EXPECT_EQ(made.message, "Burn File Success");

        // The key file: comments, N:2 and the two encrypted keys only, readable by its owner alone.
        const std::string keys = readWholeFile(p.keyfile);
        EXPECT_EQ(
            keys.rfind(std::string("# ") + (c.cipher == 4 ? "AES" : "ARC4") + " key file generated ", 0), 0u);
        EXPECT_NE(keys.find("\n# version 0.2.0.0 with build options: 1111\nN:2\nM1:"), std::string::npos);
        EXPECT_EQ(keys.find("p0:"), std::string::npos);
        EXPECT_EQ(keys.find("\nk"), std::string::npos);
        EXPECT_EQ(keys.find(passPhrase), std::string::npos);
        struct stat info
        {
        };
        ASSERT_EQ(::stat(p.keyfile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        const std::string file = readWholeFile(p.outfile);
        // The stored image is exactly as long as the raw one, even for AES, where 2500 is not a
        // multiple of 16.
        ASSERT_EQ(file.size(), 200u + c.hdrpad + raw.size());
        EXPECT_EQ(file.substr(0, 4), "oxem");
        EXPECT_EQ(file.substr(200, c.hdrpad), std::string(c.hdrpad, '\x33'));
        const OpenedImage opened = openImage(p.outfile, p.keyfile, c.cipher, c.hdrpad);
        ASSERT_EQ(opened.master.size(), 16u);
        ASSERT_EQ(opened.content.size(), 16u);
        EXPECT_TRUE(opened.headerDigestHolds);
        EXPECT_TRUE(opened.plainDigestHolds);
        EXPECT_TRUE(opened.encryptedDigestHolds);
        EXPECT_TRUE(opened.image == raw);
        // Only cipher 0 stores the image bytes unchanged.
        EXPECT_EQ(c.cipher == 0, file.substr(200 + c.hdrpad) == raw);
        EXPECT_EQ(big32(opened.header, 4), static_cast<std::uint32_t>(c.cipher));
        EXPECT_EQ(big32(opened.header, 8), raw.size());
        EXPECT_EQ(big32(opened.header, 12), 0x8000u);
        EXPECT_EQ(big32(opened.header, 16), byteSum(raw));
        EXPECT_EQ(opened.header.substr(20, 32), std::string("1.2.3") + std::string(27, '\0'));
        // A header stored in clear never shows a key.
        EXPECT_EQ(opened.header.substr(92, 48),
                  c.cipher == 0 ? std::string(48, '\0') : opened.content + std::string(32, '\0'));
        EXPECT_EQ(opened.header.substr(140, 40), std::string(40, '\0'));

        // Neither the pass phrase nor a plain key reaches the log.
        const std::string logText = log.text();
        EXPECT_NE(logText.find("processed " + p.outfile + " prepended header\n"), std::string::npos);
        EXPECT_EQ(logText.find(passPhrase), std::string::npos);
        EXPECT_EQ(logText.find(openssl::hex(opened.master)), std::string::npos);
        EXPECT_EQ(logText.find(openssl::hex(opened.content)), std::string::npos);

        // Preparing the prepared image again, in place, refreshes its header and changes nothing else.
        Params again = params("out.img", "out.img");
        again.cipher = c.cipher;
        again.genkeys = 0;
        again.hdrpad = c.hdrpad;
        again.version = "2.0";
        again.startaddr = "0x100";
        const Outcome refreshed = encryptFile(again.text());
        ASSERT_EQ(refreshed.result, 0) << refreshed.message;
        EXPECT_NE(log.text().find("processed " + again.outfile + " updated header\n"), std::string::npos);
        ASSERT_EQ(readWholeFile(again.outfile).size(), file.size());
        const OpenedImage reopened = openImage(again.outfile, p.keyfile, c.cipher, c.hdrpad);
        EXPECT_TRUE(reopened.headerDigestHolds && reopened.plainDigestHolds && reopened.encryptedDigestHolds);
        EXPECT_TRUE(reopened.image == raw);
        EXPECT_EQ(reopened.header.substr(20, 32), std::string("2.0") + std::string(29, '\0'));
        EXPECT_EQ(big32(reopened.header, 12), 0x8000u) << "the load address stays";
        EXPECT_EQ(big32(reopened.header, 16), byteSum(raw)) << "the checksum stays";
        EXPECT_EQ(readWholeFile(again.outfile).substr(200), file.substr(200));
    }
}

// clear.img, made with cipher 0, is taken as an already prepared image and encrypted with the
// default cipher 4. Running again with cipher 0 then keeps type 4 from the header.
TEST_F(ImageTool, RefreshedHeaderTakesTheGivenCipherOrKeepsItsOwn)
{
    // An image with a clear header, then encrypted by a later run; cipher 0 keeps the header's type.
    writeWholeFile(folder.file("raw.bin"), raw);
    Params clear = params("raw.bin", "clear.img");
    clear.cipher = 0;
    ASSERT_EQ(encryptFile(clear.text()).result, 0);

    Params encrypt = params("clear.img", "aes.img");
    encrypt.genkeys = 0;
    ASSERT_EQ(encryptFile(encrypt.text()).result, 0);
    OpenedImage opened = openImage(encrypt.outfile, encrypt.keyfile, 4, 0);
    EXPECT_EQ(big32(opened.header, 4), 4u);
    EXPECT_TRUE(opened.headerDigestHolds && opened.plainDigestHolds && opened.image == raw);

    Params keep = params("aes.img", "kept.img");
    keep.genkeys = 0;
    keep.cipher = 0;
    ASSERT_EQ(encryptFile(keep.text()).result, 0);
    opened = openImage(keep.outfile, keep.keyfile, 4, 0);
    EXPECT_EQ(big32(opened.header, 4), 4u);
    EXPECT_TRUE(opened.headerDigestHolds && opened.plainDigestHolds && opened.image == raw);
}

// Fewer than nine parameters give 19 and a message counting them. An unknown name is logged by
// name, but a stray token without '=' is logged only by its length: "Secret-Phrase-2" is 15
// characters. hdrpad=0x10 is read as hex 16, giving total 216. A value that is not a number, an
// infile over 128 characters, or a parameter string over 1023 characters gives -1.
TEST_F(ImageTool, ParameterErrors)
{
    writeWholeFile(folder.file("raw.bin"), raw);
    const Params good = params();
    const std::string all = good.text();
    const std::string withoutPad = all.substr(0, all.find(",hdrpad="));
    struct Case
    {
        std::string parameters;
        int result;
        std::string message;
        std::string logged;
        std::string neverLogged = "";
    };
    const Case cases[] = {
        {withoutPad, 19, "missing params need 9 but only got 8\n", ""},
        // A misspelt name is logged, its value (here a pass phrase) is not; a stray value neither.
        {withoutPad + ",pasphrase=Secret-Phrase-1", 19, "missing params need 9 but only got 8\n",
         "wZTL_Encrypt_File unknown token pasphrase\n", "Secret-Phrase-1"},
        {all + ",Secret-Phrase-2", 0, "Burn File Success",
         "wZTL_Encrypt_File unknown token of 15 characters (not shown)\n", "Secret-Phrase-2"},
        {withoutPad + ",mode=1", 19, "missing params need 9 but only got 8\n",
         "wZTL_Encrypt_File unknown token mode\n"},
        {"", 19, "missing params need 9 but only got 0\n", ""},
        {all + ",hdrpad", 0, "Burn File Success", "wZTL_Encrypt_File unknown token hdrpad\n"},
        {withoutPad + ",hdrpad=0x10", 0, "Burn File Success", "+-header length=200 pad=16 total=216\n"},
        {withoutPad + ",hdrpad=ten", -1, "Parameter hdrpad Is Not A Number", ""},
        {all + ",infile=" + folder.file(std::string(129, 'a')), -1,
         "Parameter infile Longer Than 128 Characters", ""},
        {all + std::string(1024, ','), -1, "Parameters Longer Than 1023 Characters", ""},
    };
    for (const auto& c : cases) {
        writeWholeFile(log.path(), "");
        const Outcome outcome = encryptFile(c.parameters);
        EXPECT_EQ(outcome.result, c.result) << c.parameters.substr(0, 80);
        EXPECT_EQ(outcome.message, c.message) << c.parameters.substr(0, 80);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.logged;
        if (!c.neverLogged.empty()) {
            EXPECT_EQ(log.text().find(c.neverLogged), std::string::npos) << c.neverLogged;
        }
    }
}

// Each case must fail with -1 and a message naming the path. No output file may remain, yet the
// closing "processed" line is still logged.
TEST_F(ImageTool, FileErrorsLeaveNoOutputBehind)
{
    writeWholeFile(folder.file("raw.bin"), raw);
    struct Case
    {
        std::string infile, outfile, keyfile;
        int genkeys;
        std::string message;
    };
    const std::string missing = folder.file("missing/x");
    const Case cases[] = {
        {"raw.bin", "out.img", missing, 0, "Key File " + missing + " Open Failed"},
        {"raw.bin", "out.img", missing, 1, "Key File " + missing + " Open Failed"},
        {"nothing.bin", "out.img", "keys.txt", 1,
         "Input File " + folder.file("nothing.bin") + " Open Failed"},
        {"raw.bin", "missing/out.img", "keys.txt", 1,
         "Output File " + folder.file("missing/out.img") + " Open Failed"},
    };
    for (const auto& c : cases) {
        Params p = params(c.infile, c.outfile);
        // missing is an absolute path, so it replaces the folder-relative key path from params().
        if (c.keyfile == missing)
            p.keyfile = missing;
        p.genkeys = c.genkeys;
        const Outcome outcome = encryptFile(p.text());
        EXPECT_EQ(outcome.result, -1);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_FALSE(std::filesystem::exists(p.outfile)) << p.outfile;
        EXPECT_NE(log.text().find("processed " + p.outfile), std::string::npos)
            << "closing lines after failures too";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2)
        << "only raw.bin and keys.txt";
}

// A real key file is made first, and its M1 and C1 lines, written as hex, are reused to build the
// variants. upper has C1 in upper-case hex. Content-key numbers must run 1 to 4 from 1 with no
// gaps or repeats, and a key may be at most 32 bytes (66 hex digits are 33 bytes). Comments, CRLF
// endings, upper-case hex and a line such as CONTENT are accepted.
TEST_F(ImageTool, KeyFileContents)
{
    writeWholeFile(folder.file("raw.bin"), raw);
    Params p = params();
    ASSERT_EQ(encryptFile(p.text()).result, 0);
    const std::string m1 = "M1:" + openssl::hex(keyFileLine(p.keyfile, "M1"));
    const std::string c1 = "C1:" + openssl::hex(keyFileLine(p.keyfile, "C1"));
    std::string upper = c1;
    for (auto& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    struct Case
    {
        std::string text;
        std::string message; // empty: the image is made
        std::string logged;
    };
    const std::string path = p.keyfile;
    const Case cases[] = {
        {"N:2\n" + c1 + "\n", "Key File " + path + " has no Master Key", ""},
        {"N:2\n" + m1 + "\n", "Key File " + path + " has no Content Keys", ""},
        {m1 + "\nC7:00112233\n" + c1 + "\n", "Key File " + path + " has Key Number C7 Outside 1 to 4",
         "key number C7 outside 1 to 4 in file " + path + "\n"},
        // C0 would be read into the master key's slot and replace it.
        {m1 + "\n" + c1 + "\nC0:00112233\n", "Key File " + path + " has Key Number C0 Outside 1 to 4", ""},
        {m1 + "\n" + c1 + "\nC12:00112233\n", "Key File " + path + " has Key Number C12 Outside 1 to 4", ""},
        {m1 + "\n" + c1 + "\n" + m1 + "\n", "Key File " + path + " has Key M1 Twice", ""},
        {m1 + "\n" + c1 + "\n" + c1 + "\n", "Key File " + path + " has Key C1 Twice", ""},
        {m1 + "\n" + c1 + "\nC3:00112233\n", "Key File " + path + " has no Content Key 2", ""},
        {m1 + "\n" + c1 + "\nC2\n", "Key File " + path + " has a Bad Key Line", ""},
        {m1 + "\nCONTENT\n" + c1 + "\n", "", "loadkeys 1 content keys loaded\n"},
        {"# comment C1:zz\r\n" + m1 + "\r\n" + upper + "\r\n", "", "loadkeys 1 content keys loaded\n"},
        {m1 + "\n" + c1 + "\nC2:" + std::string(66, 'a') + "\n",
         "Key File " + path + " has a Key Longer Than 32 Bytes", ""},
        {m1 + "\n" + c1.substr(0, 5) + "xy\n", "Key File " + path + " has a Bad Key Line", ""},
        {m1 + "\nC1:\n", "Key File " + path + " has a Bad Key Line", ""},
        {m1 + "\nC2" + c1.substr(2) + "\n", "Key File " + path + " has no Content Key 1", ""},
        // Two 32-byte keys: only the first fits the 48-byte key field, nothing spills into the next.
        {m1 + "\nC1:" + std::string(64, '1') + "\nC2:" + std::string(64, '2') + "\n", "",
         "content key #2, size=32 does not fit the header\n"},
    };
    p.genkeys = 0;
    for (const auto& c : cases) {
        writeWholeFile(log.path(), "");
        writeWholeFile(path, c.text);
        std::filesystem::remove(p.outfile);
        const Outcome outcome = encryptFile(p.text());
        EXPECT_EQ(outcome.result, c.message.empty() ? 0 : -1) << c.text;
        EXPECT_EQ(outcome.message, c.message.empty() ? "Burn File Success" : c.message) << c.text;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.logged;
        if (c.message.empty()) {
            const OpenedImage opened = openImage(p.outfile, path, 4, 0);
            EXPECT_TRUE(opened.image == raw) << c.text;
            // The expected field is the content key followed by zeros, cut to 48 bytes; a 32-byte
            // key leaves 16 zero bytes.
            EXPECT_EQ(opened.header.substr(92, 48), (opened.content + std::string(48, '\0')).substr(0, 48));
            EXPECT_EQ(opened.header.substr(140, 40), std::string(40, '\0'));
        }
    }
}

// A 5-byte buffer receives the first 4 characters plus the terminator. A null buffer of size 0 is
// accepted, and null parameters give 19.
TEST_F(ImageTool, MessageIsCutToTheCallersBuffer)
{
    writeWholeFile(folder.file("raw.bin"), raw);
    char small[5];
    EXPECT_EQ(wZTL_Encrypt_File(params().text().c_str(), small, sizeof small), 0);
    EXPECT_STREQ(small, "Burn");
    EXPECT_EQ(wZTL_Encrypt_File(params().text().c_str(), nullptr, 0), 0);
    EXPECT_EQ(wZTL_Encrypt_File(nullptr, small, sizeof small), 19);
}
