// The host's colour management, on Little CMS: colours given in RGB, Lab or
// a calibrated gray go to the working CMYK through their profiles, with the
// rendering intent of the object that paints them and black point
// compensation, as a colour-managed RIP separates them. Device CMYK, device
// gray, spots and DeviceN never pass through here: they are already in inks,
// but for spots that the ink mapping (InkMapping.h) prints in process,
// which go through their alternate.
//
// A colour's profile is the default of its source (the host's default RGB
// profile, Lab under D50) or one the document brings: an embedded ICC
// profile, or the profile the parameters of a CalRGB or CalGray colour
// space define. Those are added once each (the same profile twice is the
// same profile) and known by a number from then on. Gray with a profile of
// its own stays on the Black plate, at the tint that shows the same gray in
// device gray (gray with sRGB's tone curve, Ghostscript's default gray).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "realhost/colour/InkMapping.h"

namespace realhost {

class ColourConversion {
public:
    enum class Source { Rgb, Lab, Gray, Cmyk };
    // The PDF rendering intents, in the order of their numbers.
    enum class Intent { Perceptual, RelativeColorimetric, Saturation, AbsoluteColorimetric };

    // The number of each source's default profile.
    static constexpr int kDefaultProfile = 0;
    // The most profiles of documents one conversion keeps; past them a
    // colour space is taken as its source's default.
    static constexpr int kMostProfiles = 1024;

    // Nothing when either profile cannot be used: the working profile must
    // be a CMYK profile, the default RGB profile an RGB one.
    static std::optional<ColourConversion> Create(const std::vector<unsigned char>& workingCmykProfile,
                                                  const std::vector<unsigned char>& defaultRgbProfile);

    // The same conversion into another working CMYK profile (a document's
    // output intent): nothing when that cannot be used. Shares nothing with
    // this one but the default RGB profile.
    std::optional<ColourConversion> IntoWorkingCmyk(const std::vector<unsigned char>& workingCmykProfile) const;

    // Whether a document's ICC-based CMYK converts through its profile into
    // the working CMYK; by default it keeps its numbers, and AddProfile
    // refuses CMYK profiles. Holds for copies, and for conversions made
    // from this one, from now on.
    void SetEmbeddedCmykConverted(bool converted) const;
    bool embeddedCmykConverted() const;

    // Which plate each ink of a document goes on (the ink manager); by
    // default each its own. Copies and conversions made from this one share it.
    void SetInkMapping(InkMapping mapping) { inkMapping_ = std::make_shared<const InkMapping>(std::move(mapping)); }
    const InkMapping& inkMapping() const;

    // A profile of a document's colour space, and the source its colours are.
    struct AddedProfile {
        Source source;
        int number;
    };
    // An embedded ICC profile of `components` components; nothing when it
    // cannot be used (damaged, not an RGB, Lab or gray profile of that
    // size, or a CMYK one unless embedded CMYK converts, or not convertible
    // into the working CMYK), or when kMostProfiles are known already.
    std::optional<AddedProfile> AddProfile(const unsigned char* icc, std::size_t size, int components) const;

    // The parameters of a CalRGB or CalGray colour space: the white point
    // (XYZ), the gamma of each component, and for CalRGB the XYZ of each
    // component at full value (the PDF Matrix, XA YA ZA XB YB ZB XC YC ZC).
    struct Calibrated {
        bool gray = false;
        std::array<float, 3> whitePoint{0.9642f, 1, 0.8249f};
        std::array<float, 3> gamma{1, 1, 1};
        std::array<float, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    };
    // Nothing when the parameters define no profile (a white point off the
    // visible, a gamma not above 0) or kMostProfiles are known already.
    std::optional<AddedProfile> AddCalibrated(const Calibrated& space) const;

    // One colour: RGB, gray and CMYK components from 0 to 1, or Lab with L
    // from 0 to 100 and a, b from -128 to 127; into CMYK from 0 to 1.
    // `profile` is kDefaultProfile or a number AddProfile gave for `source`.
    void ConvertColour(Source source, Intent intent, const float* components, float cmyk[4],
                       int profile = kDefaultProfile) const;

    // `count` pixels of 8-bit samples, three a pixel (one for gray, four for
    // CMYK with 255 full ink; Lab as the PDF library stores it: L scaled to
    // 0..255, a and b offset by 128), into four CMYK bytes a pixel (255 =
    // full ink).
    void ConvertPixels(Source source, Intent intent, const unsigned char* pixels, unsigned char* cmyk,
                       std::size_t count, int profile = kDefaultProfile) const;

    // Ink as a screen shows it: working CMYK to sRGB, relative colorimetric
    // with black point compensation. `count` pixels of four bytes (255 = full
    // ink) into three (255 = full light), or one colour from 0 to 1.
    void ShowPixels(const unsigned char* cmyk, unsigned char* rgb, std::size_t count) const;
    void ShowColour(const float cmyk[4], float rgb[3]) const;

private:
    struct Profiles;
    explicit ColourConversion(std::shared_ptr<Profiles> profiles) : profiles_(std::move(profiles)) { }
    // Transforms are made on first use and shared by copies, as are the
    // documents' profiles: they never change once made, and copies convert
    // on several threads at once.
    std::shared_ptr<Profiles> profiles_;
    std::shared_ptr<const InkMapping> inkMapping_;
};

// The number of components of a source's colours, at most 4.
int ComponentsOf(ColourConversion::Source source);

// The intent of the PDF library's rendering-intent number; unknown numbers
// are relative colorimetric, the PDF default.
ColourConversion::Intent IntentOfNumber(int number);

}  // namespace realhost
