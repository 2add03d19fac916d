// What the settings and the options say of a run's halftone screen, read
// and checked: the ruling (`screen = none | LPI`, `--screen LPI`), the dot
// shape (`screen-dot`) and the angles named for inks (`screen-angles =
// Tarn Orange = 22.5, Wick Green = 67.5`), and each ink's screen from them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "realhost/screen/HalftoneScreen.h"

namespace realhost {

// Rulings a screen may have, in lines per inch; 0 is no screen.
constexpr double kLargestRuling = 1000;
// A plate's pixels a cell at the least: fewer show no dot at all.
constexpr double kFewestPixelsPerCell = 2;
// Gray levels below which a screen is noticed.
constexpr double kFewestGrayLevelsUnnoticed = 100;

// What a setting or an option of the ruling takes, as its problem says.
constexpr const char* kScreenValues = "screen takes lines per inch above 0 and at most 1000, or none";

// A ruling from a setting or an option: "none" is 0; else a number above 0
// and at most kLargestRuling. Nothing when it is neither.
std::optional<double> ParseScreenRuling(const std::string& value);

std::optional<DotShape> DotShapeOfName(const std::string& name);

// Angles by ink name from a list of `NAME = DEGREES` separated by commas
// (a name that holds a comma or '=' in double quotes), or why it cannot be
// used. Degrees from -360 to 360.
std::variant<std::map<std::string, double>, std::string> ParseScreenAngles(const std::string& list);

// The classic angle of an ink: Cyan 15, Magenta 75, Yellow 0, Black 45 and
// any other ink 45 degrees; an angle named for it first.
double ScreenAngleOf(const std::string& ink, const std::map<std::string, double>& named);

// Why a ruling cannot screen plates of that resolution ("--screen 900 needs
// plates of at least 1800 dpi; they are 300 dpi"), `given` saying where the
// ruling came from; nothing when it can.
std::optional<std::string> ScreenResolutionProblem(double ruling, int resolution, const std::string& given);

// The notice for a screen with fewer than kFewestGrayLevelsUnnoticed gray
// levels ("screen: 65 lpi at 600 dpi shows 86 gray levels; ..."); empty
// when it has enough.
std::string FewGrayLevelsNotice(double ruling, int resolution);

// The names of `named` that are none of `inks`, in order.
std::vector<std::string> AnglesForOtherInks(const std::map<std::string, double>& named,
                                            const std::vector<std::string>& inks);

// The screens of plates of `inks` at that resolution; none when `ruling`
// is 0.
std::vector<ScreenParameters> ScreensOf(const std::vector<std::string>& inks, int resolution, double ruling,
                                        DotShape dot, const std::map<std::string, double>& named);

// A ruling as text: "150", "133.5".
std::string RulingText(double ruling);

}  // namespace realhost
