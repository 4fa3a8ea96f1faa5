#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The control panel's global settings: name -> value. Names are exact and case-sensitive, each
// occurs once; iteration (names()) is in name order. A setting reference inside a text is
// "[[" + name + "]]". Not thread-safe: the queue works on its own copy.
class VNMacroList
{
public:
    // Sets the value, adding the setting when it is new.
    void add(const QString& macroName, const QString& macroValue);
    // Adds a setting with an empty value under the first free name "New 1", "New 2", ... and
    // returns that name.
    QString addUnique();
    static QString delimited(const QString& macroName); // "[[" + name + "]]"
    bool exists(const QString& macroName) const;
    void remove(const QString& macroName);
    // Removes oldName and adds newName with oldName's value (empty when oldName did not exist).
    void replaceMacro(const QString& oldName, const QString& newName);
    // The value, or empty when there is no such setting.
    QString expand(const QString& macroName) const;
    // The text with every reference to an existing setting replaced by its value, in one pass
    // from left to right: a value goes in as it stands (a reference inside a value stays text),
    // and a reference to a name no setting has stays as it is. The work is linear in the text and
    // the result. The result stops at `maxLength` characters; `complete` (when given) then says
    // false.
    QString expandDelimited(const QString& value, qsizetype maxLength = kMaxExpandedLength,
                            bool* complete = nullptr) const;
    // The longest text an action sends once its references are expanded.
    static constexpr qsizetype kMaxExpandedLength = 64 * 1024;
    QStringList names() const;
    int count() const;
    void clear();

    // A name that can be stored as an INI key: not empty, no "=", "[", "]" or control character,
    // no leading/trailing blanks, not starting with ";" or "#" (a comment to the INI reader).
    // Empty string when fine, else the message to show.
    static QString nameProblem(const QString& macroName);
    // A value holding a control character (a line break, a tab, ...) is refused: the settings
    // file and the requests built from it are line-based. Empty string when fine, else the
    // message to show.
    static QString valueProblem(const QString& macroValue);
    static bool hasControlChar(const QString& text);

    bool operator==(const VNMacroList& other) const = default;

private:
    QMap<QString, QString> m_values;
};
