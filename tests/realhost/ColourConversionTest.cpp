// The host's colour management: RGB and Lab colours reach the working CMYK
// as Ghostscript's colour-managed separations put them, pixels as colours,
// and another working profile gives other inks.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "realhost/HostSettings.h"
#include "realhost/colour/ColourConversion.h"

namespace {

using realhost::ColourConversion;
using realhost::HostSettings;
using Intent = ColourConversion::Intent;
using Source = ColourConversion::Source;

std::vector<unsigned char> Bytes(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty vector and no error here, so a missing profile
    // shows up only once the bytes are used.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The profiles installed with Ghostscript; the test with another working profile needs this folder
// on the machine.
const std::filesystem::path kProfiles = "/usr/share/color/icc/ghostscript";

ColourConversion Default()
{
    auto colours = ColourConversion::Create(Bytes(HostSettings::DefaultWorkingProfile()),
                                            Bytes(HostSettings::DefaultRgbProfile()));
    // The ASSERT macros return without a value and so cannot stand in a function that returns one,
    // hence EXPECT.
    EXPECT_TRUE(colours.has_value());
    return *colours;
}

struct ColourCase {
    const char* name;
    Source source;
    // The range depends on the source: RGB components go from 0 to 1, while Lab starts with a
    // lightness from 0 to 100.
    std::array<float, 3> components;
    std::array<float, 4> cmykPercent;  // tiffsep's separation of the same colour, through the same profiles
};

TEST(ColourConversionTest, ColoursReachTheWorkingCmykAsAColourManagedRipSeparatesThem)
{
    const ColourCase cases[] = {
        {"RGB blue", Source::Rgb, {0, 0, 1}, {88, 77, 0, 0}},
        {"RGB 0.2 0.4 0.6", Source::Rgb, {0.2f, 0.4f, 0.6f}, {86, 60, 18, 2}},
        {"RGB black is a rich black", Source::Rgb, {0, 0, 0}, {72, 68, 67, 89}},
        {"RGB white is no ink", Source::Rgb, {1, 1, 1}, {0, 0, 0, 0}},
        {"Lab white is no ink", Source::Lab, {100, 0, 0}, {0, 0, 0, 0}},
    };
    const ColourConversion colours = Default();
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        float cmyk[4];
        colours.ConvertColour(c.source, Intent::RelativeColorimetric, c.components.data(), cmyk);
        // ConvertColour gives inks from 0 to 1, the table holds percent. For RGB blue the first
        // ink may lie between 86.5 and 89.5.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(cmyk[i] * 100, c.cmykPercent[i], 1.5) << "component " << i;
    }
}

TEST(ColourConversionTest, PixelsGetTheInksOfTheirColours)
{
    const ColourConversion colours = Default();
    // Four pixels of three bytes each: blue, then 51, 102, 153, which is 0.2, 0.4, 0.6 of 255,
    // then white and black.
    const unsigned char pixels[] = {0, 0, 255, 51, 102, 153, 255, 255, 255, 0, 0, 0};
    unsigned char inks[16];
    // The last argument counts pixels, not bytes: 4 pixels read 12 bytes and fill the 16 bytes of
    // inks.
    colours.ConvertPixels(Source::Rgb, Intent::RelativeColorimetric, pixels, inks, 4);
    for (int pixel = 0; pixel < 4; ++pixel) {
        const float rgb[3] = {pixels[3 * pixel] / 255.0f, pixels[3 * pixel + 1] / 255.0f,
                              pixels[3 * pixel + 2] / 255.0f};
        float cmyk[4];
        colours.ConvertColour(Source::Rgb, Intent::RelativeColorimetric, rgb, cmyk);
        // The single colour conversion is the reference, so both ways must agree. The tolerance is
        // two steps of 255, since the pixel inks are whole bytes.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(inks[4 * pixel + i], cmyk[i] * 255, 2.0) << "pixel " << pixel << " component " << i;
    }
}

TEST(ColourConversionTest, AnotherWorkingProfileGivesOtherInks)
{
    const auto other =
        ColourConversion::Create(Bytes(kProfiles / "ps_cmyk.icc"), Bytes(HostSettings::DefaultRgbProfile()));
    ASSERT_TRUE(other.has_value());
    const float blue[3] = {0, 0, 1};
    float usual[4];
    float changed[4];
    Default().ConvertColour(Source::Rgb, Intent::RelativeColorimetric, blue, usual);
    other->ConvertColour(Source::Rgb, Intent::RelativeColorimetric, blue, changed);
    float difference = 0;
    for (int i = 0; i < 4; ++i)
        difference += std::abs(usual[i] - changed[i]);
    // The differences of all four inks are added up, so the limit is five percentage points in
    // total and rounding alone does not reach it.
    EXPECT_GT(difference, 0.05f);
}

TEST(ColourConversionTest, ProfilesOfTheWrongKindAreRefused)
{
    const auto cmyk = Bytes(HostSettings::DefaultWorkingProfile());
    const auto rgb = Bytes(HostSettings::DefaultRgbProfile());
    // Each call replaces one profile of the pair that Default uses successfully, so the refusal
    // comes from that one profile.
    EXPECT_FALSE(ColourConversion::Create(rgb, rgb).has_value()) << "an RGB working profile";
    EXPECT_FALSE(ColourConversion::Create(cmyk, cmyk).has_value()) << "a CMYK default RGB profile";
    EXPECT_FALSE(ColourConversion::Create(cmyk, {'n', 'o'}).has_value()) << "no profile at all";
}

}  // namespace
