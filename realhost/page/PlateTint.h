// What one paint does to the plate of one ink, by the rules the raster
// plates follow (MuPDF's draw device with overprint simulation):
//
// - RGB and Lab paint becomes the working CMYK (InkColour.h) and paints all
//   four process inks; DeviceGray paints Black alone and blank C, M, Y;
// - device CMYK paints its four components; with overprint, spots are left
//   as they are, and with overprint mode 1 so is every component of zero;
// - a Separation or DeviceN colour paints the inks it names ("All" names
//   every ink; "None" none); with overprint, the inks it does not name are
//   left as they are, else they are knocked out (painted with no ink);
// - paint whose colorants are all "None" leaves every plate as it is.
#pragma once

#include <string>

struct fz_context;
struct fz_colorspace;

namespace realhost {

class ColourConversion;

struct PlateTint {
    bool marks = false;  // false: the plate is left as it is
    float tint = 0;      // 0 no ink (where it marks, a knockout) to 1 full ink
};

class PlateInk {
public:
    explicit PlateInk(std::string name);

    const std::string& name() const { return name_; }
    // Cyan 0, Magenta 1, Yellow 2, Black 3; -1 for a spot.
    int processIndex() const { return process_; }

    // The tint of a colour of `space` (any kind the PDF library reads)
    // painted with `overprint` and overprint mode `opm`, MuPDF's
    // rendering-intent number `intent` choosing the colour conversion.
    PlateTint Of(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* values,
                 bool overprint, bool opm, int intent) const;

    // The tint of the CMYK colour `cmyk`; `opm` only for colours given in
    // device CMYK themselves.
    PlateTint OfCmyk(const float cmyk[4], bool overprint, bool opm) const;

    // The colorant of a Separation or DeviceN `space` that paints this ink:
    // its own name, else "All"; -1 when none does.
    int ColorantIn(fz_context* ctx, fz_colorspace* space) const;

    // True when every colorant of the Separation or DeviceN `space` is "None".
    static bool OnlyNone(fz_context* ctx, fz_colorspace* space);

private:
    std::string name_;
    int process_ = -1;
};

}  // namespace realhost
