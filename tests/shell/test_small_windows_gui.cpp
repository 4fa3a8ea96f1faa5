// The diagnostics, about, licences, welcome and maintenance windows, offscreen.
#include "AboutFrm.h"
#include "AccessibleNames.h"
#include "AppOptions.h"
#include "BrowserFrm.h"
#include "DiagnosticOptionsFrm.h"
#include "LicensesFrm.h"
#include "Logger.h"
#include "ModalDriver.h"
#include "TestUtils.h"
#include "UrlCatcher.h"
#include "Utils.h"
#include "WelcomeFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SmallWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options = std::make_unique<TAppOptions>(home.path() + QStringLiteral("/Options.ini"));
        TAppOptions::setInstance(options.get());
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TAboutForm*>(w) || qobject_cast<TWelcomeForm*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TAppOptions::setInstance(nullptr);
    }

    // The descriptions listed by the diagnostics window, in its order.
    static QStringList listed(const TDiagnosticOptionsForm& form)
    {
        QStringList texts;
        for (int i = 0; i < form.LogTypeList->count(); ++i)
            texts << form.LogTypeList->item(i)->text();
        return texts;
    }
    static QListWidgetItem* item(const TDiagnosticOptionsForm& form, const QString& description)
    {
        const auto found = form.LogTypeList->findItems(description, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    template <class Form> static int windowsOf()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<Form*>(w) != nullptr && w->isVisible();
        return n;
    }

    ScopedDataHome home;
    std::unique_ptr<TAppOptions> options;
    TUrlCatcher opened;
};

// Names compared by UTF-16 code units put upper case before "_" before lower case; neither the
// descriptions nor a case-blind comparison give this order. A type known only from Options.ini
// has no description: it is not listed, and OK leaves it as it was.
TEST_F(SmallWindowsTest, DiagnosticsListsDescribedTypesInOrdinalOrder)
{
    TLogger::registerLogType(QStringLiteral("diagAlpha"), QStringLiteral("Alpha"), false);
    TLogger::registerLogType(QStringLiteral("Diag_Gamma"), QStringLiteral("Bravo"), true);
    TLogger::registerLogType(QStringLiteral("DiagBeta"), QStringLiteral("Charlie"), false);
    TLogger::registerLogType(QStringLiteral("DiagBlank"), QStringLiteral("   "), false);
    QFile ini(options->filePath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Logging]\nDiagFromFileOnly=1\n");
    ini.close();
    TAppOptions fromFile(options->filePath());

    TDiagnosticOptionsForm form;
    QStringList ours;
    for (const QString& text : listed(form))
        if (text == QLatin1String("Alpha") || text == QLatin1String("Bravo") ||
            text == QLatin1String("Charlie"))
            ours << text;
    EXPECT_EQ(ours,
              (QStringList{QStringLiteral("Charlie"), QStringLiteral("Bravo"), QStringLiteral("Alpha")}));
    EXPECT_EQ(item(form, QStringLiteral("Bravo"))->checkState(), Qt::Checked);
    EXPECT_EQ(item(form, QStringLiteral("Alpha"))->checkState(), Qt::Unchecked);
    const auto registry = TLogger::registeredLogTypes();
    const int described = int(std::count_if(registry.begin(), registry.end(), [](const auto& t) {
        return !t.second.description.trimmed().isEmpty();
    }));
    EXPECT_EQ(form.LogTypeList->count(), described);
    EXPECT_EQ(form.LogFileEdit->text(), TLogger::logFilePath());

    form.show();
    form.CheckAllBttn->click();
    form.OKBttn->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(TLogger::isEnabled(QStringLiteral("DiagFromFileOnly")));
    EXPECT_FALSE(TLogger::isEnabled(QStringLiteral("DiagBlank")));
    EXPECT_TRUE(TLogger::isEnabled(QStringLiteral("diagAlpha")));
    // Written back by the next save though nothing registers it.
    ASSERT_TRUE(options->save());
    EXPECT_TRUE(readAll(options->filePath()).contains("DiagFromFileOnly=1"));
}

TEST_F(SmallWindowsTest, DiagnosticsOkCopiesEveryStateAndCancelChangesNothing)
{
    TLogger::registerLogType(QStringLiteral("DiagOn"), QStringLiteral("On at first"), true);
    TLogger::registerLogType(QStringLiteral("DiagOff"), QStringLiteral("Off at first"), false);
    {
        TDiagnosticOptionsForm form;
        form.show();
        form.CheckAllBttn->click();
        EXPECT_EQ(item(form, QStringLiteral("Off at first"))->checkState(), Qt::Checked);
        form.CancelBttn->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_FALSE(TLogger::isEnabled(QStringLiteral("DiagOff")));
    }
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        auto* form = qobject_cast<TDiagnosticOptionsForm*>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Diagnostic Options"));
        item(*form, QStringLiteral("On at first"))->setCheckState(Qt::Unchecked);
        item(*form, QStringLiteral("Off at first"))->setCheckState(Qt::Checked);
        QTest::keyClick(form->LogTypeList, Qt::Key_Return); // OK is the default button
    });
    EXPECT_TRUE(TDiagnosticOptionsForm::editDiagnostics(nullptr));
    EXPECT_FALSE(TLogger::isEnabled(QStringLiteral("DiagOn")));
    EXPECT_TRUE(TLogger::isEnabled(QStringLiteral("DiagOff")));
}

TEST_F(SmallWindowsTest, DiagnosticsOpensTheLogFileAndSavesABundleWhereAsked)
{
    const QString folder = appDataFolder(PodeskaSubPath);
    TLogger::openInFolder(folder);
    TDiagnosticOptionsForm form;
    form.show();
    form.OpenLogBttn->click();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(folder + QStringLiteral("diagnostic.log")));

    QString suggested;
    const QString chosen = home.path() + QStringLiteral("/bundle"); // the extension is added
    TDiagnosticOptionsForm::chooseBundlePath = [&](QWidget*, const QString& s) {
        suggested = s;
        return chosen;
    };
    form.SaveBundleBttn->click();
    EXPECT_TRUE(QFileInfo(suggested).fileName().startsWith(QLatin1String("Podeska-support-")));
    EXPECT_TRUE(QFile::exists(chosen + QStringLiteral(".tar.gz")));
    EXPECT_TRUE(form.BundleLabel->text().contains(chosen + QStringLiteral(".tar.gz")));

    // Cancelling the question saves nothing.
    TDiagnosticOptionsForm::chooseBundlePath = [](QWidget*, const QString&) { return QString(); };
    form.BundleLabel->clear();
    form.SaveBundleBttn->click();
    EXPECT_TRUE(form.BundleLabel->text().isEmpty());
    TLogger::close();
}

// What the bundle holds of the settings, through the window: never the edit password's digest,
// even in a file whose lines end in CR alone; the AV settings' values only when ticked. The
// bundle is the owner's alone, and a name that looks like an option is still a name to tar.
TEST_F(SmallWindowsTest, BundleLeavesSecretsOutAndAvSettingsUnlessTicked)
{
    const ScopedUmask open(0);
    QFile ini(options->filePath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\rwebLink=http://school.example/\rAccess=0123456789abcdef0123456789abcdef01234567\r"
              "[Macros]\rProjector=http://admin:secret@10.0.0.5/\r");
    ini.close();

    ModalDriver driver; // an error box would say why the bundle was not saved
    TDiagnosticOptionsForm form;
    form.show();
    EXPECT_EQ(form.IncludeAvSettingsCheck->text(), QStringLiteral("include AV settings"));
    EXPECT_FALSE(form.IncludeAvSettingsCheck->isChecked());
    const auto saveAndUnpack = [&](const QString& name) {
        const QString chosen = home.path() + QLatin1Char('/') + name + QStringLiteral(".tar.gz");
        TDiagnosticOptionsForm::chooseBundlePath = [chosen](QWidget*, const QString&) { return chosen; };
        form.SaveBundleBttn->click();
        EXPECT_EQ(filePermissions(chosen), 0600);
        const QString out = home.path() + QStringLiteral("/unpacked-") + name;
        QDir().mkpath(out);
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), chosen, QStringLiteral("-C"), out});
        EXPECT_TRUE(tar.waitForFinished(30000));
        EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
        return readAll(out + QLatin1Char('/') + name + QStringLiteral("/Options.ini"));
    };

    const QByteArray without = saveAndUnpack(QStringLiteral("-without"));
    EXPECT_EQ(without, "[General]\rwebLink=http://school.example/\r[Macros]\rProjector=\r");

    form.IncludeAvSettingsCheck->click();
    const QByteArray with = saveAndUnpack(QStringLiteral("--with"));
    EXPECT_EQ(
        with,
        "[General]\rwebLink=http://school.example/\r[Macros]\rProjector=http://admin:secret@10.0.0.5/\r");
    EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join(QLatin1Char('\n')).toStdString();
    TDiagnosticOptionsForm::chooseBundlePath = [](QWidget*, const QString&) { return QString(); };
}

TEST_F(SmallWindowsTest, AboutTwiceGivesOneWindowAndClosingFreesIt)
{
    TAboutForm* first = TAboutForm::Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    EXPECT_EQ(TAboutForm::Show(), first);
    EXPECT_EQ(windowsOf<TAboutForm>(), 1);
    EXPECT_EQ(first->VersionLabel->text(), QStringLiteral("Version: ") + fileVersionText());

    first->OnlineHelpLink->click();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl(TAboutForm::OnlineHelpAddress));

    ModalDriver driver;
    driver.then([](QWidget* modal) {
        auto* licenses = qobject_cast<TLicensesForm*>(modal);
        ASSERT_NE(licenses, nullptr);
        EXPECT_EQ(licenses->windowTitle(), QStringLiteral("Licenses"));
        const QString text = licenses->NoticeText->toPlainText();
        EXPECT_TRUE(text.contains(QLatin1String("FFmpeg")) && text.contains(QLatin1String("OpenJDK")));
        licenses->CloseBttn->click();
    });
    first->LicensesLink->click();
    EXPECT_TRUE(driver.done());

    QPointer<TAboutForm> closed = first;
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(TAboutForm::current(), nullptr);
    EXPECT_NE(TAboutForm::Show(), nullptr);
}

TEST_F(SmallWindowsTest, WelcomeIsOneWindowAndItsPictureAsksForTheSettings)
{
    options->showWelcomeWindow = false;
    int settingsRequests = 0;
    TWelcomeForm* welcome = TWelcomeForm::showNonModal(nullptr, [&] { ++settingsRequests; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(welcome));
    EXPECT_FALSE(welcome->ShowAtStartBox->isChecked());
    EXPECT_EQ(TWelcomeForm::showNonModal(nullptr, [&] { ++settingsRequests; }), welcome);
    EXPECT_EQ(windowsOf<TWelcomeForm>(), 1);

    QPointer<TWelcomeForm> window = welcome;
    welcome->SettingsPicture->click();
    EXPECT_EQ(settingsRequests, 0); // posted, for after the window has gone
    ASSERT_TRUE(waitUntil([&] { return settingsRequests == 1 && window.isNull(); }));
}

// Runs in a child process of the test below, which kills it once the box is unticked.
TEST(WelcomeChild, UntickTheBoxThenWait)
{
    const QString folder = qEnvironmentVariable("PODESKA_WELCOME_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of SmallWindowsTest.WelcomeUntickIsOnDiskBeforeAKill";
    TAppOptions options(folder + QStringLiteral("/Options.ini"));
    TAppOptions::setInstance(&options);
    TWelcomeForm* welcome = TWelcomeForm::showNonModal(nullptr, {});
    ASSERT_TRUE(welcome->ShowAtStartBox->isChecked());
    welcome->ShowAtStartBox->click();
    printf("unticked\n");
    fflush(stdout);
    waitUntil([] { return false; }, 60000);
}

TEST_F(SmallWindowsTest, WelcomeUntickIsOnDiskBeforeAKill)
{
    ASSERT_TRUE(options->save());
    ASSERT_TRUE(readAll(options->filePath()).contains("showWelcomeWindow=1"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PODESKA_WELCOME_CHILD"), home.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WelcomeChild.UntickTheBoxThenWait")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said; // the line may come in pieces
    ASSERT_TRUE(waitUntil(
        [&] {
            said += child.readAllStandardOutput();
            return said.contains("unticked");
        },
        20000));
    child.kill(); // SIGKILL: nothing more is written
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QByteArray ini = readAll(options->filePath());
    EXPECT_TRUE(ini.contains("showWelcomeWindow=0")) << ini.toStdString();
    EXPECT_FALSE(TAppOptions(options->filePath()).showWelcomeWindow);
}

TEST_F(SmallWindowsTest, BrowserHistoryDropsTheSecondEntryForTheSixteenthAddress)
{
    TBrowserForm browser;
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    const auto address = [](int i) { return QStringLiteral("http://cm.example/page%1").arg(i); };
    const auto go = [&](const QString& text, bool byEnter) {
        browser.AddressBox->setEditText(QStringLiteral("  ") + text + QStringLiteral(" "));
        if (byEnter)
            QTest::keyClick(browser.AddressBox->lineEdit(), Qt::Key_Return);
        else
            browser.GoBttn->click();
    };
    for (int i = 0; i < 15; ++i)
        go(address(i), i % 2 == 0);
    EXPECT_EQ(opened.urls.size(), 15); // one opening per "Go" or Enter
    EXPECT_EQ(browser.AddressBox->count(), 15);

    go(address(15), false);
    QStringList expected{address(0)};
    for (int i = 2; i <= 15; ++i)
        expected << address(i);
    EXPECT_EQ(browser.history().entries(), expected);
    ASSERT_EQ(browser.AddressBox->count(), 15);
    EXPECT_EQ(browser.AddressBox->itemText(1), address(2));
    EXPECT_EQ(browser.AddressBox->currentText(), address(15));

    // An address already listed is opened again but keeps its place.
    go(address(4), true);
    EXPECT_EQ(opened.urls.size(), 17);
    EXPECT_EQ(opened.urls.last(), QUrl(address(4)));
    EXPECT_EQ(browser.history().entries(), expected);
    EXPECT_EQ(browser.AddressBox->currentText(), address(4));
    EXPECT_EQ(browser.AddressBox->currentIndex(), 3);
}

// "Parvix" starts `java -jar Parvix.jar` in the program's folder; a stand-in java tells how.
TEST_F(SmallWindowsTest, ParvixRunsJavaInTheProgramFolder)
{
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("java-ran"));
    QFile java(bin.filePath(QStringLiteral("java")));
    ASSERT_TRUE(java.open(QIODevice::WriteOnly));
    java.write("#!/bin/sh\necho \"$PWD|$*\" > \"" + record.toUtf8() + ".tmp\"\nmv \"" + record.toUtf8() +
               ".tmp\" \"" + record.toUtf8() + "\"\n");
    java.close();
    java.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);

    TBrowserForm browser;
    browser.ParvixBttn->click();
    const bool ran = waitUntil([&] { return QFile::exists(record); });
    qputenv("PATH", oldPath);
    ASSERT_TRUE(ran);
    EXPECT_EQ(readAll(record).trimmed(), (executableFolder() + QStringLiteral("|-jar Parvix.jar")).toUtf8());
}

TEST_F(SmallWindowsTest, EveryControlHasAnAccessibleName)
{
    TLogger::registerLogType(QStringLiteral("DiagNamed"), QStringLiteral("Named"), false);
    TDiagnosticOptionsForm diagnostics;
    TLicensesForm licenses;
    TBrowserForm browser;
    TAboutForm* about = TAboutForm::Show();
    TWelcomeForm* welcome = TWelcomeForm::showNonModal(nullptr, {});
    for (QWidget* window :
         std::initializer_list<QWidget*>{&diagnostics, &licenses, &browser, about, welcome}) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const TAccessibleNamesReport report = checkAccessibleNames(window);
        EXPECT_GT(report.controls, 1) << window->objectName().toStdString();
        EXPECT_TRUE(report.unnamed.isEmpty()) << window->objectName().toStdString() << ": "
                                              << report.unnamed.join(QStringLiteral(", ")).toStdString();
    }
}

// Pictures for the documentation, saved only when PODESKA_CAPTURE_SHOTS names a folder.
TEST_F(SmallWindowsTest, Pictures)
{
    const QString folder = qEnvironmentVariable("PODESKA_CAPTURE_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PODESKA_CAPTURE_SHOTS names no folder";
    QDir().mkpath(folder);
    const auto save = [&](QWidget* window, const char* name) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        spinEvents(50);
        EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QString::fromLatin1(name)))) << name;
    };
    for (const auto& [name, description] :
         {std::pair{"LogTypeTowerManager", "Tower Manager"}, std::pair{"LogTypeTrelm", "Recording Module"},
          std::pair{"LogTypeFirmwareUpdate", "Firmware Update"}, std::pair{"GeneralLogging", "General"}})
        TLogger::registerLogType(QString::fromLatin1(name), QString::fromLatin1(description), false);
    TLogger::enable(QStringLiteral("GeneralLogging"), true);
    TDiagnosticOptionsForm diagnostics;
    diagnostics.LogFileEdit->setText(home.path() + QStringLiteral("/Velunor/VNPodeska/diagnostic.log"));
    save(&diagnostics, "diagnostics.png");
    save(TAboutForm::Show(), "about.png");
    TLicensesForm licenses;
    save(&licenses, "licenses.png");
    save(TWelcomeForm::showNonModal(nullptr, {}), "welcome.png");
    TBrowserForm browser;
    browser.navigate(QStringLiteral("http://cm.example/firmware"));
    save(&browser, "browser.png");
}

} // namespace
