#pragma once

#include <string>

namespace towersim {

// The USB identity a simulated tower shows in sysfs.
struct UsbIdentity
{
    std::string vendorId = "7a51"; // as the kernel writes it: four lower-case hex digits
    std::string productId = "7314";
    std::string product = "Torvik";
    std::string manufacturer = "Velunor";
    std::string serial = "TV7314-00042";
};

// Publishes one CDC-ACM serial device under a device root the way Linux shows it:
//   <root>/sys/class/tty/ttyACM<k>           -> ../../devices/.../1-<p>/1-<p>:1.0/tty/ttyACM<k>
//   <root>/sys/devices/.../1-<p>/            idVendor, idProduct, product, manufacturer, serial
//   <root>/sys/devices/.../1-<p>/1-<p>:1.0/  the USB interface ("device" of the tty points here)
//   <root>/dev/ttyACM<k>                     -> the pseudo-terminal slave
// All sysfs links are relative, so resolving them never leaves the root. k is the lowest free
// index from `firstIndex` on (a dangling /dev link left by a killed simulator counts as free).
// Not thread-safe by itself; two devices under one root claim their k through the /dev link,
// which only one of them can create.
class FakeUsbDevice
{
public:
    FakeUsbDevice(std::string root, UsbIdentity identity);
    ~FakeUsbDevice();

    // Creates the entries pointing at `slavePath`; tries `preferredIndex` first when >= 0.
    // Returns false (with a reason in `error`) when the tree cannot be written.
    bool publish(const std::string& slavePath, int firstIndex, int preferredIndex, std::string& error);
    // Removes what publish created: the class entry first, then /dev, then the device folder.
    void withdraw();

    bool published() const { return m_index >= 0; }
    int index() const { return m_index; } // -1 while not published
    std::string ttyName() const { return "ttyACM" + std::to_string(m_index); }
    std::string devicePath() const; // <root>/dev/ttyACM<k>

    const UsbIdentity& identity() const { return m_identity; }
    void setIdentity(const UsbIdentity& identity) { m_identity = identity; }

private:
    std::string m_root;
    UsbIdentity m_identity;
    int m_index = -1;
    std::string m_usbDeviceDir;
};

} // namespace towersim
