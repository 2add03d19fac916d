// Where everything goes on a proof sheet: a caption along the top, the
// page's composite on the left, and beside it a grid of thumbnails, one for
// each plate, each with its label under it. Pure geometry, in pixels of the
// sheet, so that every plate of a page fits on one sheet however many there
// are: the thumbnails shrink to a least size, and below that the sheet grows.
#pragma once

#include <vector>

namespace realhost {

struct ProofRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ProofLayout {
    int width = 0;  // the whole sheet
    int height = 0;
    ProofRect caption;
    ProofRect composite;
    std::vector<ProofRect> thumbnails;  // one for each plate, in order
    std::vector<ProofRect> labels;      // under each thumbnail
};

struct ProofLayoutSizes {
    int margin = 16;
    int gap = 12;
    int captionHeight = 28;
    int labelHeight = 30;     // two lines: the plate's name, its coverage
    int leastThumbnail = 40;  // height of the smallest thumbnail
};

// The sheet for a composite of `width` by `height` pixels and `plates`
// plates. Each thumbnail keeps the page's proportions and is no wider than
// its label.
ProofLayout LayOutProofSheet(int width, int height, int plates, const ProofLayoutSizes& sizes = {});

}  // namespace realhost
