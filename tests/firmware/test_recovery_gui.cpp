// The "Tower Update" window with an update manager of its own and the simulated update server on
// loopback: when "Update Now" offers itself, and how the user leaves the window. Its work with a
// real tower is tested through the main window (shell_test_mainwindow_update_gui).
#include "RecoveryFrm.h"
#include "TestUtils.h"
#include "UpdateManager.h"
#include "UpdateSimulator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// No tower manager runs here, so the window reads an empty LOCALE, which counts as "en-US".
class RecoveryFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* sub : {"data", "server"})
            QDir(root.path()).mkdir(QString::fromLatin1(sub));
    }

    void TearDown() override
    {
        manager.reset();
        if (sim)
            sim->stop();
    }

    QString path(const char* sub) const { return root.filePath(QString::fromLatin1(sub)); }

    void image(const char* folder, const char* name)
    {
        QFile file(path(folder) + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("oxem") + QByteArray(996, 'x'));
    }

    void startServerAndManager()
    {
        updatesim::Config config;
        config.folder = path("server").toStdString();
        sim = std::make_unique<updatesim::UpdateSimulator>(config);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        TUpdateManagerSettings settings;
        settings.dataFolder = path("data");
        settings.serverUrl = QString::fromStdString(sim->baseUrl());
        settings.towerRules = [] { return TFirmwareFileRules(QStringLiteral("1.45"), false); };
        manager = std::make_unique<TUpdateManager>(settings);
    }

    bool listFetched() const
    {
        for (const std::string& target : sim->targets())
            if (target.find("updates/firmware/lst") != std::string::npos)
                return true;
        return false;
    }

    QTemporaryDir root;
    std::unique_ptr<updatesim::UpdateSimulator> sim;
    std::unique_ptr<TUpdateManager> manager;
};

TEST_F(RecoveryFormTest, UpdateNowOnlyOnceTheCheckBringsAnImageForTheTowersLocale)
{
    image("server", "7314_A_FR-FR_1_60.bin.qbm"); // another locale
    startServerAndManager();
    TRecoveryForm form(*manager, nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tower Update"));
    EXPECT_EQ(form.titleLabel->text(), QStringLiteral("Device Update Required"));
    EXPECT_EQ(
        form.textLabel->text(),
        QStringLiteral("Your Torvik device must be updated to operate correctly. The Update Now button "
                       "will be enabled if an update is available on your system or can be downloaded "
                       "from Velunor. Click it to start the update, otherwise click \"Update from File\" "
                       "to use a file supplied by Velunor."));
    EXPECT_EQ(form.updateFileBttn->text(), QStringLiteral("Update from File"));
    EXPECT_EQ(form.exitBttn->text(), QStringLiteral("Exit Application"));

    // Nothing known yet: the window asks the server when it opens.
    form.show();
    ASSERT_TRUE(waitUntil([&] { return listFetched() && manager->updateList().size() == 1; }));
    spinEvents(200); // the check's notice arrives; an image for another locale offers nothing
    EXPECT_FALSE(form.downloadBttn->isEnabled());
    EXPECT_EQ(form.downloadBttn->text(), QStringLiteral("No Update Available"));
    form.hide();

    // The server now has one for the tower's locale: any version of it will do.
    image("server", "7314_A_en-US_1_20.bin.qbm");
    TRecoveryForm again(*manager, nullptr);
    EXPECT_FALSE(again.downloadBttn->isEnabled());
    again.show();
    ASSERT_TRUE(waitUntil([&] { return again.downloadBttn->isEnabled(); }));
    EXPECT_EQ(again.downloadBttn->text(), QStringLiteral("Update Now"));
}

TEST_F(RecoveryFormTest, ExitApplicationAndEscapeEndWithCancel)
{
    image("data", "7314_A_en-US_1_60.bin.qbm"); // known at once: no check when the window opens
    startServerAndManager();
    manager->checkForUpdate(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !manager->updateList().empty(); }));

    const std::function<void(TRecoveryForm&)> ways[] = {
        [](TRecoveryForm& form) { form.exitBttn->click(); },
        [](TRecoveryForm& form) { QTest::keyClick(&form, Qt::Key_Escape); },
    };
    for (const auto& leave : ways) {
        TRecoveryForm form(*manager, nullptr);
        QTimer::singleShot(0, &form, [&] {
            ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == &form; }));
            EXPECT_TRUE(form.downloadBttn->isEnabled());
            leave(form);
        });
        EXPECT_EQ(form.exec(), QDialog::Rejected);
    }
}

// A picture of the window for the documentation, saved only when PODESKA_CAPTURE_SHOTS names a
// folder.
TEST_F(RecoveryFormTest, Picture)
{
    const QString folder = qEnvironmentVariable("PODESKA_CAPTURE_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PODESKA_CAPTURE_SHOTS names no folder";
    QDir().mkpath(folder);
    image("server", "7314_A_en-US_1_60.bin.qbm");
    startServerAndManager();
    TRecoveryForm form(*manager, nullptr);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.downloadBttn->isEnabled(); }));
    spinEvents(150);
    ASSERT_TRUE(form.grab().save(QDir(folder).filePath(QStringLiteral("firmware-recovery.png"))));
}

} // namespace
