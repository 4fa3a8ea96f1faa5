// The order of start-up with the real launcher and the stand-in recording module: the recording
// settings are checked, and their message boxes answered, before the tower link starts.
#include "AppOptions.h"
#include "LauncherSandbox.h"
#include "MainFrm.h"
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerTestSupport.h"
#include "TrelmManager.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(StartupOrder, RecordingSettingsCheckComesBeforeTheTowerLinkStarts)
{
    if (!LauncherSandbox::available())
        GTEST_SKIP() << "launcher, runtime or module archive not built beside the tests";
    ScopedDataHome home;
    TScopedDeviceRoot root;
    LauncherSandbox box;
    TAppOptions options(home.path() + QStringLiteral("/Options.ini"));
    TAppOptions::setInstance(&options);
    options.vaduStorage = home.path() + QStringLiteral("/NoSuchFolder"); // the check complains
    options.showWelcomeWindow = false;
    const TTrelmSettings settings = box.settings();
    options.trelmPort = settings.port;
    options.TrelmTempPath = settings.tempPath;
    TTrelmManager::setSettings(settings);
    TMainForm::startRecordingModule = true;
    TUSBSerialDeviceMonitor monitor; // the tower link runs once the manager has started it
    TTowerManager::create({}, &monitor);

    // Every box is answered, and the settings dialog that the check opens is closed; for each,
    // whether the tower link was running behind it.
    QStringList texts;
    QList<bool> linkRunning;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* shown = qobject_cast<QMessageBox*>(modal)) {
            texts << shown->text();
            linkRunning << monitor.isRunning();
            shown->done(QMessageBox::Ok);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            texts << dialog->windowTitle();
            linkRunning << monitor.isRunning();
            dialog->done(QDialog::Rejected); // closed as a vanishing tower closes it, without questions
        }
    });
    answer.start(20);
    {
        TMainForm form;
        form.settleDelayMs = 100;
        form.show();
        ASSERT_TRUE(waitUntil([&] { return form.appState == EAppState::Controlling; }, 60000));
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts[0], QStringLiteral("The Recording Save Location is not valid. Please select a valid "
                                           "location in the recording Settings."));
        EXPECT_TRUE(texts.contains(QStringLiteral("Options"))) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(linkRunning, QList<bool>(texts.size(), false))
            << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(form.checkedTrelmSettings);
        EXPECT_TRUE(monitor.isRunning());
        form.closeRequestedBySystem();
        EXPECT_TRUE(waitUntil([&] { return !form.isVisible(); }));
    }
    TTrelmManager::shutdown();
    TTrelmManager::setSettings(TTrelmSettings());
    TTowerManager::destroy();
    TAppOptions::setInstance(nullptr);
}

} // namespace
