#include "TrelmTypes.h"

#include <QCoreApplication>
#include <array>

namespace {

const std::array<const char*, 8> kTaskStateWords = {
    "Recording", "RecordingIncomplete", "RecordingError", "RecordingPaused",
    "Encoding",  "EncodingQueued",      "EncodingError",  "Encoded"};

const std::array<const char*, 8> kResultCodeWords = {"OK",
                                                     "INVALID_PARAMS",
                                                     "AUDIO_DEVICE_FAILED",
                                                     "OUTPUT_UNWRITABLE",
                                                     "OUTPUT_DISK_FULL",
                                                     "TEMP_DISK_FULL",
                                                     "BAD_STATE_CHANGE",
                                                     "EXCEPTION"};

QString tr(const char* text)
{
    return QCoreApplication::translate("TTrelmManager", text);
}

} // namespace

QString errorToStr(ETrelmError error)
{
    switch (error) {
    case TrelmNotInstalled:
        return tr("The recording module cannot be found. Please re-install Velunor Podeska.");
    case TrelmCannotStart:
        return tr("The recording module could not be started. Please re-install Velunor Podeska.");
    case TrelmCannotLoadJRE:
        return tr("The recording module could not load its Java environment. Please reinstall the Velunor "
                  "Podeska application to correct this problem.");
    case TrelmNotResponding:
        return tr("The recording module is not responding. Please restart the Velunor Podeska.");
    case TrelmCannotStopRunningInstance:
        return tr("The recording module is not responding. Please restart your computer.");
    case TrelmMissingArgumentError:
        return tr("The recording module could not start correctly. Please restart the Velunor Podeska.");
    case TrelmCannotWriteToTempError:
        return tr("The recording module cannot access your computer hard drive. Please restart the Velunor "
                  "Podeska.");
    case TrelmSecondInstanceError:
        return tr("The recording module is already running. Please restart the Velunor Podeska.");
    case TrelmPortNotAvailableError:
        return tr("The Velunor Podeska could not communicate with the recording module. Please restart the "
                  "Velunor Podeska.");
    case TrelmUnknownError:
        return tr("The recording module encountered an error. Please restart the Velunor Podeska.");
    case TrelmOK:
        break;
    }
    return QString();
}

QString resultToStr(ETrelmResult result)
{
    switch (result) {
    case Result_OK:
        return tr("OK");
    case Result_INVALID_PARAMS:
        return tr("Invalid Params");
    case Result_AUDIO_DEVICE_FAILED:
        return tr("Audio Device Failed");
    case Result_OUTPUT_UNWRITABLE:
        return tr("Output Unwritable");
    case Result_OUTPUT_DISK_FULL:
        return tr("Output Disk Full");
    case Result_TEMP_DISK_FULL:
        return tr("Temp Disk Full");
    case Result_BAD_STATE_CHANGE:
        return tr("Bad State Change");
    case Result_EXCEPTION:
        return tr("Exception");
    default:
        return tr("Unknown Error");
    }
}

QString resultDescToStr(ETrelmResult result)
{
    switch (result) {
    case Result_OK:
        return tr("OK");
    case Result_INVALID_PARAMS:
        return tr("The record command was invalid.");
    case Result_AUDIO_DEVICE_FAILED:
        return tr("The Windows Audio Device failed.");
    case Result_OUTPUT_UNWRITABLE:
        return tr("The recording could not be written to disk.");
    case Result_OUTPUT_DISK_FULL:
        return tr("The storage disk is full.");
    case Result_TEMP_DISK_FULL:
        return tr("The temporary storage location is full.");
    case Result_BAD_STATE_CHANGE:
        return tr("The Velunor Podeska Recorder was busy.");
    case Result_EXCEPTION:
        return tr("An unexpected error occurred.");
    default:
        return tr("An unknown error occurred.");
    }
}

ETrelmResult resultFromCodeWord(const QString& word)
{
    for (std::size_t i = 0; i < kResultCodeWords.size(); ++i) {
        if (word == QLatin1String(kResultCodeWords[i]))
            return static_cast<ETrelmResult>(i);
    }
    return Result_UNKNOWN_CODE;
}

ETrelmTaskState taskStateFromWord(const QString& word)
{
    for (std::size_t i = 0; i < kTaskStateWords.size(); ++i) {
        if (word == QLatin1String(kTaskStateWords[i]))
            return static_cast<ETrelmTaskState>(i);
    }
    return UnknownTaskState;
}

QString taskStateWord(ETrelmTaskState state)
{
    const auto i = static_cast<std::size_t>(state);
    return i < kTaskStateWords.size() ? QString::fromLatin1(kTaskStateWords[i]) : QString();
}

QString captureTypeWord(ETrelmCaptureType type)
{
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
    return type == cap_audio ? QStringLiteral("m4a") : QStringLiteral("mp4");
}

QString makeCaptureFileName(const QString& storage, const QString& recordingName, ETrelmCaptureType type)
{
    QString path = storage;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + recordingName + QLatin1Char('.') + captureFileExtension(type);
}

TTrelmEncodeSettings encodeSettingsFromRecordQuality(int quality, const TTrelmEncodeProfile& profile,
                                                     int primaryScreenWidth)
{
    TTrelmEncodeSettings s;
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
    s.maxWidth = evenWidth(s.maxWidth);
    return s;
}
