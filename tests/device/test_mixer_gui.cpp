// The mixer over the program's tower manager, against simulated towers on pseudo-terminals under a
// private device root. With PODESKA_CAPTURE_SHOTS naming a folder, a picture of the window is saved
// there (mixer.png, or mixer-200.png when QT_SCALE_FACTOR is 2).
#include "AccessibleNames.h"
#include "DevicePictures.h"
#include "DeviceTowerFixture.h"
#include "MixerFrm.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

namespace {

// Tower fixture for the shared mixer window. Before the towers are torn down, it removes the
// device names hook and closes the mixer.
class MixerTest : public DeviceTowerTest
{
protected:
    void TearDown() override
    {
        // An empty function removes any hook a test installed. A hook that captured the test's
        // locals by reference must not outlive them.
        TMixerForm::setDeviceNamesWindow({});
        if (TMixerForm* w = TMixerForm::sharedInstance())
            w->close();
        waitUntil([] { return TMixerForm::sharedInstance() == nullptr; });
        DeviceTowerTest::TearDown();
    }

    static TMixerForm* open()
    {
        TMixerForm::openShared();
        return TMixerForm::sharedInstance();
    }

    // A name without a picture never matches. Otherwise two null images could compare equal and
    // pass.
    static bool shows(const QLabel* label, const QString& picture)
    {
        const QPixmap expected = devicePicture(picture);
        return !expected.isNull() && label->pixmap().toImage() == expected.toImage();
    }
};

TEST_F(MixerTest, OpeningSendsNothingAndShowsTheTowerValues)
{
    towersim::TowerSimulator& tower = plugTower(0, [](towersim::TowerSimulator& t) {
        t.setItem("WBVOL", "9");
        t.setItem("CHCNAME", "");
        t.setItem("ABVOL", "22");
        t.setItem("EQLVOL", "-7");
        t.setItem("EXVOL", "11");
        t.setFlag("propChBFeedbackControl", 1);
    });
    // Commands sent while plugging in and reading the summary are cleared, so only what opening
    // sends is counted.
    tower.clearReceivedCommands();

    TMixerForm* mixer = open();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->windowTitle(), QStringLiteral("Audio Mixer"));
    EXPECT_EQ(mixer->Pages->currentIndex(), 0);
    EXPECT_TRUE(mixer->haveSetInitialValues);

    EXPECT_EQ(mixer->channels[0].name->text(), QStringLiteral("Teacher"));
    EXPECT_EQ(mixer->channels[1].slider->value(), 9);
    EXPECT_EQ(mixer->channels[1].value->text(), QStringLiteral("9"));
    // Channel C was given an empty name and shows Microphone in its place.
    EXPECT_EQ(mixer->channels[2].name->text(), QStringLiteral("Microphone"));
    EXPECT_FALSE(mixer->channels[0].music->isChecked());
    // propChBFeedbackControl set to 1 checks channel B's music toggle, while channel A's stays
    // unchecked.
    EXPECT_TRUE(mixer->channels[1].music->isChecked());
    EXPECT_EQ(mixer->devices[0].name->text(), QStringLiteral("Computer"));
    EXPECT_EQ(mixer->devices[1].slider->value(), 22);
    EXPECT_EQ(mixer->devices[1].value->text(), QStringLiteral("22"));
    // Band 11 carries EQLVOL, so -7 lands on that slider.
    EXPECT_EQ(mixer->bands[11]->value(), -7);
    EXPECT_TRUE(mixer->bands[0]->isEnabled());
    EXPECT_EQ(mixer->BalanceSlider->value(), 11);

    // Opening again brings the same window forward.
    EXPECT_EQ(open(), mixer);
    // This only shows that no command follows the opening, not something awaited.
    spinEvents(200);
    EXPECT_TRUE(tower.receivedCommands().empty());
}

// What the tower's modules change: the expansion module enables channels C to E, a box unit has
// no fourth audio device, external speakers bring the balancing page.
TEST_F(MixerTest, TheTowersModulesDecideWhatTheMixerOffers)
{
    for (const bool modules : {false, true}) {
        SCOPED_TRACE(modules ? "with modules" : "without modules");
        // Dropping the simulators unplugs the previous tower. The manager must see no tower before
        // the next one is plugged in with the other module set.
        towers.clear();
        ASSERT_TRUE(waitUntil([] { return !TTowerManager::isTowerConnected(); }));
        plugTower(0, [&](towersim::TowerSimulator& t) {
            t.setFlag("ThreeChannelReceiverPresent", modules);
            t.setFlag("TorvikBoxPresent", modules);
            t.setFlag("ExternaPASpeakerPresent", modules);
        });
        TMixerForm* mixer = open();
        ASSERT_NE(mixer, nullptr);
        // isVisible is true only for widgets in a shown window, so the mixer is shown before
        // visibility is checked.
        mixer->show();

        EXPECT_EQ(mixer->threeChannelBoardPresent, modules);
        EXPECT_EQ(mixer->WarningPanel->isVisible(), !modules);
        for (int i = 0; i < 5; ++i) {
            const TMixerForm::TChannelPanel& c = mixer->channels[std::size_t(i)];
            // Channels A and B are always usable. Channels C to E are enabled only with the
            // expansion module.
            const bool expected = i < 2 || modules;
            for (QWidget* part : {static_cast<QWidget*>(c.slider), static_cast<QWidget*>(c.music),
                                  static_cast<QWidget*>(c.name), static_cast<QWidget*>(c.image)})
                EXPECT_EQ(part->isEnabled(), expected) << i << " " << part->objectName().toStdString();
        }
        // Page 1 holds the devices. The fourth device's box shows only when the box unit is
        // absent.
        mixer->Pages->setCurrentIndex(1);
        EXPECT_TRUE(mixer->devices[2].box->isVisible());
        EXPECT_EQ(mixer->devices[3].box->isVisible(), !modules);
        EXPECT_EQ(mixer->externalPABoardPresent, modules);
        // Tab 3, the balancing page, is there only with external speakers.
        EXPECT_EQ(mixer->Pages->isTabVisible(3), modules);
        mixer->close();
        // Each round closes its mixer, so the next round opens a fresh one for the new tower's
        // modules.
        ASSERT_TRUE(waitUntil([] { return TMixerForm::sharedInstance() == nullptr; }));
    }
}

TEST_F(MixerTest, PicturesAndNamesFollowTheTower)
{
    plugTower(0, [](towersim::TowerSimulator& t) {
        t.setItem("AUX2ICON", "");
        t.setItem("AUX3NAME", "");
        t.setItem("CHCSERIAL", "");
        t.setFlag("ChannelBActive", 0);
    });
    TMixerForm* mixer = open();
    ASSERT_NE(mixer, nullptr);

    const struct
    {
        QLabel* label;
        const char* picture;
    } pictures[] = {
        {mixer->channels[0].image, "TeacherMic32Image"},         // "T...", active
        {mixer->channels[1].image, "StudentMicDisabled32Image"}, // "H...", inactive
        {mixer->channels[2].image, "BothMicsDisabled32Image"},   // no serial, inactive
        {mixer->devices[0].image, "CHANNEL_COMPUTER_IMAGE"},
        {mixer->devices[1].image, "CHANNEL_DEFAULT_IMAGE"}, // empty icon
    };
    for (const auto& p : pictures)
        EXPECT_TRUE(shows(p.label, QLatin1String(p.picture))) << p.picture;

    // Device 3 has no name and is not active; device 1 is.
    EXPECT_EQ(mixer->devices[2].name->text(), QStringLiteral("Device 3"));
    EXPECT_FALSE(mixer->devices[2].name->isEnabled());
    EXPECT_TRUE(mixer->devices[0].name->isEnabled());

    // An icon without a picture leaves the one shown.
    towers.front()->sendNotification("AUX1ICON", "JUKEBOX");
    // Seeing JUKEBOX in the store proves the notification was handled before the unchanged picture
    // is checked.
    ASSERT_TRUE(waitUntil([] { return TTowerManager::strValue(QStringLiteral("AUX1ICON")) == "JUKEBOX"; }));
    EXPECT_TRUE(shows(mixer->devices[0].image, QStringLiteral("CHANNEL_COMPUTER_IMAGE")));
}

// Each kind of control: a move sends its command, the answer lands in the store, and a value the
// tower reports later is shown without being sent back.
TEST_F(MixerTest, MovingAControlSendsItsCommandAndTheTowersValueShows)
{
    towersim::TowerSimulator& tower = plugTower(0, [](towersim::TowerSimulator& t) {
        t.setFlag("ThreeChannelReceiverPresent", 1);
        t.setFlag("ExternaPASpeakerPresent", 1);
    });
    TMixerForm* mixer = open();
    ASSERT_NE(mixer, nullptr);

    const struct
    {
        QSlider* slider;
        QLabel* value; // null for the bands
        int page;
        const char* property;
        int moved;
        const char* sent;
        const char* reported;
    } rows[] = {
        {mixer->channels[0].slider, mixer->channels[0].value, 0, "WAVOL", 7, "?WAVOL=7", "3"},
        {mixer->channels[4].slider, mixer->channels[4].value, 0, "WEVOL", 10, "?WEVOL=10", "0"},
        {mixer->devices[1].slider, mixer->devices[1].value, 1, "ABVOL", 30, "?ABVOL=30", "4"},
        {mixer->bands[11], nullptr, 2, "EQLVOL", -5, "?EQLVOL=-5", "12"},
        {mixer->BalanceSlider, mixer->BalanceValueLabel, 3, "EXVOL", 20, "?EXVOL=20", "2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sent);
        tower.clearReceivedCommands();
        mixer->Pages->setCurrentIndex(row.page);
        // The number label follows the slider at once, before the tower has answered.
        row.slider->setValue(row.moved);
        if (row.value) {
            EXPECT_EQ(row.value->text(), QString::number(row.moved));
        }
        // Both must hold: the command arrived, and its answer put the moved value into the store.
        ASSERT_TRUE(waitUntil([&] {
            return received(tower, row.sent) &&
                   TTowerManager::intValue(QLatin1String(row.property)) == row.moved;
        }));

        tower.clearReceivedCommands();
        tower.sendNotification(row.property, row.reported);
        // The reported text becomes the number the slider must reach, for example 12 for band 11.
        const int reported = QByteArray(row.reported).toInt();
        ASSERT_TRUE(waitUntil([&] { return row.slider->value() == reported; }));
        if (row.value) {
            EXPECT_EQ(row.value->text(), QString::number(reported));
        }
        // A command after the reported value would mean the tower's own value was echoed back to
        // it.
        spinEvents(100);
        EXPECT_TRUE(tower.receivedCommands().empty());
    }

    // The keyboard moves a slider a step with the arrows and a page with Page Up.
    tower.clearReceivedCommands();
    mixer->Pages->setCurrentIndex(0);
    // After the rows, channel A sits at its reported 3. One Up step gives 4, and Page Up from 4
    // gives 6, a page step of 2.
    QSlider* a = mixer->channels[0].slider;
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Up);
    ASSERT_TRUE(waitUntil([&] { return received(tower, "?WAVOL=4"); }));
    ASSERT_TRUE(waitUntil([] { return TTowerManager::intValue(QStringLiteral("WAVOL")) == 4; }));
    QTest::keyClick(a, Qt::Key_PageUp);
    EXPECT_TRUE(waitUntil([&] { return received(tower, "?WAVOL=6"); }));
}

TEST_F(MixerTest, TheFeedbackToggleWaitsForTheTowerAndARefusedOneStaysDisabled)
{
    towersim::TowerSimulator& tower = plugTower();
    // Each answer is delayed 150 ms, so the waiting state can be seen between a click and its
    // answer.
    tower.setAnswerDelay(150);
    TMixerForm* mixer = open();
    ASSERT_NE(mixer, nullptr);
    const auto enabledToggles = [&] {
        QString s;
        for (const auto& c : mixer->channels)
            s += c.music->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    // One character per channel, 1 for an enabled toggle. Only channels A and B offer the toggle
    // here.
    EXPECT_EQ(enabledToggles(), QStringLiteral("11000"));

    mixer->channels[1].music->click();
    // While a toggle's command waits for its answer, every toggle is disabled.
    EXPECT_EQ(enabledToggles(), QStringLiteral("00000"));
    ASSERT_TRUE(waitUntil([&] { return enabledToggles() == QStringLiteral("11000"); }));
    EXPECT_TRUE(received(tower, "SetFBB 1"));
    EXPECT_TRUE(TTowerManager::boolValue(QStringLiteral("propChBFeedbackControl")));
    EXPECT_TRUE(mixer->channels[1].music->isChecked());

    // Pressed again: the opposite of the tower's value.
    mixer->channels[1].music->click();
    ASSERT_TRUE(waitUntil([&] { return enabledToggles() == QStringLiteral("11000"); }));
    EXPECT_TRUE(received(tower, "SetFBB 0"));
    EXPECT_FALSE(mixer->channels[1].music->isChecked());

    // While a volume change waits for its answer the toggle's command is refused.
    tower.clearReceivedCommands();
    // The next command gets no answer, which leaves the volume change pending.
    tower.silenceNext(1);
    mixer->channels[0].slider->setValue(2);
    ASSERT_TRUE(waitUntil([&] { return received(tower, "?WAVOL=2"); }));
    mixer->channels[0].music->click();
    // This is long enough for a toggle command to have arrived. Only the volume command is there,
    // and the toggles stay disabled.
    spinEvents(400);
    EXPECT_EQ(enabledToggles(), QStringLiteral("00000"));
    EXPECT_EQ(tower.receivedCommands().size(), 1u);
}

TEST_F(MixerTest, DeviceNamesOpensItsWindowAndTheDevicesAreReadAgainAfterwards)
{
    plugTower();
    QWidget* parent = nullptr;
    // The hook stands in for the names window. It records the parent it is given, renames device
    // 1, and waits for the answer inside the call.
    TMixerForm::setDeviceNamesWindow([&](QWidget* over) {
        parent = over;
        // The rename's answer changes the store without telling the mixer.
        bool answered = false;
        ASSERT_TRUE(
            TTowerManager::setAuxDeviceName(1, QStringLiteral("Beamer"), [&](bool) { answered = true; }));
        ASSERT_TRUE(waitUntil([&] { return answered; }));
    });
    TMixerForm* mixer = open();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->devices[0].name->text(), QStringLiteral("Computer"));
    mixer->Pages->setCurrentIndex(1);
    ASSERT_TRUE(mixer->DeviceNamesBttn->isEnabled());
    mixer->DeviceNamesBttn->click();
    // The name is checked straight after the click. The mixer must therefore read the devices
    // again once the hook returns, since the rename itself did not tell it.
    EXPECT_EQ(parent, mixer);
    EXPECT_EQ(mixer->devices[0].name->text(), QStringLiteral("Beamer"));
}

TEST_F(MixerTest, ASecondTowerOrUnpluggingClosesTheMixer)
{
    towersim::TowerSimulator& first = plugTower(0);
    QPointer<TMixerForm> mixer = open();
    ASSERT_TRUE(mixer);
    // A simulator built directly from a config with index 1 and a serial of its own is a second
    // attached tower.
    towersim::TowerConfig config;
    config.root = root.path().toStdString();
    config.firstIndex = 1;
    config.identity.serial = "TV7314-1";
    towers.push_back(std::make_unique<towersim::TowerSimulator>(config));
    EXPECT_TRUE(waitUntil([&] { return mixer.isNull(); }));
    EXPECT_EQ(TMixerForm::sharedInstance(), nullptr);

    // Removing the second simulator brings the count back to one, after which the mixer opens
    // again.
    towers.pop_back();
    ASSERT_TRUE(waitUntil([] { return TTowerManager::numTowersConnected() == 1; }));
    mixer = open();
    ASSERT_TRUE(mixer);
    first.unplug();
    EXPECT_TRUE(waitUntil([&] { return mixer.isNull(); }));
}

TEST_F(MixerTest, ThePositionIsKeptOnFocusLossAndForTheNextMixer)
{
    plugTower();
    TMixerForm* mixer = open();
    ASSERT_NE(mixer, nullptr);
    mixer->activateWindow();
    // The position is kept when the mixer loses focus, so the mixer must first be active.
    ASSERT_TRUE(waitUntil([&] { return mixer->isActiveWindow(); }));
    mixer->move(40, 30);
    const QPoint at = mixer->pos();

    // Another window taking the focus keeps the place at once, before any close.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        const TAppOptions::TFormPosition* kept = options->formPositions.find(QStringLiteral("MixerForm"));
        // The stored left and top must equal the corner of the mixer's frame geometry.
        return kept && kept->left == mixer->frameGeometry().x() && kept->top == mixer->frameGeometry().y();
    }));
    mixer->close();
    ASSERT_TRUE(waitUntil([] { return TMixerForm::sharedInstance() == nullptr; }));
    ASSERT_NE(options->formPositions.find(QStringLiteral("MixerForm")), nullptr);
    mixer = open();
    ASSERT_NE(mixer, nullptr);
    // The new mixer opens where the old one was kept.
    EXPECT_EQ(mixer->pos(), at);
}

TEST_F(MixerTest, EveryControlOnEveryPageHasAnAccessibleName)
{
    plugTower(0, [](towersim::TowerSimulator& t) {
        t.setFlag("ThreeChannelReceiverPresent", 1);
        t.setFlag("ExternaPASpeakerPresent", 1);
    });
    TMixerForm::setDeviceNamesWindow([](QWidget*) {});
    TMixerForm* mixer = open();
    ASSERT_NE(mixer, nullptr);
    for (int page = 0; page < mixer->Pages->count(); ++page) {
        mixer->Pages->setCurrentIndex(page);
        const TAccessibleNamesReport report = checkAccessibleNames(mixer);
        // Every page, the balancing page included, must offer more than one control.
        EXPECT_GT(report.controls, 1) << page;
        EXPECT_TRUE(report.unnamed.isEmpty()) << page << ": " << report.unnamed.join(", ").toStdString();
    }
}

TEST_F(MixerTest, Picture)
{
    const QString folder = qEnvironmentVariable("PODESKA_CAPTURE_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PODESKA_CAPTURE_SHOTS names no folder";
    QDir().mkpath(folder);
    plugTower(0, [](towersim::TowerSimulator& t) { t.setFlag("ExternaPASpeakerPresent", 1); });
    TMixerForm* mixer = open();
    ASSERT_NE(mixer, nullptr);
    // Gives the window time to lay out and paint before it is grabbed.
    spinEvents(150);
    // Only a QT_SCALE_FACTOR of exactly 2 picks mixer-200.png; any other value writes mixer.png.
    const bool doubled = qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2");
    const QString name = doubled ? QStringLiteral("mixer-200.png") : QStringLiteral("mixer.png");
    ASSERT_TRUE(mixer->grab().save(QDir(folder).filePath(name)));
}

} // namespace
