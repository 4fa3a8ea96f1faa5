/*
 * Lists the kernel's tty devices and, for each one that sits on a USB device, reads that device's
 * vendor, product and serial attributes to build an identity and a display name. Each tty's device
 * link is resolved to its real folder, which is then walked upwards to find the USB device.
 */
#include "SysfsSerialPorts.h"

#include "PortNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Reads at most 512 bytes and trims white space; a missing or unreadable attribute gives an empty
// string.
QString readAttribute(const QDir& dir, const QString& name)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(512)).trimmed();
}

// The USB device (the folder holding idVendor and idProduct) at or above a tty's device
// folder: an ACM port's device is the USB interface, whose parent is the USB device; a
// usb-serial port sits one level further down.
bool findUsbDevice(QDir dir, QDir& usbDevice)
{
    // Checks the start folder and at most three parents; reaching the filesystem root ends the
    // search early.
    for (int level = 0; level < 4; ++level) {
        if (dir.exists(QStringLiteral("idVendor")) && dir.exists(QStringLiteral("idProduct"))) {
            usbDevice = dir;
            return true;
        }
        if (!dir.cdUp())
            return false;
    }
    return false;
}

} // namespace

QString TSysfsSerialPort::displayName() const
{
    // A product "Hub" on "ttyUSB0" gives "Hub (ttyUSB0)".
    return product.isEmpty() ? ttyName : product + QStringLiteral(" (") + ttyName + QLatin1Char(')');
}

std::vector<TSysfsSerialPort> listSysfsSerialPorts()
{
    std::vector<TSysfsSerialPort> ports;
    const QDir classDir(QString::fromStdString(podeska::underDeviceRoot("/sys/class/tty")));
    const QStringList names =
        classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // ttys without a device link are left out.
        const QFileInfo deviceLink(classDir.filePath(name + QStringLiteral("/device")));
        if (!deviceLink.exists())
            continue;
        TSysfsSerialPort port;
        port.ttyName = name;
        QDir usb;
        // The link is resolved first so that climbing with cdUp walks the real device tree rather
        // than the class folder.
        if (findUsbDevice(QDir(deviceLink.canonicalFilePath()), usb)) {
            const QString serial = readAttribute(usb, QStringLiteral("serial"));
            // Vendor "abcd", product "12ef", no serial and USB folder "1-2" give
            // "USB\VID_ABCD&PID_12EF\1-2".
            port.identity =
                QStringLiteral("USB\\VID_") + readAttribute(usb, QStringLiteral("idVendor")).toUpper() +
                QStringLiteral("&PID_") + readAttribute(usb, QStringLiteral("idProduct")).toUpper() +
                QLatin1Char('\\') + (serial.isEmpty() ? usb.dirName() : serial);
            port.product = readAttribute(usb, QStringLiteral("product"));
        }
        // Ports not found on a USB device are kept, with an empty identity and product.
        ports.push_back(port);
    }
    return ports;
}
