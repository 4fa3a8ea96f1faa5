/*
 * Checks how tty names map to COM numbers, how COM-style names resolve to device paths, and where
 * a device root from PODESKA_DEVICE_ROOT is put in front of a path. Each test that resolves names
 * first sets that variable through ScopedDeviceRoot, so the results do not depend on the
 * environment the tests run in.
 */
#include "PortNames.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using namespace podeska;

// Sets PODESKA_DEVICE_ROOT for one test and restores the previous value.
class ScopedDeviceRoot
{
public:
    explicit ScopedDeviceRoot(const char* root)
    {
        // The previous value is saved before it is overwritten; an empty optional means the
        // variable was unset and stays unset afterwards.
        if (const char* old = std::getenv("PODESKA_DEVICE_ROOT"))
            m_old = old;
        // A null root removes the variable, so the code under test falls back to its default root.
        if (root)
            setenv("PODESKA_DEVICE_ROOT", root, 1);
        else
            unsetenv("PODESKA_DEVICE_ROOT");
    }
    ~ScopedDeviceRoot()
    {
        if (m_old)
            setenv("PODESKA_DEVICE_ROOT", m_old->c_str(), 1);
        else
            unsetenv("PODESKA_DEVICE_ROOT");
    }

private:
    std::optional<std::string> m_old;
};

// ttyACM n gives n+1 for n from 0 to 99, so ttyACM99 gives 100. ttyUSB n carries on from 101, so
// ttyUSB3 gives 104. An index over 99, lower case, a missing digit, extra characters or another
// prefix gives -1.
TEST(PortNames, TtyNamesToComNumbers)
{
    const struct
    {
        const char* tty;
        int n;
    } cases[] = {
        {"ttyACM0", 1},    {"ttyACM9", 10}, {"ttyACM99", 100}, {"ttyUSB0", 101}, {"ttyUSB3", 104},
        {"ttyACM100", -1}, {"ttyS0", -1},   {"ttyACM", -1},    {"ttyACM-1", -1}, {"ttyUSB1x", -1},
        {"ttyacm0", -1},   {"pts/3", -1},   {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comPortNumberForTty(c.tty), c.n) << c.tty;
}

TEST(PortNames, ResolvesNamesWithoutRoot)
{
    ScopedDeviceRoot root(nullptr);
    const struct
    {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyACM0"},
        {"com5", "/dev/ttyACM4"},
        {"COM100", "/dev/ttyACM99"},
        {"COM101", "/dev/ttyUSB0"},
        {"COM104", "/dev/ttyUSB3"},
        {"\\\\.\\COM2", "/dev/ttyACM1"},
        {"/dev/x", "/dev/x"},
        {"/tmp/pty link", "/tmp/pty link"},
        {"COM0", ""},
        {"COM", ""},
        {"COM-1", ""},
        {"COM1a", ""},
        {"ttyACM0", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveSerialPortName(c.name), c.path) << c.name;
}

// The root is added to built paths only: "/tmp/fake/" plus "dev/ttyACM0". A full path passed in
// stays as it is, and an empty root reads back as "/".
TEST(PortNames, DeviceRootGoesInFrontOfBuiltPathsOnly)
{
    {
        ScopedDeviceRoot root("/tmp/fake/");
        EXPECT_EQ(deviceRoot(), "/tmp/fake/");
        EXPECT_EQ(comPortDevicePath(1), "/tmp/fake/dev/ttyACM0");
        EXPECT_EQ(resolveSerialPortName("COM104"), "/tmp/fake/dev/ttyUSB3");
        EXPECT_EQ(underDeviceRoot("/sys/class/tty"), "/tmp/fake/sys/class/tty");
        EXPECT_EQ(resolveSerialPortName("/dev/ttyACM0"), "/dev/ttyACM0");
    }
    {
        ScopedDeviceRoot root("");
        EXPECT_EQ(deviceRoot(), "/");
        EXPECT_EQ(comPortDevicePath(2), "/dev/ttyACM1");
    }
}

} // namespace
