// The layout file: small fixtures for what a load takes over, refuses and logs; saving.
#include "ControlLayout.h"
#include "Logger.h"
#include "MacroList.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture: every button is titled "Old n" with one HTTP action, and the settings hold Projector =
// mine. This makes any change a load makes, or should have left alone, visible. The log is kept in
// the temporary folder.
class LayoutFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logging goes to the temporary folder so that logText can read the load and save errors.
        TLogger::openInFolder(m_dir.path());
        for (int i = 0; i < TControlLayout::kButtonCount; ++i) {
            layout.buttons[size_t(i)].title = QStringLiteral("Old %1").arg(i);
            auto a = std::make_unique<VNHTTPAction>();
            a->actionURL = QStringLiteral("http://old/");
            layout.buttons[size_t(i)].actions.push_back(std::move(a));
        }
        // A setting that the layout files also name, to see whether a load replaces or keeps it.
        macros.add(QStringLiteral("Projector"), QStringLiteral("mine"));
    }
    void TearDown() override { TLogger::close(); }

    // Writes raw bytes, so tests can supply malformed or oversized files.
    QString write(const QByteArray& xml, const QString& name = QStringLiteral("l.VNLayout"))
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
        return path;
    }
    QString logText()
    {
        // Reading happens between close and reopen, and reopening in the same folder lets later
        // steps log again.
        const QString path = TLogger::logFilePath();
        TLogger::close();
        QFile f(path);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        TLogger::openInFolder(m_dir.path());
        return text;
    }

    ScopedDataHome m_home;
    QTemporaryDir m_dir;
    TControlLayout layout;
    VNMacroList macros;
};

// Adds the XML declaration and the velunorcontrollayout root around a body.
QByteArray wrap(const char* body)
{
    return QByteArray("<?xml version=\"1.0\"?><velunorcontrollayout>") + body + "</velunorcontrollayout>";
}

TEST_F(LayoutFileTest, ThreeButtonElementsChangeOnlyTheFirstThree)
{
    // Every child of <buttons> takes the next slot, whatever its name: <anything> becomes button 2
    // and the second <button> becomes button 3.
    const QString path = write(wrap("<buttons>"
                                    "<button><title>One</title><visible>0</visible><imageindex>4</imageindex>"
                                    "<repeatwhiledown>true</repeatwhiledown><repeatdelay>x</repeatdelay>"
                                    "<actions><httpaction><httpurl>http://skipped/</httpurl></httpaction>"
                                    "<httpacion><httpurl>http://read/</httpurl></httpacion>"
                                    "<buttoneventaction/></actions></button>"
                                    "<anything><visible>Y</visible></anything>"
                                    "<button><visible>yes</visible></button>"
                                    "</buttons>"));
    QString error;
    ASSERT_TRUE(layout.load(path, ESettingsImport::AddMissing, macros, &error)) << error.toStdString();
    const VNButtonInfo& b0 = layout.buttons[0];
    EXPECT_EQ(b0.title, QStringLiteral("One"));
    EXPECT_FALSE(b0.visible);
    EXPECT_EQ(b0.imageIndex, 4);
    EXPECT_TRUE(b0.repeatwhileHeldDown);
    // The unreadable repeatdelay "x" leaves a delay of 200.
    EXPECT_EQ(b0.repeatDelay, 200);
    ASSERT_EQ(b0.actions.size(), 2u);
    // httpaction is skipped and httpacion is read, so only two of the three action elements
    // survive, with the HTTP one first.
    EXPECT_EQ(static_cast<VNHTTPAction&>(*b0.actions[0]).actionURL, QStringLiteral("http://read/"));
    // An action without actionname gets the name "Action".
    EXPECT_EQ(b0.actions[1]->name, QStringLiteral("Action"));
    EXPECT_EQ(layout.buttons[1].title, QString());
    EXPECT_TRUE(layout.buttons[1].visible);
    EXPECT_TRUE(layout.buttons[1].actions.empty());
    EXPECT_FALSE(layout.buttons[2].visible); // only "Y", "1" and "true" are true
    // A button without imageindex gets -1.
    EXPECT_EQ(layout.buttons[2].imageIndex, -1);
    // Buttons beyond the file's three keep their SetUp titles and their single action.
    for (int i = 3; i < TControlLayout::kButtonCount; ++i) {
        EXPECT_EQ(layout.buttons[size_t(i)].title, QStringLiteral("Old %1").arg(i));
        EXPECT_EQ(layout.buttons[size_t(i)].actions.size(), 1u);
    }
}

TEST_F(LayoutFileTest, RefusedFilesChangeNothingAndAreLogged)
{
    struct Case
    {
        const char* name;
        QByteArray content; // empty: no file
        const char* logged;
    };
    // 40 nested <a> elements inside the root, to be refused as nested too deeply.
    const QByteArray deep = QByteArray("<velunorcontrollayout>") + QByteArray("<a>").repeated(40) +
                            QByteArray("</a>").repeated(40) + "</velunorcontrollayout>";
    const Case cases[] = {
        {"wrong root", "<controllayout><buttons><button><title>X</title></button></buttons></controllayout>",
         "not \"velunorcontrollayout\""},
        {"not well-formed", wrap("<buttons><button><title>X</title></buttons>"), "line 1"},
        {"missing", QByteArray(), "does not exist"},
        {"too deep", deep, "nested"},
        {"too large", wrap("<buttons/>") + QByteArray(int(TControlLayout::kMaxFileBytes), ' '), "larger"},
    };
    for (const Case& c : cases) {
        const QString path =
            c.content.isEmpty() ? m_dir.filePath(QStringLiteral("none.VNLayout")) : write(c.content);
        QString error;
        // ReplaceAll is the mode that would discard settings, so an unchanged Projector shows the
        // refused load touched nothing.
        EXPECT_FALSE(layout.load(path, ESettingsImport::ReplaceAll, macros, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.logged))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(layout.buttons[0].title, QStringLiteral("Old 0")) << c.name;
        EXPECT_EQ(macros.expand(QStringLiteral("Projector")), QStringLiteral("mine")) << c.name;
        // Each refusal is logged as "Error loading layout: " followed by the same message returned
        // through error.
        EXPECT_TRUE(logText().contains(QStringLiteral("Error loading layout: ") + error)) << c.name;
    }
}

TEST_F(LayoutFileTest, SettingsImportYesAndNo)
{
    // The file has a setting already present, a name given twice, a blank name and a name padded
    // with spaces.
    const QString path = write(wrap("<macros>"
                                    "<macro><name>Projector</name><value>file</value></macro>"
                                    "<macro><name>Screen</name><value>s1</value></macro>"
                                    "<macro><name>Screen</name><value>s2</value></macro>"
                                    "<macro><name>  </name><value>blank</value></macro>"
                                    "<macro><name> Pad </name><value>p</value></macro>"
                                    "</macros>"));
    // Amp is in the list but not in the file, to show which mode drops it.
    macros.add(QStringLiteral("Amp"), QStringLiteral("a"));
    VNMacroList no = macros;
    ASSERT_TRUE(layout.load(path, ESettingsImport::AddMissing, no));
    // AddMissing keeps Amp and the existing Projector, takes the first Screen (s1), drops the
    // blank name and keeps " Pad " with its spaces.
    EXPECT_EQ(no.names(), (QStringList{" Pad ", "Amp", "Projector", "Screen"}));
    EXPECT_EQ(no.expand(QStringLiteral("Projector")), QStringLiteral("mine"));
    EXPECT_EQ(no.expand(QStringLiteral("Screen")), QStringLiteral("s1"));

    VNMacroList yes = macros;
    // ReplaceAll drops Amp and takes the file's Projector, and the later Screen, s2, wins over s1.
    ASSERT_TRUE(layout.load(path, ESettingsImport::ReplaceAll, yes));
    EXPECT_EQ(yes.names(), (QStringList{" Pad ", "Projector", "Screen"}));
    EXPECT_EQ(yes.expand(QStringLiteral("Projector")), QStringLiteral("file"));
    EXPECT_EQ(yes.expand(QStringLiteral("Screen")), QStringLiteral("s2"));
    EXPECT_EQ(layout.buttons[0].title, QStringLiteral("Old 0")); // no buttons in the file
}

// A layout brought in by the user is refused whole when one of its global settings could not be
// kept in the settings file as it is; its own layouts lose only a setting with a control character.
TEST_F(LayoutFileTest, ImportRefusesSettingsThatCannotBeSettings)
{
    struct Case
    {
        const char* name;
        const char* value;
        const char* message;
    };
    // Control characters arrive as raw CR LF, as the references &#13;, &#127; and &#10;, or as a
    // tab, in both values and names. The other cases are names with "=", a bracketed section name,
    // padding spaces or a leading ";".
    const Case cases[] = {
        {"Projector", "10.0.0.5\r\n[General]\r\nmicConfigTool=/usr/bin/xterm", "control character"},
        {"Projector", "10.0.0.5&#13;[General]&#13;Access=", "control character"},
        {"Projector", "tab\there", "control character"},
        {"Projector", "delete&#127;", "control character"},
        {"Room&#10;[General]&#10;x", "1", "control character"},
        {"a=b", "1", "\"=\""},
        {"[General]", "1", "\"=\""},
        {" Pad ", "1", "blank"},
        {";note", "1", "\";\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value);
        const QByteArray body =
            QByteArray("<buttons><button><title>New</title></button></buttons><macros>"
                       "<macro><name>Screen</name><value>s</value></macro><macro><name>") +
            c.name + "</name><value>" + c.value + "</value></macro></macros>";
        const QString path = write(wrap(body.constData()));
        // Both import modes refuse the whole file: the settings equal their copy, and button 1
        // keeps "Old 0" although the file titles it "New".
        for (const ESettingsImport mode : {ESettingsImport::ReplaceAll, ESettingsImport::AddMissing}) {
            VNMacroList settings = macros;
            QString error;
            EXPECT_FALSE(layout.importFile(path, mode, settings, &error));
            EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
            EXPECT_EQ(settings, macros);
            EXPECT_EQ(layout.buttons[0].title, QStringLiteral("Old 0"));
        }
        // Loaded as the program's own layout, only a control character keeps the setting out.
        VNMacroList settings = macros;
        // load accepts the same file and keeps the odd setting unless it holds a control
        // character. For example, macros starts with Projector; adding Screen makes 2, and a kept
        // odd setting makes 3.
        EXPECT_TRUE(layout.load(path, ESettingsImport::AddMissing, settings));
        EXPECT_TRUE(settings.exists(QStringLiteral("Screen")));
        const bool control = QByteArray(c.message) == "control character";
        EXPECT_EQ(settings.count(), control ? 2 : 3);
        // load took the file's title "New", so it is reset for the next case's check.
        layout.buttons[0].title = QStringLiteral("Old 0");
    }
    // A plain file is taken.
    const QString plain = write(wrap("<macros><macro><name>Room 12</name><value>10.0.0.5:80/a?b=[c]</value>"
                                     "</macro></macros>"));
    EXPECT_TRUE(layout.importFile(plain, ESettingsImport::AddMissing, macros));
    EXPECT_EQ(macros.expand(QStringLiteral("Room 12")), QStringLiteral("10.0.0.5:80/a?b=[c]"));
}

// Its global settings are device addresses that may hold credentials: only the owner may read
// the file, whatever the umask, and an older file that others could read is replaced by one
// they cannot.
TEST_F(LayoutFileTest, OnlyTheOwnerCanReadTheFile)
{
    // With umask 0, a new file would be readable by everyone unless save sets the mode itself.
    const ScopedUmask open(0);
    const QString path = m_dir.filePath(QStringLiteral("ControlLayout.VNLayout"));
    ASSERT_TRUE(layout.save(path, macros));
    EXPECT_EQ(filePermissions(path), 0600);
    // Adding read for others (0604) makes an older, readable file; saving again must bring it back
    // to 0600.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(layout.save(path, macros));
    EXPECT_EQ(filePermissions(path), 0600);
}

TEST_F(LayoutFileTest, SaveAndLoadKeepEverything)
{
    // Button 2 gets a non-default value in every field, and a title with CR LF and XML special
    // characters.
    layout.buttons[1].visible = false;
    layout.buttons[1].imageIndex = 7;
    layout.buttons[1].title = QStringLiteral("Two\r\nlines <&>");
    layout.buttons[1].repeatwhileHeldDown = true;
    layout.buttons[1].repeatDelay = 750;
    layout.buttons[1].askBeforeRunning = true;
    // Appended after SetUp's HTTP action, so it becomes actions[1].
    auto alert = std::make_unique<VNHalvexAlertAction>();
    alert->name = QStringLiteral("Alert");
    alert->serverMacro = QStringLiteral("Projector");
    alert->text = QStringLiteral("Fire drill");
    layout.buttons[1].actions.push_back(std::move(alert));
    // A value with & and quotes must survive escaping.
    macros.add(QStringLiteral("Room"), QStringLiteral("12 & \"13\""));
    const QString path = m_dir.filePath(QStringLiteral("saved.VNLayout"));
    ASSERT_TRUE(layout.save(path, macros));

    TControlLayout loaded;
    VNMacroList loadedMacros;
    ASSERT_TRUE(loaded.load(path, ESettingsImport::ReplaceAll, loadedMacros));
    EXPECT_EQ(loadedMacros, macros);
    for (int i = 0; i < TControlLayout::kButtonCount; ++i) {
        const VNButtonInfo& a = layout.buttons[size_t(i)];
        const VNButtonInfo& b = loaded.buttons[size_t(i)];
        EXPECT_EQ(a.title, b.title);
        EXPECT_EQ(a.visible, b.visible);
        EXPECT_EQ(a.imageIndex, b.imageIndex);
        EXPECT_EQ(a.repeatwhileHeldDown, b.repeatwhileHeldDown);
        EXPECT_EQ(a.repeatDelay, b.repeatDelay);
        EXPECT_EQ(a.askBeforeRunning, b.askBeforeRunning);
        ASSERT_EQ(a.actions.size(), b.actions.size());
    }
    // With the action counts already shown to match, the alert's text is checked after the round
    // trip.
    const auto& text = static_cast<VNHalvexAlertAction&>(*loaded.buttons[1].actions[1]).text;
    EXPECT_EQ(text, QStringLiteral("Fire drill"));

    // Saving again over the file gives the same bytes.
    QFile first(path);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    // This saves what was loaded, so equal bytes show that the round trip changed nothing in the
    // file.
    ASSERT_TRUE(loaded.save(path, loadedMacros));
    QFile second(path);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), bytes);
}

// A missing or unreadable file gives empty bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(LayoutFileTest, AFailedSaveKeepsTheOldFile)
{
    const QString path = m_dir.filePath(QStringLiteral("ControlLayout.VNLayout"));
    ASSERT_TRUE(layout.save(path, macros));
    const QByteArray before = readAll(path);
    layout.buttons[0].title = QStringLiteral("Changed");

    // The disk fills up while writing: the file-size limit stops the write half way.
    {
        // The old limit and the old SIGXFSZ handler are kept so both can be restored.
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; with the
        // signal ignored, the write fails with an error instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // The test relies on 256 bytes being too little for the whole layout, so the write stops
        // part way.
        small.rlim_cur = 256;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool saved = layout.save(path, macros, &error);
        // The limit and the handler are restored before any check, so the log and later files can
        // be written.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(saved);
        EXPECT_EQ(readAll(path), before);
        EXPECT_TRUE(logText().contains(QStringLiteral("Error saving layout: ") + error))
            << error.toStdString();
    }

    // A folder the user may not write to.
    if (geteuid() != 0) {
        // Root ignores folder permissions, hence the geteuid check. The folder is made read-only
        // for one save and then writable again.
        const QString folder = m_dir.path();
        ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0555), 0);
        EXPECT_FALSE(layout.save(path, macros));
        chmod(folder.toLocal8Bit().constData(), 0755);
        EXPECT_EQ(readAll(path), before);
    }
    // A path in a folder that does not exist fails as well.
    EXPECT_FALSE(layout.save(m_dir.filePath(QStringLiteral("no/such/folder/x.VNLayout")), macros));
    EXPECT_EQ(readAll(path), before);
    // Exactly one file with ControlLayout in its name remains, so the failed saves left no other
    // such file beside it.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("ControlLayout")).size() ==
                1);
}

TEST_F(LayoutFileTest, RenameFollowsEveryButton)
{
    // Added as actions[1] of button 6, after SetUp's HTTP action.
    auto event = std::make_unique<VNButtonEventAction>();
    event->eventAddressMacro = QStringLiteral("Projector");
    layout.buttons[5].actions.push_back(std::move(event));
    static_cast<VNHTTPAction&>(*layout.buttons[2].actions[0]).actionURL =
        QStringLiteral("http://[[Projector]]/");
    // The rename must reach both a setting named by an action field and a [[...]] reference inside
    // a URL, on any button.
    layout.renameSetting(QStringLiteral("Projector"), QStringLiteral("Beamer"));
    EXPECT_EQ(static_cast<VNButtonEventAction&>(*layout.buttons[5].actions[1]).eventAddressMacro,
              QStringLiteral("Beamer"));
    EXPECT_EQ(static_cast<VNHTTPAction&>(*layout.buttons[2].actions[0]).actionURL,
              QStringLiteral("http://[[Beamer]]/"));
}

TEST_F(LayoutFileTest, TheDefaultLayoutLoads)
{
    VNMacroList m;
    TControlLayout fresh;
    // The default layout beside the program: buttons 1 and 4 have known titles, button 8 is
    // hidden, and its two settings are added to the empty list.
    ASSERT_TRUE(fresh.load(TControlLayout::defaultLayoutPath(), ESettingsImport::AddMissing, m));
    EXPECT_EQ(fresh.buttons[0].title, QStringLiteral("Projector On"));
    EXPECT_EQ(fresh.buttons[3].title, QStringLiteral("Screen Up"));
    EXPECT_FALSE(fresh.buttons[7].visible);
    EXPECT_EQ(m.names(), (QStringList{"Projector", "Screen"}));
}

} // namespace
