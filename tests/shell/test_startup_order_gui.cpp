// Start-up with the real launcher and the stand-in recording module: the recording settings are
// checked before the tower link starts, and their messages do not hold start-up up: nobody may be
// there to answer them.
#include "AppOptions.h"
#include "LauncherSandbox.h"
#include "LessonCapture.h"
#include "MainFrm.h"
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerTestSupport.h"
#include "TrelmManager.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The program with the real launcher and the stand-in module in a scratch data folder, and the
// tower manager with its USB monitor (the tower link runs once the manager has started it).
class StartupOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!LauncherSandbox::available())
            GTEST_SKIP() << "launcher, runtime or module archive not built beside the tests";
        TAppOptions::setInstance(&options);
        options.showWelcomeWindow = false;
        const TTrelmSettings settings = box.settings();
        options.trelmPort = settings.port;
        options.TrelmTempPath = settings.tempPath;
        TTrelmManager::setSettings(settings);
        TMainForm::startRecordingModule = true;
        TTowerManager::create({}, &monitor);
    }

    void TearDown() override
    {
        if (!LauncherSandbox::available())
            return;
        TTrelmManager::shutdown();
        TTrelmManager::setSettings(TTrelmSettings());
        TTowerManager::destroy();
        TAppOptions::setInstance(nullptr);
    }

    ScopedDataHome home;
    TScopedDeviceRoot root;
    LauncherSandbox box;
    TAppOptions options{home.path() + QStringLiteral("/Options.ini")};
    TUSBSerialDeviceMonitor monitor;
};

TEST_F(StartupOrder, RecordingSettingsMessageLeavesStartupGoingAndTheSettingsOpenAfterIt)
{
    options.vaduStorage = home.path() + QStringLiteral("/NoSuchFolder"); // the check complains

    // The settings dialog that the check asks for is closed as soon as it shows; what the
    // program's state was then.
    QString settingsTitle;
    EAppState stateAtSettings = EAppState::Startup;
    QTimer answer;
    TMainForm* shownForm = nullptr;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && !qobject_cast<QMessageBox*>(dialog) && shownForm) {
            settingsTitle = dialog->windowTitle();
            stateAtSettings = shownForm->appState;
            dialog->done(QDialog::Rejected);
        }
    });
    answer.start(20);
    auto openErrorBoxes = [] {
        QStringList texts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                texts << box->text();
        return texts;
    };
    {
        TMainForm form;
        shownForm = &form;
        form.settleDelayMs = 100;
        form.show();
        // Nobody answers the box: start-up goes on behind it, the tower link included.
        ASSERT_TRUE(waitUntil([&] { return form.appState == EAppState::Controlling; }, 60000));
        EXPECT_EQ(openErrorBoxes(), QStringList{QStringLiteral(
                                        "The Recording Save Location is not valid. Please select a valid "
                                        "location in the recording Settings.")});
        EXPECT_TRUE(form.checkedTrelmSettings);
        EXPECT_TRUE(monitor.isRunning());
        // The settings dialog opens once start-up has completed.
        ASSERT_TRUE(waitUntil([&] { return !settingsTitle.isEmpty(); }));
        EXPECT_EQ(settingsTitle, QStringLiteral("Options"));
        EXPECT_EQ(stateAtSettings, EAppState::Controlling);
        form.closeRequestedBySystem();
        EXPECT_TRUE(waitUntil([&] { return !form.isVisible() && openErrorBoxes().isEmpty(); }));
        shownForm = nullptr;
    }
}

// Without a sound input the record button stays unavailable behind the message; once an input
// appears (a sound server started later, a microphone plugged in), recording becomes available
// without a restart and without another message.
TEST_F(StartupOrder, RecordingBecomesAvailableWhenASoundInputAppears)
{
    auto setDevices = [&](const QByteArray& list) {
        QFile control(box.tempFolder() + QStringLiteral("/recmodule.control"));
        ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
        control.write("devices=" + list + "\n");
    };
    setDevices(QByteArray());
    options.vaduStorage = home.path();
    auto visibleBoxes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QMessageBox*>(w) && w->isVisible() ? 1 : 0;
        return n;
    };
    {
        TMainForm form;
        form.settleDelayMs = 100;
        form.lessonCapture()->soundInputRecheckMs = 100;
        form.show();
        ASSERT_TRUE(waitUntil([&] { return form.appState == EAppState::Controlling; }, 60000));
        ASSERT_TRUE(waitUntil([&] { return form.checkedTrelmSettings; }));
        EXPECT_FALSE(form.RecordBttn->isEnabled());
        EXPECT_EQ(visibleBoxes(), 1);

        setDevices("7|Desk Microphone|N");
        EXPECT_TRUE(waitUntil([&] { return form.RecordBttn->isEnabled(); }, 30000));
        EXPECT_EQ(options.vaduAudioDeviceId, 7);
        EXPECT_EQ(visibleBoxes(), 1) << "no further message";
        form.closeRequestedBySystem();
        EXPECT_TRUE(waitUntil([&] { return !form.isVisible() && visibleBoxes() == 0; }));
    }
}

} // namespace
