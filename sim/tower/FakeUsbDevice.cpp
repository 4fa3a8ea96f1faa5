/*
 * Builds and tears down a fake sysfs and /dev tree for one CDC-ACM tty under a chosen root, so
 * code that scans /sys/class/tty and /dev finds a simulated USB serial device. publish first
 * withdraws any earlier entries, claims a ttyACM index by creating the /dev symlink to the pty
 * slave, writes the USB device folder with its attribute files, and places the class link last.
 * withdraw undoes this and the destructor calls it. m_index and m_usbDeviceDir are the state the
 * two share, and m_index at -1 means nothing is published.
 */
#include "FakeUsbDevice.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace towersim {

namespace {

// Relative to the root; publish spells the same path out again in the class link target, so both
// must change together.
const char* const usbBusPath = "sys/devices/pci0000:00/0000:00:14.0/usb1";

// Writes one attribute as a single line, replacing earlier content; false when the stream could
// not be opened or written.
bool writeAttribute(const fs::path& file, const std::string& value)
{
    std::ofstream out(file, std::ios::trunc);
    out << value << '\n';
    return bool(out);
}

// Makes `link` point at `target` in one step, so a reader never sees a half-made entry.
bool placeSymlink(const std::string& target, const fs::path& link, std::error_code& ec)
{
    // The link is made as a sibling named <link>.new and renamed over `link`, since rename
    // replaces an existing entry in one step; a stale .new from an earlier attempt is removed
    // first.
    fs::path tmp = link;
    tmp += ".new";
    fs::remove(tmp, ec);
    fs::create_symlink(target, tmp, ec);
    if (ec)
        return false;
    fs::rename(tmp, link, ec);
    return !ec;
}

} // namespace

FakeUsbDevice::FakeUsbDevice(std::string root, UsbIdentity identity)
    : m_root(std::move(root)), m_identity(std::move(identity))
{
}

FakeUsbDevice::~FakeUsbDevice()
{
    // No entries outlive the object; this is a no-op when nothing is published.
    withdraw();
}

std::string FakeUsbDevice::devicePath() const
{
    // Built from the current index, so while unpublished the path ends in ttyACM-1.
    return (fs::path(m_root) / "dev" / ttyName()).string();
}

bool FakeUsbDevice::publish(const std::string& slavePath, int firstIndex, int preferredIndex,
                            std::string& error)
{
    // Drops any earlier entries first, so one object never holds two indexes.
    withdraw();
    std::error_code ec;
    const fs::path root(m_root);
    fs::create_directories(root / "dev", ec);
    fs::create_directories(root / "sys/class/tty", ec);
    if (ec) {
        error = "cannot create the device tree under " + m_root + ": " + ec.message();
        return false;
    }

    // Claim an index by creating its /dev link; a dangling link is a leftover and is replaced.
    std::vector<int> candidates;
    // Example: preferredIndex 3 and firstIndex 0 give the order 3, 0, 1, …, 255.
    if (preferredIndex >= 0)
        candidates.push_back(preferredIndex);
    for (int i = firstIndex; i < firstIndex + 256; ++i)
        candidates.push_back(i);
    int k = -1;
    for (int i : candidates) {
        const std::string name = "ttyACM" + std::to_string(i);
        const fs::path dev = root / "dev" / name;
        // A /dev link whose target is gone marks an abandoned index; its /dev link and class entry
        // are both removed so the index can be claimed again.
        if (fs::is_symlink(fs::symlink_status(dev, ec)) && !fs::exists(dev, ec)) {
            fs::remove(dev, ec); // left behind by a simulator that was killed
            fs::remove(root / "sys/class/tty" / name, ec);
        }
        ec.clear();
        // An existing class entry, even a dangling one, means the index is owned by another
        // device.
        if (fs::exists(fs::symlink_status(root / "sys/class/tty" / name, ec)))
            continue;
        // create_symlink fails when the /dev name already exists, which is what makes the claim
        // exclusive between simulators sharing the root.
        fs::create_symlink(slavePath, dev, ec);
        if (!ec) {
            k = i;
            break;
        }
        ec.clear();
    }
    if (k < 0) {
        error = "no free ttyACM index under " + m_root;
        return false;
    }
    m_index = k;

    // The port is the index plus one and devnum the index plus two: ttyACM0 gets port 1-1,
    // interface 1-1:1.0 and devnum 2.
    const std::string port = "1-" + std::to_string(k + 1);
    const std::string iface = port + ":1.0";
    const std::string tty = ttyName();
    m_usbDeviceDir = (root / usbBusPath / port).string();
    const fs::path usbDir(m_usbDeviceDir);
    const fs::path ttyDir = usbDir / iface / "tty" / tty;
    // Clears a folder left at this port by an earlier run before fresh attributes are written.
    fs::remove_all(usbDir, ec);
    fs::create_directories(ttyDir, ec);
    // Once one step fails, every later write is skipped.
    bool ok = !ec;
    ok = ok && writeAttribute(usbDir / "idVendor", m_identity.vendorId);
    ok = ok && writeAttribute(usbDir / "idProduct", m_identity.productId);
    ok = ok && writeAttribute(usbDir / "product", m_identity.product);
    ok = ok && writeAttribute(usbDir / "manufacturer", m_identity.manufacturer);
    ok = ok && writeAttribute(usbDir / "serial", m_identity.serial);
    ok = ok && writeAttribute(usbDir / "busnum", "1");
    ok = ok && writeAttribute(usbDir / "devnum", std::to_string(k + 2));
    ok = ok && writeAttribute(usbDir / iface / "bInterfaceClass", "02");
    ok = ok && writeAttribute(usbDir / iface / "bInterfaceNumber", "00");
    ok = ok && writeAttribute(ttyDir / "dev", "166:" + std::to_string(k));
    ok =
        ok && writeAttribute(ttyDir / "uevent", "MAJOR=166\nMINOR=" + std::to_string(k) + "\nDEVNAME=" + tty);
    if (ok) {
        // Resolved from the tty folder, three levels up is the port folder, so the link lands on
        // 1-<p>/1-<p>:1.0.
        fs::create_symlink("../../../" + iface, ttyDir / "device", ec);
        ok = !ec;
    }
    // The class entry comes last: once it is there, the whole device is.
    ok = ok && placeSymlink(std::string("../../devices/pci0000:00/0000:00:14.0/usb1/") + port + "/" + iface +
                                "/tty/" + tty,
                            root / "sys/class/tty" / tty, ec);
    // m_index is already set here, so withdraw removes the partly written tree instead of
    // returning early.
    if (!ok) {
        error = "cannot write the sysfs entries of " + tty + (ec ? ": " + ec.message() : std::string());
        withdraw();
        return false;
    }
    return true;
}

void FakeUsbDevice::withdraw()
{
    if (m_index < 0)
        return;
    // Errors are ignored so removal continues through every entry.
    std::error_code ec;
    const fs::path root(m_root);
    fs::remove(root / "sys/class/tty" / ttyName(), ec);
    fs::remove(root / "dev" / ttyName(), ec);
    if (!m_usbDeviceDir.empty())
        fs::remove_all(m_usbDeviceDir, ec);
    m_usbDeviceDir.clear();
    m_index = -1;
}

} // namespace towersim
