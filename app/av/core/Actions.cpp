/*
 * Implements each action kind's copy, setting rename and request building. request() expands
 * setting names and references through VNMacroList. httpGet or tcpText then apply the length limit
 * and turn any error into a refused request with no payload. newAction gives a default action of
 * each kind.
 */
#include "Actions.h"

#include "MacroList.h"
#include "Utils.h"

#include <QCoreApplication>

namespace {

struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(VNBaseAction)
};

QString tooLongError()
{
    return TTexts::tr("longer than %1 characters once the global settings are filled in")
        .arg(VNMacroList::kMaxExpandedLength);
}

// The text with its setting references expanded; `error` is set when the result grows too long.
QString expanded(const VNMacroList& settings, const QString& text, QString& error)
{
    // expandDelimited stops at the length limit and clears `complete`; the partial text is still
    // returned, and callers refuse it.
    bool complete = true;
    QString result = settings.expandDelimited(text, VNMacroList::kMaxExpandedLength, &complete);
    if (!complete)
        error = tooLongError();
    return result;
}

// A request that failed to build sends nothing, not even a part.
TActionRequest refused(TActionRequest r, const QString& error)
{
    // Host, port and wait time are kept; only the payload fields are cleared.
    r.error = error;
    r.url.clear();
    r.text.clear();
    r.bytes.clear();
    return r;
}

void renameField(QString& field, const QString& oldName, const QString& newName)
{
    // Matches only the whole field, not part of it.
    if (field == oldName)
        field = newName;
}

void renameReferences(QString& text, const QString& oldName, const QString& newName)
{
    // Replaces every delimited occurrence of the old name.
    text.replace(VNMacroList::delimited(oldName), VNMacroList::delimited(newName));
}

TActionRequest httpGet(const QString& url, const QString& error = QString())
{
    TActionRequest r;
    r.transport = TActionRequest::ETransport::HttpGet;
    r.url = url;
    // An expansion error is checked before the length, so it is the error reported.
    if (!error.isEmpty())
        return refused(r, error);
    // The check covers the whole built URL, so long setting values can refuse even actions without
    // reference fields.
    if (url.size() > VNMacroList::kMaxExpandedLength)
        return refused(r, tooLongError());
    return r;
}

QString httpBase(const VNMacroList& settings, const QString& addressSetting)
{
    return QStringLiteral("http://") + trailingSlash(settings.expand(addressSetting));
}

TActionRequest tcpText(const VNMacroList& settings, const QString& addressSetting, const QString& portSetting,
                       const QString& waitTime, const QString& text, const QString& error)
{
    TActionRequest r;
    r.transport = TActionRequest::ETransport::TcpText;
    r.host = settings.expand(addressSetting);
    // A port setting that is missing or not a number gives 7262.
    r.port = decimalOr(settings.expand(portSetting), kDefaultActionPort);
    // Parsed before the error check, so a refused request still carries host, port and wait.
    r.waitMs = actionWaitMs(waitTime);
    if (!error.isEmpty())
        return refused(r, error);
    // Checked on the final text, so it includes the serial wrapper or reflects the decoded
    // escapes.
    if (text.size() > VNMacroList::kMaxExpandedLength)
        return refused(r, tooLongError());
    r.text = text;
    r.bytes = toSevenBitAscii(text);
    return r;
}

template <class T> std::unique_ptr<VNBaseAction> copyOf(const T& action)
{
    // Copies through the concrete type T, so each clone keeps its kind and fields.
    return std::make_unique<T>(action);
}

} // namespace

std::unique_ptr<VNBaseAction> VNButtonEventAction::clone() const
{
    return copyOf(*this);
}

void VNButtonEventAction::renameSetting(const QString& oldName, const QString& newName)
{
    renameField(eventAddressMacro, oldName, newName);
}

TActionRequest VNButtonEventAction::request(const VNMacroList& settings) const
{
    // eventNumber is sent as it stands; only the address goes through the settings.
    return httpGet(httpBase(settings, eventAddressMacro) + QStringLiteral("button.cgi?Event=") + eventNumber);
}

std::unique_ptr<VNBaseAction> VNHalvexCallAction::clone() const
{
    return copyOf(*this);
}

void VNHalvexCallAction::renameSetting(const QString& oldName, const QString& newName)
{
    renameField(callServerMacro, oldName, newName);
    renameField(callCallerMacro, oldName, newName);
}

TActionRequest VNHalvexCallAction::request(const VNMacroList& settings) const
{
    return httpGet(httpBase(settings, callServerMacro) + QStringLiteral("sorvane/halvex/index.php?/call/") +
                   settings.expand(callCallerMacro));
}

std::unique_ptr<VNBaseAction> VNHalvexAlertAction::clone() const
{
    return copyOf(*this);
}

void VNHalvexAlertAction::renameSetting(const QString& oldName, const QString& newName)
{
    renameField(serverMacro, oldName, newName);
    renameField(callerMacro, oldName, newName);
}

TActionRequest VNHalvexAlertAction::request(const VNMacroList& settings) const
{
    QString url = httpBase(settings, serverMacro) + QStringLiteral("sorvane/halvex/index.php?/alert/") +
                  settings.expand(callerMacro);
    // The text is appended untrimmed and only when it is not blank.
    if (!text.trimmed().isEmpty())
        url += QLatin1Char('/') + text;
    return httpGet(url);
}

std::unique_ptr<VNBaseAction> VNTriggerAction::clone() const
{
    return copyOf(*this);
}

void VNTriggerAction::renameSetting(const QString& oldName, const QString& newName)
{
    renameField(triggerAddressMacro, oldName, newName);
}

TActionRequest VNTriggerAction::request(const VNMacroList& settings) const
{
    // Any nonzero type selects the Quendor path.
    const QString path = triggerServerType != 0 ? QStringLiteral("sorvane/quendor/index.php?/trigger/")
                                                : QStringLiteral("sorvane/halvex/index.php?/trigger/");
    return httpGet(httpBase(settings, triggerAddressMacro) + path + triggerName);
}

std::unique_ptr<VNBaseAction> VNSerialTransmitAction::clone() const
{
    return copyOf(*this);
}

void VNSerialTransmitAction::renameSetting(const QString& oldName, const QString& newName)
{
    renameReferences(text, oldName, newName);
    renameField(addressMacro, oldName, newName);
    renameField(portMacro, oldName, newName);
}

TActionRequest VNSerialTransmitAction::request(const VNMacroList& settings) const
{
    QString error;
    // The wrapper adds characters, so expanded text just under the limit can pass expansion and
    // still be refused in tcpText.
    const QString wrapped =
        QStringLiteral("#COM1[T1,\"") + expanded(settings, text, error) + QStringLiteral("\"];");
    return tcpText(settings, addressMacro, portMacro, waitTime, wrapped, error);
}

std::unique_ptr<VNBaseAction> VNHTTPAction::clone() const
{
    return copyOf(*this);
}

void VNHTTPAction::renameSetting(const QString& oldName, const QString& newName)
{
    renameReferences(actionURL, oldName, newName);
}

TActionRequest VNHTTPAction::request(const VNMacroList& settings) const
{
    QString error;
    // An expansion error is passed on, and httpGet turns it into a refusal.
    const QString url = trailingSlash(expanded(settings, actionURL, error));
    return httpGet(url, error);
}

std::unique_ptr<VNBaseAction> VNSocketAction::clone() const
{
    return copyOf(*this);
}

void VNSocketAction::renameSetting(const QString& oldName, const QString& newName)
{
    renameReferences(socketText, oldName, newName);
    renameField(socketAddressMacro, oldName, newName);
    renameField(socketPortMacro, oldName, newName);
}

TActionRequest VNSocketAction::request(const VNMacroList& settings) const
{
    QString error;
    // Escapes are decoded after expansion, so a "$" that comes from a setting's value is decoded
    // as well.
    const QString text = decodeDollarEscapes(expanded(settings, socketText, error));
    return tcpText(settings, socketAddressMacro, socketPortMacro, socketWaitTime, text, error);
}

std::unique_ptr<VNBaseAction> newAction(EActionKind kind)
{
    switch (kind) {
    case EActionKind::ButtonEvent:
        return std::make_unique<VNButtonEventAction>();
    case EActionKind::HalvexCall:
        return std::make_unique<VNHalvexCallAction>();
    case EActionKind::HalvexAlert:
        return std::make_unique<VNHalvexAlertAction>();
    case EActionKind::Trigger:
        return std::make_unique<VNTriggerAction>();
    case EActionKind::SerialTransmit:
        return std::make_unique<VNSerialTransmitAction>();
    case EActionKind::Http:
        return std::make_unique<VNHTTPAction>();
    case EActionKind::Socket:
        return std::make_unique<VNSocketAction>();
    }
    // Reached only for a value that is none of the enumerators.
    return nullptr;
}
