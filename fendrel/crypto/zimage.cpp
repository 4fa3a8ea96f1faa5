/*
 * Prepares an image file. It reads the whole input, then either prepends a new header or refreshes
 * one the input already carries. The image is enciphered with content key slot 1 and the header's
 * secured part with master key slot 0. Header, hdrpad filler bytes and image are written to a
 * temporary file that is renamed over the output only once everything is written. prepare holds
 * the steps. takeExistingHeader undoes an earlier preparation so the image is processed in clear.
 * burnFile logs the sizes whether prepare succeeded or not.
 */
#include "zimage.h"

#include "zcipher.h"
#include "zlog.h"
#include "ztext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::uint32_t getBig32(const std::uint8_t* p)
{
    // Big-endian: bytes 00 00 01 00 read as 256.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void putBig32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

bool isEncrypting(int cipher)
{
    return cipher == CIPHER_AES || cipher == CIPHER_ARC4;
}

// opened separates an open failure from a read failure, so prepare can report each one
// differently. "e" asks for close-on-exec.
bool readWhole(const char* path, std::vector<std::uint8_t>& data, bool& opened)
{
    opened = false;
    std::FILE* file = std::fopen(path, "rbe");
    if (!file)
        return false;
    opened = true;
    std::uint8_t chunk[65536];
    // fread returns 0 at both end of file and error; ferror tells the two apart.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        data.insert(data.end(), chunk, chunk + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Enciphers or deciphers the image in pieces, each piece in its own cipher call.
void cryptImage(ZCipher& cipher, std::uint8_t* image, std::size_t length, bool encrypt)
{
    // A length of two and a half pieces takes three calls, the last one half a piece. Each AES
    // call restarts from the zero IV, so deciphering must use the same piece boundaries as
    // enciphering did.
    for (std::size_t at = 0; at < length; at += IMAGE_PIECE_SIZE) {
        const std::size_t piece = std::min(IMAGE_PIECE_SIZE, length - at);
        if (encrypt)
            cipher.encrypt(image + at, piece);
        else
            cipher.decrypt(image + at, piece);
    }
}

class OutputFile
{
public:
    // The temporary file sits next to the output, so the final rename stays within one directory.
    // mkstemp replaces the X's in place and creates the file with mode 0600, which is why it is
    // widened to 0644.
    explicit OutputFile(const char* path) : m_path(path), m_temporary(std::string(path) + ".XXXXXX")
    {
        m_fd = ::mkstemp(m_temporary.data());
        if (m_fd >= 0)
            ::fchmod(m_fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    }
    // A file that was never committed is closed and deleted, leaving the output path untouched.
    ~OutputFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_temporary.c_str());
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Retries after EINTR and continues after partial writes. A write of 0 bytes counts as failure
    // so the loop cannot spin.
    bool write(const std::uint8_t* data, std::size_t length)
    {
        while (length > 0) {
            const ssize_t written = ::write(m_fd, data, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            length -= static_cast<std::size_t>(written);
        }
        return true;
    }
    bool commit()
    {
        // fsync before rename, so the new contents are on disk before they replace the output.
        // m_fd is set to -1 so the destructor does not close it again. On any failure the
        // temporary file is removed.
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (synced && closed && std::rename(m_temporary.c_str(), m_path.c_str()) == 0)
            return true;
        ::unlink(m_temporary.c_str());
        return false;
    }

private:
    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
};

// imageLength stays 0 when prepare fails before the image step, and burnFile logs it either way.
struct BurnResult
{
    bool updated = false;
    std::uint64_t imageLength = 0;
};

// Takes the header of an image that already has one, undoing its encryption when it was
// prepared for the AES or ARC4 type, so that preparing an image again refreshes it instead of
// enciphering it twice. Leaves header and image in clear.
int takeExistingHeader(const wztlCrypt_t& job, std::vector<std::uint8_t>& input, std::uint8_t* header,
                       std::size_t& imageStart, std::string& message)
{
    // The caller calls this only when the input holds at least a whole header.
    std::memcpy(header, input.data(), IMAGE_HEADER_SIZE);
    const int oldCipher = static_cast<int>(getBig32(header + HDR_CIPHER));
    if (isEncrypting(oldCipher)) {
        const zkey_t& master = job.keys.slot[0];
        ZCipher cipher(oldCipher);
        // The master key deciphers only the secured part. The digest over the first HDR_DIGEST
        // bytes then shows whether the key file matches this header.
        cipher.setKey(master.key, master.length);
        cipher.decrypt(header + HDR_SECURED, HDR_SECURED_SIZE);
        cipher.clear();
        std::uint8_t digest[SHA1_SIZE];
        sha1_of(header, HDR_DIGEST, digest);
        if (std::memcmp(digest, header + HDR_DIGEST, SHA1_SIZE) != 0) {
            log_write(ZLOG_ERROR, "%s:%d header of %s does not open with the keys of %s\n", "burnFile",
                      __LINE__, job.infile, job.keyfile);
            message = text_printf("Input Image %s Header Does Not Match Key File", job.infile);
            return -1;
        }
    }

    // Filler between an old header and its image: all 0x33 bytes beyond the recorded length.
    const std::size_t rest = input.size() - IMAGE_HEADER_SIZE;
    const std::size_t recorded = getBig32(header + HDR_LENGTH);
    imageStart = IMAGE_HEADER_SIZE;
    // For example, with rest = 300 and recorded = 200, the 100 bytes after the header must all be
    // filler, and imageStart becomes input.size() - 200. If recorded >= rest, or any of those
    // bytes differs, the image starts right after the header.
    if (recorded < rest &&
        std::all_of(input.begin() + IMAGE_HEADER_SIZE, input.end() - static_cast<std::ptrdiff_t>(recorded),
                    [](std::uint8_t b) { return b == HDR_FILLER; })) {
        imageStart = input.size() - recorded;
        log_write(ZLOG_INFO, "skipping %zu filler bytes after the old header\n",
                  imageStart - IMAGE_HEADER_SIZE);
    }

    if (isEncrypting(oldCipher)) {
        std::uint8_t* image = input.data() + imageStart;
        const std::size_t length = input.size() - imageStart;
        std::uint8_t digest[SHA1_SIZE];
        sha1_of(image, length, digest);
        // The enciphered digest is checked before deciphering and the plain digest after. A wrong
        // content key or altered data is caught by one or the other.
        bool matches = std::memcmp(digest, header + HDR_ENCRYPTED_DIGEST, SHA1_SIZE) == 0;
        if (matches) {
            const zkey_t& content = job.keys.slot[1];
            ZCipher cipher(oldCipher);
            cipher.setKey(content.key, content.length);
            // Uses the same piece boundaries as enciphering did, so each AES zero-IV restart lines
            // up.
            cryptImage(cipher, image, length, false);
            cipher.clear();
            sha1_of(image, length, digest);
            matches = std::memcmp(digest, header + HDR_PLAIN_DIGEST, SHA1_SIZE) == 0;
        }
        if (!matches) {
            log_write(ZLOG_ERROR, "%s:%d image of %s does not match its header\n", "burnFile", __LINE__,
                      job.infile);
            message = text_printf("Input Image %s Does Not Match Its Header", job.infile);
            return -1;
        }
    }
    return 0;
}

int prepare(wztlCrypt_t& job, std::string& message, BurnResult& result)
{
    std::vector<std::uint8_t> input;
    bool opened = false;
    if (!readWhole(job.infile, input, opened)) {
        if (!opened) {
            log_write(ZLOG_ERROR, "%s:%d failed to open input file %s\n", "burnFile", __LINE__, job.infile);
            message = text_printf("Input File %s Open Failed", job.infile);
        } else {
            log_write(ZLOG_ERROR, "%s:%d error read input image file %s\n", "burnFile", __LINE__, job.infile);
            message = "Error Read Input Image File";
        }
        return -1;
    }
    // Keeps header size plus input within 32 bits, so the length written into the header cannot
    // wrap.
    if (input.size() > UINT32_MAX - IMAGE_HEADER_SIZE) {
        log_write(ZLOG_ERROR, "%s:%d input file %s is too large\n", "burnFile", __LINE__, job.infile);
        message = text_printf("Input File %s Too Large", job.infile);
        return -1;
    }
    // Byte sum modulo 2^32 over the whole input, an old header included. Only a new header stores
    // it.
    std::uint32_t checksum = 0;
    for (const std::uint8_t byte : input)
        checksum += byte;
    log_write(ZLOG_INFO, "process input file %s length=%d (0x%08x) checksum=0x%08x\n", job.infile,
              static_cast<int>(input.size()), static_cast<unsigned>(input.size()), checksum);

    // An input counts as already prepared when it holds a whole header and begins with IMAGE_TAG.
    result.updated = input.size() >= IMAGE_HEADER_SIZE && std::memcmp(input.data(), IMAGE_TAG, 4) == 0;
    // A refreshed header keeps its cipher type unless one is given; the image follows the header.
    const int cipherType = !result.updated || job.cipher != 0
                               ? job.cipher
                               : static_cast<int>(getBig32(input.data() + HDR_CIPHER));

    // Keys are loaded before takeExistingHeader, which needs slots 0 and 1 to undo the old
    // encryption.
    if (loadkeys(job.keyfile, cipherType, job.passphrase, job.keys, message) != 0)
        return -1;

    std::uint8_t header[IMAGE_HEADER_SIZE] = {};
    std::size_t imageStart = 0;
    if (result.updated) {
        if (takeExistingHeader(job, input, header, imageStart, message) != 0)
            return -1;
        // The length is rewritten for the image after any dropped filler. The start address and
        // checksum stay as the old header had them.
        putBig32(header + HDR_LENGTH, static_cast<std::uint32_t>(input.size() - imageStart));
        if (job.cipher != 0)
            putBig32(header + HDR_CIPHER, static_cast<std::uint32_t>(job.cipher));
        log_write(ZLOG_INFO, "burning managed imgfile, read secHdr len=%d\n",
                  static_cast<int>(input.size() - imageStart));
    } else {
        std::memcpy(header, IMAGE_TAG, 4);
        putBig32(header + HDR_CIPHER, static_cast<std::uint32_t>(job.cipher));
        putBig32(header + HDR_LENGTH, static_cast<std::uint32_t>(input.size()));
        putBig32(header + HDR_START_ADDRESS, job.startaddr);
        putBig32(header + HDR_CHECKSUM, checksum);
    }
    // The version field is zero-filled first, so a shorter version leaves no bytes of the old one.
    std::memset(header + HDR_VERSION, 0, HDR_VERSION_SIZE);
    std::memcpy(header + HDR_VERSION, job.version, std::strlen(job.version));

    // Whole content keys, as many as fit the key field. A header stored in clear carries none: the
    // same key file may serve encrypted images too.
    std::memset(header + HDR_KEYS, 0, HDR_KEYS_SIZE);
    std::size_t copied = 0;
    const int keysToCopy = isEncrypting(cipherType) ? job.keys.contentKeys : 0;
    if (!isEncrypting(cipherType))
        log_write(ZLOG_INFO, "header in clear: no content keys saved\n");
    // Keys are packed back to back from slot 1 upward. The loop stops at the first key that does
    // not fit, so smaller keys after it are not tried.
    for (int n = 1; n <= keysToCopy && copied < HDR_KEYS_SIZE; ++n) {
        const zkey_t& key = job.keys.slot[n];
        if (copied + key.length > HDR_KEYS_SIZE) {
            log_write(ZLOG_WARNING, "content key #%d, size=%u does not fit the header\n", n, key.length);
            break;
        }
        log_write(ZLOG_INFO, "saving content key #%d, size=%u\n", n, key.length);
        std::memcpy(header + HDR_KEYS + copied, key.key, key.length);
        copied += key.length;
    }

    std::uint8_t* image = input.data() + imageStart;
    const std::size_t imageLength = input.size() - imageStart;
    result.imageLength = imageLength;
    // The plain digest comes before enciphering and the enciphered digest after. The header digest
    // is computed last, so it covers every field set above that lies within the first HDR_DIGEST
    // bytes.
    sha1_of(image, imageLength, header + HDR_PLAIN_DIGEST);
    if (isEncrypting(cipherType)) {
        const zkey_t& content = job.keys.slot[1];
        ZCipher cipher(cipherType);
        cipher.setKey(content.key, content.length);
        cryptImage(cipher, image, imageLength, true);
        cipher.clear();
    }
    sha1_of(image, imageLength, header + HDR_ENCRYPTED_DIGEST);
    sha1_of(header, HDR_DIGEST, header + HDR_DIGEST);

    std::uint8_t stored[IMAGE_HEADER_SIZE];
    // stored is the copy that is written out. header stays in clear only until it is wiped just
    // below.
    std::memcpy(stored, header, sizeof stored);
    if (isEncrypting(cipherType)) {
        const zkey_t& master = job.keys.slot[0];
        ZCipher cipher(cipherType);
        cipher.setKey(master.key, master.length);
        cipher.encrypt(stored + HDR_SECURED, HDR_SECURED_SIZE);
        cipher.clear();
    }
    explicit_bzero(header, sizeof header);

    OutputFile output(job.outfile);
    if (!output.isOpen()) {
        log_write(ZLOG_ERROR, "%s:%d failed to open output file %s\n", "burnFile", __LINE__, job.outfile);
        message = text_printf("Output File %s Open Failed", job.outfile);
        return -1;
    }
    bool written = output.write(stored, sizeof stored);
    // The filler buffer is capped at 64 KiB and reused. hdrpad 150000 writes 65536, 65536 and
    // 18928 bytes. hdrpad 0 writes nothing.
    const std::vector<std::uint8_t> filler(std::min<std::size_t>(job.hdrpad, 65536), HDR_FILLER);
    for (std::size_t left = job.hdrpad; written && left > 0;) {
        const std::size_t piece = std::min(left, filler.size());
        written = output.write(filler.data(), piece);
        left -= piece;
    }
    // commit runs only if every write succeeded. Otherwise the destructor removes the temporary
    // file and the output is untouched.
    written = written && output.write(image, imageLength) && output.commit();
    if (!written) {
        log_system_error(ZLOG_ERROR, "burnFile");
        message = text_printf("Output File %s Write Failed", job.outfile);
        return -1;
    }
    return 0;
}

} // namespace

int burnFile(wztlCrypt_t& job, std::string& message)
{
    BurnResult result;
    const int status = prepare(job, message, result);
    // 64 bits, so the header size plus an hdrpad of up to UINT32_MAX cannot overflow.
    const std::uint64_t headerTotal = IMAGE_HEADER_SIZE + job.hdrpad;
    log_write(ZLOG_INFO, "processed %s %s header\n", job.outfile, result.updated ? "updated" : "prepended");
    log_write(ZLOG_INFO, "+-header length=%d pad=%u total=%llu\n", static_cast<int>(IMAGE_HEADER_SIZE),
              job.hdrpad, static_cast<unsigned long long>(headerTotal));
    log_write(ZLOG_INFO, "+-image  length=%llu\n", static_cast<unsigned long long>(result.imageLength));
    log_write(ZLOG_INFO, "+-total  length=%llu\n",
              static_cast<unsigned long long>(headerTotal + result.imageLength));
    return status;
}
