#pragma once

#include <QString>

// The computer's battery as the kernel shows it under /sys/class/power_supply (below the device
// root named by PODESKA_DEVICE_ROOT, "/" when unset). With several batteries the one with the
// lowest charge counts.
struct TBatteryState
{
    bool present = false;     // at least one supply of type "Battery" with a capacity
    bool discharging = false; // that battery's status is "Discharging"
    int percent = -1;         // its capacity, 0..100; -1 without a battery
};

TBatteryState readBatteryState();

// On battery power and below `percent`.
bool isBatteryLow(const TBatteryState& state, int percent);
