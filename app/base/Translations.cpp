/*
 * Finds and installs translation catalogues: Qt's base catalogue from Qt's own folder, and the
 * program's catalogue from the first search folder that holds one for the locale. Each translator
 * is parented to the application object and installed only after a successful load. The loaded
 * paths are collected for the caller.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>
#include <memory>

namespace Translations {

QStringList searchFolders(const QString& programFolder)
{
    QStringList folders{QDir::cleanPath(programFolder + QStringLiteral("/translations")),
                        QDir::cleanPath(programFolder + QStringLiteral("/../../share/podeska/translations"))};
    // XDG data locations come after the two program-relative folders, so a catalogue beside the
    // program or in its installed share folder is found first.
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir::cleanPath(data + QStringLiteral("/podeska/translations"));
    folders.removeDuplicates();
    return folders;
}

namespace {
// QTranslator::load tries the locale's UI languages in order ("de_AT", "de", ...) in one folder.
QString installFrom(const QLocale& locale, const QString& name, const QStringList& folders)
{
    // A translator whose loads all fail stays with the unique_ptr and is deleted on return; only a
    // loaded one is released to the application.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    for (const QString& folder : folders) {
        if (translator->load(locale, name, QStringLiteral("_"), folder)) {
            const QString path = translator->filePath();
            QCoreApplication::installTranslator(translator.release());
            return path;
        }
    }
    return {};
}
} // namespace

QStringList install(const QLocale& locale, const QString& programFolder)
{
    QStringList loaded;
    // Qt searches the most recently installed translator first, so the program's catalogue,
    // installed second, is asked before qtbase.
    for (const QString& path :
         {installFrom(locale, QStringLiteral("qtbase"), {QLibraryInfo::path(QLibraryInfo::TranslationsPath)}),
          installFrom(locale, QStringLiteral("podeska"), searchFolders(programFolder))})
        if (!path.isEmpty())
            loaded << path;
    return loaded;
}

} // namespace Translations
