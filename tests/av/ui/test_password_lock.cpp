// The edit password: how it is kept in the options, and the three dialogs that set and ask for it.
#include "AppOptions.h"
#include "ModalDriver.h"
#include "PasswordLock.h"
#include "RequestPasswordFrm.h"
#include "SetPasswordFrm.h"
#include "TestUtils.h"
#include "Utils.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder holding Options.ini. The iteration count is lowered to
// 1000 to keep digests fast and set back to 200000 afterwards. readBack builds a fresh TAppOptions
// from the file, so it shows what was actually saved rather than what is in memory.
class PasswordLockTest : public ::testing::Test
{
protected:
    void SetUp() override { PasswordLock::setIterations(1000); }
    void TearDown() override { PasswordLock::setIterations(200000); }

    TAppOptions readBack() const { return TAppOptions(optionsPath()); }
    QString optionsPath() const { return dir.filePath(QStringLiteral("Options.ini")); }

    QTemporaryDir dir;
};

TEST_F(PasswordLockTest, NewPasswordsAreSaltedAndSlow)
{
    // Leading and trailing blanks are ignored, so both entries hash "open sesame". With fresh
    // salts the two digests still differ.
    const QString a = PasswordLock::makeDigest(QStringLiteral("  open sesame "));
    const QString b = PasswordLock::makeDigest(QStringLiteral("open sesame"));
    // The form is scheme$count$salt$hash in base64. 24 characters hold a 16-byte salt with
    // padding, and 44 characters hold a 32-byte SHA-256 result.
    const QRegularExpression form(
        QStringLiteral("^pbkdf2-sha256\\$1000\\$[A-Za-z0-9+/=]{24}\\$[A-Za-z0-9+/=]{44}$"));
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_FALSE(a.contains(QStringLiteral("sesame")));
    for (const QString& digest : {a, b}) {
        EXPECT_TRUE(PasswordLock::matches(QStringLiteral("open sesame"), digest));
        EXPECT_TRUE(PasswordLock::matches(QStringLiteral("\t open sesame  "), digest));
        // Only the ends are trimmed: a doubled inner blank or a change of case gives a different
        // password.
        EXPECT_FALSE(PasswordLock::matches(QStringLiteral("open  sesame"), digest));
        EXPECT_FALSE(PasswordLock::matches(QStringLiteral("Open sesame"), digest));
    }
    // The count stored with the digest is the one used for checking.
    PasswordLock::setIterations(5);
    EXPECT_TRUE(PasswordLock::matches(QStringLiteral("open sesame"), a));
}

TEST_F(PasswordLockTest, StoredDigestsThatMatchNothing)
{
    const QString good = PasswordLock::makeDigest(QStringLiteral("pw"));
    // After splitting on '$', parts[0] is the scheme, [1] the count, [2] the salt and [3] the
    // hash; the bad forms below are assembled from these.
    const QStringList parts = good.split(QLatin1Char('$'));
    // One malformed form per row: empty, upper-case old hex, wrong scheme, zero count, non-numeric
    // count, empty salt, a hash that is not base64, an extra field, and a bare hash.
    const QString bad[] = {
        QString(),
        sha1Hex(QStringLiteral("pw")).toUpper(), // hand-edited in upper case
        QStringLiteral("pbkdf2-sha1$1000$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("pbkdf2-sha256$0$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("pbkdf2-sha256$x$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$$") + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2] + QStringLiteral("$!!"),
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2] + QLatin1Char('$') + parts[3] + QStringLiteral("$x"),
        parts[3],
    };
    for (const QString& stored : bad)
        EXPECT_FALSE(PasswordLock::matches(QStringLiteral("pw"), stored)) << stored.toStdString();
    // An empty entry does not match an empty stored value, so an empty digest never opens the
    // lock.
    EXPECT_FALSE(PasswordLock::matches(QString(), QString()));
    EXPECT_TRUE(PasswordLock::matches(QStringLiteral("pw"), good));
}

// A digest of the older unsalted form is accepted; the first right entry replaces it by a salted
// one at once, which is then kept.
TEST_F(PasswordLockTest, AnOldDigestIsReplacedByASaltedOneAtTheFirstRightEntry)
{
    // The older form is the unsalted SHA-1 hex of the password.
    const QString oldDigest = sha1Hex(QStringLiteral("teacher"));
    {
        TAppOptions o(optionsPath());
        o.controlEditingPassword = oldDigest;
        ASSERT_TRUE(o.save());
    }
    TAppOptions o = readBack();
    // Loading options that hold a password turns advancedSettingsReadOnly on.
    EXPECT_TRUE(o.advancedSettingsReadOnly);
    EXPECT_TRUE(PasswordLock::isUnsaltedDigest(o.controlEditingPassword));
    QWidget owner;
    owner.show();
    // Each call sets up a new driver that types the entry into the request dialog and presses OK,
    // then returns askForPassword's outcome.
    const auto ask = [&](const char* entry) {
        ModalDriver driver;
        driver.then([entry](QWidget* w) {
            auto* form = qobject_cast<TRequestPasswordForm*>(w);
            ASSERT_NE(form, nullptr);
            form->PasswordEdit->setText(QString::fromUtf8(entry));
            form->OKBttn->click();
        });
        return askForPassword(&owner, o);
    };

    // Case matters for the old digest too.
    EXPECT_EQ(ask("Teacher"), EPasswordEntry::Wrong);
    EXPECT_EQ(readBack().controlEditingPassword, oldDigest); // a wrong entry changes nothing

    // Trimming applies to the old digest as well. The right entry rewrites the file with a salted
    // digest at once and also updates o in memory, as the check below shows.
    EXPECT_EQ(ask(" teacher "), EPasswordEntry::Right);
    const QString salted = readBack().controlEditingPassword;
    EXPECT_TRUE(salted.startsWith(QStringLiteral("pbkdf2-sha256$"))) << salted.toStdString();
    EXPECT_FALSE(PasswordLock::isUnsaltedDigest(salted));
    EXPECT_EQ(o.controlEditingPassword, salted);
    QFile file(optionsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // After the rewrite, neither the plain password nor the old digest is left anywhere in the
    // file.
    EXPECT_FALSE(text.contains("teacher"));
    EXPECT_FALSE(text.contains(oldDigest.toLatin1()));

    EXPECT_EQ(ask("teacher"), EPasswordEntry::Right);
    EXPECT_EQ(readBack().controlEditingPassword, salted); // kept, not salted anew
    // The salted digest keeps checking entries afterwards: a wrong one is refused and leaves the
    // file as it was.
    EXPECT_EQ(ask("teacher2"), EPasswordEntry::Wrong);
    EXPECT_EQ(readBack().controlEditingPassword, salted);
}

TEST_F(PasswordLockTest, SettingAndClearingThePassword)
{
    TAppOptions o(optionsPath());
    // setPassword turns read-only on in memory and writes both the digest and the flag to the
    // file; clearPassword below undoes both.
    ASSERT_TRUE(PasswordLock::setPassword(o, QStringLiteral("teacher")));
    EXPECT_TRUE(o.advancedSettingsReadOnly);
    const TAppOptions saved = readBack();
    EXPECT_TRUE(saved.controlEditingPassword.startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_TRUE(PasswordLock::matches(QStringLiteral("teacher"), saved.controlEditingPassword));
    EXPECT_TRUE(saved.advancedSettingsReadOnly);

    ASSERT_TRUE(PasswordLock::clearPassword(o));
    EXPECT_FALSE(o.advancedSettingsReadOnly);
    EXPECT_TRUE(readBack().controlEditingPassword.isEmpty());
    EXPECT_FALSE(readBack().advancedSettingsReadOnly);
}

// --- the dialogs ---

TEST(PasswordDialogs, SetPasswordRefusesInOrderAndTrims)
{
    // Each row gives the two entries and the one message expected. The empty check runs first, on
    // the trimmed text: {"", "abc"} reports an empty password, not a mismatch.
    struct Case
    {
        const char* newText;
        const char* confirmText;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        {"", "", "Please enter a password."},
        {"   ", "   ", "Please enter a password."},
        {"", "abc", "Please enter a password."},
        {"abc", "abd", "The confirmation password does not match the new password."},
        {"abc", "", "The confirmation password does not match the new password."},
        {"  abc ", "abc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newText + std::string("|") + c.confirmText);
        // A new driver for each case starts with an empty message list and answers the message box
        // the OK handler opens.
        ModalDriver driver;
        TSetPasswordForm form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Set Password"));
        EXPECT_EQ(form.NewPasswordEdit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.ConfirmPasswordEdit->echoMode(), QLineEdit::Password);
        form.show();
        form.NewPasswordEdit->setText(QString::fromUtf8(c.newText));
        form.ConfirmPasswordEdit->setText(QString::fromUtf8(c.confirmText));
        form.OKBttn->click();
        if (c.message) {
            // The message arrives through the driver, so the test waits for it. The dialog must
            // then still be open and not accepted.
            ASSERT_TRUE(waitUntil([&] { return !driver.messages.isEmpty(); }));
            EXPECT_EQ(driver.messages, QStringList{QString::fromUtf8(c.message)});
            EXPECT_TRUE(form.isVisible());
            EXPECT_NE(form.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(form.Getpassword(), QStringLiteral("abc"));
            EXPECT_TRUE(driver.messages.isEmpty());
        }
    }
}

TEST(PasswordDialogs, DisableEmptiesTheEditsAndClosesAtOnce)
{
    ModalDriver driver;
    // The constructor argument sets the starting choice: false checks Disable and disables the
    // edits, and true checks Enable.
    TSetPasswordForm2 none(false);
    EXPECT_TRUE(none.DisableRadio->isChecked());
    EXPECT_FALSE(none.NewPasswordEdit->isEnabled());
    EXPECT_FALSE(none.PasswordRequired());

    TSetPasswordForm2 form(true);
    form.show();
    EXPECT_TRUE(form.EnableRadio->isChecked());
    EXPECT_TRUE(form.ConfirmPasswordEdit->isEnabled());
    form.NewPasswordEdit->setText(QStringLiteral("one"));
    form.ConfirmPasswordEdit->setText(QStringLiteral("two"));
    // Clicking Disable empties and disables both edits. OK then accepts without any check or
    // message, and no password is required.
    form.DisableRadio->click();
    EXPECT_TRUE(form.NewPasswordEdit->text().isEmpty());
    EXPECT_TRUE(form.ConfirmPasswordEdit->text().isEmpty());
    EXPECT_FALSE(form.NewPasswordEdit->isEnabled());
    EXPECT_FALSE(form.ConfirmPasswordEdit->isEnabled());
    form.OKBttn->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.PasswordRequired());
    EXPECT_TRUE(driver.messages.isEmpty());

    // Back to "Enable": the checks of the plain dialog apply again.
    TSetPasswordForm2 again(false);
    again.show();
    again.EnableRadio->click();
    EXPECT_TRUE(again.NewPasswordEdit->isEnabled());
    again.OKBttn->click();
    ASSERT_TRUE(waitUntil([&] { return !driver.messages.isEmpty(); }));
    EXPECT_EQ(driver.messages.value(0), QStringLiteral("Please enter a password."));
    EXPECT_NE(again.result(), QDialog::Accepted);
}

TEST_F(PasswordLockTest, AskingForThePassword)
{
    TAppOptions o(optionsPath());
    ASSERT_TRUE(PasswordLock::setPassword(o, QStringLiteral("secret")));
    QWidget owner;
    // The owner gets a fixed geometry so the test can check that the request dialog is centred on
    // it.
    owner.setGeometry(300, 200, 600, 400);
    owner.show();

    // enter returns a callback that types the text into the request dialog and presses OK.
    auto enter = [](const char* text) {
        return [text](QWidget* w) {
            auto* form = qobject_cast<TRequestPasswordForm*>(w);
            ASSERT_NE(form, nullptr);
            form->PasswordEdit->setText(QString::fromUtf8(text));
            form->OKBttn->click();
        };
    };
    struct Case
    {
        const char* entry; // nullptr: Cancel
        EPasswordEntry result;
    };
    // Blanks differ from an empty entry: they are not refused by the dialog, but after trimming
    // they match nothing.
    const Case cases[] = {{" secret  ", EPasswordEntry::Right},
                          {"Secret", EPasswordEntry::Wrong},
                          {"   ", EPasswordEntry::Wrong}, // blanks are taken, then fail the check
                          {nullptr, EPasswordEntry::Cancelled}};
    for (const Case& c : cases) {
        ModalDriver driver;
        QPoint centre;
        if (c.entry) {
            // The dialog's centre is read before answering. It must lie within 2 pixels (Manhattan
            // distance) of the owner's centre.
            driver.then([&centre, step = enter(c.entry)](QWidget* w) {
                centre = w->geometry().center();
                step(w);
            });
        } else {
            driver.then([](QWidget* w) { qobject_cast<TRequestPasswordForm*>(w)->CancelBttn->click(); });
        }
        EXPECT_EQ(askForPassword(&owner, o), c.result) << (c.entry ? c.entry : "cancel");
        EXPECT_TRUE(driver.messages.isEmpty());
        EXPECT_EQ(driver.titles.value(0), QStringLiteral("Enter Password"));
        if (c.entry) {
            EXPECT_LE((centre - owner.geometry().center()).manhattanLength(), 2);
        }
    }

    // An empty entry is refused in the dialog; it stays open for another try.
    ModalDriver driver;
    // One callback covers both tries because the dialog stays open after the refused empty entry.
    driver.then([&](QWidget* w) {
        enter("")(w); // the message box is answered while OK's handler waits for it
        enter("secret")(w);
    });
    EXPECT_EQ(askForPassword(&owner, o), EPasswordEntry::Right);
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Please enter a password.")});
}

} // namespace
