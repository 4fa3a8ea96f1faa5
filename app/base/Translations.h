#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The program's translations for the user's language. Window-free: main() installs them right
// after the application object exists, before the first window or message.
namespace Translations {

// Folders searched for "podeska_<locale>.qm", in order, the first match winning: "translations"
// beside the program (the build), the installed data folder relative to the program folder
// ("lib/podeska" -> "share/podeska/translations"), then "podeska/translations" in every XDG data
// folder ($XDG_DATA_HOME, then $XDG_DATA_DIRS), where a school drops a language of its own.
QStringList searchFolders(const QString& programFolder);

// Loads Qt's own "qtbase_<lang>.qm" from Qt's translations folder and the program's
// "podeska_<locale>.qm" from `searchFolders`, and installs them in the application; returns the
// paths of the files loaded. The translators belong to the application object.
QStringList install(const QLocale& locale, const QString& programFolder);

} // namespace Translations
