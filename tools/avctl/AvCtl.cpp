/*
 * Loads a control panel layout with its settings and then lists it as text, reports it as JSON, or
 * presses one of its buttons. loadPanel must fill the TAvCtlPanel first; the other functions only
 * read its buttons and settings. describeAction gives the one-line text shared by the listing and
 * the JSON report, and actionJson adds what each action would send with the current settings.
 */
#include "AvCtl.h"

#include "ActionQueue.h"
#include "JsonReport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Socket breaks out to the final return, which also covers any value not listed.
QString kindName(EActionKind kind)
{
    switch (kind) {
    case EActionKind::ButtonEvent:
        return QStringLiteral("buttonEvent");
    case EActionKind::HalvexCall:
        return QStringLiteral("halvexCall");
    case EActionKind::HalvexAlert:
        return QStringLiteral("halvexAlert");
    case EActionKind::Trigger:
        return QStringLiteral("trigger");
    case EActionKind::SerialTransmit:
        return QStringLiteral("serialTransmit");
    case EActionKind::Http:
        return QStringLiteral("http");
    case EActionKind::Socket:
        break;
    }
    return QStringLiteral("socket");
}

// An action and what it sends with the current settings: an HTTP GET or text over TCP.
QJsonObject actionJson(const VNBaseAction& action, const VNMacroList& settings)
{
    const TActionRequest request = action.request(settings);
    const bool http = request.transport == TActionRequest::ETransport::HttpGet;
    // Nulls TCP fields for an HTTP request, so every action object has the same keys whichever
    // transport it uses.
    const auto tcp = [http](const QJsonValue& value) { return http ? QJsonValue(QJsonValue::Null) : value; };
    return QJsonObject{
        {QStringLiteral("name"), action.name},
        {QStringLiteral("kind"), kindName(action.kind())},
        {QStringLiteral("description"), describeAction(action)},
        {QStringLiteral("transport"), http ? QStringLiteral("http") : QStringLiteral("tcp")},
        {QStringLiteral("url"), http ? QJsonValue(request.url) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("host"), tcp(request.host)},
        {QStringLiteral("port"), tcp(request.port)},
        {QStringLiteral("text"), tcp(request.text)},
        {QStringLiteral("waitMs"), tcp(request.waitMs)},
        {QStringLiteral("error"),
         request.error.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(request.error)},
    };
}

} // namespace

bool loadPanel(const QString& path, const VNMacroList& optionsSettings, TAvCtlPanel& panel, QString& usedPath,
               QString& error)
{
    usedPath = path;
    // With no path given, the user's layout is tried, then the default layout; usedPath tells the
    // caller which file was read.
    if (usedPath.isEmpty()) {
        usedPath = TControlLayout::userLayoutPath(false);
        if (!QFileInfo::exists(usedPath))
            usedPath = TControlLayout::defaultLayoutPath();
    }
    // The options' settings are copied first, so the load with AddMissing adds to them; load's
    // result and error are returned as is.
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
    // Reached only for a kind outside the listed values.
    return QString();
}

void listPanel(const TAvCtlPanel& panel, QTextStream& out)
{
    // Every button is listed, hidden and empty ones too, numbered from 1.
    for (int i = 0; i < TControlLayout::kButtonCount; ++i) {
        const VNButtonInfo& b = panel.layout.buttons[size_t(i)];
        QString title = b.title;
        // A two-line title such as "A\r\nB" prints as "A / B"; the JSON report keeps the original.
        title.replace(QLatin1String("\r\n"), QLatin1String(" / "));
        out << i + 1 << ". \"" << title << "\" " << (b.visible ? "visible" : "hidden") << ", "
            << b.actions.size() << (b.actions.size() == 1 ? " action" : " actions") << "\n";
        for (const auto& a : b.actions)
            out << "     - " << a->name << ": " << describeAction(*a) << "\n";
    }
    out << "Global settings:\n";
    if (panel.settings.count() == 0)
        out << "   (none)\n";
    // Each setting is shown with its expanded value.
    for (const QString& name : panel.settings.names())
        out << "   " << name << " = " << panel.settings.expand(name) << "\n";
    out.flush();
}

void reportPanel(const TAvCtlPanel& panel, TJsonReport& report)
{
    QJsonArray buttons;
    for (int i = 0; i < TControlLayout::kButtonCount; ++i) {
        const VNButtonInfo& b = panel.layout.buttons[size_t(i)];
        QJsonArray actions;
        for (const auto& a : b.actions)
            actions.append(actionJson(*a, panel.settings));
        buttons.append(QJsonObject{{QStringLiteral("number"), i + 1},
                                   {QStringLiteral("title"), b.title},
                                   {QStringLiteral("visible"), b.visible},
                                   {QStringLiteral("askBeforeRunning"), b.askBeforeRunning},
                                   {QStringLiteral("actions"), actions}});
    }
    QJsonObject settings;
    for (const QString& name : panel.settings.names())
        settings.insert(name, panel.settings.expand(name));
    report.set(QStringLiteral("buttons"), buttons);
    report.set(QStringLiteral("settings"), settings);
}

int pressButton(const TAvCtlPanel& panel, int number, QTextStream& out, QTextStream& err)
{
    // Buttons are numbered from 1, so 0 or anything above kButtonCount is a usage error.
    if (number < 1 || number > TControlLayout::kButtonCount) {
        err << "avctl: there is no button " << number << "; the buttons are numbered 1 to "
            << TControlLayout::kButtonCount << Qt::endl;
        return AvCtlUsage;
    }
    const VNButtonInfo& b = panel.layout.buttons[size_t(number - 1)];
    std::vector<const VNBaseAction*> actions;
    for (const auto& a : b.actions)
        actions.push_back(a.get());
    // A button without actions is not an error.
    if (actions.empty()) {
        out << "Button " << number << " has no actions" << Qt::endl;
        return AvCtlOk;
    }
    // Runs every action of the button and returns one result per action, printed in order.
    const auto results = VNActionCommsQueueThread::runNow(actions, panel.settings);
    bool allOk = true;
    for (size_t i = 0; i < results.size(); ++i) {
        const TActionResult& r = results[i];
        // One failure makes the exit code AvCtlActionFailed, but the remaining results are still
        // printed.
        allOk = allOk && r.ok;
        out << i + 1 << ". " << r.actionName << ": " << (r.ok ? "ok" : "FAILED") << " (" << r.detail << ", "
            << r.elapsedMs << " ms)" << Qt::endl;
    }
    return allOk ? AvCtlOk : AvCtlActionFailed;
}
