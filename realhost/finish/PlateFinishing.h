// How a converted plate is finished for film and platesetter: the printer's
// marks drawn in a slug around it, its polarity, its screen and its mirror
// (FinishedPlate.h does the work). One set of values for the run, read from
// the host settings and the options of `separate` and `proof`:
//   marks = none | all | crop,registration,label,colour-bar
//   slug = 36                      points added on each side of a plate with marks
//   mirror = none | horizontal | vertical
//   plate-polarity = positive | negative
//   screen = none | LPI, screen-angles, screen-dot
//                                  the halftone of 1-bit plates
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "realhost/screen/HalftoneScreen.h"

namespace realhost {

enum class PrinterMark { Crop, Registration, Label, ColourBar };
enum class PlateMirror { None, Horizontal, Vertical };
enum class PlatePolarity { Positive, Negative };

struct PlateFinishing {
    static constexpr double kDefaultSlug = 36;
    // The narrowest slug that holds the marks, and the widest one taken: a
    // slug is the margin of a sheet, not a second page.
    static constexpr double kSmallestSlugForMarks = 18;
    static constexpr double kLargestSlug = 720;

    std::set<PrinterMark> marks;  // none by default
    double slug = kDefaultSlug;
    PlateMirror mirror = PlateMirror::None;
    PlatePolarity polarity = PlatePolarity::Positive;
    // The halftone screen in lines per inch; 0: the plate stays contone.
    double screenRuling = 0;
    // Screen angles in degrees by ink name, beside the classic ones.
    std::map<std::string, double> screenAngles;
    DotShape screenDot = DotShape::Round;

    // Whether a plate comes out of finishing other than it went in.
    bool ChangesPlates() const;
    // The slug a plate grows by on each side: none without marks.
    double SlugOfPlates() const { return marks.empty() ? 0 : slug; }
};

// The marks of a list ("crop,registration", "all", "none"), or why it
// cannot be used ("unknown mark 'bleed'; the marks are ...").
std::variant<std::set<PrinterMark>, std::string> ParsePrinterMarks(const std::string& list);

// The marks as the report and the proof sheet name them: "crop",
// "registration", "label", "colour-bar".
const char* NameOfMark(PrinterMark mark);
// "none" or the marks separated by commas, in the order of the list above.
std::string MarksText(const std::set<PrinterMark>& marks);

// How plates are finished, for the proof sheet: "plates: marks crop,
// registration in a slug of 36 pt; positive; mirrored horizontally; no
// screen".
std::string FinishingCaption(const PlateFinishing& finishing);

std::optional<PlateMirror> PlateMirrorOfName(const std::string& name);
std::optional<PlatePolarity> PlatePolarityOfName(const std::string& name);
const char* NameOfMirror(PlateMirror mirror);
const char* NameOfPolarity(PlatePolarity polarity);

// A slug in points from a setting or an option, or nothing when it is not
// a number from 0 to kLargestSlug.
std::optional<double> ParseSlug(const std::string& value);

// The problem with a whole set of values, such as marks in a slug too
// narrow to hold them; nothing when they can be used.
std::optional<std::string> FinishingProblem(const PlateFinishing& finishing);

// Applies a host setting of finishing: nothing when `key` is none of
// finishing's, an empty text when it was applied, else the problem.
std::optional<std::string> ApplyFinishingSetting(const std::string& key, const std::string& value,
                                                 PlateFinishing& finishing);

}  // namespace realhost
