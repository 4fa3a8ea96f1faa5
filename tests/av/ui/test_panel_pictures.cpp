// Pictures of the control panel's windows for the documentation: with PODESKA_CAPTURE_SHOTS set
// to a folder, the panel in normal use and in edit mode, the Control Editor, the "Edit Action"
// dialog and a Test run's results are saved there as PNG files (run under Xvfb for real
// decorations-free pixels: xvfb-run -a with QT_QPA_PLATFORM=xcb).
#include "ActionResultsFrm.h"
#include "EditActionFrm.h"
#include "EditControlFrm.h"
#include "ModalDriver.h"
#include "MoveableBttn.h"
#include "PanelFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QUrl>

namespace {

// Lets the event loop run first so pending layout and painting reach the widget, then grabs the
// widget's own contents (no window frame) and saves them as "<name>.png" in the folder named by
// PODESKA_CAPTURE_SHOTS.
void shot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("PODESKA_CAPTURE_SHOTS");
    spinEvents(150);
    widget->grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

// Builds one button element of the layout XML. The first arg call fills %1 and %2, the next %3 and
// the last %4, so button("Bell", 5, true, "") gives title Bell, visible 1 and imageindex 5 with
// empty actions; the hidden spares pass -1 as their icon.
QString button(const char* title, int icon, bool visible, const QString& actions)
{
    return QStringLiteral(
               "<button><title>%1</title><visible>%2</visible><imageindex>%3</imageindex>"
               "<repeatwhiledown>0</repeatwhiledown><repeatdelay>500</repeatdelay><actions>%4</actions>"
               "</button>")
        .arg(QString::fromUtf8(title), visible ? QStringLiteral("1") : QStringLiteral("0"))
        .arg(icon)
        .arg(actions);
}

TEST_F(PanelTest, Pictures)
{
    if (qEnvironmentVariableIsEmpty("PODESKA_CAPTURE_SHOTS"))
        GTEST_SKIP() << "PODESKA_CAPTURE_SHOTS names no folder";
    QDir().mkpath(qEnvironmentVariable("PODESKA_CAPTURE_SHOTS"));
    // The loopback server answers the Lights action. The reserved port has no listener, so the
    // Projector request is refused and its button shows the failure mark.
    LoopbackHttp controller;
    ReservedPort closed;
    const QString lights =
        httpActionXml(QStringLiteral("Dim the front lights"), controller.url()) +
        QStringLiteral("<buttoneventaction><actionname>Blinds down</actionname>"
                       "<eventnumber>3</eventnumber><eventaddress>Controller</eventaddress>"
                       "</buttoneventaction>");
    const QString projector = httpActionXml(QStringLiteral("Projector on"),
                                            QStringLiteral("http://127.0.0.1:%1/on").arg(closed.port()));
    // Eight buttons, the last two hidden spares. The Controller macro gets the loopback server's
    // port, so the event action naming it reaches that server.
    const QString xml =
        QStringLiteral("<velunorcontrollayout><buttons>") + button("Lights", 0, true, lights) +
        button("Projector", 2, true, projector) + button("Screen\r\nDown", 11, true, QString()) +
        button("Screen Up", 10, true, QString()) + button("Bell", 5, true, QString()) +
        button("Microphone", 4, true, QString()) + button("Spare", -1, false, QString()) +
        button("Spare", -1, false, QString()) +
        QStringLiteral("</buttons><macros><macro><name>Controller</name><value>127.0.0.1:%1</value></macro>"
                       "<macro><name>Port</name><value>7262</value></macro>"
                       "<macro><name>Paging Server</name><value>10.0.0.20</value></macro></macros>"
                       "</velunorcontrollayout>")
            .arg(QUrl(controller.url()).port());
    ASSERT_TRUE(writeFile(TControlLayout::userLayoutPath(), xml.toUtf8()));

    TControlPanelForm* panel = openPanel();
    panel->control(1)->click(); // refused: the failure mark
    // The refused request is noticed only after the click returns, so the shot waits until the
    // button reports the failure.
    ASSERT_TRUE(waitUntil([&] { return panel->control(1)->failed(); }));
    shot(panel, "panel-normal");

    panel->EditBttnClick();
    // Edit mode opens the shared Control Editor. It is placed just below the panel's frame and
    // pictured separately from the panel.
    TEditControlForm* editor = TEditControlForm::sharedInstance();
    ASSERT_NE(editor, nullptr);
    editor->move(panel->frameGeometry().bottomLeft() + QPoint(0, 8));
    shot(panel, "panel-edit");
    shot(editor, "control-editor");

    // The driver's callback runs once the modal dialog is open, so it must be set up before
    // editSelectedAction. The call blocks until the callback rejects the dialog.
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<TEditActionForm*>(w);
        ASSERT_NE(form, nullptr);
        shot(form, "edit-action");
        form->reject();
    });
    editor->ActionList->setCurrentRow(1);
    editor->editSelectedAction();

    editor->TestBttn->click();
    TActionResultsForm* results = editor->resultsForm();
    ASSERT_NE(results, nullptr);
    // The Test run is asynchronous, so the results form is pictured only once it reports finished,
    // waiting up to 15000.
    ASSERT_TRUE(waitUntil([&] { return results->finished(); }, 15000));
    shot(results, "test-results");
}

} // namespace
