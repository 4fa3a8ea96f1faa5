#include "ControlLayout.h"

#include "MacroList.h"
#include "Utils.h"

bool TControlLayout::load(const QString&, ESettingsImport, VNMacroList&, QString*)
{
    return false;
}

bool TControlLayout::save(const QString&, const VNMacroList&, QString*) const
{
    return false;
}

void TControlLayout::renameSetting(const QString& oldName, const QString& newName)
{
    for (VNButtonInfo& b : buttons)
        for (auto& a : b.actions)
            a->renameSetting(oldName, newName);
}

QString TControlLayout::userLayoutPath()
{
    return appDataFolder(PodeskaSubPath) + QStringLiteral("ControlLayout.VNLayout");
}

QString TControlLayout::defaultLayoutPath()
{
    return executableFolder() + QStringLiteral("/Default.VNLayout");
}
