// The colour spaces of a document that bring a profile of their own: the
// ICC profile of an ICCBased colour space (RGB, Lab or gray; CMYK keeps its
// numbers, as prepress expects, unless embedded CMYK converts), and the profile the parameters of a CalRGB
// or CalGray colour space define. MuPDF, built without colour management,
// reads each of them as the device space of its size; so before a page is
// read, each such colour space the page can reach is put into MuPDF's store
// of loaded objects, where MuPDF looks first, as a profiled space of its
// profile (InkColour.h). Paint, images, shadings and groups in it then come
// to the separation with that space, and their colours convert through the
// profile. A colour space whose profile cannot be used is left as MuPDF
// reads it.
//
// The ink mapping (InkMapping.h) is applied the same way, once for
// everything that reads the page (its inks, its check, both kinds of
// plate): each Separation and DeviceN space whose inks it moves is put into
// the store as its mapped space (NewMappedInkSpace), with its inks renamed
// to their plates or printed in process.
#pragma once

#include <cstddef>
#include <map>

#include "realhost/colour/ColourConversion.h"

struct fz_context;
struct fz_colorspace;
struct pdf_obj;

namespace realhost {

class ProfiledSpaces {
public:
    // Every ICC-based and CIE-based colour space that page `page` reaches
    // through its resources (forms, images, patterns, shadings, Type 3
    // fonts, soft masks), its group and its annotations' appearances, put
    // into the store as its profiled space, with its profile added to
    // `colours`. A page read after MuPDF's store was emptied needs this
    // again. Throws through MuPDF.
    void Prepare(fz_context* ctx, pdf_obj* page, const ColourConversion& colours);

    // Gives back every colour space made; before the document goes.
    void Release(fz_context* ctx);

    // The most objects looked at for one page: a page that reaches more
    // leaves the rest as MuPDF reads them.
    static constexpr std::size_t kMostObjects = 1000000;

private:
    // Puts the profiled space of the colour space `array` of kind `kind`
    // into the store under `entry`, where it stands for it.
    void Put(fz_context* ctx, pdf_obj* entry, pdf_obj* array, int kind, const ColourConversion& colours);
    // Puts the mapped space of the Separation or DeviceN space `array` into
    // the store under `entry`, where the mapping moves its inks.
    void PutMapped(fz_context* ctx, pdf_obj* entry, pdf_obj* array, const ColourConversion& colours);

    // By the colour space's array, kept; null where its profile is of no use
    // or the mapping moves none of its inks.
    using Made = std::map<pdf_obj*, fz_colorspace*>;
    Made made_;

    // Keeps `space` (null too) as made for `array`, and `array`; takes
    // `space`, which it drops when memory runs out, and throws then.
    Made::iterator Keep(fz_context* ctx, pdf_obj* array, fz_colorspace* space);
};

}  // namespace realhost
