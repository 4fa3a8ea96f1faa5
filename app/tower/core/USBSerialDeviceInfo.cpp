/*
 * Implements the device record: an identity comparison and a text description, plus a property map
 * that stores every value as text, integers in decimal and Booleans as "1" or "0". Readers convert
 * the text back on demand, and a missing property reads as empty, 0 or false.
 */
#include "USBSerialDeviceInfo.h"

int TUSBSerialDeviceInfo::TProperty::intValue() const
{
    bool ok = false;
    // Base 10 only: "0x10", "12abc" and values beyond int's range all fail the parse and read as
    // 0.
    const int v = value.toInt(&ok, 10);
    return ok ? v : 0;
}

TUSBSerialDeviceInfo::TUSBSerialDeviceInfo(const QString& vendorId_, const QString& productId_,
                                           const QString& name_, int portNumber_)
    : vendorId(vendorId_), productId(productId_), name(name_), portNumber(portNumber_),
      connectionTime(QDateTime::currentDateTime())
{
}

std::unique_ptr<TUSBSerialDeviceInfo> TUSBSerialDeviceInfo::clone() const
{
    return std::make_unique<TUSBSerialDeviceInfo>(*this);
}

bool TUSBSerialDeviceInfo::equals(const TUSBSerialDeviceInfo* other) const
{
    // Name and connection time are ignored, so a record that was renamed or reconnected on the
    // same port still compares equal.
    return other && other->productId == productId && other->vendorId == vendorId &&
           other->portNumber == portNumber;
}

QString TUSBSerialDeviceInfo::description() const
{
    return productId + QStringLiteral(", ") + vendorId + QStringLiteral(", ") + QString::number(portNumber) +
           QStringLiteral(", ") + name;
}

void TUSBSerialDeviceInfo::setProperty(const QString& propertyId, const QString& value)
{
    // operator[] creates the entry when it is missing, so this always stores the value.
    properties[propertyId].value = value;
}

void TUSBSerialDeviceInfo::setProperty(const QString& propertyId, int value)
{
    setProperty(propertyId, QString::number(value));
}

void TUSBSerialDeviceInfo::setProperty(const QString& propertyId, bool value)
{
    setProperty(propertyId, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TUSBSerialDeviceInfo::setPropertyIfChanged(const QString& propertyId, const QString& value)
{
    const auto it = properties.find(propertyId);
    // Compares the stored text: setting int 5 over "5" reports no change, while "05" over "5"
    // counts as a change and replaces it.
    if (it != properties.end() && it->second.value == value)
        return false;
    properties[propertyId].value = value;
    return true;
}

bool TUSBSerialDeviceInfo::setPropertyIfChanged(const QString& propertyId, int value)
{
    return setPropertyIfChanged(propertyId, QString::number(value));
}

bool TUSBSerialDeviceInfo::setPropertyIfChanged(const QString& propertyId, bool value)
{
    return setPropertyIfChanged(propertyId, value ? QStringLiteral("1") : QStringLiteral("0"));
}

const TUSBSerialDeviceInfo::TProperty* TUSBSerialDeviceInfo::getProperty(const QString& propertyId) const
{
    const auto it = properties.find(propertyId);
    // The pointer refers into the map and stays valid only until that entry is erased or the
    // record is destroyed.
    return it == properties.end() ? nullptr : &it->second;
}

QString TUSBSerialDeviceInfo::strValue(const QString& propertyId) const
{
    const TProperty* p = getProperty(propertyId);
    return p ? p->value : QString();
}

int TUSBSerialDeviceInfo::intValue(const QString& propertyId) const
{
    const TProperty* p = getProperty(propertyId);
    return p ? p->intValue() : 0;
}

bool TUSBSerialDeviceInfo::boolValue(const QString& propertyId) const
{
    const TProperty* p = getProperty(propertyId);
    return p && p->boolValue();
}
