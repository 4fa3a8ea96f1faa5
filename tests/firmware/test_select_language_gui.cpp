/*
 * Tests the "Select Language" dialog and the ChangeLanguage flow, which drives it through
 * IChangeLanguageHost. FakeHost returns preset results and records each download, update and
 * completion call in order. ModalSteps polls for each modal window as it comes on top and runs the
 * next scripted step from a fresh event, so a test can answer windows that block in their own
 * event loop. In these tests the flow offers images whose locale differs from the tower's,
 * downloads only non-local choices, updates, and calls updateCompleting after a successful update.
 */
#include "ChangeLanguage.h"
#include "FirmwareFileRules.h"
#include "SelectLanguageFrm.h"
#include "TestUtils.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Built under 1.45 rules, so only 7314 names yield a locale and a version.
TFirmwareUpdateFileDetails image(const char* name, bool isLocal = false)
{
    TFirmwareUpdateFileDetails details(QString::fromLatin1(name),
                                       TFirmwareFileRules(QStringLiteral("1.45"), false));
    details.isLocal = isLocal;
    return details;
}

// For an "EN-US" tower three of these four are offered, in list order: DE-DE 1.40 (row 0), the
// local DE-DE 1.50 (row 1) and en-us 1.60 (row 2).
const std::vector<TFirmwareUpdateFileDetails> kImages = {
    image("7314_A_DE-DE_1_40.bin.qbm"), image("7314_A_EN-US_1_50.bin.qbm"),
    image("7314_A_DE-DE_1_50.bin.qbm", true),
    image("7314_A_en-us_1_60.bin.qbm"), // locales compare with case
};

QStringList lines(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Runs `step` with each modal window as it comes on top, in order; message boxes are answered
// with OK and their texts kept.
class ModalSteps
{
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalSteps(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // m_last is a QPointer, so it turns null when its window is destroyed, and a new
            // window reusing the same address is not mistaken for the old one.
            if (!modal || modal == m_last || m_steps.empty())
                return;
            m_last = modal;
            titles << modal->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                messages << box->text();
            // Run from a fresh event, so that a step that opens another modal window leaves
            // this timer free to see it.
            QTimer::singleShot(0, modal, [step = std::move(m_steps.front()), modal] { step(modal); });
            // The step has already been moved into the lambda, so the empty slot at the front is
            // dropped here.
            m_steps.erase(m_steps.begin());
        });
        // Polls every 10 ms. It fires whenever events are processed, including inside a dialog's
        // exec() or a message box's nested loop.
        m_timer.start(10);
    }
    // True once every step has been started, not necessarily finished.
    bool done() const { return m_steps.empty(); }
    QStringList titles;
    QStringList messages;

private:
    std::vector<Step> m_steps;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

void closeBox(QWidget* w)
{
    // done(Ok) ends the box's own event loop. Any other window is left alone.
    if (auto* box = qobject_cast<QMessageBox*>(w))
        box->done(QMessageBox::Ok);
}

TEST(SelectLanguageFormTest, OffersEveryImageOfAnotherLocale)
{
    TSelectLanguageForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select Language"));
    EXPECT_TRUE(form.infoLabel->text().endsWith(QStringLiteral("the text displayed on the  LCD.")));
    // Each row reads as the language and country names, three blanks, then "(v" and the version.
    form.setItems(kImages, QStringLiteral("EN-US"));
    EXPECT_EQ(lines(form.langListbox), (QStringList{QStringLiteral("German - Germany   (v1.40)"),
                                                    QStringLiteral("German - Germany   (v1.50)"),
                                                    QStringLiteral("English - United States   (v1.60)")}));
    ASSERT_EQ(form.offered().size(), 3u);
    EXPECT_EQ(form.offered()[2].filename, QStringLiteral("7314_A_en-us_1_60.bin.qbm"));
    EXPECT_EQ(form.langListbox->selectionMode(), QAbstractItemView::SingleSelection);

    // A "DE-DE" tower leaves the two English images, so the count of 2 shows the list was replaced
    // rather than appended to.
    form.setItems(kImages, QStringLiteral("DE-DE")); // filled again, not added to
    EXPECT_EQ(form.langListbox->count(), 2);

    for (QWidget* control : {static_cast<QWidget*>(form.langListbox), static_cast<QWidget*>(form.okBttn),
                             static_cast<QWidget*>(form.cancelBttn)})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    EXPECT_TRUE(form.okBttn->isDefault());
}

TEST(SelectLanguageFormTest, OkNeedsASelectionAndTheKeyboardCanMakeIt)
{
    TSelectLanguageForm form;
    form.setItems(kImages, QStringLiteral("EN-US"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    form.langListbox->setFocus();

    // OK without a selection: an error, and the window stays open.
    ModalSteps steps({closeBox});
    // The steps object exists before the click because the error box blocks inside the click. By
    // the time the click returns, the box has been answered.
    form.okBttn->click();
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(steps.messages,
              QStringList{QStringLiteral("You must select a language/country combination from the list.")});
    EXPECT_TRUE(form.isVisible());
    // The dialog was never closed, so its result keeps the initial Rejected.
    EXPECT_EQ(form.result(), QDialog::Rejected);

    // Arrow keys pick a line, Enter takes it.
    QTest::keyClick(form.langListbox, Qt::Key_Home);
    // Home then Down lands on row 1, the local DE-DE 1.50 image.
    QTest::keyClick(form.langListbox, Qt::Key_Down);
    ASSERT_NE(form.selectedEntry(), nullptr);
    EXPECT_EQ(form.selectedEntry()->filename.toStdString(), "7314_A_DE-DE_1_50.bin.qbm");
    QTest::keyClick(form.langListbox, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
}

TEST(SelectLanguageFormTest, EscapeCancels)
{
    TSelectLanguageForm form;
    form.setItems(kImages, QStringLiteral("EN-US"));
    // A row is selected, yet Escape still rejects.
    form.langListbox->setCurrentRow(0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
}

class FakeHost : public IChangeLanguageHost
{
public:
    std::vector<TFirmwareUpdateFileDetails> list;
    // The tower's locale for every flow unless a test changes it.
    QString locale = QStringLiteral("EN-US");
    bool downloadSucceeds = true;
    bool updateSucceeds = true;
    QStringList calls;

    std::vector<TFirmwareUpdateFileDetails> updateList() override { return list; }
    QString towerLocale() override { return locale; }
    bool download(QWidget*, const TFirmwareUpdateFileDetails& entry) override
    {
        calls << QStringLiteral("download ") + entry.filename;
        return downloadSucceeds;
    }
    bool performUpdate(QWidget*, const QString& filename) override
    {
        calls << QStringLiteral("update ") + filename;
        return updateSucceeds;
    }
    void updateCompleting() override { calls << QStringLiteral("completing"); }
    QString supportWebPage() override { return QStringLiteral("https://support.example"); }
};

// Picks a line of the "Select Language" window and presses OK.
ModalSteps::Step choose(int row)
{
    return [row](QWidget* w) {
        auto* form = qobject_cast<TSelectLanguageForm*>(w);
        ASSERT_NE(form, nullptr);
        form->langListbox->setCurrentRow(row);
        form->okBttn->click();
    };
}

TEST(ChangeLanguageTest, Flows)
{
    const auto cancel = [](QWidget* w) {
        auto* form = qobject_cast<TSelectLanguageForm*>(w);
        ASSERT_NE(form, nullptr);
        form->cancelBttn->click();
    };
    const QString serverError =
        QStringLiteral("The update server could not be contacted. Ensure that you have an active Internet "
                       "connection. If the problem persists, visit https://support.example for support.");
    const struct
    {
        const char* name;
        std::vector<TFirmwareUpdateFileDetails> list;
        bool downloadSucceeds;
        bool updateSucceeds;
        // One step for each modal window the case expects. done() fails if a window never
        // appeared.
        std::vector<ModalSteps::Step> steps;
        bool result;
        QStringList calls;
        QStringList messages;
    } cases[] = {
        {"empty list",
         {},
         true,
         true,
         {closeBox},
         false,
         {},
         {QStringLiteral("There are no other languages available for your device.")}},
        {"only the tower's own locale: empty window, Cancel",
         {image("7314_A_EN-US_1_50.bin.qbm")},
         true,
         true,
         {cancel},
         false,
         {},
         {}},
        {"download fails",
         kImages,
         false,
         true,
         {choose(0), closeBox},
         false,
         {QStringLiteral("download 7314_A_DE-DE_1_40.bin.qbm")},
         {serverError}},
        {"download, update",
         kImages,
         true,
         true,
         {choose(0)},
         true,
         {QStringLiteral("download 7314_A_DE-DE_1_40.bin.qbm"),
          QStringLiteral("update 7314_A_DE-DE_1_40.bin.qbm"), QStringLiteral("completing")},
         {}},
        {"local image: no download",
         kImages,
         true,
         true,
         {choose(1)},
         true,
         {QStringLiteral("update 7314_A_DE-DE_1_50.bin.qbm"), QStringLiteral("completing")},
         {}},
        {"update fails",
         kImages,
         true,
         false,
         {choose(1)},
         false,
         {QStringLiteral("update 7314_A_DE-DE_1_50.bin.qbm")},
         {}},
    };
    // For example, "download fails" chooses row 0 (DE-DE 1.40, not local): the download is
    // recorded and fails, the error box is closed, and no update follows. "update fails" chooses
    // the local row 1: there is no download, the failed update skips "completing", and no message
    // is shown.
    for (const auto& c : cases) {
        FakeHost host;
        host.list = c.list;
        host.downloadSucceeds = c.downloadSucceeds;
        host.updateSucceeds = c.updateSucceeds;
        // Created before the call because ChangeLanguage blocks in its modal windows until the
        // steps answer them.
        ModalSteps steps(c.steps);
        EXPECT_EQ(ChangeLanguage(nullptr, host), c.result) << c.name;
        EXPECT_TRUE(steps.done()) << c.name;
        EXPECT_EQ(host.calls, c.calls) << c.name;
        EXPECT_EQ(steps.messages, c.messages) << c.name;
    }
}

TEST(ChangeLanguageTest, OkWithoutSelectionKeepsTheWindowOpen)
{
    FakeHost host;
    host.list = kImages;
    // A QPointer, so a dialog destroyed before the third step reads as null instead of dangling.
    QPointer<TSelectLanguageForm> form;
    ModalSteps steps({[&](QWidget* w) {
                          form = qobject_cast<TSelectLanguageForm*>(w);
                          ASSERT_TRUE(form);
                          form->okBttn->click(); // no line selected
                      },
                      closeBox,
                      [&](QWidget* w) {
                          // Back on top after the error box: still open, so the user can cancel.
                          EXPECT_EQ(w, form.data());
                          // Guarded so that a dialog already gone does not end the test in a
                          // crash; the EXPECT above reports the mismatch.
                          if (form)
                              form->cancelBttn->click();
                      }});
    EXPECT_FALSE(ChangeLanguage(nullptr, host));
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(steps.messages,
              QStringList{QStringLiteral("You must select a language/country combination from the list.")});
    // OK with no selection and then Cancel must never reach the host's download or update.
    EXPECT_TRUE(host.calls.isEmpty());
}

} // namespace
