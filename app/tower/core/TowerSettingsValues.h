#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The device settings window's values without the window: command-line switch, value tables,
// the module list and the message for a refused setting.
namespace TowerSettingsValues {

// The program's arguments (the first is the program itself) hold "-range" or "/range", any case:
// the settings window then offers the range extender page.
bool hasRangeSwitch(const QStringList& arguments);

// Slider ranges.
constexpr int kDropDownMin = 3;
constexpr int kDropDownMax = 30;
constexpr int kDropDownTick = 3;
constexpr int kToleranceLenient = 1;
constexpr int kToleranceStrict = 3;
constexpr int kRangeMin = 0;
constexpr int kRangeMax = 10;
constexpr int kDropDownLabelMs = 1000; // the drop level's value label hides this long after a change

// "Fade Up Time": Fast, Faster, Fastest.
enum EFadeUp
{
    FadeUpFast,
    FadeUpFaster,
    FadeUpFastest
};
// The choice that shows a stored "AAARELEASE": 3000 Fastest, 5000 Faster, anything else Fast.
EFadeUp fadeUpChoice(int release);
// The "AAARELEASE" a choice sends: 7000, 5000, 3000.
int fadeUpMilliseconds(EFadeUp choice);

// "Installed Modules:" in order, from the presence flags the tower reports.
QStringList installedModules(const std::function<bool(const QString& property)>& present);

// The message for a setting the tower manager refused, naming the maker's support page.
QString settingNotSavedText(const QString& supportPage);

} // namespace TowerSettingsValues
