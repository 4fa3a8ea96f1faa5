// The XML form of actions inside a layout file: one element per action, its fields as text
// children in a fixed order; on reading, children are found by name and missing ones take
// their defaults.
#include "ActionRequest.h"
#include "Actions.h"
#include "IniFile.h"

#include <QDomDocument>
#include <QDomElement>

namespace {

// Builds one element named `elementName` and appends it to `parent` at once, before any child
// exists. QDom handles refer to the shared tree, so children added later through `m_element` still
// show up under `parent`.
class TWriter
{
public:
    TWriter(QDomElement& parent, const QString& elementName)
        : m_doc(parent.ownerDocument()), m_element(m_doc.createElement(elementName))
    {
        parent.appendChild(m_element);
    }
    // Returns itself so calls chain, and the children land in call order. The reader below looks
    // children up by name, so a new field can go at the end without breaking older files.
    TWriter& child(const QString& name, const QString& text)
    {
        QDomElement e = m_doc.createElement(name);
        e.appendChild(m_doc.createTextNode(text));
        m_element.appendChild(e);
        return *this;
    }

private:
    QDomDocument m_doc;
    QDomElement m_element;
};

// Only a missing child yields `defaultValue`. A child that is present but empty yields an empty
// string: `<portmacro/>` gives "", not the default port.
QString childText(const QDomElement& e, const QString& name, const QString& defaultValue = QString())
{
    const QDomElement c = e.firstChildElement(name);
    return c.isNull() ? defaultValue : c.text();
}

const QString kActionName = QStringLiteral("actionname");
const QString kDefaultName = QStringLiteral("Action");
// The default port and wait time are kept as their decimal text, because the action fields they
// fill are strings.
const QString kDefaultPort = QString::number(kDefaultActionPort);
const QString kDefaultWait = QString::number(kDefaultActionWaitMs);

const QString kButtonEvent = QStringLiteral("buttoneventaction");
const QString kCall = QStringLiteral("callaction");
const QString kAlert = QStringLiteral("alertaction");
const QString kTrigger = QStringLiteral("triggeraction");
const QString kHttp = QStringLiteral("httpacion"); // the file format's spelling
const QString kSerial = QStringLiteral("serialtransmitaction");
const QString kSocket = QStringLiteral("socketaction");

} // namespace

void VNButtonEventAction::asXML(QDomElement& parent) const
{
    // `eventNumber` is written as stored. On reading, a missing "eventnumber" becomes "1".
    TWriter(parent, kButtonEvent)
        .child(kActionName, name)
        .child(QStringLiteral("eventnumber"), eventNumber)
        .child(QStringLiteral("eventaddress"), eventAddressMacro);
}

void VNHalvexCallAction::asXML(QDomElement& parent) const
{
    TWriter(parent, kCall)
        .child(kActionName, name)
        .child(QStringLiteral("servermacro"), callServerMacro)
        .child(QStringLiteral("callermacro"), callCallerMacro);
}

// "text" follows the fixed children, so readers that do not know it ignore it.
void VNHalvexAlertAction::asXML(QDomElement& parent) const
{
    TWriter(parent, kAlert)
        .child(kActionName, name)
        .child(QStringLiteral("servermacro"), serverMacro)
        .child(QStringLiteral("callermacro"), callerMacro)
        .child(QStringLiteral("text"), text);
}

void VNTriggerAction::asXML(QDomElement& parent) const
{
    TWriter(parent, kTrigger)
        .child(kActionName, name)
        .child(QStringLiteral("triggername"), triggerName)
        .child(QStringLiteral("triggeraddressmacro"), triggerAddressMacro)
        .child(QStringLiteral("triggerservertype"), QString::number(triggerServerType));
}

void VNHTTPAction::asXML(QDomElement& parent) const
{
    TWriter(parent, kHttp).child(kActionName, name).child(QStringLiteral("httpurl"), actionURL);
}

void VNSerialTransmitAction::asXML(QDomElement& parent) const
{
    TWriter(parent, kSerial)
        .child(kActionName, name)
        .child(QStringLiteral("text"), text)
        .child(QStringLiteral("addressmacro"), addressMacro)
        .child(QStringLiteral("portmacro"), portMacro)
        .child(QStringLiteral("waittime"), waitTime);
}

void VNSocketAction::asXML(QDomElement& parent) const
{
    TWriter(parent, kSocket)
        .child(kActionName, name)
        .child(QStringLiteral("sockettext"), socketText)
        .child(QStringLiteral("addressmacro"), socketAddressMacro)
        .child(QStringLiteral("portmacro"), socketPortMacro)
        .child(QStringLiteral("waittime"), socketWaitTime);
}

// The element's tag picks the action type. Each branch fills only that type's fields, and the name
// is set afterwards for all of them. An unknown tag gives nullptr, which the caller drops.
std::unique_ptr<VNBaseAction> VNActionFactory::actionFromXMLNode(const QDomElement& e)
{
    const QString tag = e.tagName();
    std::unique_ptr<VNBaseAction> result;
    if (tag == kButtonEvent) {
        auto a = std::make_unique<VNButtonEventAction>();
        a->eventNumber = childText(e, QStringLiteral("eventnumber"), QStringLiteral("1"));
        a->eventAddressMacro = childText(e, QStringLiteral("eventaddress"));
        result = std::move(a);
    } else if (tag == kCall) {
        auto a = std::make_unique<VNHalvexCallAction>();
        a->callServerMacro = childText(e, QStringLiteral("servermacro"));
        a->callCallerMacro = childText(e, QStringLiteral("callermacro"));
        result = std::move(a);
    } else if (tag == kAlert) {
        auto a = std::make_unique<VNHalvexAlertAction>();
        a->serverMacro = childText(e, QStringLiteral("servermacro"));
        a->callerMacro = childText(e, QStringLiteral("callermacro"));
        a->text = childText(e, QStringLiteral("text"));
        result = std::move(a);
    } else if (tag == kTrigger) {
        auto a = std::make_unique<VNTriggerAction>();
        a->triggerName = childText(e, QStringLiteral("triggername"));
        a->triggerAddressMacro = childText(e, QStringLiteral("triggeraddressmacro"));
        // `type` starts at 0 and is used only when parsing succeeds. A missing or non-numeric
        // "triggerservertype", such as "x", leaves `triggerServerType` at 0.
        int type = 0;
        a->triggerServerType =
            parseIniInteger(childText(e, QStringLiteral("triggerservertype")), type) ? type : 0;
        result = std::move(a);
    } else if (tag == kHttp) {
        auto a = std::make_unique<VNHTTPAction>();
        a->actionURL = childText(e, QStringLiteral("httpurl"));
        result = std::move(a);
    } else if (tag == kSerial) {
        auto a = std::make_unique<VNSerialTransmitAction>();
        a->text = childText(e, QStringLiteral("text"));
        a->addressMacro = childText(e, QStringLiteral("addressmacro"));
        // The port and wait time fall back to the default constants only when the element is
        // absent; an empty element stays empty.
        a->portMacro = childText(e, QStringLiteral("portmacro"), kDefaultPort);
        a->waitTime = childText(e, QStringLiteral("waittime"), kDefaultWait);
        result = std::move(a);
    } else if (tag == kSocket) {
        auto a = std::make_unique<VNSocketAction>();
        a->socketText = childText(e, QStringLiteral("sockettext"));
        a->socketAddressMacro = childText(e, QStringLiteral("addressmacro"));
        a->socketPortMacro = childText(e, QStringLiteral("portmacro"), kDefaultPort);
        a->socketWaitTime = childText(e, QStringLiteral("waittime"), kDefaultWait);
        result = std::move(a);
    } else {
        // Returns before the shared name step, which would otherwise dereference a null `result`.
        return nullptr;
    }
    // One read for every action type; a missing "actionname" gives "Action".
    result->name = childText(e, kActionName, kDefaultName);
    return result;
}
