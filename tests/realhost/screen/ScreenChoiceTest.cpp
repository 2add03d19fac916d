// The screen's settings read and checked: angles named for inks, the
// classic angles, rulings the resolution cannot hold, too few gray levels.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "realhost/screen/ScreenChoice.h"

namespace {

using Angles = std::map<std::string, double>;

TEST(ScreenChoice, ReadsAnglesNamedForInks)
{
    struct Case {
        std::string list;
        Angles angles;  // empty with a problem
        bool problem;
    };
    // Quotes let a name hold a comma or an equals sign, and blanks around names and numbers are
    // dropped. Angles come back as written, so -67.5 and 105 are not folded into a quarter turn.
    // An empty list is valid, but a trailing comma is a problem.
    const std::vector<Case> cases = {
        {"Tarn Orange = 22.5", {{"Tarn Orange", 22.5}}, false},
        {" Tarn Orange=22.5 , Wick Green = -67.5 ", {{"Tarn Orange", 22.5}, {"Wick Green", -67.5}}, false},
        {"\"Gold, pale\" = 30, Cyan = 105", {{"Gold, pale", 30}, {"Cyan", 105}}, false},
        {"\"a=b\" = 10", {{"a=b", 10}}, false},
        {"", {}, false},
        {"Tarn Orange", {}, true},
        {"Tarn Orange = steep", {}, true},
        {"Tarn Orange = 400", {}, true},
        {"= 30", {}, true},
        {"\"Gold = 30", {}, true},
        {"Gold = 30,", {}, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.list);
        const auto parsed = realhost::ParseScreenAngles(testCase.list);
        if (testCase.problem) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
            EXPECT_FALSE(std::get<std::string>(parsed).empty());
        } else {
            // The std::get in the message runs only when the assertion fails and the variant holds
            // the string; on success it would throw.
            ASSERT_TRUE(std::holds_alternative<Angles>(parsed)) << std::get<std::string>(parsed);
            EXPECT_EQ(std::get<Angles>(parsed), testCase.angles);
        }
    }
}

TEST(ScreenChoice, GivesTheClassicAnglesUnlessOneIsNamedForTheInk)
{
    const Angles named = {{"Tarn Orange", 22.5}, {"Black", 30}};
    // Black's named 30 wins over its classic angle; Wick Green, neither named nor classic, gets
    // 45.
    const std::vector<std::pair<std::string, double>> expected = {
        {"Cyan", 15}, {"Magenta", 75}, {"Yellow", 0}, {"Black", 30}, {"Tarn Orange", 22.5}, {"Wick Green", 45}};
    for (const auto& [ink, angle] : expected)
        EXPECT_EQ(realhost::ScreenAngleOf(ink, named), angle) << ink;
    EXPECT_EQ(realhost::AnglesForOtherInks(named, {"Cyan", "Black"}), std::vector<std::string>{"Tarn Orange"});
}

TEST(ScreenChoice, RefusesRulingsThatAreNoneOrTooFineForTheResolution)
{
    for (const char* bad : {"0", "-5", "1001", "150lpi", "", "nan"})
        EXPECT_FALSE(realhost::ParseScreenRuling(bad)) << bad;
    // 0.0 means no screen, yet the text "0" is refused above; the resolution and gray level checks
    // let 0 pass.
    EXPECT_EQ(realhost::ParseScreenRuling("none"), 0.0);
    EXPECT_EQ(realhost::ParseScreenRuling("133.5"), 133.5);

    // Plates need twice the ruling: 900 asks for 1800 dpi, while 150 asks for exactly the 300
    // there is.
    EXPECT_EQ(realhost::ScreenResolutionProblem(900, 300, "--screen"),
              "--screen 900 needs plates of at least 1800 dpi; they are 300 dpi");
    EXPECT_FALSE(realhost::ScreenResolutionProblem(150, 300, "--screen"));
    EXPECT_FALSE(realhost::ScreenResolutionProblem(0, 300, "--screen"));
}

TEST(ScreenChoice, NoticesFewerThanAHundredGrayLevels)
{
    // A cell is 600 / 65 = 9.23 dots wide, so 85.2 dots and, with the empty cell, 86 levels. A
    // hundred levels need 99 dots: 600 / sqrt(99) = 60.3 lpi.
    EXPECT_EQ(realhost::FewGrayLevelsNotice(65, 600),
              "screen: 65 lpi at 600 dpi shows 86 gray levels; 100 or more need at most 60.3 lpi at this resolution");
    EXPECT_EQ(realhost::FewGrayLevelsNotice(150, 2400), "");
    EXPECT_EQ(realhost::FewGrayLevelsNotice(0, 300), "");
}

}  // namespace
