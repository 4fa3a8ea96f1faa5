/*
 * Keeps an INI document as a list of sections, each holding its raw lines with key and value split
 * out wherever a line is key=value, so toText rebuilds the file line for line except where writes
 * changed entries. Both load and parseData feed parse, which always starts with a headerless
 * section for lines before the first header. Reads use findSection and findLine, taking the first
 * case-insensitive match. Writes go through writeString once entryProblem has refused anything
 * that would not read back as one entry. eraseSection empties a section and marks it erased, and
 * toText drops it unless a later write refilled it.
 */
#include "IniFile.h"

#include "Logger.h"
#include "PrivateFile.h"

#include <QFile>
#include <QStringDecoder>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The reader ends a line at CR or LF.
bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

// On failure the value is left untouched and false is returned. Trimming lets " 42 " give 42,
// while "4x" or an empty string fails.
bool parseIniInteger(const QString& text, int& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

bool TIniFile::load(const QString& path)
{
    // Cleared before opening, so a failed open leaves an empty document rather than the previous
    // one.
    m_sections.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    parseData(f.readAll());
    return true;
}

void TIniFile::parseData(const QByteArray& data)
{
    // Strips a UTF-8 byte order mark so it does not become part of the first key or section name.
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    parse(QString::fromUtf8(bom ? data.mid(3) : data));
}

void TIniFile::parse(const QString& text)
{
    m_sections.clear();
    // Holds lines before the first header; findSection never returns it because it requires
    // hasHeader.
    m_sections.append(Section{});
    QString normalised = text;
    // CR LF is replaced before a lone CR, so "a\r\nb" gives two lines, not three with an empty one
    // between.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    // Without this, a final line break would add an empty line that toText writes back, growing
    // the file by one blank line on each save.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& raw : std::as_const(lines)) {
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            m_sections.append(Section{t.mid(1, t.size() - 2).trimmed(), true, false, {}});
            continue;
        }
        Line line{raw, {}, {}};
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        // With eq > 0, a line starting with "=" stays plain text. Comment lines keep an empty key
        // even if they hold "=", so lookups skip them. The value is not trimmed: "a = b" gives key
        // "a" and value " b".
        if (eq > 0 && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))) {
            line.key = raw.left(eq).trimmed();
            line.value = raw.mid(eq + 1);
        }
        m_sections.last().lines.append(line);
    }
}

QString TIniFile::toText() const
{
    QString out;
    for (const Section& s : m_sections) {
        // The headerless first section is never erased, so only named sections can be left out
        // here.
        if (s.erased && s.lines.isEmpty())
            continue; // erased and not written again
        if (s.hasHeader)
            out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Line& l : s.lines)
            out += l.text + QStringLiteral("\r\n");
    }
    return out;
}

bool TIniFile::save(const QString& path, QString* errorText) const
{
    return writePrivateFile(path, toText().toUtf8(), errorText);
}

const TIniFile::Section* TIniFile::findSection(const QString& name) const
{
    for (const Section& s : m_sections)
        if (s.hasHeader && sameName(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::findSection(const QString& name)
{
    for (Section& s : m_sections)
        if (s.hasHeader && sameName(s.name, name))
            return &s;
    return nullptr;
}

const TIniFile::Line* TIniFile::findLine(const Section& s, const QString& key)
{
    const QString k = key.trimmed();
    for (const Line& l : s.lines)
        if (!l.key.isEmpty() && sameName(l.key, k))
            return &l;
    return nullptr;
}

bool TIniFile::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool TIniFile::hasKey(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    return s && findLine(*s, key);
}

QList<QPair<QString, QString>> TIniFile::sectionValues(const QString& section) const
{
    QList<QPair<QString, QString>> out;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty())
                out.append({l.key, l.value});
    return out;
}

QStringList TIniFile::sectionKeys(const QString& section) const
{
    QStringList out;
    for (const auto& kv : sectionValues(section))
        out.append(kv.first);
    return out;
}

QString TIniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Section* s = findSection(section);
    const Line* l = s ? findLine(*s, key) : nullptr;
    return l ? l->value : defaultValue;
}

int TIniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    int v = defaultValue;
    // A missing key reads as an empty string, which fails to parse and so yields the default.
    if (!parseIniInteger(readString(section, key, QString()), v))
        return defaultValue;
    return v;
}

bool TIniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // "yes" fails to parse and gives the default, while "2" gives true.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QString TIniFile::entryProblem(const QString& section, const QString& key, const QString& value)
{
    if (hasLineBreak(section))
        return QStringLiteral("the section name holds a line break");
    const QString k = key.trimmed();
    // The untrimmed key is checked, since trimming would hide a line break at either end.
    if (hasLineBreak(key))
        return QStringLiteral("the key holds a line break");
    if (k.isEmpty())
        return QStringLiteral("the key is empty");
    if (k.contains(QLatin1Char('=')))
        return QStringLiteral("the key holds \"=\"");
    if (k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';')) || k.startsWith(QLatin1Char('#')))
        return QStringLiteral("the key starts with \"[\", \";\" or \"#\"");
    if (hasLineBreak(value))
        return QStringLiteral("the value holds a line break");
    return QString();
}

bool TIniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    if (const QString problem = entryProblem(section, key, value); !problem.isEmpty()) {
        TLogger::error(
            QStringLiteral("Settings entry not written, as %1: [%2] %3")
                .arg(problem, TLogger::escapeControlChars(section), TLogger::escapeControlChars(key)));
        return false;
    }
    Section* s = findSection(section);
    if (!s) {
        m_sections.append(Section{section, true, false, {}});
        s = &m_sections.last();
    }
    const QString k = key.trimmed();
    for (Line& l : s->lines) {
        if (!l.key.isEmpty() && sameName(l.key, k)) {
            // The line is rebuilt from the trimmed key, so "a = 1" written with 2 becomes "a=2".
            l.value = value;
            l.text = l.key + QLatin1Char('=') + value;
            return true;
        }
    }
    // New keys go after the last entry, before any blank lines that separate sections.
    qsizetype at = s->lines.size();
    // Example: with lines "a=1", "b=2" and "", at goes from 3 to 2, so a new "c=3" lands before
    // the blank line.
    while (at > 0 && s->lines[at - 1].text.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line{k + QLatin1Char('=') + value, k, value});
    return true;
}

bool TIniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool TIniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::eraseSection(const QString& section)
{
    // The first section of that name keeps its place in the file (so rewriting a section does not
    // move it to the end); further sections of the same name go.
    bool kept = false;
    // i advances only when nothing was removed, since removeAt shifts the next section into place
    // i.
    for (qsizetype i = 0; i < m_sections.size();) {
        Section& s = m_sections[i];
        if (s.hasHeader && sameName(s.name, section)) {
            if (kept) {
                m_sections.removeAt(i);
                continue;
            }
            kept = true;
            s.lines.clear();
            s.erased = true;
        }
        ++i;
    }
}
