// The device between a page's display list and MuPDF's draw device when a
// page is separated. MuPDF's draw device keeps process and spot inks apart
// and simulates overprint; this filter gives it only what it gets right:
//
// - colours, images and shadings in RGB, Lab or gray with a profile of its
//   own become the working CMYK through the host's colour management
//   (ColourConversion.h, ProfiledSpaces.h), before the draw device sees them (an image decoded no finer than the draw needs,
//   as the draw device decodes the images it gets); device CMYK, gray,
//   "All" and the inks pass as they are; shadings painted from their corners' colours, which the draw
//   device would take to process inks only, become flat triangles;
// - paint in "None" is dropped: it marks no plate and knocks out nothing;
//   so is paint in "All" alone, registration marks, when asked;
// - an isolated group whose colour space is RGB, on a page where something
//   blends inside one, is drawn apart, on an RGB
//   pixmap of the band beside the pass's spots: its process colours blend
//   and composite in RGB, as PDF has them (spots on their own plates), and
//   its result goes to the working CMYK through the group's profile before
//   it is painted in the group's place. Inside it RGB paint stays RGB;
//   other paint reaches it as it would the plates, which the draw device
//   takes to RGB by its own formula;
// - a half-transparent path in an alpha soft mask's drawing or in a group
//   that is not isolated, and half-transparent text anywhere, is painted
//   opaque in a group of its own at its opacity: the draw device, without
//   anti-aliasing, would fill the alpha plane there at full strength, and
//   it draws glyph after glyph, where a text's glyphs are one object whose
//   overlaps do not show;
// - one render holds a limited number of spot inks (a pass): paint in a spot
//   of another pass keeps its effect on this pass's plates (a knockout, or
//   nothing where it overprints) and loses only its own ink;
// - the work of one page is bounded: past the deadline, or at a tiling
//   pattern with more repetitions than any page could print, the run stops
//   with an abort, and the failure says why.
//
// What the draw device fails with is noted too, so that the host can tell
// the user the true reason.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <mupdf/fitz/geometry.h>
}

#include "realhost/colour/ColourConversion.h"

struct fz_context;
struct fz_device;
struct fz_colorspace;
struct fz_image;

namespace realhost {

// What stopped a page's rendering; the first one counts.
enum class RenderFailure { None, NoMemory, WorkLimit, Drawing };

// Everything the filter keeps for one page. Lives outside MuPDF's error
// frames; Release() gives MuPDF's objects back and must run before the
// MuPDF context goes.
class SeparationFilterState {
public:
    SeparationFilterState(const ColourConversion* colours, std::chrono::steady_clock::time_point deadline)
        : colours_(colours), deadline_(deadline)
    {
    }
    SeparationFilterState(const SeparationFilterState&) = delete;
    SeparationFilterState& operator=(const SeparationFilterState&) = delete;

    // The spot inks of the pass being rendered.
    void SetPass(int pass, const std::vector<std::string>* spots)
    {
        pass_ = pass;
        passSpots_ = spots;
    }
    int pass() const { return pass_; }
    bool InPass(const char* ink) const;
    // The spot inks of the pass, in the order of the draw's channels.
    const std::vector<std::string>& passSpots() const;

    // Isolated RGB groups are drawn apart in RGB (PageBlendsInRgbGroups
    // says when that is needed); by default they blend in the inks.
    void SetRgbGroupsDrawnApart(bool apart) { rgbGroupsDrawnApart_ = apart; }
    bool rgbGroupsDrawnApart() const { return rgbGroupsDrawnApart_; }

    // Paint in "All" alone is dropped as paint in "None" is.
    void SetRegistrationLeftOut(bool leftOut) { registrationLeftOut_ = leftOut; }
    bool registrationLeftOut() const { return registrationLeftOut_; }

    const ColourConversion& colours() const { return *colours_; }
    bool PastDeadline() const { return std::chrono::steady_clock::now() > deadline_; }

    RenderFailure failure() const { return failure_; }
    const std::string& failureDetail() const { return failureDetail_; }
    void NoteFailure(RenderFailure failure, const char* detail);

    // Images and colour spaces made once a page in place of `original` for
    // `pass` (for an image, the pass and the fineness it is drawn at). Keep takes `made` and a reference to `original`, so that the
    // address stays the original's; false when memory ran out, and then
    // nothing is kept.
    fz_image* MadeImage(const fz_image* original, int pass) const;
    bool KeepImage(fz_context* context, fz_image* original, int pass, fz_image* made);
    fz_colorspace* MadeSpace(const fz_colorspace* original, int pass) const;
    bool KeepSpace(fz_context* context, fz_colorspace* original, int pass, fz_colorspace* made);

    void Release(fz_context* context);

private:
    template <typename Object>
    using Made = std::map<std::pair<const Object*, int>, std::pair<Object*, Object*>>;  // to (original, made)

    const ColourConversion* colours_;
    std::chrono::steady_clock::time_point deadline_;
    int pass_ = 0;
    const std::vector<std::string>* passSpots_ = nullptr;
    bool registrationLeftOut_ = false;
    bool rgbGroupsDrawnApart_ = false;
    RenderFailure failure_ = RenderFailure::None;
    std::string failureDetail_;
    Made<fz_image> images_;
    Made<fz_colorspace> spaces_;
};

// A filter in front of `next`, which draws `area` (device space). Closing it
// closes `next`; dropping it does not drop `next`. Throws through MuPDF.
fz_device* NewSeparationFilter(fz_context* context, fz_device* next, SeparationFilterState* state, fz_rect area);

// More tile repetitions than this in one band cannot come from a page meant
// for print. MuPDF's draw device copies the tile to every repetition with no
// look at the page's deadline: this many copies take about a second, the
// most a page's deadline can be overrun by.
constexpr double kMaximumTileRepetitions = 2e7;

}  // namespace realhost
