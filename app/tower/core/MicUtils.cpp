/*
 * Turns a microphone channel's serial, activity and battery level into the picture names and
 * tooltip text the microphones form shows. The serial's first character picks the picture family,
 * the activity picks colour or disabled, and the level is cut down to the range that pictures
 * exist for.
 */
#include "MicUtils.h"

#include <QCoreApplication>

EMicType micTypeFromSerial(const QString& serial)
{
    // The test is case-sensitive, so "t123" counts as Both.
    if (serial.startsWith(QLatin1Char('T')))
        return EMicType::Teacher;
    if (serial.startsWith(QLatin1Char('H')))
        return EMicType::Student;
    return EMicType::Both;
}

QString micImageName(EMicType type, bool active)
{
    switch (type) {
    case EMicType::Teacher:
        return active ? QStringLiteral("TeacherMic32Image") : QStringLiteral("TeacherMicDisabled32Image");
    case EMicType::Student:
        return active ? QStringLiteral("StudentMic32Image") : QStringLiteral("StudentMicDisabled32Image");
    case EMicType::Both:
        break;
    }
    return active ? QStringLiteral("BothMics32Image") : QStringLiteral("BothMicsDisabled32Image");
}

int shownBatteryLevel(bool active, int level)
{
    // An active channel at level 3 shows 3; level 7, a negative level, or any level on an inactive
    // channel shows 0, giving "BatLevel0".
    return active && level >= 0 && level <= 5 ? level : 0;
}

QString batteryImageName(bool active, int level)
{
    return QStringLiteral("BatLevel%1").arg(shownBatteryLevel(active, level));
}

QString micChannelHint(QChar letter, const QString& name, const QString& serial, const QString& version)
{
    // A serial of two characters or fewer shows empty; "T1234X" shows "1234".
    const QString inner = serial.size() > 2 ? serial.mid(1, serial.size() - 2) : QString();
    return QCoreApplication::translate("TMicrophonesForm", "Channel: %1").arg(letter) + QLatin1Char('\n') +
           QCoreApplication::translate("TMicrophonesForm", "Name: %1").arg(name) + QLatin1Char('\n') +
           QCoreApplication::translate("TMicrophonesForm", "Serial: %1").arg(inner) + QLatin1Char('\n') +
           QCoreApplication::translate("TMicrophonesForm", "Firmware Version: %1").arg(version);
}
