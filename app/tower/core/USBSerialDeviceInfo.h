#pragma once

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>

// One USB serial device: its USB identity, display name and COM port number, plus a map of
// text properties. Records made by the USB monitor have no properties; the tower manager keeps
// a copy of the connected tower's record and uses the properties as the tower's value store.
// A plain value: copying it copies everything, connection time included.
class TUSBSerialDeviceInfo
{
public:
    class TProperty
    {
    public:
        QString value;
        // The text as a decimal integer, 0 when it is not one.
        int intValue() const;
        // True exactly when the text is "1".
        bool boolValue() const { return value == QLatin1String("1"); }
    };
    // Property name (exact case) to property.
    using TPropertyList = std::map<QString, TProperty>;

    TUSBSerialDeviceInfo(const QString& vendorId, const QString& productId, const QString& name,
                         int portNumber);

    std::unique_ptr<TUSBSerialDeviceInfo> clone() const;
    // Same product id, vendor id (exact case) and port number; false when `other` is null.
    bool equals(const TUSBSerialDeviceInfo* other) const;
    // "<productId>, <vendorId>, <portNumber>, <name>".
    QString description() const;

    void setProperty(const QString& propertyId, const QString& value);
    void setProperty(const QString& propertyId, const char* value)
    {
        setProperty(propertyId, QString::fromUtf8(value));
    }
    void setProperty(const QString& propertyId, int value);
    void setProperty(const QString& propertyId, bool value);
    // As setProperty; true when the property was missing or its text differed.
    bool setPropertyIfChanged(const QString& propertyId, const QString& value);
    bool setPropertyIfChanged(const QString& propertyId, const char* value)
    {
        return setPropertyIfChanged(propertyId, QString::fromUtf8(value));
    }
    bool setPropertyIfChanged(const QString& propertyId, int value);
    bool setPropertyIfChanged(const QString& propertyId, bool value);

    // The property, or null.
    const TProperty* getProperty(const QString& propertyId) const;
    QString strValue(const QString& propertyId) const;
    int intValue(const QString& propertyId) const;
    bool boolValue(const QString& propertyId) const;

    TPropertyList properties;
    QString vendorId;  // "VID_" + the vendor id as the system writes it
    QString productId; // "PID_" + the product id
    QString name;      // display name, e.g. "Torvik (ttyACM0)"
    int portNumber = 0;
    QDateTime connectionTime;
};

// Equality of records for list searches (see TUSBSerialDeviceInfo::equals).
struct TUSBSerialDeviceInfoComparer
{
    bool operator()(const TUSBSerialDeviceInfo& a, const TUSBSerialDeviceInfo& b) const
    {
        return a.equals(&b);
    }
};
