// The recording module's result codes: the code words of its answers and the texts the program
// has for each code, unknown codes and the program's own "invalid response" included.
#include "TrelmTypes.h"

#include <gtest/gtest.h>

namespace {

// Each row pins one result code in every direction the program uses it: the code word parsed from
// an answer, the short text, the description, and the text shown when a recording cannot be
// finalized.
TEST(TrelmResultTexts, EveryCodeHasItsWordAndTexts)
{
    // Most codes share this not-finalized text; only OUTPUT_UNWRITABLE, OUTPUT_DISK_FULL and
    // TEMP_DISK_FULL have a text of their own that names the place that failed.
    const QString unexpected =
        QStringLiteral("The recording could not be finalized because an unexpected error occurred.");
    const struct
    {
        ETrelmResult result;
        const char* word; // null: the module never sends it
        const char* shortText;
        const char* description;
        // A QString rather than a C string, so that rows can share `unexpected` while the three
        // storage codes supply their own literal.
        QString notFinalized;
    } cases[] = {
        {Result_OK, "OK", "OK", "OK", unexpected},
        {Result_INVALID_PARAMS, "INVALID_PARAMS", "Invalid Params", "The record command was invalid.",
         unexpected},
        {Result_AUDIO_DEVICE_FAILED, "AUDIO_DEVICE_FAILED", "Audio Device Failed",
         "The Windows Audio Device failed.", unexpected},
        {Result_OUTPUT_UNWRITABLE, "OUTPUT_UNWRITABLE", "Output Unwritable",
         "The recording could not be written to disk.",
         QStringLiteral("The recording could not be finalized because the file cannot be written to the "
                        "Recording Save Location.")},
        {Result_OUTPUT_DISK_FULL, "OUTPUT_DISK_FULL", "Output Disk Full", "The storage disk is full.",
         QStringLiteral("The recording could not be finalized because the Recording Save Location is full or "
                        "unavailable.")},
        {Result_TEMP_DISK_FULL, "TEMP_DISK_FULL", "Temp Disk Full", "The temporary storage location is full.",
         QStringLiteral(
             "The recording could not be finalized because the temporary storage location is full.")},
        {Result_BAD_STATE_CHANGE, "BAD_STATE_CHANGE", "Bad State Change",
         "The Velunor Podeska Recorder was busy.", unexpected},
        {Result_EXCEPTION, "EXCEPTION", "Exception", "An unexpected error occurred.", unexpected},
        {Result_INVALID_RESPONSE, nullptr, "Unknown Error", "An unknown error occurred.", unexpected},
        {Result_UNKNOWN_CODE, nullptr, "Unknown Error", "An unknown error occurred.", unexpected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortText);
        // Rows without a word are checked only through the text functions, because no answer from
        // the module can produce them.
        if (c.word) {
            EXPECT_EQ(resultFromCodeWord(QString::fromLatin1(c.word)), c.result);
        }
        EXPECT_EQ(resultToStr(c.result), QString::fromLatin1(c.shortText));
        // INVALID_RESPONSE and UNKNOWN_CODE give the same short text and description, so the user
        // cannot tell these two apart.
        EXPECT_EQ(resultDescToStr(c.result), QString::fromLatin1(c.description));
        EXPECT_EQ(trelmResultText(c.result, ETrelmResultText::NotFinalized), c.notFinalized);
    }
    // The name of the program's own code is not a word the module sends, so parsing it yields
    // UNKNOWN_CODE rather than Result_INVALID_RESPONSE.
    EXPECT_EQ(resultFromCodeWord(QStringLiteral("INVALID_RESPONSE")), Result_UNKNOWN_CODE);
    // Parsing is case sensitive: "ok" does not match "OK" and counts as an unknown code.
    EXPECT_EQ(resultFromCodeWord(QStringLiteral("ok")), Result_UNKNOWN_CODE);
}

} // namespace
