// What the preflight takes as one spot ink under two names, and how it
// reads the kinds of a fail-on list.

#include <gtest/gtest.h>

#include "realhost/preflight/Finding.h"
#include "realhost/preflight/SpotAliases.h"

namespace {

using realhost::FindingKind;
using realhost::SpotAliasKey;

TEST(SpotAliases, NamesAreOneInkWhenTheyDifferOnlyInCaseSpacesOrABooksSuffix)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"TARN RED", "Tarn Red", true},
        {"Tarn Red", "TarnRed", true},
        {"PANTONE 485 C", "PANTONE 485 CVC", true},
        {"PANTONE 485 C", "Pantone 485 U", true},
        {"PANTONE 485 C", "PANTONE 485", true},
        {"PANTONE 485 C ", "PANTONE 485 CV", true},  // a trailing space
        {"PANTONE 485 C", "PANTONE 486 C", false},
        {"Tarn Red", "Tarn Reds", false},
        {"C", "U", false},  // a name that is only a suffix keeps it
        {"Gold C", "Gold", true},
        {"Gold CMYK", "Gold", false},  // not a suffix a book uses
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // Only whether the two keys are equal counts, not how they are spelt: C and U are bare
        // suffixes and must still give different keys, while PANTONE 485 C and Pantone 485 U must
        // meet in one.
        EXPECT_EQ(SpotAliasKey(c.a) == SpotAliasKey(c.b), c.same) << SpotAliasKey(c.a) << " " << SpotAliasKey(c.b);
    }
}

TEST(SpotAliases, EachPairAndEachSecondAlternateIsFoundOnce)
{
    // One object serves all three AddPage calls, since each expects what the earlier ones
    // recorded; reordering them changes what counts as new.
    realhost::SpotAliases aliases;
    const std::array<float, 4> orange{0, 0.5f, 1, 0};
    const std::array<float, 4> other{0, 0.6f, 1, 0};
    EXPECT_TRUE(aliases.AddPage(0, {{"Tarn Red", orange, true}, {"Gold", orange, true}}).empty());
    // Two findings are due: TARN RED is a second name for page 0's Tarn Red, and Gold arrives with
    // 0.6 in its second component where page 0 gave 0.5.
    const auto second = aliases.AddPage(1, {{"TARN RED", orange, true}, {"Gold", other, true}});
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].pageIndex, 1);
    EXPECT_EQ(second[0].kind, FindingKind::SpotAlias);
    EXPECT_FALSE(second[0].box);
    // Again on a later page, and an alternate not known: nothing new.
    EXPECT_TRUE(
        aliases.AddPage(2, {{"TARN RED", orange, true}, {"Gold", orange, false}, {"Tarn Red", orange, true}}).empty());
}

TEST(FindingKinds, AListOfKindsIsReadOrRefusedWithTheKindsNamed)
{
    using Kinds = std::set<FindingKind>;
    // std::get throws if the list was refused, which fails the test at once.
    const auto kinds = [](const char* list) { return std::get<Kinds>(realhost::ParseFindingKinds(list)); };
    EXPECT_EQ(kinds(""), Kinds{});
    EXPECT_EQ(kinds("hairline"), Kinds{FindingKind::Hairline});
    EXPECT_EQ(kinds(" hairline,, total-ink  spot-alias,"),
              (Kinds{FindingKind::Hairline, FindingKind::TotalInk, FindingKind::SpotAlias}));
    EXPECT_EQ(kinds("all").size(), realhost::AllFindingKinds().size());
    for (const FindingKind kind : realhost::AllFindingKinds())
        EXPECT_EQ(kinds(realhost::NameOf(kind)), Kinds{kind}) << realhost::NameOf(kind);
    // One unknown name refuses the whole list, although the hairline before it is valid; names are
    // matched by case.
    const auto refused = realhost::ParseFindingKinds("hairline,Hairline");
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    // The 48 characters end at the space after the colon, so the list of kinds behind it may
    // change without breaking this check.
    EXPECT_EQ(std::get<std::string>(refused).substr(0, 48), "unknown finding kind 'Hairline'; the kinds are: ");
}

}  // namespace
