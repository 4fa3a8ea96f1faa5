#pragma once

#include <QString>

class TAppOptions;

// The one password that guards the advanced settings and the control panel's edit mode. Only a
// digest is kept ("Access" in Options.ini): new passwords as
//   pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>
// (PBKDF2-HMAC-SHA256 of the trimmed password's UTF-8 bytes with a random 16-byte salt). The two
// forms cannot be mistaken for each other: the salted one starts with its scheme name and holds
// "$", which a hex digest never does. A 40-digit lower-case SHA-1 digest written by older
// versions is still accepted; the first right entry replaces it by the salted form. Passwords
// are trimmed of leading and trailing blanks; none is ever stored or logged.
namespace PasswordLock {

// Iterations used for passwords set from now on (default 200000). Checking always uses the
// count stored with the digest, so lowering this (tests) never breaks stored passwords.
int iterations();
void setIterations(int count);

// The stored form of a password (trimmed first), with a fresh random salt.
QString makeDigest(const QString& password);
// True when the trimmed entry is the password behind `storedDigest` (either form). An empty or
// unreadable digest matches nothing.
bool matches(const QString& entered, const QString& storedDigest);

// True when the digest is the older unsalted form.
bool isUnsaltedDigest(const QString& storedDigest);

bool isPasswordSet(const TAppOptions& options);
// True when the entry is the password. A right entry checked against an older unsalted digest
// stores the salted form in its place and saves the options at once.
bool checkPassword(TAppOptions& options, const QString& entered);
// Stores the new password's digest, locks the advanced settings and saves the options at once.
bool setPassword(TAppOptions& options, const QString& password);
// Removes the password, unlocks the advanced settings and saves the options at once.
bool clearPassword(TAppOptions& options);

} // namespace PasswordLock
