#pragma once

#include "NamingRule.h"
#include "TrelmTypes.h"

#include <QDateTime>
#include <QString>

// Order of the rule grid: the default rule first; then the later start time (time of day)
// first; equal start times by title, comparing characters by code.
struct TNamingRuleComparer
{
    // < 0 when `a` comes first, > 0 when `b` does, 0 when they are equal in this order.
    static int compare(const TNamingRule& a, const TNamingRule& b);
    bool operator()(const TNamingRule& a, const TNamingRule& b) const { return compare(a, b) < 0; }
};

void sortNamingRules(TNamingRuleList& rules);
// Empties `target` and appends a copy of every rule of `source`, in order.
void cloneNamingRules(TNamingRuleList& target, const TNamingRuleList& source);

// The time of day of a day fraction or clock time, cut to whole minutes.
double cutToMinutes(double dayFraction);
double dayFraction(const QTime& time);
QTime timeFromDayFraction(double dayFraction);

// Whether the rule takes a recording started at `timeOfDay` (a day fraction) on `weekday`
// (0 Monday .. 6 Sunday): enabled, start inclusive, end exclusive, day flag set.
bool namingRuleApplies(const TNamingRule& rule, double timeOfDay, int weekday);

// The index of the rule that names a recording started at `now`: the first applying rule from
// index 1 on, else index 0; -1 for an empty list.
int namingRuleIndexFor(const TNamingRuleList& rules, const QDateTime& now);

// "ddMMMyyyy_hhmmss" with the locale's three-letter month, e.g. 05Mar2024_143005.
QString recordingTimeStamp(const QDateTime& now, const QLocale& locale = QLocale());

// The recording name for `now`: the chosen rule's title, "VaduRecording" for an empty list,
// with "_" and the time stamp when asked.
QString recordingBaseName(const TNamingRuleList& rules, bool withTimeStamp, const QDateTime& now,
                          const QLocale& locale = QLocale());
// The same for the program's options and the current local time.
QString recordingBaseName(bool withTimeStamp);

// Characters refused in titles and recording names: control characters and " * / : < > ? \ |
// (the strictest common file-name rules, so names also work on shared Windows drives).
bool isFileNameCharAllowed(QChar c);
bool hasInvalidFileNameChars(const QString& text);

// Closed ranges [start, end] share an instant (touching ends overlap) and a day is in both.
bool namingRulesOverlap(const TNamingRule& a, const TNamingRule& b);

enum class ENamingRuleProblem
{
    None,
    EmptyTitle,
    InvalidTitle,
    StartNotBeforeEnd,
    NoDays,
    Overlap,
};

// Checks a rule from the editor in the editor's order. `editedIndex` is the index in `rules`
// of the rule being edited (-1 for a new rule or a duplicate); the default rule is never
// checked for overlap, and the others only against rules from index 1 on.
ENamingRuleProblem checkNamingRule(const TNamingRule& candidate, const TNamingRuleList& rules,
                                   int editedIndex);
QString namingRuleProblemText(ENamingRuleProblem problem);

// Why a name typed in the recording name prompt cannot be used (empty when it can): empty,
// or a recording with that file name already in `storage`.
QString recordingNameProblem(const QString& trimmedName, const QString& storage, ETrelmCaptureType type);
