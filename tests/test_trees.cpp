// Trees: recursion depth by distance, colours, placement and repeatability.
#include <gtest/gtest.h>

#include <vector>

#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "image/state.h"
#include "render/view.h"
#include "support/harness.h"
#include "support/render_scene.h"

// Draws trees into picture 0 and judges them by their pixels, while the depth and colour helpers
// are checked by value. The inputs are largely shared globals (settings, pixel, colour_table),
// which SetUp puts in a known state and the tests then vary. Where a drawing must be compared or
// counted apart from an earlier one, enter_picture(0) comes first, or the earlier tree would still
// be in the result.
class Trees : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        allocate_big_buf();
        enter_picture(0);
        view_identity();
        settings.camera = Point3{0, -200, 20};  // 200 units in front of a tree at the origin
        colour_table.entry[class_exposure].red = 128;
        pixel.cell_haze_amount = 0;
        pixel.cell_distance = 200;
    }
};

TEST_F(Trees, DepthFallsWithDistanceAndLens) {
    struct Case { int32_t distance; int16_t lens; int32_t type; int32_t depth; };
    // The expected depth is a start of 6 for type 2, or 4 for type 1, less distance * 16 / lens /
    // 1000 in whole numbers, so 999 still gives 6 and 1000 gives 5.
    const Case cases[] = {
        {5000, 16, 2, 1},   // 6 - 80,000 / 16 / 1000
        {5000, 16, 1, 1},   // -1, then at least 1
        {0, 16, 2, 6},
        {0, 16, 1, 4},
        {999, 16, 2, 6},
        {1000, 16, 2, 5},
        {5000, 32, 2, 4},   // 6 - 2,500 / 1000
        {32000, 16, 2, 1},
        {1000, 0, 2, 1},    // a lens below 1 taken as 1: 6 - 16
    };
    for (const Case& k : cases) {
        pixel.cell_distance = k.distance;
        settings.lens[0] = settings.lens[1] = k.lens;
        settings.tree_type = k.type;
        EXPECT_EQ(tree_depth(), k.depth) << k.distance << " " << k.lens << " " << k.type;
    }
}

TEST_F(Trees, VaryColourStopsAt255) {
    // The amount is added to each colour byte separately: 0xFA + 10 = 260 stops at 0xFF, 0x0A
    // becomes 0x14 and 0x00 becomes 0x0A, with no carry between bytes.
    EXPECT_EQ(vary_colour(0xFA0A00, 10), 0xFF140A);
    EXPECT_EQ(vary_colour(0x102030, 0), 0x102030);
    EXPECT_EQ(vary_colour(0xFFFFFF, 15), 0xFFFFFF);
}

TEST_F(Trees, BothFormsGrowTheSameTreeEveryTime) {
    for (int32_t type : {1, 2}) {
        settings.tree_type = type;
        settings.tree_size = 50;
        enter_picture(0);
        draw_tree(0, 0, 0, 34, 200);
        const std::vector<uint8_t> first = picture_pixels();
        long painted = painted_pixels();
        EXPECT_GT(painted, 30) << type;
        enter_picture(0);
        draw_tree(0, 0, 0, 34, 200);
        EXPECT_TRUE(first == picture_pixels()) << type;
        // another place: another seed, another tree (moved back to the same spot on screen)
        enter_picture(0);
        // The camera moves by (300, 30, 5), the same shift as the tree, whose position arguments
        // run height, Y, X. The view of it stays equal, so differing pixels come from the seed.
        settings.camera = Point3{300, -170, 25};
        draw_tree(5, 30, 300, 34, 200);
        EXPECT_FALSE(first == picture_pixels()) << type;
        settings.camera = Point3{0, -200, 20};
    }
}

TEST_F(Trees, ATreeOfSizeZeroIsDegenerate) {
    settings.tree_size = 0;
    for (int32_t type : {1, 2}) {
        settings.tree_type = type;
        draw_tree(0, 0, 0, 35, 200);
        EXPECT_EQ(painted_pixels(), 0);
    }
}

TEST_F(Trees, TexturedTreesStayRepeatable) {
    settings.texture[0] = settings.texture[1] = 7;
    settings.tree_type = 2;
    draw_tree(0, 0, 0, 36, 180);
    const std::vector<uint8_t> first = picture_pixels();
    EXPECT_GT(painted_pixels(), 30);
    enter_picture(0);
    draw_tree(0, 0, 0, 36, 180);
    EXPECT_TRUE(first == picture_pixels());
}

TEST_F(Trees, OnlyTreeClassesOfTheTriangleCarryATree) {
    allocate_work_buffers();
    attach_row_window();
    settings.poly_step = 8;
    settings.draw_trees = 1;
    // triangle_B of cell (0, 0) stands at (30 * 8 - 64, 64) = (176, 64)
    settings.camera = Point3{176, -136, 20};
    struct Case { int color; int which; bool tree; };
    // For triangle_B the low byte decides: 56 and 59 carry a tree, 55 and 60 do not, and a 56 in
    // the high byte does not count.
    const Case cases[] = {
        {5 * 256 + 56, triangle_B, true},  {5 * 256 + 59, triangle_B, true}, {56 * 256 + 5, triangle_B, false},
        {5 * 256 + 60, triangle_B, false}, {5 * 256 + 55, triangle_B, false},
    };
    for (const Case& k : cases) {
        enter_picture(0);
        render.window.color[row_current][0] = static_cast<int16_t>(k.color);
        // Both bytes hold 200; the sum 51400 does not fit in int16_t and is stored as -14136, with
        // the same bits.
        render.window.brite[row_current][0] = static_cast<int16_t>(200 * 256 + 200);
        place_tree(0, 0, k.which);
        EXPECT_EQ(painted_pixels() > 0, k.tree) << k.color;
    }
    settings.draw_trees = 0;
    enter_picture(0);
    render.window.color[row_current][0] = 5 * 256 + 56;
    place_tree(0, 0, triangle_B);
    EXPECT_EQ(painted_pixels(), 0);
}
