#pragma once

#include "TrelmTypes.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Readers of the recording module's XML answers. Every answer is
//   <response><result><code>WORD</code></result> ...command's own children... </response>
// Elements are looked up among the direct children of an element, first match, exact name.
// A text value that the module marks as escaped (escaped="#text") is read back to the original.
// These functions are pure: they never touch the manager's collections.

struct TTrelmAnswer
{
    bool parsed = false; // the document could be read at all
    QString parseError;  // the parser's message when it could not
    bool valid = false;  // the response/result/code frame is present
    ETrelmResult error = Result_INVALID_RESPONSE;
};

// Result code of an answer; the frame's rules decide `valid`.
TTrelmAnswer readResultCode(const QByteArray& xml);

// "StartCapture": the trimmed "captureId" when the code is OK; an OK answer without a usable
// id turns into Result_INVALID_RESPONSE.
struct TTrelmStartAnswer
{
    TTrelmAnswer answer;
    QString captureId;
};
TTrelmStartAnswer readStartAnswer(const QByteArray& xml);

// "GetAudioDevices": a valid answer holding "audio-devices" counts as OK whatever its code.
struct TTrelmDevicesAnswer
{
    TTrelmAnswer answer;
    TTrelmAudioDeviceCollection devices;
};
TTrelmDevicesAnswer readAudioDevices(const QByteArray& xml);

// One capture of "GetCaptures" as read, before it is merged into the task collection.
struct TTrelmCaptureRecord
{
    QString id;
    ETrelmTaskState state = Recording;
    ETrelmResult error = Result_OK;
    QString outputPath;
    std::uint32_t capturedSeconds = 0;
    std::int32_t encodingPercent = 0;
    std::int32_t queuePosition = -1;
    std::optional<int> inputLevelDb; // see TTrelmTask::inputLevelDb
};

// "GetCaptures". `captures` is set only when the code is OK (an OK answer without "captures"
// gives an empty list and Result_INVALID_RESPONSE); captures without id are left out.
struct TTrelmCapturesAnswer
{
    TTrelmAnswer answer;
    std::optional<std::vector<TTrelmCaptureRecord>> captures;
};
TTrelmCapturesAnswer readCaptures(const QByteArray& xml);

// Merges a capture list into the collection: new ids are added, changed fields set, missing
// ids removed. Returns whether anything changed; a task that already was RecordingError,
// EncodingError or Encoded counts as changed every time.
bool mergeCaptures(TTrelmTaskCollection& tasks, const std::vector<TTrelmCaptureRecord>& captures);
