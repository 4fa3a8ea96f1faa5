#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A raw INI document: "[section]" lines open sections, "key=value" lines give values. Section and
// key names compare without regard to case; values are the raw text after the first "=" (no
// quoting, no escaping). Lines it does not understand, comments and unknown sections are kept
// as they are, so a read-modify-write cycle touches only what was changed.
class TIniFile
{
public:
    TIniFile() = default;

    // Reads the file; a missing or unreadable file gives an empty document.
    bool load(const QString& path);
    // The file's bytes: UTF-8, with or without a byte order mark.
    void parseData(const QByteArray& data);
    void parse(const QString& text);
    // Writes the document to a temporary file and renames it over `path`, so a crash
    // mid-write never leaves a truncated file. The file is readable by its owner alone (0600).
    bool save(const QString& path, QString* errorText = nullptr) const;
    QString toText() const;

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    // The key=value entries of a section in file order (keys trimmed, values raw).
    QList<QPair<QString, QString>> sectionValues(const QString& section) const;
    QStringList sectionKeys(const QString& section) const;

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal integer, blanks around it allowed; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Read as an integer: non-zero is true.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Changes the first entry of the key, or appends one to the section (created at the end).
    // A write that would not read back as that one entry is refused, changes nothing, logs an
    // error line and returns false: a section, key or value holding a line break, and a key
    // that is empty, holds "=" or starts like a section header or a comment.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    // Why writeString would refuse the entry; empty when it is fine.
    static QString entryProblem(const QString& section, const QString& key, const QString& value);
    // Removes every entry of the section; the section disappears unless written again, in which
    // case it keeps its place.
    void eraseSection(const QString& section);

private:
    struct Line
    {
        QString text; // the line as read or as last written (without line end)
        QString key;  // trimmed key, empty for a line that is not key=value
        QString value;
    };
    struct Section
    {
        QString name; // as written in the file; empty for lines before the first section
        bool hasHeader = false;
        bool erased = false; // emptied by eraseSection; left out of the file unless written again
        QList<Line> lines;
    };

    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    static const Line* findLine(const Section& s, const QString& key);

    QList<Section> m_sections;
};

// Integer parsing as the settings file expects it: optional blanks and sign, decimal digits.
bool parseIniInteger(const QString& text, int& value);
