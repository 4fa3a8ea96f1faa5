/*
 * Holds the application's options: read from an INI file when constructed, written back by save().
 * load() fills each group from its own section, each inside its own try block, so an exception is
 * logged and the later groups still load. save() reads the file again and rewrites only the keys
 * and sections it handles. Naming rules are stored as one comma-separated line per rule, built by
 * formatNamingRule and read back by parseNamingRule, which also repairs times split by a decimal
 * comma. One process-wide instance is reached through setInstance(), exists() and instance().
 */
#include "AppOptions.h"

#include "IniFile.h"
#include "Logger.h"
#include "Utils.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Section names of the options file, shared by the loading and saving code.
const QString kForms = QStringLiteral("Forms");
const QString kLogging = QStringLiteral("Logging");
const QString kVadu = QStringLiteral("Vadu");
const QString kNameRules = QStringLiteral("NameRules");
const QString kMacros = QStringLiteral("Macros");
const QString kGeneral = QStringLiteral("General");
const QString kIPAddresses = QStringLiteral("IPAddresses");
const QString kPortNumbers = QStringLiteral("PortNumbers");

// Set only through setInstance(); nothing here deletes the object it points to.
TAppOptions* g_instance = nullptr;

// Numbered key: n("Rule", 3) gives "Rule3".
QString n(const char* key, int i)
{
    return QLatin1String(key) + QString::number(i);
}

// "True"/"False" in any case, or any number (non-zero is true).
bool parseLoggingBool(const QString& text, bool& value)
{
    // Examples: " TRUE" gives true, "-1" and "0.5" give true, "0" gives false. "yes" fails and
    // leaves `value` as it was.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok)
        value = d != 0;
    return ok;
}

// Times of day are stored as a fraction of a day; both "." and "," are accepted as the decimal
// separator.
bool parseTime(const QString& text, double& value)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    // Infinite and NaN values are refused like text that is not a number.
    if (!ok || !std::isfinite(d))
        return false;
    value = d;
    return true;
}

// Whole minutes of a day fraction: seconds and parts of a second are dropped. The small
// allowance keeps a stored minute (written with 15 digits) from falling to the one before.
double wholeMinutes(double dayFraction)
{
    // Example: one minute past midnight, 1/1440, is written as 0.000694444444444444. Times 1440
    // that gives just under 1, which would floor to 0 without the allowance.
    return std::floor(dayFraction * 1440.0 + 1e-7);
}

// A time of day read from the file: only the time counts (a date in front of it is dropped),
// cut to whole minutes. A whole day, 1, stands for the end of the day, 23:59.
double timeOfDayFromFile(double value)
{
    // Checked before the fraction is taken, since 1.0 minus its floor is 0 and would read as
    // midnight.
    if (value == 1.0)
        return kNamingRuleEndOfDay;
    // Example: 1.75 (a date plus 18:00) keeps 0.75, or 1080 minutes. The cap stops a fraction just
    // under 1 from rounding up to 1440 minutes.
    const double minutes = std::min(wholeMinutes(value - std::floor(value)), 1439.0);
    return minutes / 1440.0;
}

QString formatTime(double dayFraction)
{
    // 15 significant digits: 23:59 is written as 0.999305555555556.
    return QString::number(wholeMinutes(dayFraction) / 1440.0, 'g', 15);
}

QString formatRuleBool(bool b)
{
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

// Splits at every comma; a field enclosed in double quotes is taken without them (a doubled
// quote inside stands for one quote, and commas inside quotes belong to the field).
QStringList splitRuleFields(const QString& line)
{
    QStringList fields;
    QString cur;
    bool inQuotes = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    cur += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char(',')) {
            fields.append(cur);
            cur.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('"') && cur.trimmed().isEmpty() && !wasQuoted) {
            cur.clear();
            inQuotes = true;
            wasQuoted = true;
        } else {
            cur += c;
        }
    }
    // The last field is appended even when empty, so n commas always give n + 1 fields. Example:
    // `"a,b",-1` gives the two fields `a,b` and `-1`.
    fields.append(cur);
    return fields;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TAppOptions::TFormPosition& TAppOptions::TFormPositionList::add(const QString& formName, int left, int top,
                                                                int width, int height)
{
    // Appends without looking for an entry of the same name; find() returns the first match.
    append(TFormPosition{formName, left, top, width, height});
    return last();
}

TAppOptions::TFormPosition* TAppOptions::TFormPositionList::find(const QString& formName)
{
    for (TFormPosition& p : *this)
        if (p.formName == formName)
            return &p;
    return nullptr;
}

const TAppOptions::TFormPosition* TAppOptions::TFormPositionList::find(const QString& formName) const
{
    for (const TFormPosition& p : *this)
        if (p.formName == formName)
            return &p;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

TAppOptions::TAppOptions(const QString& optionsFilePath, EUse use)
    : vaduStorage(defaultRecordingFolder(use == EUse::ReadWrite)), m_use(use),
      m_filePath(!optionsFilePath.isEmpty() ? optionsFilePath
                 : use == EUse::ReadWrite   ? appDataFolder(PodeskaSubPath) + QStringLiteral("Options.ini")
                                          : appDataFolderPath(PodeskaSubPath) + QStringLiteral("Options.ini"))
{
    // load() does not read either flag from the file.
    MfgMode = false;
    DbgMode = false;
    load();
}

VNMacroList TAppOptions::readMacros(const QString& optionsFilePath)
{
    // Reads only the macros section of the given file, without building an options object.
    TIniFile ini;
    ini.load(optionsFilePath);
    VNMacroList macros;
    for (const auto& [name, value] : ini.sectionValues(kMacros))
        macros.add(name, value);
    return macros;
}

QString TAppOptions::defaultFilePath()
{
    return appDataFolderPath(PodeskaSubPath) + QStringLiteral("Options.ini");
}

TAppOptions& TAppOptions::instance()
{
    // Q_ASSERT checks only in debug builds. Callers must have called setInstance() first, and can
    // ask exists() beforehand.
    Q_ASSERT(g_instance);
    return *g_instance;
}

bool TAppOptions::exists()
{
    return g_instance != nullptr;
}

void TAppOptions::setInstance(TAppOptions* options)
{
    g_instance = options;
}

QString TAppOptions::defaultServerURL()
{
    // PODESKA_UPDATE_SERVER replaces the maker's server where Options.ini names none (a school's
    // mirror; the tests' loopback address).
    const QString fromEnvironment = qEnvironmentVariable("PODESKA_UPDATE_SERVER").trimmed();
    // A blank variable counts as unset.
    return fromEnvironment.isEmpty() ? QStringLiteral("https://services.velunor.com/") : fromEnvironment;
}

// ---------------------------------------------------------------------------------------------
// Naming rule lines

QString TAppOptions::formatNamingRule(const TNamingRule& rule)
{
    QString name = rule.baseName;
    // A name with a comma (or an opening quote) would split into extra fields when read back;
    // such a name is quoted, which the reader takes off again.
    if (name.contains(QLatin1Char(',')) || name.trimmed().startsWith(QLatin1Char('"')))
        name = QLatin1Char('"') + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    // Eleven fields in this order: name, enabled, start time, end time, then one per day in the
    // order of rule.days. parseFields reads them back by the same positions.
    QStringList f{name, formatRuleBool(rule.enabled), formatTime(rule.startTime), formatTime(rule.endTime)};
    for (bool d : rule.days)
        f.append(formatRuleBool(d));
    return f.join(QLatin1Char(','));
}

namespace {

// "-1", any other non-zero number or "True" is true; "0" or "False" is false.
bool parseRuleBool(const QString& text, bool& value)
{
    return parseLoggingBool(text, value);
}

TAppOptions::ERuleParse parseFields(const QStringList& f, TNamingRule& rule)
{
    // More than 11 fields is accepted; the extra ones are ignored.
    if (f.size() < 11)
        return TAppOptions::ERuleParse::TooFewFields;
    TNamingRule r;
    r.baseName = f[0];
    if (!parseRuleBool(f[1], r.enabled) || !parseTime(f[2], r.startTime) || !parseTime(f[3], r.endTime))
        return TAppOptions::ERuleParse::BadValue;
    // Times are normalised after parsing: any date part is dropped and seconds are cut off.
    r.startTime = timeOfDayFromFile(r.startTime);
    r.endTime = timeOfDayFromFile(r.endTime);
    for (int d = 0; d < 7; ++d)
        if (!parseRuleBool(f[4 + d], r.days[size_t(d)]))
            return TAppOptions::ERuleParse::BadValue;
    // `rule` is written only on success; on failure it stays as the caller had it.
    rule = r;
    return TAppOptions::ERuleParse::Ok;
}

bool isDayFraction(const QString& text)
{
    double v = 0;
    // A rejoined time is accepted only if it lies between 0 and 1 inclusive.
    return parseTime(text, v) && v >= 0.0 && v <= 1.0;
}

} // namespace

TAppOptions::ERuleParse TAppOptions::parseNamingRule(const QString& line, TNamingRule& rule)
{
    const QStringList f = splitRuleFields(line);
    // A line written in a locale with a decimal comma ("0,5") has its times split in two. When a
    // line has 12 or 13 fields, try joining the pieces of the times back together first.
    if (f.size() == 12 || f.size() == 13) {
        // Three tries, in order: both times rejoined, only the start, only the end. A try counts
        // only if each piece glued on is plain digits, the result has 11 fields, and both times
        // are day fractions.
        const bool joinStart[] = {true, true, false};
        const bool joinEnd[] = {true, false, true};
        for (int c = 0; c < 3; ++c) {
            QStringList g = f;
            int at = 2;
            if (joinStart[c]) {
                g[at] = g[at] + QLatin1Char('.') + g[at + 1];
                g.removeAt(at + 1);
            }
            at = 3;
            if (joinEnd[c]) {
                g[at] = g[at] + QLatin1Char('.') + g[at + 1];
                g.removeAt(at + 1);
            }
            auto digitsOnly = [](const QString& s) {
                const QString t = s.trimmed();
                return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar ch) { return ch.isDigit(); });
            };
            // The glued piece is the field after the time in the original split: f[3] for the
            // start, and for the end f[5] if the start was split too, otherwise f[4].
            const bool piecesOk =
                (!joinStart[c] || digitsOnly(f[3])) && (!joinEnd[c] || digitsOnly(f[joinStart[c] ? 5 : 4]));
            // Example: start 0 and end 0,5 split into 0 | 0 | 5, giving 12 fields. Joining both
            // makes the end 5 plus the first day field, which is refused. Joining only the start
            // leaves an end of 5, also refused. Joining only the end gives 0 and 0.5, which is
            // taken.
            if (g.size() == 11 && piecesOk && isDayFraction(g[2]) && isDayFraction(g[3])) {
                TNamingRule r;
                if (parseFields(g, r) == ERuleParse::Ok) {
                    rule = r;
                    return ERuleParse::Ok;
                }
            }
        }
    }
    // Lines of other lengths, and lines no rejoining fits, are parsed as they were split.
    return parseFields(f, rule);
}

// ---------------------------------------------------------------------------------------------
// Loading

void TAppOptions::load()
{
    TIniFile ini;
    ini.load(m_filePath);
    loadForms(ini);
    loadLogging(ini);
    loadVadu(ini);
    loadNameRules(ini);
    loadMacros(ini);
    // IPAddresses and PortNumbers: count the keys, then read "0" .. count-1.
    const auto loadList = [&](const QString& section, QStringList& list) {
        try {
            // Only the number of keys is used, so the keys must be 0 to count-1; a missing number
            // reads as an empty string.
            const qsizetype count = ini.sectionKeys(section).size();
            for (qsizetype i = 0; i < count; ++i)
                list.append(ini.readString(section, QString::number(i), QString()));
        } catch (const std::exception& ex) {
            TLogger::error(QStringLiteral("Exception loading AppOptions: "), ex);
        }
    };
    loadList(kIPAddresses, ipAddressList);
    loadList(kPortNumbers, portNumberList);
    loadGeneral(ini);
}

void TAppOptions::loadForms(const TIniFile& ini)
{
    try {
        // Positions are read from index 0 up to the first one lacking a name, width or height. A
        // missing Left or Top is kept as -1.
        for (int i = 0;; ++i) {
            const QString name = ini.readString(kForms, n("Name", i), QString());
            const int width = ini.readInteger(kForms, n("Width", i), -1);
            const int height = ini.readInteger(kForms, n("Height", i), -1);
            if (name.isEmpty() || width == -1 || height == -1)
                break;
            formPositions.add(name, ini.readInteger(kForms, n("Left", i), -1),
                              ini.readInteger(kForms, n("Top", i), -1), width, height);
        }
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("Exception loading form positions: "), ex);
    }
}

void TAppOptions::loadLogging(const TIniFile& ini)
{
    try {
        const auto values = ini.sectionValues(kLogging);
        for (const auto& [key, value] : values) {
            const QString name = key.trimmed();
            if (name.isEmpty())
                continue;
            bool state = false;
            if (!parseLoggingBool(value, state))
                break; // a value that is not a Boolean ends the section
            // Each remaining key switches the logger type of that name on or off.
            TLogger::enable(name, state);
        }
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("Exception loading logging settings: "), ex);
    }
}

void TAppOptions::loadVadu(const TIniFile& ini)
{
    try {
        // Each value falls back to its default when the key is missing. The storage default is the
        // same folder the constructor used.
        vaduAudioDeviceId = ini.readInteger(kVadu, QStringLiteral("vaduAudioDeviceId"), -1);
        vaduAudioDeviceName = ini.readString(kVadu, QStringLiteral("vaduAudioDeviceName"), QString());
        vaduLastCaptureType = ini.readInteger(kVadu, QStringLiteral("vaduLastCaptureType"), 0);
        vaduStorage = ini.readString(kVadu, QStringLiteral("vaduStorage"),
                                     defaultRecordingFolder(m_use == EUse::ReadWrite));
        vaduPromptForRecordingName = ini.readBool(kVadu, QStringLiteral("vaduPromptForRecordingName"), false);
        vaduQuality = ini.readInteger(kVadu, QStringLiteral("vaduQuality"), 1);
        trelmPort = ini.readInteger(kVadu, QStringLiteral("trelmPort"), 8888);
        vaduLowFPS = ini.readInteger(kVadu, QStringLiteral("vaduLowFPS"), 10);
        vaduMedFPS = ini.readInteger(kVadu, QStringLiteral("vaduMedFPS"), 15);
        vaduHighFPS = ini.readInteger(kVadu, QStringLiteral("vaduHighFPS"), 20);
        vaduLowRez = ini.readInteger(kVadu, QStringLiteral("vaduLowRez"), 640);
        vaduMedRez = ini.readInteger(kVadu, QStringLiteral("vaduMedRez"), 1024);
        TrelmTempPath = ini.readString(kVadu, QStringLiteral("TrelmTempPath"), QString()).trimmed();
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("Exception loading Vadu Options: "), ex);
    }
}

void TAppOptions::loadNameRules(const TIniFile& ini)
{
    try {
        bool stopped = false;
        for (int i = 0;; ++i) {
            // Rules are read from Rule0 upward and stop at the first missing or blank key, so a
            // gap in the numbering ends the list.
            const QString value = ini.readString(kNameRules, n("Rule", i), QString());
            if (value.trimmed().isEmpty())
                break;
            TNamingRule rule;
            const ERuleParse r = parseNamingRule(value, rule);
            if (r == ERuleParse::TooFewFields)
                continue; // skipped; the next lines are still read
            if (r == ERuleParse::BadValue) {
                stopped = true; // a bad Boolean or time ends the section, without a default rule
                TLogger::error(QStringLiteral("Exception loading Name Rules: bad value in ") + n("Rule", i));
                break;
            }
            // Only the rule read from Rule0 is marked as the default.
            rule.isDefault = (i == 0);
            namingRules.append(rule);
        }
        // With no rule read, a default rule named after the current user is added, but not when a
        // bad value stopped the reading.
        if (namingRules.isEmpty() && !stopped) {
            TNamingRule rule;
            rule.baseName = currentUserDisplayName();
            rule.isDefault = true;
            namingRules.append(rule);
        }
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("Exception loading Name Rules: "), ex);
    }
}

void TAppOptions::loadMacros(const TIniFile& ini)
{
    try {
        const auto values = ini.sectionValues(kMacros);
        // Each key of the section becomes a setting of that name with its value.
        for (const auto& [name, value] : values)
            macros.add(name, value);
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("Exception loading AppOptions: "), ex);
    }
}

void TAppOptions::loadGeneral(const TIniFile& ini)
{
    try {
        recordHotKey = ini.readString(kGeneral, QStringLiteral("recordHotKey"), QStringLiteral("Ctrl+F12"));
        stopHotKey = ini.readString(kGeneral, QStringLiteral("stopHotKey"), QString());
        lastUpdateFileName = ini.readString(kGeneral, QStringLiteral("lastUpdateFileName"), QString());
        webLink = ini.readString(kGeneral, QStringLiteral("webLink"), QString()).trimmed();
        // The file's value wins; defaultServerURL() is only the fallback for a missing key.
        velunorServerURL = trailingSlash(
            ini.readString(kGeneral, QStringLiteral("velunorServerURL"), defaultServerURL()).trimmed());
        softwareUpdateURLPath = ini.readString(kGeneral, QStringLiteral("SoftwareUpdateURLPath"),
                                               QStringLiteral("updates/software/rss/2965_A/win/appcast.xml"))
                                    .trimmed();
        checkForSoftwareUpdates = ini.readBool(kGeneral, QStringLiteral("checkForSoftwareUpdates"), false);
        checkForTorvikUpdates = ini.readBool(kGeneral, QStringLiteral("checkForTorvikUpdates"), false);
        controlEditingPassword = ini.readString(kGeneral, QStringLiteral("Access"), QString());
        showWelcomeWindow = ini.readBool(kGeneral, QStringLiteral("showWelcomeWindow"), true);
        torvikConnectionType = ini.readInteger(kGeneral, QStringLiteral("torvikConnectionType"), 0);
        ipAddressSelection = ini.readInteger(kGeneral, QStringLiteral("ipAddressSelection"), -1);
        portNumberSelection = ini.readInteger(kGeneral, QStringLiteral("portNumberSelection"), -1);
        // Derived, not stored: any non-empty password makes the advanced settings read-only.
        advancedSettingsReadOnly = !controlEditingPassword.isEmpty();
        micConfigTool = ini.readString(kGeneral, QStringLiteral("micConfigTool"), QString()).trimmed();
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("Exception loading AppOptions: "), ex);
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

bool TAppOptions::save()
{
    // The file is read again so that whatever else it holds (unknown keys and sections, keys that
    // are only read) stays as it is; then the sections below are rewritten in this order.
    TIniFile ini;
    ini.load(m_filePath);

    // Written with the same numbered keys that loadForms reads back from index 0.
    for (int i = 0; i < formPositions.size(); ++i) {
        const TFormPosition& p = formPositions[i];
        ini.writeString(kForms, n("Name", i), p.formName);
        ini.writeInteger(kForms, n("Left", i), p.left);
        ini.writeInteger(kForms, n("Top", i), p.top);
        ini.writeInteger(kForms, n("Width", i), p.width);
        ini.writeInteger(kForms, n("Height", i), p.height);
    }

    // The section is rebuilt from the logger's registered types, so an entry for a type not
    // registered in this run is dropped.
    ini.eraseSection(kLogging);
    const auto types = TLogger::registeredLogTypes();
    for (const auto& [name, type] : types)
        ini.writeBool(kLogging, name, type.enabled);

    // Only these seven keys of the section are written; the frame rates, resolutions and temp path
    // keep whatever the file holds.
    ini.writeInteger(kVadu, QStringLiteral("vaduAudioDeviceId"), vaduAudioDeviceId);
    ini.writeString(kVadu, QStringLiteral("vaduAudioDeviceName"), vaduAudioDeviceName);
    ini.writeInteger(kVadu, QStringLiteral("vaduLastCaptureType"), vaduLastCaptureType);
    ini.writeString(kVadu, QStringLiteral("vaduStorage"), vaduStorage);
    ini.writeBool(kVadu, QStringLiteral("vaduPromptForRecordingName"), vaduPromptForRecordingName);
    ini.writeInteger(kVadu, QStringLiteral("vaduQuality"), vaduQuality);
    ini.writeInteger(kVadu, QStringLiteral("trelmPort"), trelmPort);

    // Erased first, so a shorter list leaves no old RuleN behind for loadNameRules to read on
    // into.
    ini.eraseSection(kNameRules);
    for (int i = 0; i < namingRules.size(); ++i)
        ini.writeString(kNameRules, n("Rule", i), formatNamingRule(namingRules[i]));

    // Erased first, so deleted settings disappear from the file.
    ini.eraseSection(kMacros);
    for (const QString& name : macros.names())
        ini.writeString(kMacros, name, macros.expand(name));

    ini.writeString(kGeneral, QStringLiteral("recordHotKey"), recordHotKey);
    ini.writeString(kGeneral, QStringLiteral("stopHotKey"), stopHotKey);
    ini.writeString(kGeneral, QStringLiteral("lastUpdateFileName"), lastUpdateFileName);
    ini.writeString(kGeneral, QStringLiteral("webLink"), webLink);
    ini.writeBool(kGeneral, QStringLiteral("checkForSoftwareUpdates"), checkForSoftwareUpdates);
    ini.writeBool(kGeneral, QStringLiteral("checkForTorvikUpdates"), checkForTorvikUpdates);
    ini.writeString(kGeneral, QStringLiteral("Access"), controlEditingPassword);
    ini.writeBool(kGeneral, QStringLiteral("showWelcomeWindow"), showWelcomeWindow);
    ini.writeInteger(kGeneral, QStringLiteral("torvikConnectionType"), torvikConnectionType);
    ini.writeInteger(kGeneral, QStringLiteral("ipAddressSelection"), ipAddressSelection);
    ini.writeInteger(kGeneral, QStringLiteral("portNumberSelection"), portNumberSelection);

    // An empty list leaves its section as it is in the file.
    const auto writeList = [&](const QString& section, const QStringList& list) {
        if (list.isEmpty())
            return;
        // A non-empty list replaces the whole section with keys 0 to size-1.
        ini.eraseSection(section);
        for (int i = 0; i < list.size(); ++i)
            ini.writeString(section, QString::number(i), list[i]);
    };
    writeList(kIPAddresses, ipAddressList);
    writeList(kPortNumbers, portNumberList);

    QString why;
    // On failure the reason from the INI writer is logged and false is returned; the options in
    // memory are not changed.
    if (!ini.save(m_filePath, &why)) {
        TLogger::error(QStringLiteral("Could not save ") + m_filePath + QStringLiteral(": ") + why);
        return false;
    }
    return true;
}

void TAppOptions::logOptions(const TScreenFacts& screen) const
{
    QString captureType = QStringLiteral("audiovideo");
    // Capture type 1 is logged as video and 2 as audio; any other value is logged as audiovideo.
    if (vaduLastCaptureType == 1)
        captureType = QStringLiteral("video");
    else if (vaduLastCaptureType == 2)
        captureType = QStringLiteral("audio");
    TLogger::info(QStringLiteral("Vadu Storage: ") + vaduStorage);
    TLogger::info(QStringLiteral("Audio Device Name: ") + vaduAudioDeviceName);
    TLogger::info(QStringLiteral("Last Capture Type: ") + captureType);
    TLogger::info(QStringLiteral("Vadu Quality: ") + QString::number(vaduQuality));
    TLogger::info(QStringLiteral("Vadu Prompt For Recording Name: ") +
                  (vaduPromptForRecordingName ? QStringLiteral("-1") : QStringLiteral("0")));
    TLogger::info(QStringLiteral("Screen Width: ") + QString::number(screen.width));
    TLogger::info(QStringLiteral("Screen Height: ") + QString::number(screen.height));
    TLogger::info(QStringLiteral("DPI: ") + QString::number(screen.dpi));
    TLogger::info(QStringLiteral("Trelm Port: ") + QString::number(trelmPort));
}
