#pragma once

#include "Actions.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

class VNMacroList;

// One button of the control panel.
struct VNButtonInfo
{
    bool visible = true;
    int imageIndex = -1; // icon index, -1 none
    QString title;
    std::vector<std::unique_ptr<VNBaseAction>> actions; // run in list order
    bool repeatwhileHeldDown = false;                   // stored and edited only
    int repeatDelay = 500;                              // stored and edited only
    bool askBeforeRunning = false; // extra child element "askbeforerunning", older readers ignore it
};

// How a layout file's global settings join the current ones.
enum class ESettingsImport
{
    AddMissing, // only names not present yet are added; existing values stay
    ReplaceAll  // every setting is removed first, then the file's are added
};

// The eight buttons of the control panel and their layout file (XML, UTF-8).
class TControlLayout
{
public:
    static constexpr int kButtonCount = 8;
    std::array<VNButtonInfo, kButtonCount> buttons;

    // Reads a layout file; false and a message (also logged "Error loading layout: ...") on
    // failure. A file whose root is not "velunorcontrollayout" changes nothing; a failure while
    // reading keeps what was already taken over. A global setting whose name or value holds a
    // control character is skipped with an error line.
    bool load(const QString& path, ESettingsImport settings, VNMacroList& macros, QString* error = nullptr);
    // A file the user brings in: as load(), but a file holding a global setting that cannot be a
    // setting (VNMacroList::nameProblem, valueProblem) is refused as a whole before anything
    // changes, with a message naming it.
    bool importFile(const QString& path, ESettingsImport settings, VNMacroList& macros,
                    QString* error = nullptr);
    // Writes atomically (temporary file, then rename); false and a message (logged
    // "Error saving layout: ...") on failure, the old file left whole.
    bool save(const QString& path, const VNMacroList& macros, QString* error = nullptr) const;
    // Follows a rename of a global setting in every action field and "[[...]]" reference.
    void renameSetting(const QString& oldName, const QString& newName);

    // App data folder + "ControlLayout.VNLayout"; the folder is made unless `makeFolder` is false.
    static QString userLayoutPath(bool makeFolder = true);
    static QString defaultLayoutPath(); // program folder + "Default.VNLayout"

    // Files above this size are refused unread.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
    // Deeper element nesting is refused.
    static constexpr int kMaxDepth = 32;

private:
    bool read(const QString& path, ESettingsImport settings, VNMacroList& macros, bool refuseBadSettings,
              QString* error);
};
