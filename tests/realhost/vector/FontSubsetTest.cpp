// A font program cut to the glyphs a plate shows, by HarfBuzz: the glyphs
// kept are the same outlines, the others empty, the glyph numbers
// unchanged, for a bare CFF, an OpenType and a TrueType font; a program it
// cannot read is refused or left whole, never read past its end; a CFF's
// glyph names are given only where each finds its glyph alone.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "realhost/vector/FontSubset.h"

namespace {

using realhost::CffGlyphNames;
using realhost::FontSubset;
using realhost::SubsetOfFont;

const char* const kOpenTypeFont = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string FileBytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

unsigned Big(const std::string& bytes, std::size_t at, int count)
{
    unsigned value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The font's CFF table.
std::string CffOf(const char* path)
{
    const std::string font = FileBytes(path);
    for (unsigned table = 0; font.size() > 12 && table < Big(font, 4, 2); ++table) {
        const std::size_t record = 12 + 16 * table;
        if (font.compare(record, 4, "CFF ") == 0)
            return font.substr(Big(font, record + 8, 4), Big(font, record + 12, 4));
    }
    return {};
}

// Each glyph's outline as FreeType reads it, unscaled; empty when the
// program does not load.
std::vector<std::vector<long>> Outlines(const std::string& cff)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<std::vector<long>> outlines;
    if (FT_Init_FreeType(&library) != 0)
        return outlines;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(cff.data()), static_cast<FT_Long>(cff.size()), 0,
                           &face) == 0) {
        for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
            std::vector<long> points;
            if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
                for (int i = 0; i < face->glyph->outline.n_points; ++i) {
                    points.push_back(face->glyph->outline.points[i].x);
                    points.push_back(face->glyph->outline.points[i].y);
                }
            outlines.push_back(points);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return outlines;
}

FontSubset Subset(const std::string& program, const std::set<int>& kept, unsigned glyphCount)
{
    return SubsetOfFont(reinterpret_cast<const unsigned char*>(program.data()), program.size(), 0, glyphCount, kept);
}

unsigned GlyphCount(const std::string& program) { return static_cast<unsigned>(Outlines(program).size()); }

TEST(FontSubsetTest, KeepsTheGlyphsShownAsTheyAreAndEmptiesTheOthers)
{
    struct Case {
        const char* what;
        std::string program;
        FontSubset::Kind kind;
        std::set<int> kept;  // glyphs of outlines of their own, not composed of others
    };
    const Case cases[] = {
        {"a bare CFF", CffOf(kOpenTypeFont), FontSubset::Kind::Cff, {36, 37, 70, 400}},
        {"an OpenType font of CFF outlines", FileBytes(kOpenTypeFont), FontSubset::Kind::Cff, {36, 37, 70, 400}},
        {"a TrueType font", FileBytes(kTrueTypeFont), FontSubset::Kind::TrueType, {36, 37, 70}},
    };
    for (const Case& c : cases) {
        const std::set<int>& kept = c.kept;
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.program.size(), 1000u);
        const auto whole = Outlines(c.program);
        const FontSubset cut = Subset(c.program, kept, static_cast<unsigned>(whole.size()));
        ASSERT_EQ(cut.kind, c.kind);
        EXPECT_FALSE(cut.whole);
        EXPECT_LT(cut.program.size() * 4, c.program.size()) << "the cut program is not much smaller";
        const auto shown = Outlines(cut.program);
        const auto last = static_cast<std::size_t>(*kept.rbegin());
        ASSERT_EQ(shown.size(), last + 1) << "the glyph numbers stay, up to the last kept";
        EXPECT_EQ(cut.glyphCount, last + 1);
        for (std::size_t glyph = 0; glyph < shown.size(); ++glyph) {
            if (glyph == 0 || kept.count(static_cast<int>(glyph)) != 0)
                EXPECT_EQ(shown[glyph], whole[glyph]) << "glyph " << glyph;
            else
                EXPECT_TRUE(shown[glyph].empty()) << "glyph " << glyph;
        }
    }
}

// --- a bare CFF font written here, of charstrings given --------------------

std::string CffIndex(const std::vector<std::string>& items)
{
    std::string out{static_cast<char>(items.size() >> 8), static_cast<char>(items.size())};
    if (items.empty())
        return out;
    out += '\x04';
    unsigned offset = 1;
    const auto put = [&](unsigned value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>(value >> shift);
    };
    put(offset);
    for (const std::string& item : items)
        put(offset += static_cast<unsigned>(item.size()));
    for (const std::string& item : items)
        out += item;
    return out;
}

std::string Numbers(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values) {
        if (value >= -107 && value <= 107) {
            out += static_cast<char>(value + 139);
        } else {
            const int magnitude = std::abs(value) - 108;
            out += static_cast<char>((value > 0 ? 247 : 251) + magnitude / 256);
            out += static_cast<char>(magnitude % 256);
        }
    }
    return out;
}

std::string DictNumber(int value)
{
    return std::string{'\x1d', static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A font of `charstrings` (glyph 0 first) named by `sids` (glyph 1 on), its
// own strings "own0", "own1", ... from SID 391, and `subrs` as its local
// subroutines.
std::string BareCff(const std::vector<std::string>& charstrings, const std::vector<int>& sids,
                    const std::vector<std::string>& subrs = {},
                    const std::vector<std::string>& ownStrings = {"own0", "own1", "own2", "own3"})
{
    const std::string subrsIndex = CffIndex(subrs);
    const auto privateDict = [&](int subrsAt) {
        return DictNumber(0) + "\x14" + (subrs.empty() ? std::string() : DictNumber(subrsAt) + "\x13");
    };
    const std::size_t privateSize = privateDict(0).size();
    const std::string privateBytes = privateDict(static_cast<int>(privateSize)) + (subrs.empty() ? "" : subrsIndex);
    const std::string header("\x01\x00\x04\x04", 4);
    const std::string names = CffIndex({"TarnBare"});
    const std::string strings = CffIndex(ownStrings);
    std::string charset(1, '\0');
    for (int sid : sids)
        charset += std::string{static_cast<char>(sid >> 8), static_cast<char>(sid)};
    const std::string glyphs = CffIndex(charstrings);
    const auto topDict = [&](int charsetAt, int charstringsAt, int privateAt) {
        return DictNumber(charsetAt) + "\x0f" + DictNumber(charstringsAt) + "\x11" +
               DictNumber(static_cast<int>(privateSize)) + DictNumber(privateAt) + "\x12";
    };
    const std::size_t before =
        header.size() + names.size() + CffIndex({topDict(0, 0, 0)}).size() + strings.size() + CffIndex({}).size();
    const int charsetAt = static_cast<int>(before);
    const int charstringsAt = charsetAt + static_cast<int>(charset.size());
    const int privateAt = charstringsAt + static_cast<int>(glyphs.size());
    return header + names + CffIndex({topDict(charsetAt, charstringsAt, privateAt)}) + strings + CffIndex({}) +
           charset + glyphs + privateBytes;
}

const std::string kEndchar = "\x0e";
// A square of 600 units, and a bar above it, as glyph programs.
const std::string kSquare = Numbers({600, 0, 0}) + "\x15" + Numbers({600, 0, 0, 600, -600, 0}) + "\x05" + kEndchar;
const std::string kBar = Numbers({600, 100, 700}) + "\x15" + Numbers({400, 0, 0, 200, -400, 0}) + "\x05" + kEndchar;
// The accented glyph of StandardEncoding's A (65) and acute (194).
const std::string kAccented = Numbers({600, 0, 0, 65, 194}) + kEndchar;
constexpr int kSidA = 34;
constexpr int kSidAcute = 125;
constexpr int kOwnSid = 391;

// A charstring that composes two glyphs keeps them in the cut program,
// however it gets to its endchar; one whose component the charset lacks
// draws nothing there as in the whole program.
TEST(FontSubsetTest, AnAccentedGlyphKeepsTheGlyphsItIsComposedOf)
{
    struct Case {
        const char* what;
        std::string cff;
        bool composed;  // false: FreeType draws nothing of it
    };
    const std::string hinted = Numbers({600, 0, 50, 500, 50}) + "\x01" + Numbers({0, 50}) + "\x17" + "\x13\xc0" +
                               Numbers({0, 0, 65, 194}) + kEndchar;        // hstem, vstemhm, hintmask, endchar
    const std::string inSubroutine = Numbers({600, 0, 0, -107}) + "\x0a";  // callsubr 0 with its bias
    const Case cases[] = {
        {"composed by endchar",
         BareCff({kEndchar, kSquare, kBar, kSquare, kAccented}, {kSidA, kSidAcute, kOwnSid, kOwnSid + 1}), true},
        {"after hints and a hint mask",
         BareCff({kEndchar, kSquare, kBar, kSquare, hinted}, {kSidA, kSidAcute, kOwnSid, kOwnSid + 1}), true},
        {"in a subroutine",
         BareCff({kEndchar, kSquare, kBar, kSquare, inSubroutine}, {kSidA, kSidAcute, kOwnSid, kOwnSid + 1},
                 {Numbers({65, 194}) + kEndchar}),
         true},
        {"a component the charset lacks",
         BareCff({kEndchar, kSquare, kBar, kSquare, kAccented}, {kSidA, kOwnSid, kOwnSid + 1, kOwnSid + 2}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto whole = Outlines(c.cff);
        ASSERT_EQ(whole.size(), 5u) << "FreeType reads the font";
        ASSERT_FALSE(whole[1].empty());
        const FontSubset cut = Subset(c.cff, {4}, 5);
        ASSERT_EQ(cut.kind, FontSubset::Kind::Cff);
        const auto shown = Outlines(cut.program);
        ASSERT_EQ(shown.size(), whole.size());
        EXPECT_EQ(shown[4], whole[4]) << "the accented glyph draws as before";
        EXPECT_EQ(shown[4].size(), c.composed ? 16u : 0u) << "the eight points of a square and a bar";
        if (!c.composed)
            continue;
        EXPECT_EQ(shown[1], whole[1]);
        EXPECT_EQ(shown[2], whole[2]);
        EXPECT_TRUE(shown[3].empty()) << "a glyph neither shown nor composed into one";
    }
}

// Subroutines nine deep, each calling the next a hundred times, would take
// 10^18 calls to run through: the cut ends (a runaway would stop the test
// at its time-out), with the glyph shown drawn as in the whole program.
TEST(FontSubsetTest, SubroutinesThatMultiplyTheirCallsAreNotRunThrough)
{
    std::vector<std::string> subrs;
    for (int subr = 0; subr < 9; ++subr) {
        std::string calls;
        for (int i = 0; i < 100; ++i)
            calls += Numbers({subr + 1 - 107}) + "\x0a";  // callsubr subr + 1 with its bias
        subrs.push_back(calls + "\x0b");                  // return
    }
    subrs.push_back("\x0b");
    const std::string cff =
        BareCff({kEndchar, kSquare, Numbers({600, -107}) + "\x0a" + kEndchar}, {kOwnSid, kOwnSid + 1}, subrs);
    const FontSubset cut = Subset(cff, {2}, 3);
    ASSERT_EQ(cut.kind, FontSubset::Kind::Cff);
    EXPECT_EQ(Outlines(cut.program)[2], Outlines(cff)[2]);
}

// Every glyph of a font that the plates draw with reads through to its end:
// a charstring misread would leave a whole font where a cut one does.
TEST(FontSubsetTest, EveryGlyphOfARealFontIsReadToItsEnd)
{
    for (const std::string& program : {CffOf(kOpenTypeFont), FileBytes(kTrueTypeFont)}) {
        ASSERT_FALSE(program.empty());
        const auto whole = Outlines(program);
        std::set<int> every;
        for (std::size_t glyph = 0; glyph < whole.size(); ++glyph)
            every.insert(static_cast<int>(glyph));
        const FontSubset cut = Subset(program, every, static_cast<unsigned>(whole.size()));
        ASSERT_NE(cut.kind, FontSubset::Kind::None);
        EXPECT_FALSE(cut.whole);
        EXPECT_EQ(Outlines(cut.program), whole);
    }
}

TEST(FontSubsetTest, AProgramItCannotReadIsRefusedOrLeftWhole)
{
    const std::string cff = CffOf(kOpenTypeFont);
    ASSERT_GT(cff.size(), 1000u);
    std::vector<std::string> damaged = {"", std::string("\x01\x00\x04\x01", 4), cff.substr(0, 3)};
    // Cut short anywhere, and with the INDEX and DICT bytes of its start
    // changed: nothing is read past the end (the sanitizers watch), and a
    // program whose parts do not fit is refused.
    for (std::size_t length = 4; length < cff.size(); length += cff.size() / 97)
        damaged.push_back(cff.substr(0, length));
    for (std::size_t at = 2; at < 200; at += 3) {
        std::string changed = cff;
        changed[at] = static_cast<char>(~changed[at]);
        damaged.push_back(changed);
    }
    int uncut = 0;
    for (const std::string& program : damaged) {
        const FontSubset cut = Subset(program, {36}, 855);
        uncut += cut.kind == FontSubset::Kind::None || cut.whole;
        if (cut.kind != FontSubset::Kind::None && !cut.whole && !Outlines(program).empty()) {
            EXPECT_FALSE(Outlines(cut.program).empty()) << "a program FreeType reads, cut to one it cannot";
        }
    }
    EXPECT_GE(uncut, 97) << "a program cut short is refused or left whole";
}

// A glyph is found by its name only where the name finds it alone: a NUL
// cuts the name a reader is given, and two glyphs of one name are one glyph
// to a reader of names. A long name is given whole.
TEST(FontSubsetTest, GlyphNamesAreGivenOnlyWhereEachFindsItsGlyphAlone)
{
    struct Case {
        const char* what;
        std::vector<int> sids;  // of glyphs 1 to 4
        std::vector<std::string> strings;
        bool named;
    };
    const std::string longName(200, 'g');
    const Case cases[] = {
        {"names of their own", {kSidA, kSidAcute, kOwnSid, kOwnSid + 1}, {"own0", "own1"}, true},
        {"a name of 200 bytes", {kSidA, kSidAcute, kOwnSid, kOwnSid + 1}, {"own0", longName}, true},
        {"two glyphs of one name", {kSidA, kSidAcute, kOwnSid, kOwnSid}, {"own0"}, false},
        {"a NUL in a name", {kSidA, kSidAcute, kOwnSid, kOwnSid + 1}, {"own0", std::string("own\0one", 7)}, false},
        {"a name cut at a NUL to another's",
         {kSidA, kSidAcute, kOwnSid, kOwnSid + 1},
         {"own", std::string("own\0one", 7)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cff = BareCff({kEndchar, kSquare, kBar, kSquare, kSquare}, c.sids, {}, c.strings);
        ASSERT_EQ(Outlines(cff).size(), 5u) << "FreeType reads the font";
        const std::vector<std::string> names =
            CffGlyphNames(reinterpret_cast<const unsigned char*>(cff.data()), cff.size(), 0, 5);
        if (!c.named) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        ASSERT_EQ(names.size(), 5u);
        EXPECT_EQ(names[1], "A");
        EXPECT_EQ(names[2], "acute");
        EXPECT_EQ(names[3], c.strings[0]);
        EXPECT_EQ(names[4], c.strings[1]);
    }
    // A TrueType font's glyphs are not found by name here.
    const std::string trueType = FileBytes(kTrueTypeFont);
    EXPECT_TRUE(
        CffGlyphNames(reinterpret_cast<const unsigned char*>(trueType.data()), trueType.size(), 0, GlyphCount(trueType))
            .empty());
}

}  // namespace
