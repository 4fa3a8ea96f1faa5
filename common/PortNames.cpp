/*
 * Maps COM port numbers to Linux tty device paths and back, and turns names given by users into
 * device paths. COM 1 to 100 stand for ttyACM0 to ttyACM99, and COM 101 upward stand for ttyUSB0
 * upward. comPortDevicePath and comPortNumberForTty use the same three constants in opposite
 * directions, so moving a range boundary changes both mappings. Every path that is built goes
 * through underDeviceRoot, which reads the environment on each call.
 */
#include "PortNames.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace podeska {

namespace {

// kUsbFirst is kAcmLast + 1, so the two ranges neither overlap nor leave a gap between them.
constexpr int kAcmFirst = 1;
constexpr int kAcmLast = 100;
constexpr int kUsbFirst = 101;

// A non-empty run of decimal digits that fits an int, and nothing else.
bool parseNumber(std::string_view text, int& value)
{
    // The first-digit check rejects a sign, which from_chars would accept for "-1". An overflow
    // gives result_out_of_range. Trailing text such as "3a" leaves end short of the view's end.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Only the text is upper-cased, so the prefix must already be upper case, as "COM" is.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::string deviceRoot()
{
    const char* root = std::getenv("PODESKA_DEVICE_ROOT");
    return (root && *root) ? std::string(root) : std::string("/");
}

std::string underDeviceRoot(std::string_view absolutePath)
{
    std::string root = deviceRoot();
    // Trimming on both sides leaves exactly one separator. Root "/tmp/t/" and "/dev/ttyACM0" give
    // "/tmp/t/dev/ttyACM0". The default root "/" trims to empty, which gives "/dev/ttyACM0".
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    while (!absolutePath.empty() && absolutePath.front() == '/')
        absolutePath.remove_prefix(1);
    return root + "/" + std::string(absolutePath);
}

std::string comPortDevicePath(int n)
{
    if (n < kAcmFirst)
        return {};
    if (n <= kAcmLast)
        return underDeviceRoot("/dev/ttyACM" + std::to_string(n - kAcmFirst));
    // For example, n = 104 gives ttyUSB3.
    return underDeviceRoot("/dev/ttyUSB" + std::to_string(n - kUsbFirst));
}

int comPortNumberForTty(std::string_view ttyName)
{
    int k = 0;
    // k <= 99 keeps ttyACM100 from claiming 101, which belongs to ttyUSB0. The ttyUSB bound keeps
    // k + 101 from overflowing int.
    if (ttyName.starts_with("ttyACM") && parseNumber(ttyName.substr(6), k) && k <= kAcmLast - kAcmFirst)
        return k + kAcmFirst;
    if (ttyName.starts_with("ttyUSB") && parseNumber(ttyName.substr(6), k) &&
        k <= std::numeric_limits<int>::max() - kUsbFirst)
        return k + kUsbFirst;
    return -1;
}

std::string resolveSerialPortName(std::string_view nameOrPath)
{
    if (nameOrPath.starts_with("/"))
        return std::string(nameOrPath);
    // Stripping the prefix makes "\\.\COM3" resolve like "COM3", to ttyACM2. "COM0" parses but
    // gives "" from comPortDevicePath.
    if (nameOrPath.starts_with("\\\\.\\"))
        nameOrPath.remove_prefix(4);
    int n = 0;
    if (startsWithNoCase(nameOrPath, "COM") && parseNumber(nameOrPath.substr(3), n))
        return comPortDevicePath(n);
    return {};
}

} // namespace podeska
