#pragma once

#include <QList>
#include <QString>
#include <array>

// The end of the day as a rule names it: 23:59, the last whole minute (a time of day never
// reaches 24:00, which would read as 0:00).
inline constexpr double kNamingRuleEndOfDay = 1439.0 / 1440.0;

// One recording naming rule: recordings started on one of `days` between `startTime`
// (inclusive) and `endTime` (exclusive) are named `baseName`. Times are fractions of a day
// cut to whole minutes. Plain data; the list, its order and the matching live in NameRules.
// A new rule covers the whole day on every day.
struct TNamingRule
{
    QString baseName = QStringLiteral("*");
    bool enabled = true;
    double startTime = 0.0;
    double endTime = kNamingRuleEndOfDay;
    std::array<bool, 7> days{true, true, true, true, true, true, true}; // Monday first
    bool isDefault = false;

    TNamingRule clone() const { return *this; }
    bool operator==(const TNamingRule&) const = default;
};

// The program's rule list (options `namingRules`); by convention the rule at index 0 is the
// default rule. A value list: copies are independent, which is what `cloneFrom` asks for.
using TNamingRuleList = QList<TNamingRule>;
