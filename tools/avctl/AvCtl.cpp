#include "AvCtl.h"

#include "ActionQueue.h"

#include <QFileInfo>

bool loadPanel(const QString& path, const VNMacroList& optionsSettings, TAvCtlPanel& panel, QString& usedPath,
               QString& error)
{
    usedPath = path;
    if (usedPath.isEmpty()) {
        usedPath = TControlLayout::userLayoutPath();
        if (!QFileInfo::exists(usedPath))
            usedPath = TControlLayout::defaultLayoutPath();
    }
    panel.settings = optionsSettings;
    return panel.layout.load(usedPath, ESettingsImport::AddMissing, panel.settings, &error);
}

QString describeAction(const VNBaseAction& action)
{
    switch (action.kind()) {
    case EActionKind::ButtonEvent: {
        const auto& a = static_cast<const VNButtonEventAction&>(action);
        return QStringLiteral("controller event %1 to [%2]").arg(a.eventNumber, a.eventAddressMacro);
    }
    case EActionKind::HalvexCall: {
        const auto& a = static_cast<const VNHalvexCallAction&>(action);
        return QStringLiteral("Halvex call on [%1] from [%2]").arg(a.callServerMacro, a.callCallerMacro);
    }
    case EActionKind::HalvexAlert: {
        const auto& a = static_cast<const VNHalvexAlertAction&>(action);
        return QStringLiteral("Halvex alert on [%1] from [%2] \"%3\"")
            .arg(a.serverMacro, a.callerMacro, a.text);
    }
    case EActionKind::Trigger: {
        const auto& a = static_cast<const VNTriggerAction&>(action);
        return QStringLiteral("%1 trigger \"%2\" on [%3]")
            .arg(a.triggerServerType ? QStringLiteral("Quendor") : QStringLiteral("Halvex"), a.triggerName,
                 a.triggerAddressMacro);
    }
    case EActionKind::SerialTransmit: {
        const auto& a = static_cast<const VNSerialTransmitAction&>(action);
        return QStringLiteral("serial \"%1\" to [%2]:[%3]").arg(a.text, a.addressMacro, a.portMacro);
    }
    case EActionKind::Http:
        return QStringLiteral("HTTP GET %1").arg(static_cast<const VNHTTPAction&>(action).actionURL);
    case EActionKind::Socket: {
        const auto& a = static_cast<const VNSocketAction&>(action);
        return QStringLiteral("socket \"%1\" to [%2]:[%3]")
            .arg(a.socketText, a.socketAddressMacro, a.socketPortMacro);
    }
    }
    return QString();
}

void listPanel(const TAvCtlPanel& panel, QTextStream& out)
{
    for (int i = 0; i < TControlLayout::kButtonCount; ++i) {
        const VNButtonInfo& b = panel.layout.buttons[size_t(i)];
        QString title = b.title;
        title.replace(QLatin1String("\r\n"), QLatin1String(" / "));
        out << i + 1 << ". \"" << title << "\" " << (b.visible ? "visible" : "hidden") << ", "
            << b.actions.size() << (b.actions.size() == 1 ? " action" : " actions") << "\n";
        for (const auto& a : b.actions)
            out << "     - " << a->name << ": " << describeAction(*a) << "\n";
    }
    out << "Global settings:\n";
    if (panel.settings.count() == 0)
        out << "   (none)\n";
    for (const QString& name : panel.settings.names())
        out << "   " << name << " = " << panel.settings.expand(name) << "\n";
    out.flush();
}

int pressButton(const TAvCtlPanel& panel, int number, QTextStream& out, QTextStream& err)
{
    if (number < 1 || number > TControlLayout::kButtonCount) {
        err << "avctl: there is no button " << number << "; the buttons are numbered 1 to "
            << TControlLayout::kButtonCount << Qt::endl;
        return AvCtlUsage;
    }
    const VNButtonInfo& b = panel.layout.buttons[size_t(number - 1)];
    std::vector<const VNBaseAction*> actions;
    for (const auto& a : b.actions)
        actions.push_back(a.get());
    if (actions.empty()) {
        out << "Button " << number << " has no actions" << Qt::endl;
        return AvCtlOk;
    }
    const auto results = VNActionCommsQueueThread::runNow(actions, panel.settings);
    bool allOk = true;
    for (size_t i = 0; i < results.size(); ++i) {
        const TActionResult& r = results[i];
        allOk = allOk && r.ok;
        out << i + 1 << ". " << r.actionName << ": " << (r.ok ? "ok" : "FAILED") << " (" << r.detail << ", "
            << r.elapsedMs << " ms)" << Qt::endl;
    }
    return allOk ? AvCtlOk : AvCtlActionFailed;
}
