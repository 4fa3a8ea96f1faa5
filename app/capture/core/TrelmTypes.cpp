/*
 * Turns the module's result codes, task states and capture types into code words and user texts,
 * and builds a recording's file name and encode settings. A result's text comes from one table
 * row, found by result code, and then the field for the situation, picked by textOf. A row without
 * that text, or a code without a row, falls back to kOtherwise. The table strings are only marked
 * for extraction with QT_TRANSLATE_NOOP; they are translated at lookup through TTexts::tr, under
 * the same "TTrelmManager" context.
 */
#include "TrelmTypes.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <iterator>

namespace {

// The index of each word is its enumerator's value, so this order must match ETrelmTaskState.
// UnknownTaskState, at index 8, has no word.
const std::array<const char*, 8> kTaskStateWords = {
    "Recording", "RecordingIncomplete", "RecordingError", "RecordingPaused",
    "Encoding",  "EncodingQueued",      "EncodingError",  "Encoded"};

// Every text of a result code. A missing text means the one of kOtherwise.
struct TResultTexts
{
    ETrelmResult result = Result_UNKNOWN_CODE;
    // A null code word is skipped by resultFromCodeWord, so no answer from the module can yield
    // that row's result.
    const char* codeWord = nullptr; // in the module's answers; none for the program's own values
    // A null text makes trelmResultText use kOtherwise's text for the same situation.
    const char* shortText = nullptr;
    const char* description = nullptr;
    const char* notStarted = nullptr;
    const char* notFinalized = nullptr;
    const char* recordingStopped = nullptr;
    const char* notSaved = nullptr;
};

// Rows are found by their result field, so their order does not matter to trelmResultText. The
// Result_INVALID_RESPONSE row has no code word and no texts, so it always shows kOtherwise's
// texts, just like Result_UNKNOWN_CODE, which has no row at all.
const TResultTexts kResultTexts[] = {
    {.result = Result_OK,
     .codeWord = "OK",
     .shortText = QT_TRANSLATE_NOOP("TTrelmManager", "OK"),
     .description = QT_TRANSLATE_NOOP("TTrelmManager", "OK")},
    {.result = Result_INVALID_PARAMS,
     .codeWord = "INVALID_PARAMS",
     .shortText = QT_TRANSLATE_NOOP("TTrelmManager", "Invalid Params"),
     .description = QT_TRANSLATE_NOOP("TTrelmManager", "The record command was invalid.")},
    {.result = Result_AUDIO_DEVICE_FAILED,
     .codeWord = "AUDIO_DEVICE_FAILED",
     .shortText = QT_TRANSLATE_NOOP("TTrelmManager", "Audio Device Failed"),
     .description = QT_TRANSLATE_NOOP("TTrelmManager", "The Windows Audio Device failed."),
     .notStarted = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording could not be started because the audio input device is not "
                          "working properly."),
     .recordingStopped = QT_TRANSLATE_NOOP(
         "TTrelmManager", "Recording cannot be continued because your audio device has failed.")},
    {.result = Result_OUTPUT_UNWRITABLE,
     .codeWord = "OUTPUT_UNWRITABLE",
     .shortText = QT_TRANSLATE_NOOP("TTrelmManager", "Output Unwritable"),
     .description = QT_TRANSLATE_NOOP("TTrelmManager", "The recording could not be written to disk."),
     .notStarted = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording could not be started because the recording cannot be written "
                          "to the Recording Save Location. Please check the Recording Save Location "
                          "specified in the Recording Settings"),
     .notFinalized = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording could not be finalized because the file cannot be written to "
                          "the Recording Save Location."),
     .recordingStopped = QT_TRANSLATE_NOOP(
         "TTrelmManager", "Recording cannot be continued because your output location cannot be written to."),
     .notSaved = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording '%s' could not be written to the Recording Save Location.")},
    {.result = Result_OUTPUT_DISK_FULL,
     .codeWord = "OUTPUT_DISK_FULL",
     .shortText = QT_TRANSLATE_NOOP("TTrelmManager", "Output Disk Full"),
     .description = QT_TRANSLATE_NOOP("TTrelmManager", "The storage disk is full."),
     .notStarted = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording could not be started because the specified Recording Save "
                          "Location is full or unavailable. Please free up some space or specify a new "
                          "Recording Save Location in the Recording Settings."),
     .notFinalized = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording could not be finalized because the Recording Save Location is "
                          "full or unavailable."),
     .recordingStopped = QT_TRANSLATE_NOOP(
         "TTrelmManager", "Recording cannot be continued because your output location cannot be written to."),
     .notSaved = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording '%s' could not be saved because the Recording Save Location is "
                          "full or unavailable.")},
    {.result = Result_TEMP_DISK_FULL,
     .codeWord = "TEMP_DISK_FULL",
     .shortText = QT_TRANSLATE_NOOP("TTrelmManager", "Temp Disk Full"),
     .description = QT_TRANSLATE_NOOP("TTrelmManager", "The temporary storage location is full."),
     .notStarted = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording could not be started because the temporary storage location is "
                          "full. Please free some space on the disk: "),
     .notFinalized = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording could not be finalized because the temporary storage location "
                          "is full."),
     .notSaved = QT_TRANSLATE_NOOP(
         "TTrelmManager", "The recording '%s' could not be saved because the temporary storage location is "
                          "full. ")},
    {.result = Result_BAD_STATE_CHANGE,
     .codeWord = "BAD_STATE_CHANGE",
     .shortText = QT_TRANSLATE_NOOP("TTrelmManager", "Bad State Change"),
     .description = QT_TRANSLATE_NOOP("TTrelmManager", "The Velunor Podeska Recorder was busy."),
     .recordingStopped = QT_TRANSLATE_NOOP(
         "TTrelmManager", "Recording cannot be continued because of an unrecoverable error.")},
    {.result = Result_EXCEPTION,
     .codeWord = "EXCEPTION",
     .shortText = QT_TRANSLATE_NOOP("TTrelmManager", "Exception"),
     .description = QT_TRANSLATE_NOOP("TTrelmManager", "An unexpected error occurred."),
     .recordingStopped = QT_TRANSLATE_NOOP(
         "TTrelmManager", "Recording cannot be continued because of an unrecoverable error.")},
    {.result = Result_INVALID_RESPONSE},
};

// The fallback for every situation. Its NotSaved text takes "%1" and "%2", where the rows'
// NotSaved texts take "%s". Callers must fill in whichever form the returned text carries.
const TResultTexts kOtherwise = {
    .shortText = QT_TRANSLATE_NOOP("TTrelmManager", "Unknown Error"),
    .description = QT_TRANSLATE_NOOP("TTrelmManager", "An unknown error occurred."),
    .notStarted = QT_TRANSLATE_NOOP("TTrelmManager",
                                    "The recording could not be started because an unknown error occurred."),
    .notFinalized = QT_TRANSLATE_NOOP(
        "TTrelmManager", "The recording could not be finalized because an unexpected error occurred."),
    .recordingStopped = QT_TRANSLATE_NOOP(
        "TTrelmManager", "Recording cannot be continued because you have run out of disk space."),
    .notSaved = QT_TRANSLATE_NOOP("TTrelmManager",
                                  "There was an error encoding '%1'.\r%2\r\rThe recording will be deleted."),
};

// Returns the field chosen by the situation, which is null when the row lacks that text. The final
// return covers a value outside the enum, which the switch does not list.
const char* textOf(const TResultTexts& texts, ETrelmResultText situation)
{
    switch (situation) {
    case ETrelmResultText::Short:
        return texts.shortText;
    case ETrelmResultText::Description:
        return texts.description;
    case ETrelmResultText::NotStarted:
        return texts.notStarted;
    case ETrelmResultText::NotFinalized:
        return texts.notFinalized;
    case ETrelmResultText::RecordingStopped:
        return texts.recordingStopped;
    case ETrelmResultText::NotSaved:
        return texts.notSaved;
    }
    return nullptr;
}

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    // Gives a static tr with the "TTrelmManager" context. That context matches the
    // QT_TRANSLATE_NOOP marks, so the marked literals find their translations.
    Q_DECLARE_TR_FUNCTIONS(TTrelmManager)
};

} // namespace

// TrelmOK, and any value not listed, gives an empty string. Callers can test isEmpty() to tell
// that there is nothing to show.
QString errorToStr(ETrelmError error)
{
    switch (error) {
    case TrelmNotInstalled:
        return TTexts::tr("The recording module cannot be found. Please re-install Velunor Podeska.");
    case TrelmCannotStart:
        return TTexts::tr("The recording module could not be started. Please re-install Velunor Podeska.");
    case TrelmCannotLoadJRE:
        return TTexts::tr(
            "The recording module could not load its Java environment. Please reinstall the Velunor "
            "Podeska application to correct this problem.");
    case TrelmNotResponding:
        return TTexts::tr("The recording module is not responding. Please restart the Velunor Podeska.");
    case TrelmCannotStopRunningInstance:
        return TTexts::tr("The recording module is not responding. Please restart your computer.");
    case TrelmMissingArgumentError:
        return TTexts::tr(
            "The recording module could not start correctly. Please restart the Velunor Podeska.");
    case TrelmCannotWriteToTempError:
        return TTexts::tr(
            "The recording module cannot access your computer hard drive. Please restart the Velunor "
            "Podeska.");
    case TrelmSecondInstanceError:
        return TTexts::tr("The recording module is already running. Please restart the Velunor Podeska.");
    case TrelmPortNotAvailableError:
        return TTexts::tr(
            "The Velunor Podeska could not communicate with the recording module. Please restart the "
            "Velunor Podeska.");
    case TrelmUnknownError:
        return TTexts::tr("The recording module encountered an error. Please restart the Velunor Podeska.");
    case TrelmOK:
        break;
    }
    return QString();
}

QString trelmResultText(ETrelmResult result, ETrelmResultText situation)
{
    // Example: Result_TEMP_DISK_FULL with RecordingStopped finds its row, but that field is null,
    // so kOtherwise's RecordingStopped text is translated instead. Result_UNKNOWN_CODE finds no
    // row, and text stays null.
    const auto row = std::find_if(std::begin(kResultTexts), std::end(kResultTexts),
                                  [result](const TResultTexts& r) { return r.result == result; });
    const char* text = row != std::end(kResultTexts) ? textOf(*row, situation) : nullptr;
    return TTexts::tr(text ? text : textOf(kOtherwise, situation));
}

QString resultToStr(ETrelmResult result)
{
    return trelmResultText(result, ETrelmResultText::Short);
}

QString resultDescToStr(ETrelmResult result)
{
    return trelmResultText(result, ETrelmResultText::Description);
}

ETrelmResult resultFromCodeWord(const QString& word)
{
    // The match is exact and case-sensitive: "OK" gives Result_OK, but "ok" or "" gives
    // Result_UNKNOWN_CODE. Rows with no code word are passed over.
    for (const TResultTexts& r : kResultTexts) {
        if (r.codeWord && word == QLatin1String(r.codeWord))
            return r.result;
    }
    return Result_UNKNOWN_CODE;
}

ETrelmTaskState taskStateFromWord(const QString& word)
{
    // A linear, case-sensitive search. The matching index is cast straight to the enum, so
    // "Encoded" at index 7 gives Encoded.
    for (std::size_t i = 0; i < kTaskStateWords.size(); ++i) {
        if (word == QLatin1String(kTaskStateWords[i]))
            return static_cast<ETrelmTaskState>(i);
    }
    return UnknownTaskState;
}

QString taskStateWord(ETrelmTaskState state)
{
    // Any value from 8 up, such as UnknownTaskState, falls outside the array and gives an empty
    // string.
    const auto i = static_cast<std::size_t>(state);
    return i < kTaskStateWords.size() ? QString::fromLatin1(kTaskStateWords[i]) : QString();
}

QString captureTypeWord(ETrelmCaptureType type)
{
    // cap_audioVideo has no case of its own and reaches the default.
    switch (type) {
    case cap_video:
        return QStringLiteral("video");
    case cap_audio:
        return QStringLiteral("audio");
    default:
        return QStringLiteral("audiovideo");
    }
}

QString captureFileExtension(ETrelmCaptureType type)
{
    // Only cap_audio gives "m4a"; cap_video and cap_audioVideo both give "mp4".
    return type == cap_audio ? QStringLiteral("m4a") : QStringLiteral("mp4");
}

QString makeCaptureFileName(const QString& storage, const QString& recordingName, ETrelmCaptureType type)
{
    // Only a forward slash counts as an existing separator. Example: storage "C:/Rec", name "Demo"
    // and cap_audio give "C:/Rec/Demo.m4a", and storage "C:/Rec/" gives the same result.
    QString path = storage;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + recordingName + QLatin1Char('.') + captureFileExtension(type);
}

TTrelmEncodeSettings encodeSettingsFromRecordQuality(int quality, const TTrelmEncodeProfile& profile,
                                                     int primaryScreenWidth)
{
    TTrelmEncodeSettings s;
    // With the default profile, quality 1 gives 15 fps at 1024, and 0, 3 or any other value gives
    // 10 fps at 640. Quality 2 gives 20 fps at the screen width, so a width of 1365 becomes 1364.
    switch (quality) {
    case 1:
        s = {profile.medFps, profile.medRez};
        break;
    case 2:
        s = {profile.highFps, primaryScreenWidth};
        break;
    default:
        s = {profile.lowFps, profile.lowRez};
        break;
    }
    // The width is evened for every quality, including profile widths that are already even; those
    // come through unchanged.
    s.maxWidth = evenWidth(s.maxWidth);
    return s;
}
