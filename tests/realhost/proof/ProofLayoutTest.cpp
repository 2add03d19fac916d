// The proof sheet's layout: every plate's thumbnail and label on the sheet,
// none over another or over the composite, however many plates and
// whatever the page's shape.

#include <gtest/gtest.h>

#include "realhost/proof/ProofLayout.h"

namespace {

using realhost::ProofRect;

bool Inside(const ProofRect& inner, const ProofRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool Overlap(const ProofRect& a, const ProofRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(ProofLayout, EveryPlateFitsOnTheSheetApartFromTheOthers)
{
    struct Case {
        int width, height, plates;
    };
    const Case cases[] = {
        {875, 1240, 1}, {875, 1240, 4}, {875, 1240, 6}, {875, 1240, 44}, {1240, 875, 44},
        {300, 300, 64}, {60, 1400, 10}, {1400, 60, 10}, {1, 1, 3},       {500, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.plates));
        const realhost::ProofLayout layout = realhost::LayOutProofSheet(c.width, c.height, c.plates);
        const ProofRect sheet{0, 0, layout.width, layout.height};
        EXPECT_EQ(layout.composite.width, c.width);
        EXPECT_EQ(layout.composite.height, c.height);
        EXPECT_TRUE(Inside(layout.composite, sheet));
        EXPECT_TRUE(Inside(layout.caption, sheet));
        EXPECT_FALSE(Overlap(layout.caption, layout.composite));
        ASSERT_EQ(layout.thumbnails.size(), static_cast<std::size_t>(c.plates));
        ASSERT_EQ(layout.labels.size(), static_cast<std::size_t>(c.plates));
        std::vector<ProofRect> placed = {layout.composite, layout.caption};
        for (int i = 0; i < c.plates; ++i) {
            SCOPED_TRACE(i);
            for (const ProofRect& box : {layout.thumbnails[i], layout.labels[i]}) {
                EXPECT_GT(box.width, 0);
                EXPECT_GT(box.height, 0);
                EXPECT_TRUE(Inside(box, sheet));
                for (const ProofRect& other : placed)
                    EXPECT_FALSE(Overlap(box, other));
                placed.push_back(box);
            }
            // The page's proportions, to a pixel.
            EXPECT_NEAR(layout.thumbnails[i].width, layout.thumbnails[i].height * c.width / c.height, 1);
        }
        // Many plates shrink the thumbnails rather than the composite: the
        // sheet of a page of some size stays within twice its width.
        if (c.plates > 0 && c.width >= c.height && c.height >= 100) {
            EXPECT_LE(layout.width, 2 * c.width + 64);
        }
    }
}

}  // namespace
