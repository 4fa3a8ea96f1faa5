#pragma once

#include <QString>

// Orders program versions as an update feed writes them: the text is cut into runs of digits and
// runs of other characters (dots, dashes and blanks only separate). Numbers compare by value
// ("1.10" is above "1.9", "1.01" equals "1.1"), words compare without regard to case, a number is
// above a word at the same place ("1.0.1" is above "1.0b1"), a missing number counts as 0 ("1.0"
// equals "1.0.0.0") and a word where the other version has ended marks a pre-release ("1.0b2" is
// below "1.0"). Negative when `a` is the older, 0 when equal, positive when `a` is the newer.
int compareAppVersions(const QString& a, const QString& b);
