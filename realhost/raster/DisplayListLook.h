// A look over a page's display list before it is drawn: a device that
// draws nothing and notes whether the page holds what the draw must know
// of (PageOverprint.h, RgbGroupBlending.h).
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace realhost {

// What a look notes of one paint: its opacity and its colour parameters.
using PaintNote = void (*)(fz_device* dev, float alpha, fz_color_params params);

// Sets the paint calls of `device` (fills and strokes of paths and text,
// shadings, images, image masks) to hand each paint to `Note`.
template <PaintNote Note>
void NotePaints(fz_device& device)
{
    device.fill_path = [](fz_context*, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*, const float*,
                          float alpha, fz_color_params params) { Note(dev, alpha, params); };
    device.stroke_path = [](fz_context*, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix,
                            fz_colorspace*, const float*, float alpha,
                            fz_color_params params) { Note(dev, alpha, params); };
    device.fill_text = [](fz_context*, fz_device* dev, const fz_text*, fz_matrix, fz_colorspace*, const float*,
                          float alpha, fz_color_params params) { Note(dev, alpha, params); };
    device.stroke_text = [](fz_context*, fz_device* dev, const fz_text*, const fz_stroke_state*, fz_matrix,
                            fz_colorspace*, const float*, float alpha,
                            fz_color_params params) { Note(dev, alpha, params); };
    device.fill_shade = [](fz_context*, fz_device* dev, fz_shade*, fz_matrix, float alpha, fz_color_params params) {
        Note(dev, alpha, params);
    };
    device.fill_image = [](fz_context*, fz_device* dev, fz_image*, fz_matrix, float alpha, fz_color_params params) {
        Note(dev, alpha, params);
    };
    device.fill_image_mask = [](fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*,
                                float alpha, fz_color_params params) { Note(dev, alpha, params); };
}

// Runs `look` over the whole of `list`, closes and drops it: whether it
// set `found`, one of its own members, or `cookie` aborted the look, since
// a look cut short cannot tell. Throws through MuPDF, `look` dropped.
bool LookFinds(fz_context* ctx, fz_display_list* list, fz_device* look, const bool& found, fz_cookie* cookie);

}  // namespace realhost
