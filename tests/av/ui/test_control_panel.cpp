// The control panel window: its size for the visible buttons, edit mode behind the password,
// presses in normal use, and the layout file on leaving edit mode, import and export.
#include "ActionResultsFrm.h"
#include "EditControlFrm.h"
#include "ModalDriver.h"
#include "MoveableBttn.h"
#include "PanelFixture.h"
#include "RequestPasswordFrm.h"
#include "SetPasswordFrm.h"
#include "Utils.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Eight default specs are built and each listed index is marked hidden; indexes must lie in 0 to
// 7.
QList<ButtonSpec> withHidden(std::initializer_list<int> hidden)
{
    QList<ButtonSpec> buttons(8);
    for (int i : hidden)
        buttons[i].visible = false;
    return buttons;
}

// The grid has four columns of two 128×64 buttons, 6 pixels apart. The column pitch is 134 and the
// rows sit at y 6 and 76, so the full area is 6 + 4×134 = 542 wide and 6 + 2×70 = 146 high.
// Right-hand columns that are wholly hidden are dropped: with 6 and 7 hidden the width is 6 +
// 3×134 = 408, and with only column 0 left it is 140. A hidden middle column keeps its place.
TEST_F(PanelTest, SizeFollowsTheVisibleButtons)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> hidden;
        QSize area;
        int secondRowTop;
    };
    // If a whole row is hidden, the height drops to 76. With the even buttons hidden, the odd ones
    // move up to y 6. With every button hidden, one 140×76 cell remains.
    const Case cases[] = {
        {"none hidden", {}, QSize(542, 146), 76},
        {"6 and 7 hidden", {6, 7}, QSize(408, 146), 76},
        {"2 to 7 hidden", {2, 3, 4, 5, 6, 7}, QSize(140, 146), 76},
        {"odd buttons hidden", {1, 3, 5, 7}, QSize(542, 76), 76},
        {"even buttons hidden", {0, 2, 4, 6}, QSize(542, 76), 6},
        {"a gap in the middle column stays", {2, 3}, QSize(542, 146), 76},
        {"all hidden", {0, 1, 2, 3, 4, 5, 6, 7}, QSize(140, 76), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its own layout before opening the panel, so the panel reads that case's
        // file.
        ASSERT_TRUE(writeUserLayout(withHidden(c.hidden)));
        TControlPanelForm* panel = openPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->layoutArea()->size(), c.area);
        // The window is expected to be 29 pixels taller than the button area, whatever the case.
        EXPECT_EQ(panel->size(), c.area + QSize(0, 29));
        for (int i = 0; i < 8; ++i) {
            const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), i) != c.hidden.end();
            EXPECT_EQ(panel->control(i)->isVisible(), !hidden) << i;
            EXPECT_EQ(panel->control(i)->pos(), QPoint(6 + 134 * (i / 2), i % 2 == 0 ? 6 : c.secondRowTop))
                << i;
            EXPECT_EQ(panel->control(i)->size(), QSize(128, 64));
        }
        // Edit mode shows the whole grid, hidden buttons drawn disabled.
        panel->EditBttnClick();
        ASSERT_TRUE(panel->editMode());
        EXPECT_EQ(panel->layoutArea()->size(), QSize(542, 146));
        for (int i = 0; i < 8; ++i) {
            EXPECT_TRUE(panel->control(i)->isVisible());
            EXPECT_EQ(panel->control(i)->pos().y(), i % 2 == 0 ? 6 : 76);
            EXPECT_EQ(panel->control(i)->drawnDisabled(),
                      std::find(c.hidden.begin(), c.hidden.end(), i) != c.hidden.end());
        }
        // The panel is closed, and the test waits until it is gone, so that the next openPanel
        // builds a new panel from the next case's file.
        TControlPanelForm::hideSharedInstance();
        ASSERT_TRUE(waitUntil([] { return TControlPanelForm::sharedInstance() == nullptr; }));
    }
}

TEST_F(PanelTest, TitlesFromTheFile)
{
    QList<ButtonSpec> buttons(3);
    // The title holds escaped carriage return and line feed references, so it reads as two lines
    // and the control is expected to wrap its words.
    buttons[0].title = QStringLiteral("Two&#13;&#10;Lines");
    buttons[1].title = QStringLiteral("Lights");
    buttons[2].title = QStringLiteral("Screen");
    ASSERT_TRUE(writeUserLayout(buttons));
    TControlPanelForm* panel = openPanel();
    EXPECT_TRUE(panel->control(0)->wordWrap());
    EXPECT_FALSE(panel->control(1)->wordWrap());
    EXPECT_EQ(panel->control(1)->text(), QStringLiteral("Lights"));
    // Buttons the file does not mention keep their caption.
    EXPECT_EQ(panel->control(3)->text(), QStringLiteral("Button"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Control Panel"));
}

TEST_F(PanelTest, EditModeAsksForThePassword)
{
    ASSERT_TRUE(writeUserLayout(QList<ButtonSpec>(8)));
    ASSERT_TRUE(PasswordLock::setPassword(*options, QStringLiteral("teach")));
    TControlPanelForm* panel = openPanel();
    // enter builds a handler for the password request: a null text presses Cancel, and any other
    // text is typed in and confirmed.
    auto enter = [](const char* text) {
        return [text](QWidget* w) {
            auto* form = qobject_cast<TRequestPasswordForm*>(w);
            ASSERT_NE(form, nullptr);
            if (!text) {
                form->CancelBttn->click();
                return;
            }
            form->PasswordEdit->setText(QString::fromUtf8(text));
            form->OKBttn->click();
        };
    };
    // A wrong password and a cancel must end the same way: the same message, no edit mode, no
    // editor and an unchanged caption.
    for (const char* wrong : std::initializer_list<const char*>{"teacher", nullptr}) {
        ModalDriver driver;
        driver.then(enter(wrong));
        panel->EditBttnClick();
        EXPECT_EQ(driver.messages, QStringList{QStringLiteral("The password you entered is not valid.")});
        EXPECT_FALSE(panel->editMode());
        EXPECT_EQ(TEditControlForm::sharedInstance(), nullptr);
        EXPECT_EQ(panel->EditBttn->text(), QStringLiteral("&Edit"));
    }
    ModalDriver driver;
    // The correct password with extra spaces around it is accepted, so the entry is expected to be
    // trimmed before it is checked.
    driver.then(enter("  teach "));
    panel->EditBttnClick();
    EXPECT_TRUE(driver.messages.isEmpty());
    ASSERT_TRUE(panel->editMode());
    // In edit mode the panel's button reads Save, and button 0 starts out selected and
    // highlighted.
    EXPECT_EQ(panel->EditBttn->text(), QStringLiteral("&Save"));
    ASSERT_NE(TEditControlForm::sharedInstance(), nullptr);
    EXPECT_EQ(TEditControlForm::sharedInstance()->selectedButton(), 0);
    EXPECT_TRUE(panel->control(0)->highlighted());
    EXPECT_FALSE(panel->control(1)->highlighted());

    // A mouse press selects; a click from the keyboard does too.
    QTest::mousePress(panel->control(3), Qt::LeftButton);
    QTest::mouseRelease(panel->control(3), Qt::LeftButton);
    EXPECT_TRUE(panel->control(3)->highlighted());
    EXPECT_FALSE(panel->control(0)->highlighted());
    EXPECT_EQ(TEditControlForm::sharedInstance()->selectedButton(), 3);
    panel->control(5)->setFocus();
    QTest::keyClick(panel->control(5), Qt::Key_Space);
    EXPECT_EQ(panel->selectedButton(), 5);

    // Closing the editor alone (Escape) keeps edit mode; the panel's button leaves it.
    QTest::keyClick(TEditControlForm::sharedInstance(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return TEditControlForm::sharedInstance() == nullptr; }));
    EXPECT_TRUE(panel->editMode());
    panel->EditBttnClick();
    EXPECT_FALSE(panel->editMode());
    EXPECT_FALSE(panel->control(5)->highlighted());
}

TEST_F(PanelTest, RemovingThePasswordWithTextInTheEditsOpensEditModeFreely)
{
    ASSERT_TRUE(PasswordLock::setPassword(*options, QStringLiteral("teach")));
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<TSetPasswordForm2*>(w);
        ASSERT_NE(form, nullptr);
        // Both password fields hold text, but Disable is chosen, and PasswordRequired reporting
        // false shows the text is ignored.
        form->NewPasswordEdit->setText(QStringLiteral("abc"));
        form->ConfirmPasswordEdit->setText(QStringLiteral("abc"));
        form->DisableRadio->click();
        form->OKBttn->click();
    });
    TSetPasswordForm2 form(PasswordLock::isPasswordSet(*options));
    ASSERT_EQ(form.exec(), QDialog::Accepted);
    ASSERT_FALSE(form.PasswordRequired());
    // The dialog only reports the choice; clearing is done here, and the file is reread to confirm
    // the stored value is empty.
    PasswordLock::clearPassword(*options);
    EXPECT_TRUE(TAppOptions(options->filePath()).controlEditingPassword.isEmpty());

    // Should the panel still ask, the request is cancelled (and counted below).
    driver.then([](QWidget* w) {
        if (auto* request = qobject_cast<TRequestPasswordForm*>(w))
            request->CancelBttn->click();
    });
    TControlPanelForm* panel = openPanel();
    panel->EditBttnClick();
    EXPECT_TRUE(panel->editMode());
    // One title is recorded, that of the set-password dialog above, which shows that no password
    // request appeared.
    EXPECT_EQ(driver.titles.size(), 1);
}

TEST_F(PanelTest, EnteringEditModeDropsQueuedActions)
{
    // The test relies on this server keeping the first request waiting, so the other two actions
    // stay queued behind it.
    LoopbackHttp slow(/*silent*/ true);
    QList<ButtonSpec> buttons(8);
    buttons[0].actionsXml = httpActionXml(QStringLiteral("one"), slow.url()) +
                            httpActionXml(QStringLiteral("two"), slow.url()) +
                            httpActionXml(QStringLiteral("three"), slow.url());
    ASSERT_TRUE(writeUserLayout(buttons));
    TControlPanelForm* panel = openPanel();
    panel->control(0)->click();
    EXPECT_TRUE(panel->control(0)->sending());
    ASSERT_TRUE(waitUntil([&] { return slow.requests == 1; }));

    // Entering edit mode while the first request is still open must stop the sending state and the
    // queue thread.
    panel->EditBttnClick();
    ASSERT_TRUE(panel->editMode());
    ASSERT_TRUE(waitUntil([&] { return !panel->control(0)->sending(); }));
    EXPECT_FALSE(VNActionCommsQueueThread::isRunning());
    spinEvents(300); // many times the queue's 20 ms pause: the other two would have connected
    // Only the first of the three actions ever connected, and dropping the rest does not count as
    // a failure.
    EXPECT_EQ(slow.connections, 1);
    EXPECT_FALSE(panel->control(0)->failed());
}

TEST_F(PanelTest, APressShowsFailureUntilTheNextGoodPress)
{
    LoopbackHttp good;
    ReservedPort closed; // bound, never listening: connections are refused
    QList<ButtonSpec> buttons(8);
    buttons[0].title = QStringLiteral("Lights");
    buttons[0].actionsXml =
        httpActionXml(QStringLiteral("Dim"), good.url()) +
        httpActionXml(QStringLiteral("Blinds"), QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()));
    ASSERT_TRUE(writeUserLayout(buttons));
    TControlPanelForm* panel = openPanel();
    VNMoveableButton* b = panel->control(0);
    // Return on a focused button runs its actions just as a click does; the wait covers both the
    // failure flag and the end of sending.
    QTest::keyClick(b, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return b->failed() && !b->sending(); }));
    // The tooltip names only the action that failed, not Dim, which succeeded.
    EXPECT_TRUE(b->toolTip().startsWith(QStringLiteral("Blinds: "))) << b->toolTip().toStdString();
    EXPECT_FALSE(b->toolTip().contains(QStringLiteral("Dim")));
    EXPECT_EQ(good.requests, 1);

    // Removing the failing action straight from the layout in memory leaves only Dim for the next
    // press.
    panel->layout().buttons[0].actions.pop_back();
    b->click();
    // The request is awaited first, then the failure flag is awaited separately, since it may
    // clear after sending ends; a good press leaves an empty tooltip.
    ASSERT_TRUE(waitUntil([&] { return !b->sending() && good.requests == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !b->failed(); }));
    EXPECT_TRUE(b->toolTip().isEmpty());
}

TEST_F(PanelTest, AskBeforeRunning)
{
    LoopbackHttp server;
    QList<ButtonSpec> buttons(8);
    buttons[2].title = QStringLiteral("Bell");
    buttons[2].askBeforeRunning = true;
    buttons[2].actionsXml = httpActionXml(QStringLiteral("Ring"), server.url());
    ASSERT_TRUE(writeUserLayout(buttons));
    TControlPanelForm* panel = openPanel();
    ModalDriver driver;
    // The first answer, No, must block the press entirely; the second, Yes, lets the request
    // through, and both presses ask the question.
    driver.answer(QMessageBox::No);
    panel->control(2)->click();
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Run \"Bell\"?")});
    EXPECT_FALSE(panel->control(2)->sending());
    driver.answer(QMessageBox::Yes);
    panel->control(2)->click();
    ASSERT_TRUE(waitUntil([&] { return server.requests == 1; }));
    EXPECT_EQ(driver.messages.size(), 2);
}

TEST_F(PanelTest, TestButtonListsWhatEachActionDid)
{
    LoopbackHttp good;
    ReservedPort closed;
    QList<ButtonSpec> buttons(8);
    buttons[0].actionsXml =
        httpActionXml(QStringLiteral("Dim"), good.url()) +
        httpActionXml(QStringLiteral("Blinds"), QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()));
    ASSERT_TRUE(writeUserLayout(buttons));
    TControlPanelForm* panel = openPanel();
    panel->EditBttnClick();
    TEditControlForm* editor = TEditControlForm::sharedInstance();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->TestBttn->isEnabled());
    editor->TestBttn->click();
    TActionResultsForm* results = editor->resultsForm();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    ASSERT_TRUE(waitUntil([&] { return results->finished(); }));
    // One row for each action: column 0 holds the name, column 1 the result (an HTTP 200 for Dim,
    // "Failed: " for the refused port) and column 2 the time taken in ms.
    ASSERT_EQ(results->ResultList->topLevelItemCount(), 2);
    EXPECT_EQ(results->ResultList->topLevelItem(0)->text(0), QStringLiteral("Dim"));
    EXPECT_TRUE(results->ResultList->topLevelItem(0)->text(1).contains(QStringLiteral("200")));
    EXPECT_TRUE(results->ResultList->topLevelItem(1)->text(1).startsWith(QStringLiteral("Failed: ")));
    EXPECT_TRUE(results->ResultList->topLevelItem(1)->text(2).endsWith(QStringLiteral(" ms")));
    EXPECT_EQ(good.requests, 1);
}

TEST_F(PanelTest, LeavingEditModeSavesEvenWithoutChanges)
{
    ASSERT_TRUE(writeUserLayout(withHidden({3})));
    const QByteArray before = readFile(TControlLayout::userLayoutPath());
    TControlPanelForm* panel = openPanel();
    panel->EditBttnClick();
    // Entering and leaving edit mode with no edits in between still rewrites the file. The bytes
    // differ from the hand-written file, but the hidden flag and the default title survive.
    panel->EditBttnClick();
    const QByteArray after = readFile(TControlLayout::userLayoutPath());
    EXPECT_NE(after, before); // rewritten by the program, not the hand-made file any more
    TControlLayout reread;
    VNMacroList settings;
    ASSERT_TRUE(reread.load(TControlLayout::userLayoutPath(), ESettingsImport::AddMissing, settings));
    EXPECT_FALSE(reread.buttons[3].visible);
    EXPECT_EQ(reread.buttons[0].title, QStringLiteral("B"));
}

// The folder can be made unwritable for root too (immutable), else by its mode.
class ReadOnlyFolder
{
public:
    // For root a mode change would not stop writes, so the immutable flag is set through ioctl;
    // any other user gets mode 0555. Each path records whether it worked, so the destructor undoes
    // only what was done.
    explicit ReadOnlyFolder(const QString& path) : m_path(path.toLocal8Bit())
    {
        if (geteuid() == 0) {
            const int fd = open(m_path.constData(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0)
                close(fd);
        } else {
            m_chmod = chmod(m_path.constData(), 0555) == 0;
        }
    }
    // Only the immutable bit is cleared and the other flags are kept; the mode, if changed, is set
    // to 0755 rather than to what it was before.
    ~ReadOnlyFolder()
    {
        if (m_immutable) {
            const int fd = open(m_path.constData(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            close(fd);
        }
        if (m_chmod)
            chmod(m_path.constData(), 0755);
    }
    // If neither step worked, the folder is still writable and the test skips.
    bool active() const { return m_immutable || m_chmod; }

private:
    QByteArray m_path;
    bool m_immutable = false;
    bool m_chmod = false;
};

TEST_F(PanelTest, AnUnwritableFolderKeepsTheOldFile)
{
    ASSERT_TRUE(writeUserLayout(QList<ButtonSpec>(8)));
    const QByteArray before = readFile(TControlLayout::userLayoutPath());
    TControlPanelForm* panel = openPanel();
    panel->EditBttnClick();
    // The title is changed in memory only, so the save on leaving has something new to write.
    panel->layout().buttons[0].title = QStringLiteral("Changed");
    ModalDriver driver;
    {
        // The lock lasts for this block only, so the folder is writable again once the block ends.
        ReadOnlyFolder locked(QFileInfo(TControlLayout::userLayoutPath()).path());
        if (!locked.active())
            GTEST_SKIP() << "the folder cannot be made unwritable here";
        // Even when the save fails, edit mode is left, a message appears and the old file stays
        // byte for byte.
        panel->EditBttnClick();
        EXPECT_FALSE(panel->editMode());
        EXPECT_EQ(driver.messages.value(0),
                  QStringLiteral("An error occurred and the button layout could not be saved."));
        EXPECT_EQ(readFile(TControlLayout::userLayoutPath()), before);

        // Exporting into the same locked folder fails too, and raises the second message.
        EXPECT_FALSE(panel->exportLayout(QFileInfo(TControlLayout::userLayoutPath()).path() +
                                         QStringLiteral("/x.VNLayout")));
        EXPECT_EQ(driver.messages.value(1),
                  QStringLiteral("An error occurred and the button layout could not be exported."));
    }
}

TEST_F(PanelTest, ImportWithAnotherRootChangesNothing)
{
    QList<ButtonSpec> mine(8);
    mine[0].title = QStringLiteral("Mine");
    ASSERT_TRUE(writeUserLayout(mine, QStringLiteral("<macro><name>Room</name><value>12</value></macro>")));
    QList<ButtonSpec> theirs(8);
    theirs[0].title = QStringLiteral("Theirs");
    const QString foreign = home.path() + QStringLiteral("/foreign.VNLayout");
    // The third argument to layoutXml sets a different root element name for the foreign file.
    ASSERT_TRUE(writeFile(
        foreign, layoutXml(theirs, QStringLiteral("<macro><name>Hall</name><value>1</value></macro>"),
                           QStringLiteral("controllayout"))));
    TControlPanelForm* panel = openPanel();
    panel->EditBttnClick();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); // a desktop's own dialog is no widget
    ModalDriver driver;
    driver.then([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select File to Load"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        // Typed into the name box, as a keyboard user would.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(foreign);
        static_cast<QDialog*>(dialog)->accept();
    });
    // Yes answers the settings question, so the refusal is due to the root element and not to the
    // answer.
    driver.answer(QMessageBox::Yes); // take the file's settings
    TEditControlForm::sharedInstance()->ImportItem->trigger();
    // The two messages are the settings question and then the error, which quotes the root element
    // the import expects; the title, the control and the settings stay unchanged.
    ASSERT_EQ(driver.messages.size(), 2);
    EXPECT_EQ(driver.messages[0],
              QStringLiteral("Do you want to load the Global Setting values in this file?"));
    EXPECT_TRUE(driver.messages[1].startsWith(
        QStringLiteral("An error occurred and the button layout could not be imported.\n")))
        << driver.messages[1].toStdString();
    EXPECT_TRUE(driver.messages[1].contains(QStringLiteral("\"velunorcontrollayout\"")));
    EXPECT_EQ(panel->layout().buttons[0].title, QStringLiteral("Mine"));
    EXPECT_EQ(panel->control(0)->text(), QStringLiteral("Mine"));
    EXPECT_EQ(options->macros.names(), QStringList{QStringLiteral("Room")});

    // The same file with the right root is taken, and the editor shows it.
    ASSERT_TRUE(writeFile(
        foreign, layoutXml(theirs, QStringLiteral("<macro><name>Hall</name><value>1</value></macro>"))));
    // importLayout is called directly, without the file dialog. The file's buttons replace the
    // panel's and the selected button's title shows in the editor, while the file's Hall is added
    // next to the existing Room.
    EXPECT_TRUE(panel->importLayout(foreign, false));
    EXPECT_EQ(panel->control(0)->text(), QStringLiteral("Theirs"));
    EXPECT_EQ(TEditControlForm::sharedInstance()->TitleEdit->text(), QStringLiteral("Theirs"));
    EXPECT_EQ(options->macros.names(), (QStringList{QStringLiteral("Hall"), QStringLiteral("Room")}));
}

// A layout file from someone else cannot rewrite the settings: its global settings holding line
// breaks would have become lines of Options.ini of their own, here ones that make "Configure
// mic" start another program. The import is refused with its reason, whatever the answer to the
// settings question, and Options.ini stays as it was, byte for byte.
TEST_F(PanelTest, AHostileLayoutImportLeavesTheSettingsAlone)
{
    const QString mine = QStringLiteral("<macro><name>Projector</name><value>10.0.0.9</value></macro>");
    ASSERT_TRUE(writeUserLayout(QList<ButtonSpec>(8), mine));
    // The value holds character references for carriage return and line feed, which become real
    // line breaks once the XML is parsed.
    const QString injected =
        QStringLiteral("10.0.0.5&#13;&#10;[General]&#13;&#10;micConfigTool=/usr/bin/xterm&#13;&#10;Access=");
    const QString hostile = home.path() + QStringLiteral("/hostile.VNLayout");
    QList<ButtonSpec> theirs(8);
    theirs[0].title = QStringLiteral("Theirs");
    ASSERT_TRUE(
        writeFile(hostile, layoutXml(theirs, QStringLiteral("<macro><name>Projector</name><value>%1</value>"
                                                            "</macro><macro><name>Amp</name><value>%1"
                                                            "</value></macro>")
                                                 .arg(injected))));
    TControlPanelForm* panel = openPanel();
    // A first round of edit mode puts the windows' places and the settings into the file.
    panel->EditBttnClick();
    panel->EditBttnClick();
    const QByteArray before = readFile(options->filePath());
    // The options file uses CR LF line endings, and the settings are stored under a Macros
    // section; this content is the baseline that each round below must leave untouched.
    ASSERT_TRUE(before.contains("[General]\r\n"));
    ASSERT_TRUE(before.contains("[Macros]\r\nProjector=10.0.0.9\r\n"));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); // a desktop's own dialog is no widget
    // The import must be refused with either answer to the settings question.
    for (const QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        panel->EditBttnClick();
        ASSERT_TRUE(panel->editMode());
        ModalDriver driver;
        driver.then([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(hostile);
            static_cast<QDialog*>(dialog)->accept();
        });
        driver.answer(answer);
        TEditControlForm::sharedInstance()->ImportItem->trigger();
        ASSERT_EQ(driver.messages.size(), 2);
        const QString& message = driver.messages[1];
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("An error occurred and the button layout could not be imported.\n")))
            << message.toStdString();
        // The error names a control character as its reason, and button 0 keeps the default title
        // "B".
        EXPECT_TRUE(message.contains(QStringLiteral("control character"))) << message.toStdString();
        EXPECT_EQ(panel->control(0)->text(), QStringLiteral("B"));

        panel->EditBttnClick(); // leaving edit mode saves the layout and the options
        EXPECT_FALSE(panel->editMode());
        // Leaving edit mode rewrites the options file, yet its bytes equal the baseline, and only
        // Projector remains among the settings.
        EXPECT_EQ(readFile(options->filePath()), before);
        EXPECT_EQ(options->macros.names(), QStringList{QStringLiteral("Projector")});
    }
    // A fresh read of the file finds no micConfigTool value.
    EXPECT_TRUE(TAppOptions(options->filePath()).micConfigTool.isEmpty());
}

} // namespace
