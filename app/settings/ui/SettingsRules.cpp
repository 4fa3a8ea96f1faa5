/*
 * Holds the settings dialog's checks and texts as free functions over plain values, so they can
 * run without widgets. `firstSettingsProblem` runs OK's checks in a fixed order and stops at the
 * first that fails; `settingsProblemText` turns that result into a message. `cancelQuestion`
 * repeats the first three of those checks to word Cancel's warning. Free space comes through a
 * callback, so callers choose how it is measured.
 */
#include "SettingsRules.h"

#include "Utils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    // The texts are looked up under the dialog's translation context, so the dialog and these
    // functions share one set of translations.
    Q_DECLARE_TR_FUNCTIONS(TVaduSettingsForm)
};

bool isFolder(const QString& path)
{
    // An empty path is refused before the file system is asked about it.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QKeyCombination hotKeyWithCtrlAlt(QKeyCombination key)
{
    // Keypad and group-switch modifier flags are dropped before the test. For example, Shift+R and
    // Alt+F5 become Ctrl+Alt+R and Ctrl+Alt+F5. Ctrl+Shift+R, Shift+Alt+R and Meta+R stay as they
    // are.
    const Qt::KeyboardModifiers kept =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    Qt::KeyboardModifiers mods = key.keyboardModifiers() & kept;
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::AltModifier)
        mods = Qt::ControlModifier | Qt::AltModifier;
    return QKeyCombination(mods, key.key());
}

ESettingsProblem firstSettingsProblem(const TSettingsEntries& entries,
                                      const std::function<qint64(const QString&)>& freeBytes)
{
    // The folder checks come first, so `freeBytes` is asked only about an existing, writable
    // folder. An unknown size (-1) is below the minimum and so gives InsufficientSpace.
    if (!isFolder(entries.saveLocation))
        return ESettingsProblem::SaveLocationMissing;
    if (!canWriteToFolder(entries.saveLocation))
        return ESettingsProblem::SaveLocationNotWritable;
    if (!entries.audioInputSelected)
        return ESettingsProblem::NoAudioInput;
    if (freeBytes(entries.saveLocation) < kMinimumFreeBytes)
        return ESettingsProblem::InsufficientSpace;
    // Two empty shortcuts, or only one set, pass. Only two equal non-empty texts fail.
    if (!entries.recordHotKey.isEmpty() && entries.recordHotKey == entries.stopHotKey)
        return ESettingsProblem::SameHotKeys;
    return ESettingsProblem::None;
}

QString settingsProblemText(ESettingsProblem problem)
{
    switch (problem) {
    case ESettingsProblem::None:
        return {};
    case ESettingsProblem::SaveLocationMissing:
        return TTexts::tr(
            "The defined Save Location does not exist, or is invalid. Please enter or select a new "
            "Save Location.");
    case ESettingsProblem::SaveLocationNotWritable:
        return TTexts::tr(
            "The Save Location does not allow writing of files. Please select a new Save Location.");
    case ESettingsProblem::NoAudioInput:
        return TTexts::tr("You must select an audio device to use for recording.");
    case ESettingsProblem::InsufficientSpace:
        return TTexts::tr("The location you have chosen has insufficient storage space available for current "
                          "application requirements. Please choose a different location.");
    case ESettingsProblem::SameHotKeys:
        return TTexts::tr("The Record/Pause and Stop keyboard control key combinations cannot be the same.");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

// Applies the first three of OK's checks in OK's order. Space and shortcuts are not asked about,
// so a full disk alone closes without a question.
QString cancelQuestion(const QString& saveLocation, bool audioInputSelected)
{
    if (!isFolder(saveLocation))
        return TTexts::tr(
            "The defined Save Location does not exist. If you cancel this dialog you may be unable to "
            "make recordings.\rAre you sure you want to cancel?");
    if (!canWriteToFolder(saveLocation))
        return TTexts::tr(
            "The Save Location does not allow writing of files. If you cancel this dialog you may be "
            "unable to make recordings.\rAre you sure you want to cancel?");
    if (!audioInputSelected)
        return TTexts::tr(
            "You have not selected an audio device in the Audio Input field. If you cancel this dialog "
            "you will be unable to record using the Velunor Podeska.\rAre you sure you want to cancel?");
    return {};
}

QString withNewlines(QString text)
{
    // "\r\n" is replaced first so that it becomes one "\n" rather than two. For example,
    // "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
