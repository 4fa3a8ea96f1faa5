#pragma once

#include <QString>
#include <Qt>
#include <functional>

// The settings dialog's rules over plain values, so the window only shows what they decide.

// The shortcut editors take a key with modifiers; a key alone, or with only Shift or only Alt,
// becomes Ctrl+Alt with the same key (a bare letter would take the letter from every program).
QKeyCombination hotKeyWithCtrlAlt(QKeyCombination key);

// What the dialog's OK checks need to know.
struct TSettingsEntries
{
    QString saveLocation; // trimmed
    bool audioInputSelected = false;
    QString recordHotKey; // shortcut texts, empty for none
    QString stopHotKey;
};

enum class ESettingsProblem
{
    None,
    SaveLocationMissing,
    SaveLocationNotWritable,
    NoAudioInput,
    InsufficientSpace,
    SameHotKeys,
};

// The least free space a save location must have: 100 MiB.
inline constexpr qint64 kMinimumFreeBytes = 104857600;

// OK's checks in their order; the first that fails is the answer. `freeBytes` tells the free
// bytes of a folder's file system, -1 when unknown (which also refuses).
ESettingsProblem firstSettingsProblem(const TSettingsEntries& entries,
                                      const std::function<qint64(const QString&)>& freeBytes);
QString settingsProblemText(ESettingsProblem problem);

// The question Cancel asks before it closes (the save location put back, the audio input of the
// dialog's start), empty when there is nothing to ask. The texts break lines with "\r".
QString cancelQuestion(const QString& saveLocation, bool audioInputSelected);

// "\r" line breaks of the program's texts as "\n", which labels and message boxes break on.
QString withNewlines(QString text);
