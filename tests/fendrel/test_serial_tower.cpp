// The whole road: the simulated tower enters its boot loader and fetches keyset1.txt and the image
// from a library session on its serial port (COM1, found under the device root).
#include "FendrelTestSupport.h"
#include "TftpBootLoader.h"
#include "TowerSimulator.h"
#include "fendrel.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace fendreltest;

// Prepares a device root for the simulator and an images folder for the library server, then has
// the tower fetch fw.qbm through its boot loader over serial. The image is 20000 bytes, so a
// complete run leaves progress at exactly that size.
TEST(SerialTower, BootLoaderFetchesKeysetAndImageThenReportsComplete)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("root"));
    std::filesystem::create_directories(dir.file("images"));
    dir.writePattern("images/keyset1.txt", 48);
    dir.writePattern("images/fw.qbm", 20000);
    // The tower's serial port is looked up under this root, so it must be set before the session
    // starts; it is unset at the end so later tests do not inherit it.
    setenv("PODESKA_DEVICE_ROOT", dir.file("root").c_str(), 1);

    towersim::TowerConfig config;
    config.root = dir.file("root");
    // Short delays keep the boot loader switch and the closing update quick enough for the
    // five-second waits below.
    config.timing.bootLoaderDelayMs = 10;
    config.timing.dspUpdateDelayMs = 10;
    config.timing.dspUpdateGapMs = 5;
    towersim::TowerSimulator tower(config);
    tower.setBootLoaderClient(towersim::tftpBootLoaderClient());
    ASSERT_TRUE(tower.isPlugged()) << tower.lastError();
    // The switch to boot loader mode happens later, so the test polls the mode for up to five
    // seconds before starting the session.
    tower.enterBootLoader("fw.qbm");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (tower.mode() != towersim::TowerMode::BootLoader && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(tower.mode(), towersim::TowerMode::BootLoader);

    // Mode 1 starts the server on the images folder with its log; mode 2 below stops it once the
    // session is gone.
    ASSERT_EQ(wZTL_Server_Control(1, dir.file("images").c_str(), dir.file("winztl.log").c_str()), 1);
    const std::string endpoint = "com:COM" + std::to_string(tower.comPortNumber()) + ":9600:N81";
    wztlSession_t* s = wZTL_Session_Start(endpoint.c_str(), 0);
    ASSERT_NE(s, nullptr);
    // 17 is the expected result; 18 and 10 also end the wait, so a failed run returns at once
    // rather than after the 20-second limit.
    EXPECT_EQ(waitStatus(s, [](int st) { return st == 17 || st == 18 || st == 10; }, 20000), 17);
    EXPECT_STREQ(s->imagename, "fw.qbm");
    EXPECT_EQ(s->progress, 20000u);
    EXPECT_EQ(wZTL_Session_Stop(s), 1);
    wZTL_Server_Control(2, nullptr, nullptr);

    // Back in its firmware, the tower reports the update's end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (tower.mode() != towersim::TowerMode::Firmware && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(tower.mode(), towersim::TowerMode::Firmware);
    unsetenv("PODESKA_DEVICE_ROOT");
}
