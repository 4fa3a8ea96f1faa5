#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The tower's boot loader, as far as the simulator plays it.
//
// When the tower enters its boot loader (after "bootra <image>", or at power-on when it is
// configured as a tower without working firmware), the simulator stops interpreting commands and
// hands the serial line to a BootLoaderClient, run on a thread of its own. The client speaks the
// boot loader's side of the TFTP-style transfer over the BootLoaderLink: it asks for
// "keyset1.txt", then for the image, and returns how it went. The link applies the tower's byte
// rate throttle in both directions.
//
// Rules for a client: use only the link (never call back into the TowerSimulator; its lock may
// be held while the client is being stopped); return soon after stopRequested() turns true or a
// link call reports that the line went away (unplug, power-off, simulator destroyed).
//
// After a client returns success the tower runs its firmware again on the same port and reports
// its update with "$DSPUPDATE=...$" notifications ending in "$DSPUPDATE=COMPLETE$". After a
// failure the boot loader starts the client again after TowerTiming::bootLoaderRetryMs; after a
// stalled transfer it stays silent (see TowerSimulator::failNextUpdateAfter).
//
// Without a client of its own, the simulator uses requestOnlyBootLoader(): it repeats the read
// request for "keyset1.txt" (mode "octet") and never completes, which is what the program sees of
// a tower stuck in its boot loader.
//
// podeska-towersim picks up a real transfer client when the build has a static library target
// `towersim_bootloader` (sim/bootloader/) whose header "TftpBootLoader.h" declares
//     towersim::BootLoaderClient towersim::tftpBootLoaderClient();
// and then gives it to every tower it runs.
namespace towersim {

class BootLoaderLink
{
public:
    virtual ~BootLoaderLink() = default;
    // Reads up to `size` bytes, waiting at most `timeoutMs` (negative: no limit). Returns the count
    // read, 0 on time-out, -1 when the line went away or a stop was requested.
    virtual long read(void* data, std::size_t size, int timeoutMs) = 0;
    // Writes all bytes, paced by the throttle. Returns false when the line went away.
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual bool stopRequested() const = 0;
};

struct BootLoaderRequest
{
    std::string imageName; // from "bootra <image>"; empty for a tower that started in its boot loader
    // Stop answering once this many bytes of the image have come in (negative: never), and return
    // with `stalled` set: a transfer that breaks off half-way.
    long failAfterImageBytes = -1;
};

struct BootLoaderResult
{
    bool success = false;
    // The firmware after success; empty: the version (and locale) the image's file name gives, or the
    // old one when the name gives none.
    std::string firmwareVersion;
    // The client stopped answering on purpose (BootLoaderRequest::failAfterImageBytes): the boot
    // loader stays silent and is not started again.
    bool stalled = false;
};

using BootLoaderClient = std::function<BootLoaderResult(BootLoaderLink&, const BootLoaderRequest&)>;

// The 130-byte serial read request: opcode 1, then "file\0mode\0" and option name/value pairs,
// zero-filled to 128 bytes.
std::vector<unsigned char> tftpReadRequest(const std::string& file, const std::string& mode = "octet",
                                           const std::vector<std::pair<std::string, std::string>>& options = {
                                               {"tsize", "0"}});

// A boot loader that asks for "keyset1.txt" every `intervalMs` and ignores what comes back.
BootLoaderClient requestOnlyBootLoader(int intervalMs);

} // namespace towersim
