// The main window opens the welcome, about and maintenance windows.
#include "AboutFrm.h"
#include "BrowserFrm.h"
#include "MainFrm.h"
#include "MainWindowTowerFixture.h"
#include "WelcomeFrm.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using MainWindowSmallWindowsTest = MainWindowTowerTest;

// Counts top-level widgets of the given form type that are visible. A window that is hidden but
// not yet deleted does not count.
template <class Form> int shownWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<Form*>(w) != nullptr && w->isVisible();
    return n;
}

TEST_F(MainWindowSmallWindowsTest, WelcomeAfterStartUpThenFromHelpAndItsPictureOpensTheOptions)
{
    ASSERT_TRUE(TAppOptions::instance().showWelcomeWindow); // the default
    startUp();
    ASSERT_TRUE(waitUntil([] { return TWelcomeForm::current() && TWelcomeForm::current()->isVisible(); }));
    // The next trigger is only meaningful once current() has gone back to nullptr, which shows the
    // first window is really gone.
    TWelcomeForm::current()->CloseBttn->click();
    ASSERT_TRUE(waitUntil([] { return TWelcomeForm::current() == nullptr; }));

    form->WelcomeItem->trigger();
    // Triggering twice must bring up the existing welcome window rather than open a second one.
    form->WelcomeItem->trigger();
    ASSERT_NE(TWelcomeForm::current(), nullptr);
    EXPECT_EQ(shownWindows<TWelcomeForm>(), 1);

    // The picture does what "Options..." does, once the welcome window has gone; the settings
    // dialog itself is left out here.
    QObject::disconnect(form->OptionsItem, &QAction::triggered, nullptr, nullptr);
    int optionsRequests = 0;
    bool welcomeGoneFirst = false;
    QObject::connect(form->OptionsItem, &QAction::triggered, [&] {
        ++optionsRequests;
        welcomeGoneFirst = TWelcomeForm::current() == nullptr || !TWelcomeForm::current()->isVisible();
    });
    TWelcomeForm::current()->SettingsPicture->click();
    EXPECT_TRUE(waitUntil([&] { return optionsRequests == 1 && TWelcomeForm::current() == nullptr; }));
    EXPECT_TRUE(welcomeGoneFirst);
}

TEST_F(MainWindowSmallWindowsTest, AboutTwiceIsOneWindowAndTheBrowserKeyNeedsMaintenanceMode)
{
    TAppOptions::instance().showWelcomeWindow = false;
    startUp();
    EXPECT_EQ(TWelcomeForm::current(), nullptr);
    form->AboutItem->trigger();
    form->AboutItem->trigger();
    EXPECT_EQ(shownWindows<TAboutForm>(), 1);
    TAboutForm::current()->close();

    // The window is made active so that QTest::keyClick reaches the form's key handling.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    const auto keys = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    QTest::keyClick(form.get(), Qt::Key_C, keys);
    // Gives a browser window time to appear, so the count of 0 shows that none opened.
    spinEvents(100);
    EXPECT_EQ(shownWindows<TBrowserForm>(), 0);
    // The same Ctrl+Alt+Shift+C is sent again, and now that MfgMode is on it must open exactly one
    // browser window.
    TAppOptions::instance().MfgMode = true;
    QTest::keyClick(form.get(), Qt::Key_C, keys);
    EXPECT_TRUE(waitUntil([] { return shownWindows<TBrowserForm>() == 1; }));
}

} // namespace
