#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

// Status of the recording module manager, in this order.
enum ETrelmStatus
{
    TrelmNotStarted,
    TrelmFatalError,
    TrelmStarting,
    TrelmIdle,
};

// Last error of the recording module manager, in this order; errorToStr gives the user text.
enum ETrelmError
{
    TrelmNotInstalled,
    TrelmCannotStart,
    TrelmCannotLoadJRE,
    TrelmNotResponding,
    TrelmCannotStopRunningInstance,
    TrelmMissingArgumentError,
    TrelmCannotWriteToTempError,
    TrelmSecondInstanceError,
    TrelmPortNotAvailableError,
    TrelmUnknownError,
    TrelmOK,
};

// Result of one module command. The XML code word is the name without "Result_".
// A code word that names no value maps to Result_UNKNOWN_CODE, outside the module's table.
enum ETrelmResult
{
    Result_OK,
    Result_INVALID_PARAMS,
    Result_AUDIO_DEVICE_FAILED,
    Result_OUTPUT_UNWRITABLE,
    Result_OUTPUT_DISK_FULL,
    Result_TEMP_DISK_FULL,
    Result_BAD_STATE_CHANGE,
    Result_EXCEPTION,
    Result_INVALID_RESPONSE,
    Result_UNKNOWN_CODE,
};

// State of one capture; the XML state word is the name itself. An unknown word maps to
// UnknownTaskState, which no query counts.
enum ETrelmTaskState
{
    Recording,
    RecordingIncomplete,
    RecordingError,
    RecordingPaused,
    Encoding,
    EncodingQueued,
    EncodingError,
    Encoded,
    UnknownTaskState,
};

enum ETrelmCaptureType
{
    cap_audioVideo,
    cap_video,
    cap_audio,
};

// One capture as the module reports it.
struct TTrelmTask
{
    QString id;
    ETrelmTaskState state = Recording;
    ETrelmResult error = Result_OK;
    QString outputPath;
    std::uint32_t capturedSeconds = 0;
    std::int32_t encodingPercent = 0;
    std::int32_t queuePosition = 0;
    // The input's momentary loudness in whole dB (-120..0) while a capture with sound records;
    // empty when the module does not report it (older modules, no reading yet): unknown, not silent.
    std::optional<int> inputLevelDb;

    bool operator==(const TTrelmTask&) const = default;
};

// One audio input of the computer as the module reports it.
struct TTrelmAudioDevice
{
    std::uint32_t id = 0;
    QString name;
    bool controllable = true;

    bool operator==(const TTrelmAudioDevice&) const = default;
};

using TTrelmTaskCollection = std::map<QString, TTrelmTask>;
using TTrelmAudioDeviceCollection = std::map<std::uint32_t, TTrelmAudioDevice>;

QString errorToStr(ETrelmError error);

// The texts the program has for a command's result code, one per situation. Every text of a
// result code comes from trelmResultText; a code without a text of its own in a situation gets
// that situation's text for unknown codes.
enum class ETrelmResultText
{
    Short,            // for log lines: "Output Disk Full"
    Description,      // a sentence shown within other text: "The storage disk is full."
    NotStarted,       // a recording could not start; the temporary disk's drive follows the
                      // text for Result_TEMP_DISK_FULL
    NotFinalized,     // a stopped recording could not be encoded
    RecordingStopped, // why the module stopped a recording (its first sentence)
    NotSaved,         // why an encoding failed, "%s" standing for the output path (first
                      // sentence); for other codes "%1" is the file name and "%2" the description
};
QString trelmResultText(ETrelmResult result, ETrelmResultText situation);
// The Short and the Description text.
QString resultToStr(ETrelmResult result);
QString resultDescToStr(ETrelmResult result);
// "OK" -> Result_OK, ...; anything else -> Result_UNKNOWN_CODE.
ETrelmResult resultFromCodeWord(const QString& word);
ETrelmTaskState taskStateFromWord(const QString& word);
QString taskStateWord(ETrelmTaskState state);

// "video", "audio", or "audiovideo" for anything else.
QString captureTypeWord(ETrelmCaptureType type);
// "m4a" for audio only, "mp4" otherwise.
QString captureFileExtension(ETrelmCaptureType type);

// The recording's file: the save location (a separator added when it lacks one), the name,
// "." and the extension of the capture type.
QString makeCaptureFileName(const QString& storage, const QString& recordingName, ETrelmCaptureType type);

// Frame rates and widths per quality (the "Vadu" options).
struct TTrelmEncodeProfile
{
    int lowFps = 10;
    int medFps = 15;
    int highFps = 20;
    int lowRez = 640;
    int medRez = 1024;
};

struct TTrelmEncodeSettings
{
    int framesPerSecond = 0;
    int maxWidth = 0;
};

// Quality 1 medium, 2 high (the primary screen's width), anything else low; widths are even.
TTrelmEncodeSettings encodeSettingsFromRecordQuality(int quality, const TTrelmEncodeProfile& profile,
                                                     int primaryScreenWidth);

// The module encodes only even widths: an odd one loses a pixel.
inline int evenWidth(int width)
{
    return (width % 2 != 0) ? width - 1 : width;
}
