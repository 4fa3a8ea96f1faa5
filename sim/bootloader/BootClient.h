#pragma once
// The boot loader's side of the TFTP-style transfer over a serial line: the simulated tower runs it
// when it enters its boot loader, and tests run it on their own against a library session.
//
// On a serial line every packet has a length that follows from its opcode: requests, option
// acknowledgements and errors are 130 bytes, an ACK 4, a DATA packet 4 + min(blksize, bytes left).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bootsim {

// The line the client talks over.
class Link
{
public:
    virtual ~Link() = default;
    // Reads up to size bytes, waiting at most timeoutMs. Count read, 0 on time-out, -1 when the line
    // went away or a stop was requested.
    virtual long read(void* data, std::size_t size, int timeoutMs) = 0;
    // Writes all bytes. False when the line went away.
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual bool stopRequested() const { return false; }
};

// A link on a file descriptor: the master side of a pseudo-terminal, or an opened serial device.
// bytesPerSecond > 0 paces both directions like a serial line of that byte rate.
class FdLink : public Link
{
public:
    explicit FdLink(int fd, int bytesPerSecond = 0);
    long read(void* data, std::size_t size, int timeoutMs) override;
    bool write(const void* data, std::size_t size) override;

private:
    int m_fd;
    int m_rate;
    double m_readFree = 0;  // time (s, steady clock) when the incoming line is next free
    double m_writeFree = 0; // same for the outgoing line
};

// Misbehaviour to show how the server copes.
struct Faults
{
    int ackPreviousAt = 0;      // answer DATA n with ACK n-1 in place of ACK n (once)
    int repeatPreviousAt = 0;   // answer DATA n with ACK n-1 again, then with ACK n (once)
    int mismatchAt = 0;         // answer DATA n with ACK n+4 ...
    int mismatchCount = 0;      // ... this many times
    int silentAfter = -1;       // after DATA n (0: after the OACK) answer nothing more
    int errorAt = 0;            // answer DATA n with an ERROR packet (giving the transfer up)
    long silentAfterBytes = -1; // answer nothing more once this many data bytes have come in
};

struct FetchOptions
{
    std::string file;
    std::string mode = "octet";
    std::vector<std::pair<std::string, std::string>> options = {{"tsize", "0"}};
    int replyTimeoutMs = 3000;
    // Send the closing ERROR packet (code 0) after the transfer. Off when more requests follow in
    // the same session.
    bool sendClosing = true;
    Faults faults;
    std::function<void(uint32_t received, uint32_t total)> progress;
};

struct FetchResult
{
    bool ok = false;
    int errorCode = -1;       // ERROR packet from the server
    std::string errorMessage; // its text, or what went wrong on the client's side
    std::vector<uint8_t> data;
    std::vector<uint8_t> oack; // the whole OACK packet as received (empty when none)
    std::map<std::string, std::string> oackOptions;
    std::vector<int> dataSizes; // payload size of every DATA packet
};

// The 130-byte read request.
std::vector<uint8_t> readRequest(const std::string& file, const std::string& mode,
                                 const std::vector<std::pair<std::string, std::string>>& options);

// One read request and its transfer.
FetchResult fetchFile(Link& link, const FetchOptions& options);

// What the tower's boot loader does: "keyset1.txt" (asking for one more transfer), then the image.
// Retries the request until the server answers, at most `attempts` times each.
struct BootLoaderRun
{
    bool ok = false;
    std::string message;
    std::vector<uint8_t> keyset;
    std::vector<uint8_t> image;
    bool stalled = false; // the image's transfer stopped at imageFaults.silentAfterBytes; not retried
};
BootLoaderRun runBootLoader(Link& link, const std::string& imageName,
                            const std::function<void(uint32_t, uint32_t)>& progress = {}, int attempts = 10,
                            int replyTimeoutMs = 3000, const Faults& imageFaults = {});

} // namespace bootsim
