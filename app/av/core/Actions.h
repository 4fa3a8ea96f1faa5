#pragma once

#include "ActionRequest.h"

#include <QString>
#include <memory>

class QDomElement;
class VNMacroList;

// The kinds of action a control-panel button runs, in the order the edit dialog lists them.
enum class EActionKind
{
    ButtonEvent,
    HalvexCall,
    HalvexAlert,
    Trigger,
    SerialTransmit,
    Http,
    Socket
};

// One action of a button. Fields that end in "Macro" name a global setting (its value is looked
// up when the action runs); text fields may hold "[[name]]" references where noted.
class VNBaseAction
{
public:
    virtual ~VNBaseAction() = default;

    QString name; // the description shown in the button's action list

    virtual EActionKind kind() const = 0;
    virtual std::unique_ptr<VNBaseAction> clone() const = 0;
    // Appends this action's element (see the layout file) as the last child of `parent`.
    virtual void asXML(QDomElement& parent) const = 0;
    // Follows the rename of a global setting: fields naming `oldName` and "[[oldName]]"
    // references in the texts that are expanded when sent.
    virtual void renameSetting(const QString& oldName, const QString& newName) = 0;
    // What the action sends, with the settings looked up in `settings`.
    virtual TActionRequest request(const VNMacroList& settings) const = 0;

protected:
    VNBaseAction() = default;
    VNBaseAction(const VNBaseAction&) = default;
    VNBaseAction& operator=(const VNBaseAction&) = default;
};

// An event to a controller: GET http://<address>/button.cgi?Event=<n>.
class VNButtonEventAction : public VNBaseAction
{
public:
    QString eventNumber = QStringLiteral("1");
    QString eventAddressMacro;

    EActionKind kind() const override { return EActionKind::ButtonEvent; }
    std::unique_ptr<VNBaseAction> clone() const override;
    void asXML(QDomElement& parent) const override;
    void renameSetting(const QString& oldName, const QString& newName) override;
    TActionRequest request(const VNMacroList& settings) const override;
};

// A call on a Halvex paging server.
class VNHalvexCallAction : public VNBaseAction
{
public:
    QString callServerMacro;
    QString callCallerMacro;

    EActionKind kind() const override { return EActionKind::HalvexCall; }
    std::unique_ptr<VNBaseAction> clone() const override;
    void asXML(QDomElement& parent) const override;
    void renameSetting(const QString& oldName, const QString& newName) override;
    TActionRequest request(const VNMacroList& settings) const override;
};

// An alert on a Halvex paging server, with an optional text (sent as it stands).
class VNHalvexAlertAction : public VNBaseAction
{
public:
    QString serverMacro;
    QString callerMacro;
    QString text;

    EActionKind kind() const override { return EActionKind::HalvexAlert; }
    std::unique_ptr<VNBaseAction> clone() const override;
    void asXML(QDomElement& parent) const override;
    void renameSetting(const QString& oldName, const QString& newName) override;
    TActionRequest request(const VNMacroList& settings) const override;
};

// A trigger on a paging server: type 0 Halvex, any other Quendor.
class VNTriggerAction : public VNBaseAction
{
public:
    QString triggerName;
    QString triggerAddressMacro;
    int triggerServerType = 0;

    EActionKind kind() const override { return EActionKind::Trigger; }
    std::unique_ptr<VNBaseAction> clone() const override;
    void asXML(QDomElement& parent) const override;
    void renameSetting(const QString& oldName, const QString& newName) override;
    TActionRequest request(const VNMacroList& settings) const override;
};

// Text for the controller's serial port, sent over TCP wrapped as #COM1[T1,"<text>"];.
// `text` may hold references; `waitTime` is decimal milliseconds.
class VNSerialTransmitAction : public VNBaseAction
{
public:
    QString text;
    QString addressMacro;
    QString portMacro;
    QString waitTime = QStringLiteral("400");

    EActionKind kind() const override { return EActionKind::SerialTransmit; }
    std::unique_ptr<VNBaseAction> clone() const override;
    void asXML(QDomElement& parent) const override;
    void renameSetting(const QString& oldName, const QString& newName) override;
    TActionRequest request(const VNMacroList& settings) const override;
};

// A free HTTP GET; `actionURL` may hold references.
class VNHTTPAction : public VNBaseAction
{
public:
    QString actionURL;

    EActionKind kind() const override { return EActionKind::Http; }
    std::unique_ptr<VNBaseAction> clone() const override;
    void asXML(QDomElement& parent) const override;
    void renameSetting(const QString& oldName, const QString& newName) override;
    TActionRequest request(const VNMacroList& settings) const override;
};

// Raw text over TCP; `socketText` may hold references and "$" escapes.
class VNSocketAction : public VNBaseAction
{
public:
    QString socketText;
    QString socketAddressMacro;
    QString socketPortMacro;
    QString socketWaitTime = QStringLiteral("400");

    EActionKind kind() const override { return EActionKind::Socket; }
    std::unique_ptr<VNBaseAction> clone() const override;
    void asXML(QDomElement& parent) const override;
    void renameSetting(const QString& oldName, const QString& newName) override;
    TActionRequest request(const VNMacroList& settings) const override;
};

// A blank action of the kind.
std::unique_ptr<VNBaseAction> newAction(EActionKind kind);

struct VNActionFactory
{
    // The action an element describes, or nullptr for an element name of no kind (the caller
    // skips it). Children are looked up by name among the element's direct children; a missing
    // child gives its default.
    static std::unique_ptr<VNBaseAction> actionFromXMLNode(const QDomElement& e);
};
