#pragma once

#include <QString>
#include <vector>

// One serial port as the kernel lists it under /sys/class/tty, with the identity of the USB
// device it belongs to in the form "USB\VID_<VID>&PID_<PID>\<serial or USB port path>".
struct TSysfsSerialPort
{
    QString ttyName;  // "ttyACM0"
    QString identity; // empty for ports that are not on a USB device
    QString product;  // the USB product string, may be empty
    // "<product> (<ttyName>)", or the tty name alone without a product string.
    QString displayName() const;
};

// The tty devices under <device root>/sys/class/tty that have a device behind them, ordered by
// name. A missing class folder lists nothing. Thread-safe (reads files only).
std::vector<TSysfsSerialPort> listSysfsSerialPorts();
