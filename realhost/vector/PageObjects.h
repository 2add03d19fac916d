// A page's objects as its vector plates meet them: each paint, transparency
// group or tiling pattern outside every group, soft mask's drawing and
// pattern cell (and each clip by an image mask there, with what it clips),
// numbered in the display list's order. A group that only
// gathers what it draws (opaque, in the Normal blend mode, no knockout),
// as the renderer puts a page with transparency in one, is no object: its
// own objects are. An object that has no
// exact vector form (VectorPageScan.h) is drawn on each vector plate as an
// image of its raster plate's pixels over the object's area, once what lies
// below it is drawn (PlateObjectImage.h): the rest of the page stays vector.
//
// The filter here stands in front of a device and numbers the objects the
// same way for every device the page's display list runs into, so that the
// look through the page, each plate and the drawing of each object's image
// agree on which object is which. Run the display list through it with an
// infinite scissor: a display list leaves out what lies outside its scissor,
// and the numbers would then differ.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <string>
#include <vector>

namespace realhost {

// An object of the page drawn as an image on its vector plates.
struct PageObjectImage {
    int index = -1;  // among the page's objects
    // Where it lies, in the display list's space, within the clips around it.
    fz_rect area{};
    std::string what;  // why it has no vector form, in a few English words ("a non-separable blend mode")
};

// "the object at 12,36 to 96,132 pt, which holds a non-separable blend
// mode": where the object lies, in points from (`originX`, `originY`), the
// top left corner of the plates, and why it has no vector form.
std::string DescribeObject(const PageObjectImage& image, double originX, double originY);

class PageObjectFilter {
public:
    // Draws every object into the device behind it.
    PageObjectFilter() = default;

    // Leaves out the objects of `images` (in the order of their indices),
    // and calls `paint` with the place of each in `images` instead.
    using Paint = void (*)(fz_context* ctx, void* arg, std::size_t image);
    void Replace(const std::vector<PageObjectImage>* images, Paint paint, void* arg);
    // Draws the objects up to `index` and no more, and closes the clips
    // still open around them.
    void DrawUpTo(int index) { lastDrawn_ = index; }
    // Called as each object begins, before any of its drawing, once a
    // refusal of it (RefuseCurrent) has left the device behind, and as it
    // ends, where area() is then all it draws within.
    enum class Event { Begun, Refused, Ended };
    using Watcher = void (*)(void* arg, Event event);
    void Watch(Watcher watch, void* arg);

    // The object being drawn (-1 between objects), where it lies, and whether
    // an image of it can stand in its place: none inside a soft mask or a
    // clip by an image mask, where the image would be masked a second time.
    int current() const { return current_; }
    fz_rect area() const { return areaOf_ != nullptr ? fz_intersect_rect(areaOf_(areaArg_), area_) : area_; }
    bool replaceable() const { return current_ >= 0 && replaceable_; }
    // Leaves the rest of the current object out: the device behind refused
    // it. The call under way ends in an abort, which this filter takes.
    void RefuseCurrent();

    // The filter in front of `target`, which it closes and drops with itself.
    fz_device* NewDevice(fz_context* ctx, fz_device* target);

private:
    friend struct PageObjectCalls;
    // A clip open, or a group whose objects are the page's own.
    struct Clip {
        fz_rect area;    // what is drawn inside is within it
        bool soft;       // a soft mask or an image mask
        bool forwarded;  // the device behind has it open
        bool group = false;
        bool object = false;  // a clip by an image mask, an object with what it clips
    };

    void Begin(fz_context* ctx, fz_rect area);
    void Cover(fz_rect area);
    void End(fz_context* ctx, fz_device* target);
    bool Forwards() const { return !leftOut_ && !past_; }
    // Only the look through the page needs to know where objects lie.
    bool Measures() const { return watch_ != nullptr; }
    fz_rect ClipArea() const { return clips_.empty() ? fz_infinite_rect : clips_.back().area; }

    const std::vector<PageObjectImage>* images_ = nullptr;
    Paint paint_ = nullptr;
    void* paintArg_ = nullptr;
    Watcher watch_ = nullptr;
    void* watchArg_ = nullptr;
    int lastDrawn_ = -1;  // none: every object is drawn
    int next_ = 0;
    int depth_ = 0;  // groups, soft masks' drawings and pattern cells open
    int current_ = -1;
    fz_rect area_{};
    // During a paint of the page: where it lies, within area_.
    fz_rect (*areaOf_)(const void* arg) = nullptr;
    const void* areaArg_ = nullptr;
    int softClips_ = 0;
    int tiles_ = 0;           // pattern cells open
    bool groupArea_ = false;  // the current object is a group: its area is what it draws
    fz_rect covered_{};       // what the current object's drawing covers
    bool replaceable_ = false;
    bool leftOut_ = false;  // the current object is left out
    bool refused_ = false;  // the call under way was refused
    bool past_ = false;     // past the last object to draw
    std::size_t nextImage_ = 0;
    std::vector<Clip> clips_;
};

}  // namespace realhost
