// A CFF font program cut to the glyphs a plate shows: the glyphs kept are
// the same outlines, the others empty, the glyph numbers unchanged; a
// program it cannot read is left whole, never read past its end.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "realhost/vector/CffSubset.h"

namespace {

const char* const kOpenTypeFont = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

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
    std::ifstream file(path, std::ios::binary);
    const std::string font{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(cff.data()), static_cast<FT_Long>(cff.size()),
                           0, &face) == 0) {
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

TEST(CffSubsetTest, KeepsTheGlyphsShownAsTheyAreAndEmptiesTheOthers)
{
    const std::string cff = CffOf(kOpenTypeFont);
    ASSERT_FALSE(cff.empty());
    const std::set<int> kept = {36, 37, 70, 400};
    const std::string cut = realhost::CffWithGlyphs(reinterpret_cast<const unsigned char*>(cff.data()), cff.size(),
                                                    kept);
    ASSERT_FALSE(cut.empty());
    EXPECT_LT(cut.size() * 2, cff.size()) << "the cut program is not much smaller";
    const auto whole = Outlines(cff);
    const auto shown = Outlines(cut);
    ASSERT_EQ(shown.size(), whole.size()) << "the glyph numbers stay";
    for (std::size_t glyph = 0; glyph < whole.size(); ++glyph) {
        if (glyph == 0 || kept.count(static_cast<int>(glyph)) != 0)
            EXPECT_EQ(shown[glyph], whole[glyph]) << "glyph " << glyph;
        else
            EXPECT_TRUE(shown[glyph].empty()) << "glyph " << glyph;
    }
}

TEST(CffSubsetTest, AProgramItCannotReadIsLeftWhole)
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
    int refused = 0;
    for (const std::string& program : damaged) {
        const std::string cut = realhost::CffWithGlyphs(reinterpret_cast<const unsigned char*>(program.data()),
                                                        program.size(), {36});
        refused += cut.empty();
    }
    EXPECT_GE(refused, 97) << "a program cut short is left whole";
}

}  // namespace
