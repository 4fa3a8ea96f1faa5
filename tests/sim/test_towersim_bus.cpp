/*
 * Runs the tower simulator against a private device root and checks what the bus and the PC's line
 * see. It covers the sysfs and dev entries a tower publishes, how unplug, reboot, halt and bootra
 * take the tower off the bus and bring it back, the boot loader's key-file request, a boot loader
 * client given the line, and the standalone simulator program driven through its control file. A
 * stay off the bus that may be too short to poll for is checked through log marks. An absence that
 * must last is checked with a fixed wait.
 */
#include "SimFixture.h"

#include <QProcess>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace towersim;

namespace {

// Returns an empty string for a missing or empty attribute file.
std::string readAttribute(const fs::path& p)
{
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
}

bool waitFor(const std::function<bool()>& pred, int timeoutMs = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        // The deadline is checked only after the predicate fails, so a predicate that is already
        // true always succeeds.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool published(const std::string& root, int k)
{
    const std::string name = "ttyACM" + std::to_string(k);
    // A tower counts as published only when both its class entry and its dev node exist.
    return fs::exists(fs::path(root) / "sys/class/tty" / name) && fs::exists(fs::path(root) / "dev" / name);
}

// A tower that wrongly came back would do so after one of its return delays (150 ms in the
// fixture's timing): one that is still away after twice that stays away. Only a wait shows that
// nothing happens.
void waitOutTheReturnDelays()
{
    // Twice the fixture's 150 ms return delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

} // namespace

class TowerSimBus : public SimFixture
{
};

TEST_F(TowerSimBus, PublishesUsbSerialDeviceInsideTheRoot)
{
    const fs::path iface = fs::canonical(fs::path(root()) / "sys/class/tty/ttyACM0/device");
    // rfind with position 0 is a prefix test: the resolved device link must stay inside the root
    // and not reach the real /sys.
    EXPECT_EQ(iface.string().rfind(fs::canonical(root()).string(), 0), 0u) << iface;
    // The USB device directory that holds idVendor and the other attributes is the parent of the
    // interface directory.
    const fs::path usb = iface.parent_path();
    EXPECT_EQ(readAttribute(usb / "idVendor"), "7a51");
    EXPECT_EQ(readAttribute(usb / "idProduct"), "7314");
    EXPECT_EQ(readAttribute(usb / "product"), "Torvik");
    EXPECT_FALSE(readAttribute(usb / "serial").empty());
    // Port numbers start at 1 for the tower at index 0.
    EXPECT_EQ(tower->comPortNumber(), 1);

    TowerConfig second = config();
    second.identity.vendorId = "6c2e";
    // A second simulator in the same root takes the next free index and appears as ttyACM1.
    TowerSimulator other(second);
    EXPECT_EQ(other.index(), 1);
    EXPECT_EQ(readAttribute(fs::canonical(fs::path(root()) / "sys/class/tty/ttyACM1/device").parent_path() /
                            "idVendor"),
              "6c2e");
    SerialEnd otherLine(other.devicePath());
    EXPECT_EQ(otherLine.ask("MUTE 1"), "1");
    EXPECT_EQ(tower->flag("Mute"), 0) << "each tower keeps its own state";
}

TEST_F(TowerSimBus, UnplugHangsUpAndRemovesEntriesReplugBringsThemBack)
{
    tower->unplug();
    // The entries are checked at once, without a wait, so unplug removes them before it returns.
    EXPECT_FALSE(published(root(), 0));
    EXPECT_FALSE(fs::exists(fs::path(root()) / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1"));
    line->readFor(200);
    EXPECT_TRUE(line->hungUp());
    EXPECT_EQ(tower->devicePath(), "");

    // plug republishes at once, but the old line stays hung up, so a fresh SerialEnd is opened.
    ASSERT_TRUE(tower->plug());
    EXPECT_TRUE(published(root(), 0));
    SerialEnd again(tower->devicePath());
    EXPECT_EQ(again.ask("LOCK 1"), "1");
}

TEST_F(TowerSimBus, RebootAndHaltLeaveTheBus)
{
    // The mark is taken before sending, so only log lines caused by this reboot count.
    const std::size_t beforeReboot = logMark();
    line->send("REBOOTSYSTEM");
    ASSERT_TRUE(loggedInOrder(beforeReboot, {"unplugged", "plugged in"}));
    EXPECT_TRUE(published(root(), 0));
    EXPECT_EQ(tower->mode(), TowerMode::Firmware);

    SerialEnd afterReboot(tower->devicePath());
    afterReboot.send("HALTSYSTEM");
    // Unlike a reboot, a halt leaves the entries gone, so polling for their absence is enough
    // here.
    ASSERT_TRUE(waitFor([&] { return !published(root(), 0); }));
    waitOutTheReturnDelays();
    EXPECT_FALSE(published(root(), 0)) << "a halted tower stays off";
    tower->powerOn();
    EXPECT_TRUE(published(root(), 0));
}

TEST_F(TowerSimBus, BootraRestartsIntoBootLoaderThatAsksForTheKeyFile)
{
    const std::size_t before = logMark();
    line->send("bootra 7314_A_EN-US_1_50.bin.qbm");
    ASSERT_TRUE(loggedInOrder(before, {"unplugged", "plugged in"}));
    EXPECT_EQ(tower->mode(), TowerMode::BootLoader);
    EXPECT_EQ(tower->index(), 0) << "the boot loader keeps the port";

    SerialEnd loader(tower->devicePath());
    // The boot loader sends its request unprompted, and the read waits until 130 bytes have
    // arrived.
    const std::string request = loader.readUntil([](const std::string& s) { return s.size() >= 130; });
    ASSERT_GE(request.size(), 130u);
    EXPECT_EQ(request.substr(0, 2), std::string("\0\1", 2));
    EXPECT_TRUE(contains(request, "keyset1.txt"));
    EXPECT_TRUE(contains(request, "octet"));
    loader.send("summary");
    // The boot loader does not answer firmware commands such as summary.
    EXPECT_FALSE(contains(loader.readFor(150), "#SUMMARYEOT#")) << "no firmware, no commands";
}

// A port closed right after a write still delivers it: a real line drains before the close ends,
// however slow it is, and the program closes the port at once after "bootra".
TEST_F(TowerSimBus, CommandWrittenJustBeforeTheCloseArrivesOnASlowLine)
{
    // At 960 bytes per second the 33-byte command takes about 34 ms on the line, long after the
    // close starts.
    tower->setByteRate(960);
    const std::size_t before = logMark();
    line->send("bootra 7314_A_EN-US_1_50.bin.qbm");
    // Destroying the SerialEnd closes the port right after the write.
    line.reset();
    ASSERT_TRUE(loggedInOrder(before, {"unplugged", "plugged in"}));
    EXPECT_EQ(tower->mode(), TowerMode::BootLoader);
}

TEST_F(TowerSimBus, BootraCanBeIgnoredOrStayAwayUntilPowerCycled)
{
    tower->ignoreCommand("bootra");
    const std::size_t before = logMark();
    line->send("bootra x.qbm");
    // Commands are handled in order: once the next one is answered, the bootra has been handled.
    EXPECT_EQ(line->ask("MUTE 1"), "1");
    EXPECT_TRUE(loggedSince(before, "ignored on purpose"));
    EXPECT_FALSE(loggedSince(before, "unplugged")) << "an ignored bootra leaves the tower where it is";
    EXPECT_TRUE(published(root(), 0));

    tower->ignoreCommand("bootra", false);
    TowerTiming t = tower->timing();
    // A negative delay keeps the tower away after bootra until it is powered on, and it then comes
    // up in its boot loader.
    t.bootLoaderDelayMs = -1;
    tower->setTiming(t);
    line->send("bootra x.qbm");
    ASSERT_TRUE(waitFor([&] { return !published(root(), 0); }));
    waitOutTheReturnDelays();
    EXPECT_FALSE(published(root(), 0));
    ASSERT_TRUE(tower->powerOn());
    EXPECT_EQ(tower->mode(), TowerMode::BootLoader);
}

TEST_F(TowerSimBus, BootLoaderClientGetsTheLineAndSuccessEndsInDspUpdateComplete)
{
    // Set inside the client callback and read by the test after the update completes.
    std::atomic<bool> sawImage{false};
    tower->setBootLoaderClient([&](BootLoaderLink& link, const BootLoaderRequest& req) {
        sawImage = req.imageName == "new.qbm";
        // Like any TFTP client, repeat the request until the server answers.
        const auto rrq = tftpReadRequest("keyset1.txt");
        char reply[4];
        long got = 0;
        // The request is written again only while nothing has arrived, in up to 50 reads of 100 ms
        // each.
        for (int tries = 0; got < 4 && tries < 50 && !link.stopRequested(); ++tries) {
            if (got == 0)
                link.write(rrq.data(), rrq.size());
            const long n = link.read(reply + got, 4 - std::size_t(got), 100);
            if (n < 0)
                return BootLoaderResult{};
            got += n;
        }
        // Success requires exactly "DONE" as the reply. The "1.50" in the result becomes the
        // tower's FWVERSION.
        return BootLoaderResult{std::string(reply, 4) == "DONE", "1.50"};
    });
    tower->enterBootLoader("new.qbm");
    ASSERT_TRUE(waitFor([&] { return tower->mode() == TowerMode::BootLoader; }));
    SerialEnd pc(tower->devicePath());
    EXPECT_TRUE(contains(pc.readUntil([](const std::string& s) { return s.size() >= 130; }), "keyset1.txt"));
    // The PC side sends the four bytes the client is waiting for.
    pc.write("DONE");

    const std::string notices =
        pc.readUntil([](const std::string& s) { return contains(s, "COMPLETE$\r\n"); });
    EXPECT_TRUE(sawImage);
    // The fixture's three update steps show up as blocks counted out of 3.
    EXPECT_TRUE(contains(notices, "$DSPUPDATE=Block->1/3$\r\n")) << notices;
    EXPECT_TRUE(contains(notices, "$DSPUPDATE=COMPLETE$\r\n")) << notices;
    EXPECT_EQ(tower->mode(), TowerMode::Firmware);
    EXPECT_EQ(tower->item("FWVERSION"), "1.50");
    EXPECT_EQ(pc.ask("MUTE 1"), "1");
}

TEST_F(TowerSimBus, TowerWithoutFirmwareStartsInItsBootLoader)
{
    // The fixture's tower is removed so the bricked tower is the only one in the root.
    tower.reset();
    TowerConfig c = config();
    c.startInBootLoader = true;
    TowerSimulator bricked(c);
    EXPECT_EQ(bricked.mode(), TowerMode::BootLoader);
    SerialEnd pc(bricked.devicePath());
    // No bootra is sent: the key-file request comes from the boot loader it starts in.
    const std::string text = pc.readUntil([](const std::string& s) { return contains(s, "octet"); });
    EXPECT_TRUE(contains(text, "keyset1.txt"));
}

TEST_F(TowerSimBus, ProgramRunsUntilTerminatedAndTakesControlCommands)
{
    // The fixture's tower and line are released so the program's two towers can own ttyACM0 and
    // ttyACM1.
    tower.reset();
    line.reset();
    QProcess sim;
    sim.start(TOWERSIM_PROGRAM, {"--root", QString::fromStdString(root()), "--count", "2", "--vid", "6c2e"});
    ASSERT_TRUE(sim.waitForStarted());
    // The control file is written only after it exists and both towers are published.
    ASSERT_TRUE(waitFor([&] {
        return published(root(), 0) && published(root(), 1) && fs::exists(fs::path(root()) / "towersim.ctl");
    }));
    EXPECT_EQ(readAttribute(fs::canonical(fs::path(root()) / "sys/class/tty/ttyACM0/device").parent_path() /
                            "idVendor"),
              "6c2e");

    // The line is opened before the control command, so the notice cannot arrive before the port
    // is open.
    SerialEnd pc(root() + "/dev/ttyACM1");
    {
        std::ofstream ctl(fs::path(root()) / "towersim.ctl");
        // Each "@k" line addresses tower k: tower 1 sends a notice and tower 0 unplugs.
        ctl << "@1 notify REQSTOP\n@0 unplug\n" << std::flush;
    }
    // The read stops at the first newline, so the equality also shows that nothing came before the
    // notice.
    EXPECT_EQ(pc.readUntil([](const std::string& s) { return contains(s, "\n"); }), "$REQSTOP$\r\n");
    EXPECT_TRUE(waitFor([&] { return !published(root(), 0); }));

    sim.terminate(); // SIGTERM
    ASSERT_TRUE(sim.waitForFinished(5000));
    // On SIGTERM the program exits with 0 and removes the entries of its remaining tower and its
    // control file.
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(published(root(), 1));
    EXPECT_FALSE(fs::exists(fs::path(root()) / "towersim.ctl"));
}
