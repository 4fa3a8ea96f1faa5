#pragma once

#include <QString>

// A firmware version: four signed integers compared in order (major, minor, bugfix, build).
// Dotted text converts part by part, so "2.08" and "2.8" are the same version and "2.80" is
// higher than "2.8".
class TVNVersionNumber
{
public:
    int major = 0;
    int minor = 0;
    int bugfix = 0;
    int build = 0;

    TVNVersionNumber() = default;
    TVNVersionNumber(int major, int minor, int bugfix = 0, int build = 0);
    // Parts split at every "." (blanks do not split, empty parts count); the first four are taken
    // in order, a part that is not a decimal integer reads as 0, missing parts are 0.
    explicit TVNVersionNumber(const QString& verStr);

    void Assign(const TVNVersionNumber& source) { *this = source; }
    bool higherThan(const TVNVersionNumber& otherVersion) const;
    bool equalTo(const TVNVersionNumber& otherVersion) const;
    // "2.76.0.0"
    QString toString() const;
    // "2.76"
    QString toShortString() const;

    bool operator==(const TVNVersionNumber& other) const { return equalTo(other); }
};
