/*
 * Places the composite, searches for a thumbnail grid to stand beside it, and then sizes the sheet
 * from what was placed. The thumbnails' size and the number of columns both follow from the row
 * count the search settles on.
 */
#include "realhost/proof/ProofLayout.h"

#include <algorithm>

namespace realhost {

ProofLayout LayOutProofSheet(int width, int height, int plates, const ProofLayoutSizes& sizes)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    plates = std::max(plates, 0);
    ProofLayout layout;
    const int top = sizes.margin + sizes.captionHeight;
    layout.composite = {sizes.margin, top, width, height};

    // The fewest rows whose thumbnails, at the height the rows leave them,
    // fit beside the composite no wider than it is.
    int rows = std::max(plates, 1);
    int thumbnailHeight = sizes.leastThumbnail;
    // With 4 plates, a 700 by 1000 composite and the default sizes, one row makes thumbnails 679
    // wide, too wide for four. Two rows leave cells 494 high, so thumbnails of 324 by 464, and two
    // with a gap take 660. If nothing fits, the last try, a single column, is taken.
    for (int tried = 1; tried <= plates; ++tried) {
        const int cell = (height - (tried - 1) * sizes.gap) / tried;
        const int tryHeight = std::max(cell - sizes.labelHeight, sizes.leastThumbnail);
        const int tryWidth = std::max(1, tryHeight * width / height);
        const int columns = (plates + tried - 1) / tried;
        if (columns * tryWidth + (columns - 1) * sizes.gap <= width || tried == plates) {
            rows = tried;
            thumbnailHeight = tryHeight;
            break;
        }
    }
    const int thumbnailWidth = std::max(1, thumbnailHeight * width / height);
    const int columns = plates == 0 ? 0 : (plates + rows - 1) / rows;
    const int left = layout.composite.x + width + sizes.gap * 2;
    // Without plates columns is 0, but then the divisions in this loop are not reached.
    for (int i = 0; i < plates; ++i) {
        const int column = i % columns;  // along each row, as the plates are listed
        const int row = i / columns;
        const int x = left + column * (thumbnailWidth + sizes.gap);
        const int y = top + row * (thumbnailHeight + sizes.labelHeight + sizes.gap);
        layout.thumbnails.push_back({x, y, thumbnailWidth, thumbnailHeight});
        layout.labels.push_back({x, y + thumbnailHeight, thumbnailWidth, sizes.labelHeight});
    }
    const int thumbnailsRight =
        columns == 0 ? layout.composite.x + width : left + columns * thumbnailWidth + (columns - 1) * sizes.gap;
    // The grid can fill fewer rows than the search allowed: 5 plates in 4 rows need 2 columns, and
    // those fill 3 rows.
    const int usedRows = columns == 0 ? 0 : (plates + columns - 1) / columns;
    const int thumbnailsBottom = top + usedRows * (thumbnailHeight + sizes.labelHeight) + (usedRows - 1) * sizes.gap;
    layout.width = thumbnailsRight + sizes.margin;
    // Thumbnails held at their least height can reach below the composite, and then they set the
    // sheet's height.
    layout.height = std::max(top + height, plates == 0 ? 0 : thumbnailsBottom) + sizes.margin;
    layout.caption = {sizes.margin, sizes.margin / 2, layout.width - 2 * sizes.margin, sizes.captionHeight};
    return layout;
}

}  // namespace realhost
