#pragma once

#include "MacroList.h"
#include "NamingRule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TIniFile;

// Every persistent setting of the program and the remembered window positions, kept in
// "Options.ini" in the per-user data folder. One instance exists (see instance()); it is read in
// the constructor and written by save(). Used on the main thread; background components only read
// fields that do not change after start-up (trelmPort).
class TAppOptions
{
public:
    struct TFormPosition
    {
        QString formName;
        int left = -1;
        int top = -1;
        int width = -1;
        int height = -1;
    };

    // Owning list of positions in the order they were added.
    class TFormPositionList : public QList<TFormPosition>
    {
    public:
        TFormPosition& add(const QString& formName, int left, int top, int width, int height);
        // First entry whose formName equals the name exactly, or nullptr.
        TFormPosition* find(const QString& formName);
        const TFormPosition* find(const QString& formName) const;
    };

    // The program reads and saves its options. A tool that only reads them makes nothing: neither
    // the data folder nor the default recording folder is created for it.
    enum class EUse
    {
        ReadWrite,
        ReadOnly
    };
    // Reads `optionsFilePath` (default: Options.ini in appDataFolder(PodeskaSubPath)).
    explicit TAppOptions(const QString& optionsFilePath = QString(), EUse use = EUse::ReadWrite);

    // The process-wide options; created by process initialisation.
    static TAppOptions& instance();
    // The global settings of an options file alone, read without creating any file or folder
    // (for tools that only look).
    static VNMacroList readMacros(const QString& optionsFilePath);
    // Options.ini in the per-user data folder; nothing is created.
    static QString defaultFilePath();
    static bool exists();
    static void setInstance(TAppOptions* options);

    // Writes the whole state; the file is replaced atomically. False (and an error line in the
    // log) when it could not be written.
    bool save();
    // Writes the options summary to the log as information lines; the screen's facts come from
    // the caller, which knows the display.
    struct TScreenFacts
    {
        int width = 0;
        int height = 0;
        int dpi = 0;
    };
    void logOptions(const TScreenFacts& screen) const;

    QString filePath() const { return m_filePath; }

    TFormPositionList formPositions;
    int vaduAudioDeviceId = -1;
    QString vaduAudioDeviceName;
    int vaduLastCaptureType = 0;
    QString vaduStorage;
    bool vaduPromptForRecordingName = false;
    int vaduQuality = 1;
    int trelmPort = 8888;
    int vaduLowFPS = 10;
    int vaduMedFPS = 15;
    int vaduHighFPS = 20;
    int vaduLowRez = 640;
    int vaduMedRez = 1024;
    QString TrelmTempPath;
    QList<TNamingRule> namingRules;
    VNMacroList macros;
    QString recordHotKey = QStringLiteral("Ctrl+F12");
    QString stopHotKey;
    QString lastUpdateFileName;
    QString webLink;
    QString velunorServerURL = defaultServerURL();
    QString softwareUpdateURLPath = QStringLiteral("updates/software/rss/2965_A/win/appcast.xml");
    bool checkForSoftwareUpdates = false;
    bool checkForTorvikUpdates = false;
    QString controlEditingPassword;
    bool showWelcomeWindow = true;
    int torvikConnectionType = 0;
    QStringList ipAddressList;
    int ipAddressSelection = -1;
    QStringList portNumberList;
    int portNumberSelection = -1;
    bool advancedSettingsReadOnly = false;
    // The microphone configuration tool's program, as the file names it (General /
    // "micConfigTool", trimmed); empty: none. Only read: placed in the file by the tool's setup.
    QString micConfigTool;
    bool MfgMode = false;
    bool DbgMode = false;

    static QString defaultServerURL();

    // One NameRules value: "name,enabled,start,end,Mon,...,Sun". Times are written with "." as
    // decimal separator, so the line always splits into its 11 fields.
    static QString formatNamingRule(const TNamingRule& rule);
    enum class ERuleParse
    {
        Ok,
        TooFewFields,
        BadValue
    };
    static ERuleParse parseNamingRule(const QString& line, TNamingRule& rule);

private:
    void load();
    void loadForms(const TIniFile& ini);
    void loadLogging(const TIniFile& ini);
    void loadVadu(const TIniFile& ini);
    void loadNameRules(const TIniFile& ini);
    void loadMacros(const TIniFile& ini);
    void loadGeneral(const TIniFile& ini);

    EUse m_use = EUse::ReadWrite;
    QString m_filePath;
};
