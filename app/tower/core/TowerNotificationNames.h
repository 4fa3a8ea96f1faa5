#pragma once

#include "USBSerialDeviceInfo.h"

#include <QString>

// Property names that the tower's notifications add to the store of one connection. The tower
// names its notifications freely and each new name becomes a property, so a tower sending ever new
// names would otherwise grow the store for as long as it stays connected.
class TTowerNotificationNames
{
public:
    // The tower's own notifications name properties its summary has already made; this many new
    // names is far beyond what a working tower sends.
    static constexpr int kMaxNewNames = 128;

    // True when a notification may store `name`: the store holds it already, or fewer than
    // kMaxNewNames names have been added since reset() (then it counts as added). The first name
    // refused is logged; later ones are dropped silently.
    bool admit(const TUSBSerialDeviceInfo& store, const QString& name);
    // A new connection: no names added yet.
    void reset();

private:
    int m_added = 0;
    bool m_logged = false;
};
