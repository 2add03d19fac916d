// One plate of a separated page as an Encapsulated PostScript file: a
// DSC-conforming, grayscale EPS whose bounding box is the page's size in
// points, with the plate's ink coverage as gray (full ink black, no ink
// white), compressed and in 7-bit text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "realhost/PdfRenderer.h"

namespace realhost {

// Receives the file's bytes in order; it may raise a host error.
using EpsSink = std::function<void(const char* data, std::size_t size)>;

struct PlateDescription {
    std::string title;    // the document's name and the page, for %%Title
    std::string inkName;  // for %%PlateColor
};

// Writes the plate of `channel` of `page`; with no channel, the plate of an
// ink the page does not use, which is blank.
void WritePlateEps(const SeparatedPage& page, std::optional<int> channel, const PlateDescription& description,
                   const EpsSink& sink);

}  // namespace realhost
