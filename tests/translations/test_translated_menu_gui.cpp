// The program in the user's language: started with LANG set to a language whose translation was
// dropped into an XDG data folder, the main window's menu speaks it; with LANG=C it speaks English.
#include "MainWindowTowerFixture.h"
#include "Translations.h"
#include "Utils.h"

#include <QAction>
#include <QApplication>
#include <QDir>

namespace {

QByteArray g_lang;
QStringList g_loaded;

class TranslatedMenuTest : public MainWindowTowerTest
{
};

TEST_F(TranslatedMenuTest, MainWindowMenuFollowsTheLanguage)
{
    startUp();
    auto& tower = addTower(0);
    ASSERT_TRUE(controlling(tower));

    const QString dropIn = QDir(QStringLiteral(PODESKA_TEST_DATA_DIR))
                               .filePath(QStringLiteral("podeska/translations/podeska_eo.qm"));
    if (g_lang == "eo") {
        EXPECT_TRUE(g_loaded.contains(dropIn)) << g_loaded.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(form->AboutItem->text().toStdString(), "Pri Podeska...");
    } else {
        EXPECT_TRUE(g_loaded.isEmpty()) << g_loaded.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(form->AboutItem->text().toStdString(), "About...");
    }
    // A text the translation leaves out stays English.
    EXPECT_EQ(form->WelcomeItem->text().toStdString(), "Welcome...");
    EXPECT_EQ(form->HelpMenu->title().toStdString(), "&Help");
}

} // namespace

// The language is the first argument ("eo" or "C"); it is set, as the user's session sets it,
// before the application object reads the locale.
int main(int argc, char** argv)
{
    g_lang = argc > 1 ? QByteArray(argv[1]) : QByteArray("C");
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        qunsetenv(name);
    qputenv("LANG", g_lang);
    qputenv("XDG_DATA_DIRS", PODESKA_TEST_DATA_DIR);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program's main() does.
    g_loaded = Translations::install(QLocale::system(), executableFolder());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
