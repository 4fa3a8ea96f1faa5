/*
 * Drives the shared microphones window against simulated towers. The window shows one panel per
 * receiver channel: two without the expansion module, all of them with it. Each panel gets a name,
 * a picture, a battery level and a tooltip from the tower's values, and follows later
 * notifications. The window closes on Escape, when the tower is unplugged, or when a second tower
 * arrives. Tests open it through openShared and read it back through sharedInstance. TearDown
 * closes it and waits for the instance to vanish before the tower fixture shuts the manager down.
 */
#include "AccessibleNames.h"
#include "DevicePictures.h"
#include "DeviceTowerFixture.h"
#include "MicrophonesFrm.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

// The window over the program's tower manager, with simulated towers on pseudo-terminals.
class MicrophonesWindowTest : public DeviceTowerTest
{
protected:
    // The window must be gone before the base TearDown deletes deferred objects and shuts the
    // tower manager down. Polling sharedInstance until null lets the close run to its end.
    void TearDown() override
    {
        if (TMicrophonesForm* w = TMicrophonesForm::sharedInstance())
            w->close();
        waitUntil([] { return TMicrophonesForm::sharedInstance() == nullptr; });
        DeviceTowerTest::TearDown();
    }

    // Returns what sharedInstance holds after openShared. The tests expect a second call to return
    // the same window.
    static TMicrophonesForm* open()
    {
        TMicrophonesForm::openShared();
        return TMicrophonesForm::sharedInstance();
    }

    // Compares pixel content against the picture at scale 1. A null label counts as not showing
    // it.
    static bool shows(const QLabel* label, const char* picture)
    {
        return label && label->pixmap().toImage() == devicePicture(QString::fromLatin1(picture)).toImage();
    }

    // Panel numbers run from 1 to kChannelCount. Only the visible ones are listed, in order.
    static QList<int> visiblePanels(const TMicrophonesForm* w)
    {
        QList<int> shown;
        for (int n = 1; n <= TMicrophonesForm::kChannelCount; ++n)
            if (w->panel(n)->isVisible())
                shown << n;
        return shown;
    }
};

TEST_F(MicrophonesWindowTest, ShowsTheTwoChannelsOfATowerWithoutTheExpansionModule)
{
    towersim::TowerSimulator& tower = addTower(0, [](towersim::TowerSimulator& t) {
        t.setItem("CHASERIAL", "T0451220");
        t.setItem("CHAVERSION", "2.10");
        t.setItem("CHANAME", "Front");
        t.setItem("CHBSERIAL", "H0451877");
        t.setFlag("ChannelABattery", 3);
        t.setFlag("ChannelBBattery", 7);
        // Without the receiver module only channels A and B get panels.
        t.setFlag("ThreeChannelReceiverPresent", 0);
    });
    ASSERT_TRUE(summaryRead(tower));
    TMicrophonesForm* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Microphones"));
    EXPECT_EQ(visiblePanels(w), (QList<int>{1, 2}));

    EXPECT_EQ(w->panelPart(1, QStringLiteral("Label"))->text(), QStringLiteral("Front"));
    EXPECT_TRUE(w->panelPart(1, QStringLiteral("Label"))->isEnabled());
    EXPECT_TRUE(shows(w->panelPart(1, QStringLiteral("Icon")), "TeacherMic32Image"));
    EXPECT_TRUE(shows(w->panelPart(2, QStringLiteral("Icon")), "StudentMic32Image"));
    EXPECT_TRUE(shows(w->panelPart(1, QStringLiteral("Battery")), "BatLevel3"));
    EXPECT_TRUE(shows(w->panelPart(2, QStringLiteral("Battery")), "BatLevel0")) << "level 7 tells no charge";
    // T0451220 loses its first and last characters, leaving 045122 in channel A's tooltip.
    EXPECT_EQ(w->panel(1)->toolTip(),
              QStringLiteral("Channel: A\nName: Front\nSerial: 045122\nFirmware Version: 2.10"));
    EXPECT_FALSE(w->panel(2)->toolTip().isEmpty());
    // The panels that are not shown still exist, with an empty tooltip and the form's placeholder
    // label text.
    for (int n = 3; n <= TMicrophonesForm::kChannelCount; ++n) {
        EXPECT_TRUE(w->panel(n)->toolTip().isEmpty()) << n;
        EXPECT_EQ(w->panelPart(n, QStringLiteral("Label"))->text(), QStringLiteral("Mic Name...")) << n;
    }

    // The tower reports channel A switched off: the window follows without being asked.
    tower.setFlag("ChannelAActive", 0);
    // Channel activity travels in the packed sysflags value, so the changed flag reaches the
    // program as the whole state's sysflags number.
    tower.sendNotification("sysflags", std::to_string(tower.state().sysflags));
    // The label turning disabled shows the notification was handled. The icon and battery checks
    // then need no wait of their own.
    ASSERT_TRUE(waitUntil([&] { return !w->panelPart(1, QStringLiteral("Label"))->isEnabled(); }));
    EXPECT_TRUE(shows(w->panelPart(1, QStringLiteral("Icon")), "TeacherMicDisabled32Image"));
    EXPECT_TRUE(shows(w->panelPart(1, QStringLiteral("Battery")), "BatLevel0"));
    tower.sendNotification("CHBNAME", "Pass-around");
    EXPECT_TRUE(waitUntil(
        [&] { return w->panelPart(2, QStringLiteral("Label"))->text() == QStringLiteral("Pass-around"); }));
}

TEST_F(MicrophonesWindowTest, ShowsFiveChannelsWithTheExpansionModule)
{
    towersim::TowerSimulator& tower = addTower(0, [](towersim::TowerSimulator& t) {
        t.setFlag("ThreeChannelReceiverPresent", 1);
        t.setFlag("ChannelEActive", 1);
        t.setFlag("ChannelEBattery", 5);
        t.setItem("CHESERIAL", "Q99");
        t.setItem("CHENAME", "Desk");
        t.setItem("CHEVERSION", "1.0");
    });
    ASSERT_TRUE(summaryRead(tower));
    TMicrophonesForm* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(visiblePanels(w), (QList<int>{1, 2, 3, 4, 5}));
    // Q99 starts with neither T nor H, so channel E shows the both-microphones picture. Being
    // active at level 5, it shows BatLevel5.
    EXPECT_TRUE(shows(w->panelPart(5, QStringLiteral("Icon")), "BothMics32Image"));
    EXPECT_TRUE(shows(w->panelPart(5, QStringLiteral("Battery")), "BatLevel5"));
    // Channel D was left at the simulator's defaults and shows the inactive both-microphones
    // picture.
    EXPECT_TRUE(shows(w->panelPart(4, QStringLiteral("Icon")), "BothMicsDisabled32Image"));
    EXPECT_EQ(w->panelPart(5, QStringLiteral("Label"))->text(), QStringLiteral("Desk"));
    // Q99 without its first and last characters leaves 9.
    EXPECT_EQ(w->panel(5)->toolTip(),
              QStringLiteral("Channel: E\nName: Desk\nSerial: 9\nFirmware Version: 1.0"));
    // Channel C has no microphone, so every field after its label is empty.
    EXPECT_EQ(w->panel(3)->toolTip(), QStringLiteral("Channel: C\nName: \nSerial: \nFirmware Version: "));
}

TEST_F(MicrophonesWindowTest, ASecondTowerClosesTheWindowAndWithTwoAttachedItShowsNoPanels)
{
    towersim::TowerSimulator& first = addTower(0);
    ASSERT_TRUE(summaryRead(first));
    QPointer<TMicrophonesForm> w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(visiblePanels(w), (QList<int>{1, 2}));

    addTower(1);
    ASSERT_TRUE(waitUntil([&] { return w.isNull(); })) << "a second tower closes the window";
    ASSERT_EQ(TTowerManager::numTowersConnected(), 2);

    // With two towers attached the window opens and is visible, but no panel is shown.
    w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(visiblePanels(w).isEmpty());
    // What the connected tower reports still leaves the panels away.
    first.sendNotification("CHANAME", "Changed");
    ASSERT_TRUE(waitUntil(
        [&] { return w->panelPart(1, QStringLiteral("Label"))->text() == QStringLiteral("Changed"); }));
    EXPECT_TRUE(visiblePanels(w).isEmpty());

    // Unplugging either tower closes it.
    towers.back()->unplug();
    EXPECT_TRUE(waitUntil([&] { return w.isNull(); }));
}

TEST_F(MicrophonesWindowTest, OneWindowAtATimeClosedByEscapeOrByTheTowerGoingAway)
{
    towersim::TowerSimulator& tower = addTower(0);
    ASSERT_TRUE(summaryRead(tower));
    QPointer<TMicrophonesForm> w = open();
    ASSERT_TRUE(w);
    // Opening again hands back the window already open instead of making a second one.
    EXPECT_EQ(open(), w.data());
    // Moving the window gives it a place to be stored when Escape closes it.
    w->move(40, 50);

    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return w.isNull(); }));
    EXPECT_EQ(TMicrophonesForm::sharedInstance(), nullptr);
    // Its place is remembered for the next one.
    ASSERT_TRUE(options->formPositions.find(QStringLiteral("MicrophonesForm")));

    w = open();
    ASSERT_TRUE(w);
    tower.unplug();
    EXPECT_TRUE(waitUntil([&] { return w.isNull(); }));
}

TEST_F(MicrophonesWindowTest, EveryPanelIsReachedByTheKeyboardAndNamed)
{
    towersim::TowerSimulator& tower =
        addTower(0, [](towersim::TowerSimulator& t) { t.setFlag("ThreeChannelReceiverPresent", 1); });
    ASSERT_TRUE(summaryRead(tower));
    TMicrophonesForm* w = open();
    ASSERT_TRUE(w);
    const TAccessibleNamesReport report = checkAccessibleNames(w);
    // Each panel counts as exactly one control: nothing inside a panel takes the keyboard or acts
    // on its own.
    EXPECT_EQ(report.controls, TMicrophonesForm::kChannelCount);
    EXPECT_TRUE(report.unnamed.isEmpty()) << report.unnamed.join(QStringLiteral(", ")).toStdString();
    // The tab order follows the panels from top to bottom.
    QWidget* at = w->panel(1);
    for (int n = 2; n <= TMicrophonesForm::kChannelCount; ++n) {
        at = at->nextInFocusChain();
        // Widgets that never take focus, such as the labels inside a panel, still sit in the focus
        // chain and are stepped over.
        while (at->focusPolicy() == Qt::NoFocus)
            at = at->nextInFocusChain();
        EXPECT_EQ(at, w->panel(n)) << n;
    }
}

} // namespace
