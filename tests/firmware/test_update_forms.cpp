/*
 * Tests the firmware download confirmation dialog and the progress window. Dialog answers come
 * from onNextModal, which must be armed before the blocking call, because its timer only fires
 * inside that dialog's own event loop. The progress tests drive TProgressForm only through its
 * static open, setBar, setValue and close calls, which act on one current window that
 * TProgressForm::current() returns. The last test runs a real download from an UpdateSimulator
 * through downloadFirmwareWithProgress and watches the bar of that window.
 */
#include "ConfirmFirmwareDownloadFrm.h"
#include "FirmwareDownloadWithProgress.h"
#include "FirmwareFileRules.h"
#include "ProgressFrm.h"
#include "TestUtils.h"
#include "UpdateSimulator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Details for the named image, judged by tower rules for firmware 1.45; the description defaults
// to empty, which the form replaces with its stock notes (first case of ShowsVersionAndNotes).
TFirmwareUpdateFileDetails details(const char* name, const char* description = "")
{
    TFirmwareUpdateFileDetails d(QString::fromLatin1(name),
                                 TFirmwareFileRules(QStringLiteral("1.45"), false));
    d.description = QString::fromLatin1(description);
    return d;
}

// Runs `step` on the next modal window once it is on top and active: keyboard shortcuts such as
// Alt+Y reach only the active window (under load the activation may come a moment after the show).
void onNextModal(std::function<void(QWidget*)> step)
{
    // The timer has no parent: it deletes itself once the step has run, and until an active modal
    // window appears it keeps polling.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isActiveWindow()) {
            // Stopping before the step means a step that processes events (as QTest::keyClick may)
            // cannot be run a second time by the same timer.
            poll->stop();
            poll->deleteLater();
            step(modal);
        }
    });
    // Polls every 10 ms; timeouts are only delivered while an event loop runs, such as the modal
    // loop of the call that follows.
    poll->start(10);
}

TEST(ConfirmFirmwareDownloadFormTest, ShowsVersionAndNotes)
{
    // An empty description shows the stock text; any other is shown as given, newline and tab
    // included.
    const struct
    {
        const char* description;
        const char* shown;
    } cases[] = {
        {"", "General performance and stability improvements."},
        {"Faster start\n\tquieter fan", "Faster start\n\tquieter fan"},
    };
    for (const auto& c : cases) {
        TConfirmFirmwareDownloadForm form(details("7314_A_EN-US_1_60.bin.qbm", c.description));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Confirm Firmware Download"));
        // The version comes from the file name: "..._1_60.bin.qbm" reads as v1.60.
        EXPECT_EQ(form.versionLabel->text(), QStringLiteral("Update v1.60 is available"));
        EXPECT_EQ(form.detailsMemo->toPlainText(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(form.detailsMemo->isReadOnly());
        EXPECT_EQ(form.detailsMemo->tabStopDistance(), 64);
        EXPECT_FALSE(form.detailsMemo->accessibleName().isEmpty());
        // Yes being the default button is what makes Enter answer true in the next test.
        EXPECT_TRUE(form.YesBttn->isDefault());
    }
}

TEST(ConfirmFirmwareDownloadFormTest, AnswersFromKeyboardAndButtons)
{
    // Each case answers the dialog its own way and gives the value confirmDownloadOfFirmware must
    // return: Enter and Alt+Y accept, Escape and No decline.
    const struct
    {
        const char* what;
        std::function<void(QWidget*)> answer;
        bool expected;
    } cases[] = {
        {"Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, true},
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
        {"No", [](QWidget* w) { static_cast<TConfirmFirmwareDownloadForm*>(w)->NoBttn->click(); }, false},
        {"Alt+Y", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Y, Qt::AltModifier); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Armed first: confirmDownloadOfFirmware does not return until the dialog is answered, and
        // the answer arrives from the polling timer inside its modal loop.
        onNextModal(c.answer);
        EXPECT_EQ(TConfirmFirmwareDownloadForm::confirmDownloadOfFirmware(
                      nullptr, details("7314_A_EN-US_1_60.bin.qbm")),
                  c.expected);
    }
}

TEST(ProgressFormTest, OpenSetAndClose)
{
    QWidget owner;
    // The third argument true gives the busy bar checked below.
    TProgressForm::open(&owner, QStringLiteral("Working"), true, 0);
    // QPointer goes null when the window is deleted, which the end of the test waits for.
    QPointer<TProgressForm> form = TProgressForm::current();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->parentWidget(), &owner);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Please Wait"));
    // No close button in the title bar.
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form->infoLabel->text(), QStringLiteral("Working"));
    EXPECT_EQ(form->progressBar->maximum(), 0); // busy
    EXPECT_EQ(form->iconImage->property("iconIndex").toInt(), 0);

    form->subInfoLabel->setText(QStringLiteral("left over"));
    // Reopening reuses the current window and clears the sub info left on it; the bar now runs
    // from 1 to 100 and stands at 1.
    TProgressForm::open(&owner, QStringLiteral("Downloading"), false, 1);
    EXPECT_EQ(TProgressForm::current(), form.data()); // the one window again
    EXPECT_EQ(form->subInfoLabel->text(), QString());
    EXPECT_EQ(form->progressBar->minimum(), 1);
    EXPECT_EQ(form->progressBar->maximum(), 100);
    EXPECT_EQ(form->progressBar->value(), 1);
    EXPECT_EQ(form->iconImage->property("iconIndex").toInt(), 1);
    TProgressForm::open(&owner, QStringLiteral("Downloading"), false, 7); // keeps the icon
    EXPECT_EQ(form->iconImage->property("iconIndex").toInt(), 1);

    // setBar makes the range 0 to the given size and resets the value to 0.
    TProgressForm::setBar(5000);
    EXPECT_EQ(form->progressBar->minimum(), 0);
    EXPECT_EQ(form->progressBar->maximum(), 5000);
    EXPECT_EQ(form->progressBar->value(), 0);
    TProgressForm::setValue(2500);
    EXPECT_EQ(form->progressBar->value(), 2500);
    TProgressForm::setBar(qint64(6) << 32); // larger than the bar's range
    TProgressForm::setValue(qint64(3) << 32);
    // Whatever scaled maximum the bar took for 6 << 32, the value 3 << 32 must show as exactly
    // half of it.
    EXPECT_EQ(form->progressBar->value() * 2, form->progressBar->maximum());

    // Escape does not close the progress window; only TProgressForm::close does.
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    // close clears current() at once, but the window is deleted later, hence the wait on the
    // QPointer.
    TProgressForm::close();
    EXPECT_FALSE(TProgressForm::current());
    EXPECT_TRUE(waitUntil([&] { return form.isNull(); }));
    TProgressForm::setValue(10); // nothing open: nothing happens
}

TEST(ProgressFormTest, DownloadRunsTheBarToTheFileSize)
{
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("data"));
    QDir(root.path()).mkdir(QStringLiteral("server"));
    QFile image(root.filePath(QStringLiteral("server/7314_A_EN-US_1_60.bin.qbm")));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    // 8000 bytes: the four bytes "oxem" and 7996 more.
    image.write(QByteArray("oxem") + QByteArray(7996, 'q'));
    image.close();
    updatesim::Config config;
    config.folder = root.filePath(QStringLiteral("server")).toStdString();
    // 1000-byte chunks 5 ms apart: eight chunks, so the bar moves several times during the
    // download.
    config.chunkBytes = 1000;
    config.chunkDelayMs = 5;
    updatesim::UpdateSimulator sim(config);
    ASSERT_TRUE(sim.start());
    TUpdateManagerSettings settings;
    settings.dataFolder = root.filePath(QStringLiteral("data"));
    settings.serverUrl = QString::fromStdString(sim.baseUrl());
    settings.towerRules = [] { return TFirmwareFileRules(QStringLiteral("1.45"), false); };
    TUpdateManager manager(settings);

    TFirmwareUpdateFileDetails file = details("7314_A_EN-US_1_60.bin.qbm");
    // filesize is set to the real 8000 bytes; the bar's maximum is expected to equal it.
    file.filesize = 8000;
    QWidget owner;
    // Opened here so there is a window to watch; the pointer taken next is that window, and the
    // bar changes below come from it.
    TProgressForm::open(&owner, QString(), true, 0); // the download takes over the one window
    TProgressForm* form = TProgressForm::current();
    int barMaximum = -1;
    int highest = -1;
    bool shown = false;
    // Records, at each bar change, whether the window was visible with the download text, the
    // bar's maximum, and the highest value seen.
    QObject::connect(form->progressBar, &QProgressBar::valueChanged, form, [&](int value) {
        shown = form->isVisible() &&
                form->infoLabel->text() == QStringLiteral("Downloading update file. Please wait...");
        barMaximum = form->progressBar->maximum();
        highest = std::max(highest, value);
    });
    // Returns only when the download has ended; by then the window is closed, so current() is null
    // next.
    EXPECT_EQ(downloadFirmwareWithProgress(&owner, manager, file), UpdateDownloadComplete);
    EXPECT_TRUE(shown);
    EXPECT_EQ(barMaximum, 8000);
    EXPECT_EQ(highest, 8000);
    EXPECT_FALSE(TProgressForm::current());

    file.filename = QStringLiteral("7314_A_EN-US_1_70.bin.qbm"); // not on the server
    // The failed download also leaves no progress window open.
    EXPECT_EQ(downloadFirmwareWithProgress(&owner, manager, file), ErrorCouldNotConnectToUpdateServer);
    EXPECT_FALSE(TProgressForm::current());
}

} // namespace
