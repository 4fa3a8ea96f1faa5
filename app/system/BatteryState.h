#pragma once

#include <QString>

// The computer's batteries as the kernel shows them under /sys/class/power_supply (below the
// device root named by PODESKA_DEVICE_ROOT, "/" when unset). A supply counts as a battery when its
// type is "Battery", it is not marked absent, it powers the computer (not a wireless mouse's, whose
// scope is "Device") and it reports a capacity.
struct TBatteryState
{
    bool present = false;     // at least one battery
    bool discharging = false; // any battery's status is "Discharging": the computer runs on it
    int percent = -1;         // the lowest capacity of them, 0..100; -1 without a battery
};

TBatteryState readBatteryState();

// On battery power and below `percent`.
bool isBatteryLow(const TBatteryState& state, int percent);
