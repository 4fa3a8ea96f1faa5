// The settings file reader. The input is the file. Every section is read key by key; the
// document must come back the same after writing it out and reading that again; then values are
// written into its sections (the value is the file's first line), sections erased, and each
// change must read back the same in memory and after another write and read.
#include "IniFile.h"

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_ini: %s\n", what);
        std::abort();
    }
}

QStringList lines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

QStringList sectionNames(const QString& text)
{
    QStringList names;
    for (const QString& line : lines(text)) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) && t.size() >= 2)
            names.append(t.mid(1, t.size() - 2).trimmed());
    }
    return names;
}

// A key the format can hold: it must read back as a key of the same name. (A key starting with
// "[" whose value ends with "]" would read back as a section header: the format has no escaping.)
bool writableKey(const QString& key)
{
    const QString k = key.trimmed();
    return !k.isEmpty() && !k.contains(QLatin1Char('=')) && !k.startsWith(QLatin1Char('[')) &&
           !k.startsWith(QLatin1Char(';')) && !k.startsWith(QLatin1Char('#'));
}

void readEverything(const TIniFile& ini, const QStringList& names)
{
    for (const QString& name : names) {
        check(ini.hasSection(name), "section from the file not found");
        const auto values = ini.sectionValues(name);
        check(values.size() == ini.sectionKeys(name).size(), "keys and values disagree");
        // Each look-up walks the section, so only the first keys are read.
        for (const auto& [key, value] : values.mid(0, 64)) {
            check(ini.hasKey(name, key), "key from the section not found");
            int number = 0;
            const bool numeric = parseIniInteger(ini.readString(name, key, QString()), number);
            check(ini.readInteger(name, key, -7) == (numeric ? number : -7), "integer read differs");
            check(ini.readBool(name, key, false) == (numeric && number != 0), "bool read differs");
        }
    }
}

using TExpected = std::map<std::pair<QString, QString>, QString>;

void checkExpected(const TIniFile& ini, const TExpected& expected, const char* what)
{
    for (const auto& [where, value] : expected)
        check(ini.readString(where.first, where.second, QStringLiteral("\x01missing")) == value, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TIniFile ini;
    ini.parseData(bytes);
    QStringList names = sectionNames(QString::fromUtf8(bytes));
    if (names.size() > 8)
        names.resize(8);
    readEverything(ini, names);

    const QString text = ini.toText();
    TIniFile again;
    again.parse(text);
    check(again.toText() == text, "writing the document read back changes it");
    for (const QString& name : std::as_const(names))
        check(again.sectionValues(name) == ini.sectionValues(name), "section differs after a write and read");

    const QString value = lines(QString::fromUtf8(bytes)).value(0).left(200);
    TExpected expected;
    names.append(QStringLiteral("Fuzz"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (i % 3 == 1) {
            ini.eraseSection(name);
            check(ini.sectionValues(name).isEmpty(), "erased section keeps entries");
            for (auto it = expected.begin(); it != expected.end();)
                it = it->first.first.compare(name, Qt::CaseInsensitive) == 0 ? expected.erase(it)
                                                                             : std::next(it);
        }
        QStringList keys = ini.sectionKeys(name).mid(0, 3);
        keys.append(QStringLiteral("fuzzKey"));
        for (const QString& key : std::as_const(keys)) {
            if (!writableKey(key))
                continue;
            ini.writeString(name, key, value);
            check(ini.readString(name, key, QString()) == value, "written value not read back");
            expected[{name.toCaseFolded(), key.trimmed().toCaseFolded()}] = value;
        }
        ini.writeInteger(name, QStringLiteral("fuzzNumber"), static_cast<int>(size) - 100);
        check(ini.readInteger(name, QStringLiteral("FUZZNUMBER"), 0) == static_cast<int>(size) - 100,
              "written integer not read back");
        expected[{name.toCaseFolded(), QStringLiteral("fuzznumber")}] =
            QString::number(static_cast<int>(size) - 100);
    }
    checkExpected(ini, expected, "a later write or erase lost a value");
    TIniFile written;
    written.parse(ini.toText());
    checkExpected(written, expected, "a written value did not survive a write and read");
    return 0;
}
