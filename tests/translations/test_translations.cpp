// Where the program finds its translations: beside the program, the installed data folder, every
// XDG data folder, in that order, the first match winning.
#include "TestUtils.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The installed folder lies two levels above the program folder under share, and XDG_DATA_HOME
// comes before each XDG_DATA_DIRS entry.
TEST(Translations, SearchesBesideTheProgramThenTheInstalledDataFolderThenEveryXdgDataFolder)
{
    const ScopedEnv home("XDG_DATA_HOME", "/home/teacher/.local/share");
    const ScopedEnv dirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    EXPECT_EQ(Translations::searchFolders(QStringLiteral("/usr/lib/podeska")),
              (QStringList{QStringLiteral("/usr/lib/podeska/translations"),
                           QStringLiteral("/usr/share/podeska/translations"),
                           QStringLiteral("/home/teacher/.local/share/podeska/translations"),
                           QStringLiteral("/usr/local/share/podeska/translations")}));
}

// The test language's file copied into a folder.
void dropIn(const QString& folder)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PODESKA_TEST_QM), folder + QStringLiteral("/podeska_eo.qm")));
}

TEST(Translations, FirstFolderHoldingTheLanguageWins)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("lib/podeska"));
    const QString installed = root.filePath(QStringLiteral("share/podeska/translations"));
    const QString xdg = root.filePath(QStringLiteral("xdg"));
    ASSERT_TRUE(QDir().mkpath(program));
    // The home folder is never made, so only the XDG data folder can hold a copy there.
    const ScopedEnv home("XDG_DATA_HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
    const ScopedEnv dirs("XDG_DATA_DIRS", xdg.toLocal8Bit());
    const QLocale esperanto(QLocale::Esperanto);

    // With no file anywhere nothing is loaded and the list is empty.
    EXPECT_TRUE(Translations::install(esperanto, program).isEmpty());

    dropIn(xdg + QStringLiteral("/podeska/translations"));
    EXPECT_EQ(Translations::install(esperanto, program),
              QStringList{xdg + QStringLiteral("/podeska/translations/podeska_eo.qm")});
    // The loaded translation is installed in the application, so translate returns the Esperanto
    // text.
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "About..."), QStringLiteral("Pri Podeska..."));

    dropIn(installed);
    // Both folders now hold the file and only the installed one is returned, since it is searched
    // first.
    EXPECT_EQ(Translations::install(esperanto, program),
              QStringList{installed + QStringLiteral("/podeska_eo.qm")});

    dropIn(program + QStringLiteral("/translations"));
    // The folder beside the program beats both earlier copies.
    EXPECT_EQ(Translations::install(esperanto, program),
              QStringList{program + QStringLiteral("/translations/podeska_eo.qm")});
}

} // namespace
