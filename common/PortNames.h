#pragma once

#include <string>
#include <string_view>

// Serial port names, shared by the program and the firmware library.
//
// Callers speak of serial ports by COM number; on Linux a number stands for a tty:
//   ttyACM<k>  <->  n = k + 1    (k = 0..99,  n = 1..100)
//   ttyUSB<k>  <->  n = k + 101  (k >= 0,     n >= 101)
// Every /sys and /dev path built here is placed under the device root, the environment
// variable PODESKA_DEVICE_ROOT ("/" when unset or empty), so tests and the demo can supply a
// tree of their own. A name that already is a path ("/...") is used exactly as given.
// Plain C++ without Qt; every function is thread-safe.
namespace podeska {

// PODESKA_DEVICE_ROOT, or "/".
std::string deviceRoot();

// `absolutePath` (such as "/dev/ttyACM0") placed under the device root.
std::string underDeviceRoot(std::string_view absolutePath);

// The device path of COM port `n` ("<root>/dev/ttyACM0" for 1), or "" when n < 1.
std::string comPortDevicePath(int n);

// The COM number of a tty kernel name ("ttyACM0" -> 1, "ttyUSB3" -> 104), or -1 for any other name.
int comPortNumberForTty(std::string_view ttyName);

// The device path for a port name: "COM<n>" (any case, also "\\.\COM<n>") by the rule above,
// a name starting with "/" unchanged; "" when the name is neither.
std::string resolveSerialPortName(std::string_view nameOrPath);

} // namespace podeska
