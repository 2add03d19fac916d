// The host's colour management, on Little CMS: colours given in RGB or Lab
// go to the working CMYK through their profiles, with the rendering intent
// of the object that paints them and black point compensation, as a
// colour-managed RIP separates them. Device CMYK, gray, spots and DeviceN
// never pass through here: they are already in inks.
//
// The PDF library this host renders with reads every ICC-based colour
// space as the device space with the same number of components, so RGB
// colours of any kind go through the host's default RGB profile.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace realhost {

class ColourConversion {
public:
    enum class Source { Rgb, Lab };
    // The PDF rendering intents, in the order of their numbers.
    enum class Intent { Perceptual, RelativeColorimetric, Saturation, AbsoluteColorimetric };

    // Nothing when either profile cannot be used: the working profile must
    // be a CMYK profile, the default RGB profile an RGB one.
    static std::optional<ColourConversion> Create(const std::vector<unsigned char>& workingCmykProfile,
                                                  const std::vector<unsigned char>& defaultRgbProfile);

    // One colour: RGB components from 0 to 1, or Lab with L from 0 to 100
    // and a, b from -128 to 127; CMYK components from 0 to 1.
    void ConvertColour(Source source, Intent intent, const float* components, float cmyk[4]) const;

    // `count` pixels of 8-bit samples, three a pixel (Lab as the PDF
    // library stores it: L scaled to 0..255, a and b offset by 128), into
    // four CMYK bytes a pixel (255 = full ink).
    void ConvertPixels(Source source, Intent intent, const unsigned char* pixels, unsigned char* cmyk,
                       std::size_t count) const;

    // Ink as a screen shows it: working CMYK to sRGB, relative colorimetric
    // with black point compensation. `count` pixels of four bytes (255 = full
    // ink) into three (255 = full light), or one colour from 0 to 1.
    void ShowPixels(const unsigned char* cmyk, unsigned char* rgb, std::size_t count) const;
    void ShowColour(const float cmyk[4], float rgb[3]) const;

private:
    struct Profiles;
    explicit ColourConversion(std::shared_ptr<Profiles> profiles) : profiles_(std::move(profiles)) { }
    // Transforms are made on first use and shared by copies: they never
    // change, and copies convert on several threads at once.
    std::shared_ptr<Profiles> profiles_;
};

// The intent of the PDF library's rendering-intent number; unknown numbers
// are relative colorimetric, the PDF default.
ColourConversion::Intent IntentOfNumber(int number);

}  // namespace realhost
