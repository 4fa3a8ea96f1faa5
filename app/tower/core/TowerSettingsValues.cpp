/*
 * Plain helpers behind the device settings window: a command-line check, the fade-up value
 * mapping, the installed-module list and the refusal message, all translated under the
 * TowerSettingsValues context.
 */
#include "TowerSettingsValues.h"

#include <QCoreApplication>

namespace TowerSettingsValues {

namespace {

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(TowerSettingsValues)
};

} // namespace

bool hasRangeSwitch(const QStringList& arguments)
{
    // Index 0 is the program itself and is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // mid(1) drops the one leading sign, so "/RANGE" matches but "--range" or "-ranges" does
        // not.
        if ((a.startsWith(QLatin1Char('-')) || a.startsWith(QLatin1Char('/'))) &&
            a.mid(1).compare(QLatin1String("range"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

EFadeUp fadeUpChoice(int release)
{
    // Any release other than 3000 or 5000, including 7000 or 0, shows as Fast; fadeUpMilliseconds
    // maps Fast back to 7000.
    switch (release) {
    case 3000:
        return FadeUpFastest;
    case 5000:
        return FadeUpFaster;
    default:
        return FadeUpFast;
    }
}

int fadeUpMilliseconds(EFadeUp choice)
{
    switch (choice) {
    case FadeUpFastest:
        return 3000;
    case FadeUpFaster:
        return 5000;
    case FadeUpFast:
        break;
    }
    return 7000;
}

QStringList installedModules(const std::function<bool(const QString& property)>& present)
{
    // QT_TRANSLATE_NOOP only marks the names for extraction; TTexts::tr translates them at lookup
    // under the same context, so both must stay TowerSettingsValues.
    static const std::pair<const char*, const char*> modules[] = {
        {"ExternaPASpeakerPresent", QT_TRANSLATE_NOOP("TowerSettingsValues", "Speaker Expansion Module")},
        {"PageOverrideModulePresent", QT_TRANSLATE_NOOP("TowerSettingsValues", "Page Override Module")},
        {"CommsModulePresent", QT_TRANSLATE_NOOP("TowerSettingsValues", "Control / Network Module")},
        {"ThreeChannelReceiverPresent", QT_TRANSLATE_NOOP("TowerSettingsValues", "Channel Expansion Module")},
    };
    QStringList names;
    for (const auto& [property, name] : modules) {
        if (present(QLatin1String(property)))
            names.append(TTexts::tr(name));
    }
    return names;
}

QString settingNotSavedText(const QString& supportPage)
{
    return TTexts::tr(
               "The setting could not be saved to the device. Disconnect the device from the USB cable, "
               "reconnect it, and try again. If you continue to have problems, please visit ") +
           supportPage + TTexts::tr(" for support.");
}

} // namespace TowerSettingsValues
