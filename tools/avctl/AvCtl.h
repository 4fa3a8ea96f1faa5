#pragma once

#include "ControlLayout.h"
#include "MacroList.h"

#include <QString>
#include <QTextStream>

class TJsonReport;

// Exit codes of avctl.
enum EAvCtlExit
{
    AvCtlOk = 0,
    AvCtlUsage = 1,        // wrong arguments, or no such button
    AvCtlNoLayout = 2,     // the layout file cannot be read
    AvCtlActionFailed = 3, // an action of the pressed button failed
};

// The panel's buttons as the program would have them: a layout file, with the settings of
// Options.ini first and the layout's added where missing.
struct TAvCtlPanel
{
    TControlLayout layout;
    VNMacroList settings;
};

// Loads the layout (the per-user file, else the default one, when `path` is empty).
bool loadPanel(const QString& path, const VNMacroList& optionsSettings, TAvCtlPanel& panel, QString& usedPath,
               QString& error);

// A one-line description of an action: its kind and what it addresses.
QString describeAction(const VNBaseAction& action);

void listPanel(const TAvCtlPanel& panel, QTextStream& out);
// The same for --json: "buttons" and "settings" (avctl.1, JSON OUTPUT).
void reportPanel(const TAvCtlPanel& panel, TJsonReport& report);
// Runs button `number` (1 to 8) now; one line per action.
int pressButton(const TAvCtlPanel& panel, int number, QTextStream& out, QTextStream& err);
