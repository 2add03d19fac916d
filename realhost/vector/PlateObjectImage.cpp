/*
 * Swaps listed page objects for pixel images while a plate is drawn, and notes the first object
 * the PDF plate refuses. The filter wrapped around the plate's device calls back into Paint for a
 * replaced object and into Watch as objects begin and end. Around decides through pdf_ whether
 * Paint draws anything, so it has to run before drawing starts.
 */
#include "realhost/vector/PlateObjectImage.h"

#include "realhost/vector/VectorDeviceCalls.h"
#include "realhost/vector/VectorPlatePdf.h"

namespace realhost {

PlateObjectImages::PlateObjectImages(const std::vector<PageObjectImage>& images,
                                     const std::vector<PlateObjectPixels>& pixels, std::size_t plate,
                                     fz_matrix transform)
    : images_(images), pixels_(pixels), plate_(plate), transform_(transform)
{
    filter_.Replace(&images_, Paint, this);
}

fz_device* PlateObjectImages::Around(fz_context* ctx, fz_device* device, bool pdf)
{
    pdf_ = pdf ? device : nullptr;
    return filter_.NewDevice(ctx, device);
}

void PlateObjectImages::WatchRefusal(const char* const* obstacle)
{
    obstacle_ = obstacle;
    filter_.Watch(Watch, this);
}

void PlateObjectImages::Watch(void* arg, PageObjectFilter::Event event)
{
    auto* self = static_cast<PlateObjectImages*>(arg);
    const bool refused = *self->obstacle_ != nullptr;
    // An obstacle already set at Begun came from earlier drawing, so only one that appears between
    // Begun and Ended is blamed on the current object. The first index found is kept.
    if (event == PageObjectFilter::Event::Begun)
        self->refusedBefore_ = refused;
    else if (event == PageObjectFilter::Event::Ended && refused && !self->refusedBefore_ && self->refusedIndex_ < 0 &&
             self->filter_.replaceable()) {
        self->refusedIndex_ = self->filter_.current();
        self->refusedArea_ = self->filter_.area();
        self->refusedWhat_ = *self->obstacle_;
    }
}

std::optional<PageObjectImage> PlateObjectImages::refused() const
{
    if (refusedIndex_ < 0)
        return std::nullopt;
    return PageObjectImage{refusedIndex_, refusedArea_, refusedWhat_};
}

void PlateObjectImages::Paint(fz_context* ctx, void* arg, std::size_t image)
{
    auto* self = static_cast<PlateObjectImages*>(arg);
    // With pdf_ null, as for PostScript, the object is left out and nothing is drawn for it.
    if (self->pdf_ == nullptr || image >= self->pixels_.size())
        return;
    const PlateObjectPixels& pixels = self->pixels_[image];
    if (pixels.width <= 0 || pixels.height <= 0 || self->plate_ >= pixels.tints.size())
        return;
    const std::vector<unsigned char>& tints = pixels.tints[self->plate_];
    RaisingInMuPdf(ctx, [&] {
        self->grays_.resize(tints.size());
        // Tints count ink and grays count light: 255 becomes 0 (black), 0 becomes 255 (paper).
        for (std::size_t i = 0; i < tints.size(); ++i)
            self->grays_[i] = static_cast<unsigned char>(255 - tints[i]);
    });
    const fz_rect area = fz_transform_rect(pixels.area, self->transform_);
    // Maps the unit square onto the area: corners (10, 20) and (40, 60) give {30, 0, 0, 40, 10,
    // 20}.
    const fz_matrix square = {area.x1 - area.x0, 0, 0, area.y1 - area.y0, area.x0, area.y0};
    PaintPlatePixels(ctx, self->pdf_, pixels.width, pixels.height, self->grays_, square);
}

}  // namespace realhost
