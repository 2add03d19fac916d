// The host's colour management: RGB and Lab colours reach the working CMYK
// as Ghostscript's colour-managed separations put them, pixels as colours,
// and another working profile gives other inks; colours of a document's own
// profiles (embedded, or made from CalRGB and CalGray parameters) convert
// through them, gray to Black alone.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>
#include <iterator>

#include "realhost/HostSettings.h"
#include "realhost/colour/ColourConversion.h"

namespace {

using realhost::ColourConversion;
using realhost::HostSettings;
using Intent = ColourConversion::Intent;
using Source = ColourConversion::Source;

// A path that cannot be opened gives an empty vector, so a missing profile shows up later, as a
// conversion or profile that is refused.
std::vector<unsigned char> Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The tests that read from here need Ghostscript's ICC profiles installed in this folder.
const std::filesystem::path kProfiles = "/usr/share/color/icc/ghostscript";

// Each test starts from a fresh conversion, which matters where profiles are counted: one test
// expects its first added profile to have number 1.
ColourConversion Default()
{
    auto colours = ColourConversion::Create(Bytes(HostSettings::DefaultWorkingProfile()),
                                            Bytes(HostSettings::DefaultRgbProfile()));
    EXPECT_TRUE(colours.has_value());
    return *colours;
}

// Components are in the source's own range, 0 to 1 for RGB and 0 to 100 for the L of Lab. The
// expected inks are percentages, while ConvertColour gives 0 to 1, hence the factor of 100 in the
// comparison.
struct ColourCase {
    const char* name;
    Source source;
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
        // The tolerance is in percentage points: for RGB blue, any cyan from 86.5 to 89.5 passes.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(cmyk[i] * 100, c.cmykPercent[i], 1.5) << "component " << i;
    }
}

TEST(ColourConversionTest, PixelsGetTheInksOfTheirColours)
{
    const ColourConversion colours = Default();
    // Four pixels of three bytes: blue, the mid blue, white and black. The mid blue's 51, 102, 153
    // are exactly 0.2, 0.4, 0.6 of 255. Each pixel becomes four ink bytes, hence 16 below.
    const unsigned char pixels[] = {0, 0, 255, 51, 102, 153, 255, 255, 255, 0, 0, 0};
    unsigned char inks[16];
    colours.ConvertPixels(Source::Rgb, Intent::RelativeColorimetric, pixels, inks, 4);
    for (int pixel = 0; pixel < 4; ++pixel) {
        const float rgb[3] = {pixels[3 * pixel] / 255.0f, pixels[3 * pixel + 1] / 255.0f,
                              pixels[3 * pixel + 2] / 255.0f};
        float cmyk[4];
        colours.ConvertColour(Source::Rgb, Intent::RelativeColorimetric, rgb, cmyk);
        // Two steps of 255 leave room for 8-bit rounding, less than 0.8 percent of ink.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(inks[4 * pixel + i], cmyk[i] * 255, 2.0) << "pixel " << pixel << " component " << i;
    }
}

TEST(ColourConversionTest, AnotherWorkingProfileGivesOtherInks)
{
    // Only the working profile differs from the default conversion; the RGB profile is the same,
    // so it cannot explain a change in the inks.
    const auto other =
        ColourConversion::Create(Bytes(kProfiles / "ps_cmyk.icc"), Bytes(HostSettings::DefaultRgbProfile()));
    ASSERT_TRUE(other.has_value());
    const float blue[3] = {0, 0, 1};
    float usual[4];
    float changed[4];
    Default().ConvertColour(Source::Rgb, Intent::RelativeColorimetric, blue, usual);
    other->ConvertColour(Source::Rgb, Intent::RelativeColorimetric, blue, changed);
    // Sums the differences of all four inks, so a change counts whichever ink it falls on. The
    // bound of 0.05 is five percentage points in total.
    float difference = 0;
    for (int i = 0; i < 4; ++i)
        difference += std::abs(usual[i] - changed[i]);
    EXPECT_GT(difference, 0.05f);
}

TEST(ColourConversionTest, ProfilesOfTheWrongKindAreRefused)
{
    const auto cmyk = Bytes(HostSettings::DefaultWorkingProfile());
    const auto rgb = Bytes(HostSettings::DefaultRgbProfile());
    // In each case one argument is valid and the other is not, so the refusal can be put down to
    // that one profile.
    EXPECT_FALSE(ColourConversion::Create(rgb, rgb).has_value()) << "an RGB working profile";
    EXPECT_FALSE(ColourConversion::Create(cmyk, cmyk).has_value()) << "a CMYK default RGB profile";
    EXPECT_FALSE(ColourConversion::Create(cmyk, {'n', 'o'}).has_value()) << "no profile at all";
}

// An RGB profile as Little CMS writes it: Adobe RGB (1998)'s primaries and
// gamma under D65.
std::vector<unsigned char> AdobeRgbLikeProfile()
{
    // Chromaticity x and y with a luminance of 1, as are the primaries below.
    const cmsCIExyY white = {0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    // 563/256 is 2.19921875, the gamma of Adobe RGB (1998).
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The three entries of curves are one and the same curve, so it is freed once. The profile
    // holds its own copies by now, so freeing it before the save does no harm.
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // Called with no buffer, this only reports the size needed; the second call fills a buffer of
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TEST(ColourConversionTest, AnEmbeddedProfileGivesItsOwnColours)
{
    const ColourConversion colours = Default();
    const std::vector<unsigned char> adobe = AdobeRgbLikeProfile();
    const auto added = colours.AddProfile(adobe.data(), adobe.size(), 3);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->source, Source::Rgb);
    // The number is what later calls pass to choose this profile. Calls that leave it out use the
    // default profile.
    EXPECT_NE(added->number, ColourConversion::kDefaultProfile);

    // Pure green: the default RGB profile's green is C63 Y100, Adobe RGB's C99 Y100.
    const float green[3] = {0, 1, 0};
    float usual[4];
    float embedded[4];
    colours.ConvertColour(Source::Rgb, Intent::RelativeColorimetric, green, usual);
    colours.ConvertColour(Source::Rgb, Intent::RelativeColorimetric, green, embedded, added->number);
    // Cyan tells the two profiles apart, 63 against 99 percent, so an added profile that was
    // ignored would fail here.
    EXPECT_NEAR(usual[0] * 100, 63, 1.5);
    EXPECT_NEAR(embedded[0] * 100, 99, 1.5);
    EXPECT_NEAR(embedded[2] * 100, 100, 1.5);

    // Pixels take the same profile.
    const unsigned char pixel[3] = {0, 255, 0};
    unsigned char inks[4];
    colours.ConvertPixels(Source::Rgb, Intent::RelativeColorimetric, pixel, inks, 1, added->number);
    EXPECT_NEAR(inks[0], embedded[0] * 255, 2.0);

    // The same profile again is the same profile, also from a copy.
    const ColourConversion copy = colours;
    const auto again = copy.AddProfile(adobe.data(), adobe.size(), 3);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->number, added->number);
}

TEST(ColourConversionTest, EmbeddedProfilesThatCannotServeAreRefused)
{
    const ColourConversion colours = Default();
    const auto cmyk = Bytes(HostSettings::DefaultWorkingProfile());
    const auto rgb = Bytes(HostSettings::DefaultRgbProfile());
    const auto gray = Bytes(kProfiles / "default_gray.icc");
    // The first third of a valid RGB profile, so its start is genuine and only the rest is
    // lacking.
    std::vector<unsigned char> cut(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(rgb.size() / 3));
    struct Case {
        const char* name;
        const std::vector<unsigned char>* profile;
        int components;
    };
    const std::vector<unsigned char> none;
    // The component count must match the profile's own colour space. The CMYK profile is refused
    // even with its right count of 4, because conversion of embedded CMYK has not been switched on
    // here.
    const Case cases[] = {
        {"a CMYK profile, whose numbers are kept", &cmyk, 4},
        {"an RGB profile for one component", &rgb, 1},
        {"a gray profile for three components", &gray, 3},
        {"a profile cut short", &cut, 3},
        {"no bytes at all", &none, 3},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(colours.AddProfile(c.profile->data(), c.profile->size(), c.components).has_value()) << c.name;
    // The gray profile refused above for three components is accepted for one, so the count was
    // the cause and not the profile.
    const auto grayAdded = colours.AddProfile(gray.data(), gray.size(), 1);
    ASSERT_TRUE(grayAdded.has_value());
    EXPECT_EQ(grayAdded->source, Source::Gray);
}

TEST(ColourConversionTest, AnEmbeddedLabProfileTakesLabColours)
{
    const ColourConversion colours = Default();
    // A Lab profile has three components just as RGB does, so the source has to come from the
    // profile's colour space and not from the count.
    cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(lab, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(lab, bytes.data(), &size);
    cmsCloseProfile(lab);
    const auto added = colours.AddProfile(bytes.data(), bytes.size(), 3);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->source, Source::Lab);
    // The same colours as Lab itself: white is no ink, a deep blue as Lab's.
    for (const std::array<float, 3> colour : {std::array<float, 3>{100, 0, 0}, {30, 20, -60}}) {
        // One result goes through the added profile and the other through the built-in Lab source.
        // They may differ by one percentage point per ink.
        float own[4];
        float plain[4];
        colours.ConvertColour(Source::Lab, Intent::RelativeColorimetric, colour.data(), own, added->number);
        colours.ConvertColour(Source::Lab, Intent::RelativeColorimetric, colour.data(), plain);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(own[i], plain[i], 0.01f) << "L " << colour[0] << " component " << i;
    }
}

TEST(ColourConversionTest, CalGrayPrintsOnBlackAtTheTintItsGammaMeans)
{
    // Black is the tint of device gray (sRGB's tone curve) that shows the
    // same luminance, 0.75 to the power of the gamma.
    struct Case {
        float gamma;
        float gray;
        float blackPercent;
    };
    // With gamma 1, gray 0.75 is a luminance of 0.75, which sRGB's curve encodes as about 0.881,
    // leaving 11.9 percent black. With gamma 5 the luminance is 0.75 to the fifth, about 0.237,
    // encoded as about 0.524, so some 47.5 percent. Gray 1 and gray 0 stay at no ink and full
    // black whatever the gamma.
    const Case cases[] = {{1, 0.75f, 11.9f}, {5, 0.75f, 47.5f}, {2.2f, 1, 0}, {2.2f, 0, 100}};
    const ColourConversion colours = Default();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << ", gray " << c.gray);
        ColourConversion::Calibrated space;
        space.gray = true;
        space.gamma = {c.gamma, c.gamma, c.gamma};
        const auto added = colours.AddCalibrated(space);
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(added->source, Source::Gray);
        float cmyk[4];
        colours.ConvertColour(Source::Gray, Intent::RelativeColorimetric, &c.gray, cmyk, added->number);
        EXPECT_NEAR(cmyk[3] * 100, c.blackPercent, 1.0);
        // Compared exactly, without a tolerance: even a trace of another ink would put gray on a
        // second plate.
        EXPECT_EQ(cmyk[0] + cmyk[1] + cmyk[2], 0) << "gray stays on Black";
        // The cast cuts off the fraction: 0.75 gives 191.25 and so 191, a slight shift that the
        // tolerance of 2 below absorbs.
        const auto sample = static_cast<unsigned char>(c.gray * 255);
        unsigned char inks[4];
        colours.ConvertPixels(Source::Gray, Intent::RelativeColorimetric, &sample, inks, 1, added->number);
        EXPECT_NEAR(inks[3], cmyk[3] * 255, 2.0);
        EXPECT_EQ(inks[0] + inks[1] + inks[2], 0);
    }
}

TEST(ColourConversionTest, CalRgbConvertsThroughItsOwnParameters)
{
    const ColourConversion colours = Default();
    ColourConversion::Calibrated srgbLike;
    srgbLike.whitePoint = {0.9505f, 1, 1.089f};
    srgbLike.gamma = {2.2f, 2.2f, 2.2f};
    // Three values of X, Y, Z for each component in turn, red first. The components add up to the
    // white point: for X, 0.4124 + 0.3576 + 0.1805 = 0.9505.
    srgbLike.matrix = {0.4124f, 0.2126f, 0.0193f, 0.3576f, 0.7152f, 0.1192f, 0.1805f, 0.0722f, 0.9505f};
    ColourConversion::Calibrated linear = srgbLike;
    linear.gamma = {1, 1, 1};
    ColourConversion::Calibrated wide = srgbLike;
    wide.matrix = {0.7977f, 0.2880f, 0, 0.1352f, 0.7119f, 0, 0.0313f, 0.0001f, 0.8249f};
    // The white point changes along with the matrix, so that the components still add up to it:
    // for X, 0.7977 + 0.1352 + 0.0313 = 0.9642.
    wide.whitePoint = {0.9642f, 1, 0.8249f};
    const auto first = colours.AddCalibrated(srgbLike);
    const auto second = colours.AddCalibrated(linear);
    const auto third = colours.AddCalibrated(wide);
    // All three must exist before their numbers are read below.
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(colours.AddCalibrated(srgbLike)->number, first->number) << "the same parameters, the same profile";

    auto inks = [&](int profile, std::array<float, 3> rgb) {
        std::array<float, 4> cmyk{};
        colours.ConvertColour(Source::Rgb, Intent::RelativeColorimetric, rgb.data(), cmyk.data(), profile);
        return cmyk;
    };
    // The sum of the differences over the four inks, so 0.3 means thirty percentage points in
    // total.
    auto apart = [](std::array<float, 4> one, std::array<float, 4> other) {
        float difference = 0;
        for (int i = 0; i < 4; ++i)
            difference += std::abs(one[i] - other[i]);
        return difference;
    };
    // sRGB's primaries at gamma 2.2 are close to the default RGB profile, sRGB.
    EXPECT_LT(
        apart(inks(first->number, {0.2f, 0.4f, 0.6f}), inks(ColourConversion::kDefaultProfile, {0.2f, 0.4f, 0.6f})),
        0.06f);
    // At gamma 2.2 the component 0.2 means a linear 0.029, while at gamma 1 it stays 0.2, so the
    // second colour has far more light and needs less ink.
    EXPECT_GT(apart(inks(first->number, {0.2f, 0.4f, 0.6f}), inks(second->number, {0.2f, 0.4f, 0.6f})), 0.3f)
        << "a mid blue at gamma 1 is much lighter";
    // Components of 0 and 1 are the same at any gamma, so this difference can come only from the
    // matrix and white point.
    EXPECT_GT(apart(inks(first->number, {0, 1, 0}), inks(third->number, {0, 1, 0})), 0.15f)
        << "the wide matrix's green is another green";

    // Each of these is a copy of the accepted parameters with one entry spoilt, so nothing else
    // can cause the refusal. The zero gamma sits on the second component, where a check of the
    // first alone would miss it.
    ColourConversion::Calibrated noGamma = srgbLike;
    noGamma.gamma = {2.2f, 0, 2.2f};
    ColourConversion::Calibrated noWhite = srgbLike;
    noWhite.whitePoint = {0.9505f, -1, 1.089f};
    ColourConversion::Calibrated noPrimary = srgbLike;
    noPrimary.matrix = {0, 0, 0, 0.3576f, 0.7152f, 0.1192f, 0.1805f, 0.0722f, 0.9505f};
    EXPECT_FALSE(colours.AddCalibrated(noGamma).has_value()) << "a gamma of 0";
    EXPECT_FALSE(colours.AddCalibrated(noWhite).has_value()) << "a white point below black";
    EXPECT_FALSE(colours.AddCalibrated(noPrimary).has_value()) << "a component of no colour";
}

TEST(ColourConversionTest, DocumentsAddNoMoreThanTheMostProfiles)
{
    const ColourConversion colours = Default();
    ColourConversion::Calibrated space;
    space.gray = true;
    for (int i = 0; i < ColourConversion::kMostProfiles; ++i) {
        // Each round needs a gamma of its own (1, 1.01, 1.02 and so on), because parameters known
        // already would give back an old number and not fill another place.
        space.gamma[0] = 1 + static_cast<float>(i) / 100;
        ASSERT_TRUE(colours.AddCalibrated(space).has_value()) << i;
    }
    // Below the whole series, which starts at 1 and rises, so this is a new profile and meets the
    // limit.
    space.gamma[0] = 0.5f;
    EXPECT_FALSE(colours.AddCalibrated(space).has_value());
    // A profile known already is still known.
    space.gamma[0] = 1;
    // Gamma 1 was the first one added. It is looked up before the limit counts, so it is found
    // although no place is left.
    EXPECT_EQ(colours.AddCalibrated(space)->number, 1);
}

TEST(ColourConversionTest, EmbeddedCmykConvertsOnlyWhenAsked)
{
    const ColourConversion colours = Default();
    const auto other = Bytes(kProfiles / "ps_cmyk.icc");
    EXPECT_FALSE(colours.AddProfile(other.data(), other.size(), 4).has_value()) << "CMYK keeps its numbers";

    // The very bytes refused above are accepted after this switch, so the earlier refusal is not
    // remembered.
    colours.SetEmbeddedCmykConverted(true);
    const auto added = colours.AddProfile(other.data(), other.size(), 4);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->source, Source::Cmyk);
    // Full cyan of another press is not full cyan of the working CMYK.
    const float cyan[4] = {1, 0, 0, 0};
    float cmyk[4];
    colours.ConvertColour(Source::Cmyk, Intent::RelativeColorimetric, cyan, cmyk, added->number);
    // The distance from pure cyan: what is missing from C plus whatever was added in M, Y and K.
    // Numbers passed through unconverted would give 0.
    EXPECT_GT(std::abs(cmyk[0] - 1) + cmyk[1] + cmyk[2] + cmyk[3], 0.05f);
    const unsigned char pixel[4] = {255, 0, 0, 0};
    unsigned char inks[4];
    colours.ConvertPixels(Source::Cmyk, Intent::RelativeColorimetric, pixel, inks, 1, added->number);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(inks[i], cmyk[i] * 255, 2.0) << "component " << i;

    // A conversion into another working CMYK converts embedded CMYK too.
    const auto intoOther = colours.IntoWorkingCmyk(other);
    // The new conversion has to carry the switch over; otherwise embedded CMYK would be refused
    // there although it was accepted here.
    ASSERT_TRUE(intoOther.has_value());
    EXPECT_TRUE(intoOther->embeddedCmykConverted());
}

}  // namespace
