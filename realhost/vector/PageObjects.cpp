/*
 * Puts a device in front of another one that numbers the page's objects as a display list runs
 * through it, and passes on, replaces, refuses or cuts off each by its number. Paints, groups,
 * tiles and image mask clips call Begin, which gives the number and settles whether the object is
 * left out; Forward then passes calls on or swallows them, and End closes the object. depth_ tells
 * the page's own drawing from what is nested in an object, and clips_ mirrors the clips and
 * gathering groups still open. Numbers only rise, so a filter serves a single run of the list.
 */
#include "realhost/vector/PageObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "realhost/vector/VectorDeviceCalls.h"

namespace realhost {

namespace {

// A place in points, to a tenth.
std::string Points(double value)
{
    // Rounding comes before printing, so 35.96 gives "36.0" and then "36", while -0.04 gives
    // "-0.0", then "-0", and at last "0".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::round(value * 10) / 10);
    std::string number = text;
    if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0)
        number.resize(number.size() - 2);
    return number == "-0" ? "0" : number;
}

}  // namespace

std::string DescribeObject(const PageObjectImage& image, double originX, double originY)
{
    const fz_rect& area = image.area;
    return "the object at " + Points(area.x0 - originX) + "," + Points(area.y0 - originY) + " to " +
           Points(area.x1 - originX) + "," + Points(area.y1 - originY) + " pt, which holds " + image.what;
}

void PageObjectFilter::Replace(const std::vector<PageObjectImage>* images, Paint paint, void* arg)
{
    // The list is borrowed, not copied, and must outlive the run. Begin goes through it forwards
    // only, so an entry out of order would be skipped.
    images_ = images;
    paint_ = paint;
    paintArg_ = arg;
}

void PageObjectFilter::Watch(Watcher watch, void* arg)
{
    watch_ = watch;
    watchArg_ = arg;
}

// Grows the area drawn by the current object, counting only what the innermost clip lets through.
// End uses the sum to narrow a group's area.
void PageObjectFilter::Cover(fz_rect area) { covered_ = fz_union_rect(covered_, fz_intersect_rect(area, ClipArea())); }

void PageObjectFilter::RefuseCurrent()
{
    // leftOut_ lasts until the object ends and silences the rest of it; refused_ lasts only until
    // Forward catches the error of the call under way, and tells it from a real failure.
    leftOut_ = true;
    refused_ = true;
}

void PageObjectFilter::Begin(fz_context* ctx, fz_rect area)
{
    // Drawing nested in an object takes no number, nor does anything after the last object wanted.
    if (depth_ > 0 || past_)
        return;
    current_ = next_++;
    area_ = fz_intersect_rect(area, ClipArea());
    covered_ = fz_empty_rect;
    groupArea_ = false;
    // Counted before the object's own mask is pushed, so a clip by an image mask is barred only by
    // soft clips around it, not by itself.
    replaceable_ = softClips_ == 0;
    leftOut_ = false;
    if (images_ != nullptr) {
        // With images for objects 2 and 5, object 3 moves nextImage_ past the first entry and
        // finds 5, which is no match, so object 3 is drawn. The entry for 5 waits until current_
        // gets there.
        while (nextImage_ < images_->size() && (*images_)[nextImage_].index < current_)
            ++nextImage_;
        if (nextImage_ < images_->size() && (*images_)[nextImage_].index == current_) {
            // The image is painted at the moment the object would have begun, when everything
            // below it has been passed on and the clips around it are still open. The object's own
            // calls are then swallowed until End.
            leftOut_ = true;
            paint_(ctx, paintArg_, nextImage_);
            return;
        }
    }
    if (watch_ != nullptr)
        watch_(watchArg_, Event::Begun);
}

void PageObjectFilter::End(fz_context* ctx, fz_device* target)
{
    // A nested end, or one with no object begun, changes nothing. Callers therefore lower depth_
    // before they call this.
    if (depth_ > 0 || current_ < 0)
        return;
    // A group has no effect beyond what it draws.
    if (groupArea_)
        area_ = fz_intersect_rect(area_, covered_);
    // The watcher is told while current_ and the area still describe the object, since both are
    // given up afterwards.
    if (watch_ != nullptr)
        watch_(watchArg_, Event::Ended);
    // current_ is 0 or more here, so a lastDrawn_ of -1 never matches and the whole page is drawn.
    const bool last = current_ == lastDrawn_;
    current_ = -1;
    leftOut_ = false;
    if (!last)
        return;
    past_ = true;
    // The clips still open are closed from the innermost outwards, as the device behind must see
    // them nested. Each is then marked as not forwarded, because the list will still send its own
    // pops and group ends for them.
    for (auto clip = clips_.rbegin(); clip != clips_.rend(); ++clip) {
        if (clip->forwarded && clip->group && target->end_group != nullptr)
            target->end_group(ctx, target);
        else if (clip->forwarded && !clip->group && target->pop_clip != nullptr)
            target->pop_clip(ctx, target);
        clip->forwarded = false;
    }
}

// The callbacks MuPDF calls on the filter's device. Each recovers the filter and the target from
// the device, keeps the filter's counts in step with the list, even where the call is not passed
// on, and hands the call to the target through Forward.
struct PageObjectCalls {
    struct Device {
        // This has to be the first member: MuPDF knows only the fz_device, and Of casts its
        // address back to the whole structure.
        fz_device super;
        fz_device* target;
        PageObjectFilter* filter;
    };

    static Device* Of(fz_device* dev) { return reinterpret_cast<Device*>(dev); }

    // The call, to the device behind, where the filter passes it on. A
    // refusal of the object it belongs to ends here.
    template <typename Call>
    static void Forward(fz_context* ctx, PageObjectFilter& filter, Call call)
    {
        if (!filter.Forwards())
            return;
        fz_try(ctx) { call(); }
        fz_catch(ctx)
        {
            // An error that no refusal announced is a real one and goes on to the caller. A
            // refused one stops here, so the run continues with the next call while leftOut_ keeps
            // the rest of the object away from the target.
            if (!filter.refused_)
                fz_rethrow(ctx);
            filter.refused_ = false;
            if (filter.watch_ != nullptr)
                filter.watch_(filter.watchArg_, PageObjectFilter::Event::Refused);
        }
    }

    // A paint: one object where it is outside every group.
    template <typename Area, typename Call>
    static void Paint(fz_context* ctx, fz_device* dev, Area area, Call call)
    {
        PageObjectFilter& filter = *Of(dev)->filter;
        // Inside a pattern cell coordinates are those of the pattern, so such paints are not
        // added; BeginTile has added the area of the whole pattern.
        if (filter.Measures() && filter.depth_ > 0 && filter.tiles_ == 0)
            filter.Cover(area());
        // Where a paint of the page lies is worked out only when asked for:
        // most never are.
        const bool measured = filter.Measures() && filter.depth_ == 0 && !filter.past_;
        filter.Begin(ctx, fz_infinite_rect);
        if (measured) {
            // area() can now call back into the lambda on this stack frame. The pointer is cleared
            // only after End, so a watcher told of the end can still ask for the area.
            filter.areaOf_ = &AreaOf<Area>;
            filter.areaArg_ = &area;
        }
        Forward(ctx, filter, call);
        filter.End(ctx, Of(dev)->target);
        filter.areaOf_ = nullptr;
    }

    template <typename Area>
    static fz_rect AreaOf(const void* area)
    {
        // The template argument remembers the lambda's type that the void pointer in the filter
        // has lost.
        return (*static_cast<const Area*>(area))();
    }

    template <typename Area, typename Call>
    static void PushClip(fz_context* ctx, fz_device* dev, Area area, bool soft, Call call)
    {
        PageObjectFilter& filter = *Of(dev)->filter;
        // Each entry holds the intersection with the clips around it, so ClipArea needs to read
        // only the last one.
        const fz_rect within = filter.Measures() ? fz_intersect_rect(area(), filter.ClipArea()) : fz_infinite_rect;
        // Whether the target gets this clip is noted now, because the filter may have changed by
        // the time it is popped, and only a clip that was opened may be closed.
        const PageObjectFilter::Clip clip{within, soft, filter.Forwards()};
        RaisingInMuPdf(ctx, [&] { filter.clips_.push_back(clip); });
        if (soft)
            ++filter.softClips_;
        Forward(ctx, filter, call);
    }

    static void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                         fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
    {
        fz_device* t = Of(dev)->target;
        Paint(
            ctx, dev, [&] { return fz_bound_path(ctx, path, nullptr, ctm); },
            [&] {
                // A null pointer means that the target ignores this kind of call. The object has
                // its number all the same, so numbers do not depend on what a target supports.
                // Calling through the pointer also bypasses MuPDF's wrapper, which disables a
                // device after an error; a target that refused one object has to go on with the
                // next.
                if (t->fill_path != nullptr)
                    t->fill_path(ctx, t, path, evenOdd, ctm, cs, color, alpha, params);
            });
    }

    static void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                           fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
    {
        fz_device* t = Of(dev)->target;
        // The stroke is passed to the bounds, so the line's width counts as part of the area.
        Paint(
            ctx, dev, [&] { return fz_bound_path(ctx, path, stroke, ctm); },
            [&] {
                if (t->stroke_path != nullptr)
                    t->stroke_path(ctx, t, path, stroke, ctm, cs, color, alpha, params);
            });
    }

    static void ClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                         fz_rect scissor)
    {
        fz_device* t = Of(dev)->target;
        PushClip(
            ctx, dev, [&] { return fz_bound_path(ctx, path, nullptr, ctm); }, false,
            [&] {
                if (t->clip_path != nullptr)
                    t->clip_path(ctx, t, path, evenOdd, ctm, scissor);
            });
    }

    static void ClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                               fz_matrix ctm, fz_rect scissor)
    {
        fz_device* t = Of(dev)->target;
        PushClip(
            ctx, dev, [&] { return fz_bound_path(ctx, path, stroke, ctm); }, false,
            [&] {
                if (t->clip_stroke_path != nullptr)
                    t->clip_stroke_path(ctx, t, path, stroke, ctm, scissor);
            });
    }

    static void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                         const float* color, float alpha, fz_color_params params)
    {
        fz_device* t = Of(dev)->target;
        Paint(
            ctx, dev, [&] { return fz_bound_text(ctx, text, nullptr, ctm); },
            [&] {
                if (t->fill_text != nullptr)
                    t->fill_text(ctx, t, text, ctm, cs, color, alpha, params);
            });
    }

    static void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                           fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
    {
        fz_device* t = Of(dev)->target;
        Paint(
            ctx, dev, [&] { return fz_bound_text(ctx, text, stroke, ctm); },
            [&] {
                if (t->stroke_text != nullptr)
                    t->stroke_text(ctx, t, text, stroke, ctm, cs, color, alpha, params);
            });
    }

    static void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
    {
        fz_device* t = Of(dev)->target;
        PushClip(
            ctx, dev, [&] { return fz_bound_text(ctx, text, nullptr, ctm); }, false,
            [&] {
                if (t->clip_text != nullptr)
                    t->clip_text(ctx, t, text, ctm, scissor);
            });
    }

    static void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                               fz_matrix ctm, fz_rect scissor)
    {
        fz_device* t = Of(dev)->target;
        PushClip(
            ctx, dev, [&] { return fz_bound_text(ctx, text, stroke, ctm); }, false,
            [&] {
                if (t->clip_stroke_text != nullptr)
                    t->clip_stroke_text(ctx, t, text, stroke, ctm, scissor);
            });
    }

    static void IgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
    {
        fz_device* t = Of(dev)->target;
        // Invisible text paints nothing, so it gets no number and adds no area, but it is still
        // withheld with an object that is left out.
        Forward(ctx, *Of(dev)->filter, [&] {
            if (t->ignore_text != nullptr)
                t->ignore_text(ctx, t, text, ctm);
        });
    }

    static void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                          fz_color_params params)
    {
        fz_device* t = Of(dev)->target;
        Paint(
            ctx, dev, [&] { return fz_bound_shade(ctx, shade, ctm); },
            [&] {
                if (t->fill_shade != nullptr)
                    t->fill_shade(ctx, t, shade, ctm, alpha, params);
            });
    }

    static void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                          fz_color_params params)
    {
        fz_device* t = Of(dev)->target;
        // An image fills the unit square of its matrix: a scale of 100 by 50 moved by 20,30 lies
        // from 20,30 to 120,80.
        Paint(
            ctx, dev, [&] { return fz_transform_rect(fz_unit_rect, ctm); },
            [&] {
                if (t->fill_image != nullptr)
                    t->fill_image(ctx, t, image, ctm, alpha, params);
            });
    }

    static void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                              const float* color, float alpha, fz_color_params params)
    {
        fz_device* t = Of(dev)->target;
        Paint(
            ctx, dev, [&] { return fz_transform_rect(fz_unit_rect, ctm); },
            [&] {
                if (t->fill_image_mask != nullptr)
                    t->fill_image_mask(ctx, t, image, ctm, cs, color, alpha, params);
            });
    }

    // A clip by an image mask outside every group is an object with what
    // it clips, up to its end: an image's own mask with the image, above
    // all. An image of either alone would be masked twice.
    static void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor)
    {
        PageObjectFilter& filter = *Of(dev)->filter;
        fz_device* t = Of(dev)->target;
        const bool object = filter.depth_ == 0 && !filter.past_;
        if (object) {
            // Begin comes before PushClip, so that the object's area and whether it can be
            // replaced are judged by the clips around it, without its own.
            filter.Begin(ctx, filter.Measures() ? fz_transform_rect(fz_unit_rect, ctm) : fz_infinite_rect);
            filter.groupArea_ = true;
        }
        PushClip(
            ctx, dev, [&] { return fz_transform_rect(fz_unit_rect, ctm); }, true,
            [&] {
                if (t->clip_image_mask != nullptr)
                    t->clip_image_mask(ctx, t, image, ctm, scissor);
            });
        if (object) {
            // The mark makes the matching PopClip end the object. The raised depth_ keeps
            // everything drawn until then from being numbered by itself.
            filter.clips_.back().object = true;
            ++filter.depth_;
        }
    }

    static void PopClip(fz_context* ctx, fz_device* dev)
    {
        PageObjectFilter& filter = *Of(dev)->filter;
        // Groups share the stack with clips, so the innermost entry that is no group is the one to
        // pop. A pop without an open clip is ignored.
        auto open = std::find_if(filter.clips_.rbegin(), filter.clips_.rend(),
                                 [](const PageObjectFilter::Clip& clip) { return !clip.group; });
        if (open == filter.clips_.rend())
            return;
        const PageObjectFilter::Clip clip = *open;
        // A reverse iterator's base is one element further on, hence the step. With a clip at 0
        // and a group at 1, open stands for 0, its base is 1, and the base of the next one is 0,
        // the element to erase.
        filter.clips_.erase(std::next(open).base());
        if (clip.soft)
            --filter.softClips_;
        fz_device* t = Of(dev)->target;
        // An object's clip is closed with it, unless the object was left out.
        if (clip.forwarded && !filter.past_ && (!clip.object || !filter.leftOut_) && t->pop_clip != nullptr)
            t->pop_clip(ctx, t);
        if (clip.object) {
            if (filter.depth_ > 0)
                --filter.depth_;
            // End follows the target's pop, so if this was the last object wanted, only the clips
            // around it remain to be closed.
            filter.End(ctx, t);
        }
    }

    // A soft mask's drawing is no object; what it masks, up to the clip's
    // end, is drawn through it.
    static void BeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                          const float* backdrop, fz_color_params params)
    {
        fz_device* t = Of(dev)->target;
        // The mask is pushed as a soft clip that stays open after EndMask until its PopClip, so
        // objects begun under it count as not replaceable.
        PushClip(
            ctx, dev, [&] { return area; }, true,
            [&] {
                if (t->begin_mask != nullptr)
                    t->begin_mask(ctx, t, area, luminosity, cs, backdrop, params);
            });
        // The mask's own drawing is passed on but not numbered until EndMask lowers this again.
        ++Of(dev)->filter->depth_;
    }

    static void EndMask(fz_context* ctx, fz_device* dev)
    {
        PageObjectFilter& filter = *Of(dev)->filter;
        if (filter.depth_ > 0)
            --filter.depth_;
        fz_device* t = Of(dev)->target;
        Forward(ctx, filter, [&] {
            if (t->end_mask != nullptr)
                t->end_mask(ctx, t);
        });
    }

    static void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                           int blendMode, float alpha)
    {
        PageObjectFilter& filter = *Of(dev)->filter;
        fz_device* t = Of(dev)->target;
        // The mask takes the blend mode out of a value that also carries flags. A Multiply group,
        // or one with alpha 0.5, is not a gathering one and becomes a single object.
        const bool gathers = (blendMode & FZ_BLEND_MODEMASK) == FZ_BLEND_NORMAL && !(alpha < 1) && !knockout;
        if (filter.depth_ == 0 && gathers) {
            // A gathering group narrows nothing, so its entry repeats the clip area around it.
            // depth_ stays as it is, and the paints inside are numbered one by one.
            const PageObjectFilter::Clip group{filter.ClipArea(), false, filter.Forwards(), true};
            RaisingInMuPdf(ctx, [&] { filter.clips_.push_back(group); });
            Forward(ctx, filter, [&] {
                if (t->begin_group != nullptr)
                    t->begin_group(ctx, t, area, cs, isolated, knockout, blendMode, alpha);
            });
            return;
        }
        filter.Begin(ctx, area);
        // Both conditions hold exactly when Begin has just started an object for this group; a
        // nested group must not change the object around it.
        if (filter.depth_ == 0 && !filter.past_)
            filter.groupArea_ = true;
        ++filter.depth_;
        Forward(ctx, filter, [&] {
            if (t->begin_group != nullptr)
                t->begin_group(ctx, t, area, cs, isolated, knockout, blendMode, alpha);
        });
    }

    static void EndGroup(fz_context* ctx, fz_device* dev)
    {
        PageObjectFilter& filter = *Of(dev)->filter;
        fz_device* t = Of(dev)->target;
        // A gathering group leaves depth_ at 0 with no object open. Any other group has raised
        // depth_, even past the last object, so its end takes the path below.
        if (filter.depth_ == 0 && filter.current_ < 0) {
            auto open = std::find_if(filter.clips_.rbegin(), filter.clips_.rend(),
                                     [](const PageObjectFilter::Clip& clip) { return clip.group; });
            if (open == filter.clips_.rend())
                return;
            const bool forwarded = open->forwarded;
            filter.clips_.erase(std::next(open).base());
            if (forwarded && !filter.past_ && t->end_group != nullptr)
                t->end_group(ctx, t);
            return;
        }
        // The end is forwarded before End is called, because End clears leftOut_ and a group that
        // was withheld would then be closed in the target without having been opened.
        Forward(ctx, filter, [&] {
            if (t->end_group != nullptr)
                t->end_group(ctx, t);
        });
        if (filter.depth_ > 0)
            --filter.depth_;
        filter.End(ctx, t);
    }

    static int BeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
                         fz_matrix ctm, int id)
    {
        PageObjectFilter& filter = *Of(dev)->filter;
        fz_device* t = Of(dev)->target;
        // A cell's drawing lies in the pattern's space: the pattern covers its area.
        if (filter.Measures() && filter.depth_ > 0 && filter.tiles_ == 0)
            filter.Cover(fz_transform_rect(area, ctm));
        // The cell's area goes through the matrix to the page, and the whole pattern is one object
        // however much its cell draws.
        filter.Begin(ctx, filter.Measures() ? fz_transform_rect(area, ctm) : fz_infinite_rect);
        ++filter.depth_;
        ++filter.tiles_;
        // A result other than 0 tells MuPDF that the target has the cell already, and its drawing
        // is skipped. That does not shift the numbers, as nothing in a cell is numbered. A pattern
        // left out answers 0, and its drawing is swallowed.
        int cached = 0;
        Forward(ctx, filter, [&] {
            if (t->begin_tile != nullptr)
                cached = t->begin_tile(ctx, t, area, view, xstep, ystep, ctm, id);
        });
        return cached;
    }

    static void EndTile(fz_context* ctx, fz_device* dev)
    {
        PageObjectFilter& filter = *Of(dev)->filter;
        fz_device* t = Of(dev)->target;
        // As with groups, the target's call comes first and the counts are lowered before End,
        // which does nothing while depth_ is above 0.
        Forward(ctx, filter, [&] {
            if (t->end_tile != nullptr)
                t->end_tile(ctx, t);
        });
        if (filter.depth_ > 0)
            --filter.depth_;
        if (filter.tiles_ > 0)
            --filter.tiles_;
        filter.End(ctx, t);
    }

    static void RenderFlags(fz_context* ctx, fz_device* dev, int set, int clear)
    {
        fz_device* t = Of(dev)->target;
        // Flags, default colour spaces and layers paint nothing and take no number; like other
        // calls, they are withheld during an object left out and after the last one.
        Forward(ctx, *Of(dev)->filter, [&] {
            if (t->render_flags != nullptr)
                t->render_flags(ctx, t, set, clear);
        });
    }

    static void SetDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* spaces)
    {
        fz_device* t = Of(dev)->target;
        Forward(ctx, *Of(dev)->filter, [&] {
            if (t->set_default_colorspaces != nullptr)
                t->set_default_colorspaces(ctx, t, spaces);
        });
    }

    static void BeginLayer(fz_context* ctx, fz_device* dev, const char* name)
    {
        fz_device* t = Of(dev)->target;
        Forward(ctx, *Of(dev)->filter, [&] {
            if (t->begin_layer != nullptr)
                t->begin_layer(ctx, t, name);
        });
    }

    static void EndLayer(fz_context* ctx, fz_device* dev)
    {
        fz_device* t = Of(dev)->target;
        Forward(ctx, *Of(dev)->filter, [&] {
            if (t->end_layer != nullptr)
                t->end_layer(ctx, t);
        });
    }

    static void Close(fz_context* ctx, fz_device* dev) { fz_close_device(ctx, Of(dev)->target); }
    static void Drop(fz_context* ctx, fz_device* dev) { fz_drop_device(ctx, Of(dev)->target); }
};

// Takes over the caller's reference to target, even on failure, when it is dropped before the
// error goes on. The filter itself is only pointed to and must outlive the device.
fz_device* PageObjectFilter::NewDevice(fz_context* ctx, fz_device* target)
{
    using Calls = PageObjectCalls;
    Calls::Device* device = nullptr;
    fz_var(device);
    fz_try(ctx) { device = fz_new_derived_device(ctx, Calls::Device); }
    fz_catch(ctx)
    {
        fz_drop_device(ctx, target);
        fz_rethrow(ctx);
    }
    device->target = target;
    device->filter = this;
    fz_device& dev = device->super;
    dev.close_device = Calls::Close;
    dev.drop_device = Calls::Drop;
    // Every callback here is set whether or not the target has its own, since the filter must see
    // each call to count objects, clips and depth.
    dev.fill_path = Calls::FillPath;
    dev.stroke_path = Calls::StrokePath;
    dev.clip_path = Calls::ClipPath;
    dev.clip_stroke_path = Calls::ClipStrokePath;
    dev.fill_text = Calls::FillText;
    dev.stroke_text = Calls::StrokeText;
    dev.clip_text = Calls::ClipText;
    dev.clip_stroke_text = Calls::ClipStrokeText;
    dev.ignore_text = Calls::IgnoreText;
    dev.fill_shade = Calls::FillShade;
    dev.fill_image = Calls::FillImage;
    dev.fill_image_mask = Calls::FillImageMask;
    dev.clip_image_mask = Calls::ClipImageMask;
    dev.pop_clip = Calls::PopClip;
    dev.begin_mask = Calls::BeginMask;
    dev.end_mask = Calls::EndMask;
    dev.begin_group = Calls::BeginGroup;
    dev.end_group = Calls::EndGroup;
    dev.begin_tile = Calls::BeginTile;
    dev.end_tile = Calls::EndTile;
    dev.render_flags = Calls::RenderFlags;
    dev.set_default_colorspaces = Calls::SetDefaultColorspaces;
    dev.begin_layer = Calls::BeginLayer;
    dev.end_layer = Calls::EndLayer;
    // Code that runs into a device reads the hints of the one it was given, so the target's wishes
    // have to show on the front device.
    dev.hints = target->hints;
    return &device->super;
}

}  // namespace realhost
