// The main window opens the control panel from its "Control" button and menu item, and its close
// sequence closes the panel (leaving edit mode, which saves the layout) and stops the queue.
#include "ActionQueue.h"
#include "ControlLayout.h"
#include "ControlPanelFrm.h"
#include "MacroList.h"
#include "MainFrm.h"
#include "ProcessInit.h"
#include "TestUtils.h"

#include <QAction>
#include <QFile>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const bool kWithoutRecordingModule = [] {
    TMainForm::startRecordingModule = false;
    return true;
}();

TEST(MainWindowControl, OpensThePanelAndClosesItOnExit)
{
    ScopedDataHome home;
    ProcessInit::initialise();
    auto form = std::make_unique<TMainForm>();
    form->settleDelayMs = 20;
    bool completed = false;
    QObject::connect(form.get(), &TMainForm::startupCompleted, [&] { completed = true; });
    form->show();
    ASSERT_TRUE(waitUntil([&] { return completed; }));

    ASSERT_TRUE(form->ControlBttn->isVisible());
    form->ControlBttn->click();
    TControlPanelForm* panel = TControlPanelForm::sharedInstance();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    form->ControlItem->trigger(); // the same panel, brought forward
    EXPECT_EQ(TControlPanelForm::sharedInstance(), panel);

    panel->EditBttnClick();
    ASSERT_TRUE(panel->editMode());
    panel->layout().buttons[0].title = QStringLiteral("Edited");
    const QString layoutPath = TControlLayout::userLayoutPath();
    QFile::remove(layoutPath);

    // The close sequence is refused until the short settle time has passed.
    ASSERT_TRUE(waitUntil([&] {
        form->close();
        return !form->isVisible();
    }));
    EXPECT_TRUE(waitUntil([] { return TControlPanelForm::sharedInstance() == nullptr; }));
    EXPECT_FALSE(VNActionCommsQueueThread::isRunning());
    TControlLayout saved;
    VNMacroList settings;
    ASSERT_TRUE(saved.load(layoutPath, ESettingsImport::AddMissing, settings));
    EXPECT_EQ(saved.buttons[0].title, QStringLiteral("Edited"));

    form.reset();
    ProcessInit::finalise();
}

} // namespace
