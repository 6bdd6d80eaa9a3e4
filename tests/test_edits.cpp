// Terrain edits: Smooth and its roundings, Sea, Waves, Scale, Stretch, the
// border, and the Enlarg region with both fill types.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "app/command_loop.h"
#include "app/map_view.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/trig.h"
#include "support/harness.h"
#include "support/terrain_grids.h"
#include "terrain/colouring.h"
#include "terrain/edits.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// Row first, then column. Rows count northward from the south edge, and the result is a reference
// into the live height grid, so tests both read and write through it.
int16_t& at(int row, int column) { return cell(grids.mount, row, column); }

void fill(const std::function<int(int, int)>& f) {
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) at(r, c) = static_cast<int16_t>(f(r, c));
}

// Returns a copy, so a snapshot stays as it was while an edit changes the grid in place.
std::vector<int16_t> heights() { return std::vector<int16_t>(grids.mount, grids.mount + grid_cells); }

}  // namespace

// Fixture for edits that work directly on the height grid. Dialogs are set to answer at once, so
// an edit that asks a question does not wait for input, and the height grid is made resident
// because the tests access it through its pointer.
class Edits : public TerrainGrids {
protected:
    void SetUp() override {
        TerrainGrids::SetUp();
        answer_at_once();
        make_mount_resident();
    }
};

TEST_F(Edits, SmoothKeepsAConstantLandscape) {
    // 4112 is the valley's top: the doubled terms still fit 16 bits
    for (int h : {0, 7, -7, 4112, -4096}) {
        fill([h](int, int) { return h; });
        // Cleared first, so the 1 checked below must come from the edit itself.
        grids.swap.mount_changed = 0;
        // The weights are 4 for the cell, 2 for the four sides and 1 for the four diagonals, 16 in
        // all. A constant h gives (16h + 8) >> 4, which is h again for negative heights too: -7
        // gives -104 >> 4 = -7.
        smooth_landscape();
        for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(grids.mount[i], h) << h << " at " << i;
        EXPECT_EQ(grids.swap.mount_changed, 1);
    }
}

TEST_F(Edits, SmoothDoublesAndQuadruplesEachHeightIn16Bits) {
    // 4 x 10000 wraps to -25536 on its own; the nine terms are summed in 32
    fill([](int, int) { return 10000; });
    // Cell (1, 1) is worked out first, from unchanged neighbours. The sum is 94472, so the result
    // is 5904 and not 10000. Widening the fourfold term to 32 bits would change this result.
    smooth_landscape();
    EXPECT_EQ(at(1, 1), (-25536 + 4 * 20000 + 4 * 10000 + 8) >> 4);
}

TEST_F(Edits, SmoothBorderSumsWrapAt16Bits) {
    // column 0 at 12000, the rest 0: cell (1, 1) becomes
    // (2 * 12000 + 12000 + 12000 + 8) >> 4 = 3000, and the border cell
    // (1, 0) sums 12000 + 12000 + 3000 + 12000 = 39000, which wraps to
    // -26536 before the division: -6634
    fill([](int, int c) { return c == 0 ? 12000 : 0; });
    smooth_landscape();
    EXPECT_EQ(at(1, 1), 3000);
    EXPECT_EQ(at(1, 0), -6634);
}

TEST_F(Edits, SmoothRoundsTheInteriorDownAndTheBorderTowardZero) {
    fill([](int, int) { return 0; });
    at(100, 100) = -9;
    // This point lies far from the first, so their effects do not mix. A border cell is a plain
    // sum of four divided by 4. Replacing the division by a shift would turn -3 into -1.
    at(5, 0) = -3;
    smooth_landscape();
    // (-9 + 8) >> 4 = -1 at the south-west neighbour, computed first
    EXPECT_EQ(at(99, 99), -1);
    // the border cell's sum -3 divides to 0, not -1; so do its neighbours
    EXPECT_EQ(at(4, 0), 0);
    EXPECT_EQ(at(5, 0), 0);
    EXPECT_EQ(at(6, 0), 0);
}

TEST_F(Edits, SmoothWorksInPlaceFromTheSouthWest) {
    fill([](int, int) { return 0; });
    at(50, 50) = 1600;
    smooth_landscape();
    EXPECT_EQ(at(49, 49), (1600 + 8) >> 4);  // 100
    // Had the pass read from an untouched copy, the west neighbour would still be 0 and the result
    // (3200 + 8) >> 4 = 200. The 213 pins the in-place order.
    EXPECT_EQ(at(49, 50), (2 * 100 + 2 * 1600 + 8) >> 4);  // the new west cell counts: 213
}

TEST_F(Edits, SeaLevel) {
    struct Case { int32_t sea; int16_t before, after; };
    // The new height is the old one minus the sea level, with anything below zero set to 0; a
    // negative level therefore raises the land. The last case needs more than 16 bits: 32767 -
    // 70000 = -37233 would wrap to 28303 and look like land.
    const Case cases[] = {
        {0, 5, 5},      {0, 0, 0},      {0, -5, 0},     {100, 150, 50}, {100, 100, 0},
        {100, 99, 0},   {-100, 5, 105}, {-100, -100, 0}, {-100, -101, 0}, {70000, 32767, 0},
    };
    for (const Case& k : cases) {
        fill([&k](int, int) { return k.before; });
        settings.sea_level = k.sea;
        apply_sea_level();
        EXPECT_EQ(at(17, 33), k.after) << k.sea << " " << k.before;
        EXPECT_EQ(at(257, 257), k.after) << k.sea << " " << k.before;
    }
    // above the highest point: everything under water
    fill([](int r, int c) { return r + c; });
    // The highest cell is 257 + 257 = 514, so a level of 600 covers all of them.
    settings.sea_level = 600;
    apply_sea_level();
    for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(grids.mount[i], 0);
}

TEST_F(Edits, WavesOffChangesNothingAndDrawsNothing) {
    fill([](int r, int c) { return (r * 7 + c) % 11 - 5; });
    const std::vector<int16_t> before = heights();
    // The generator state is compared as well, because a draw made with waves off would shift all
    // later random numbers.
    const RngState r = rng;
    settings.waves = 0;
    add_waves();
    EXPECT_TRUE(before == heights());
    EXPECT_EQ(r.rng_state, rng.rng_state);
}

TEST_F(Edits, WavesSinkOnlyTheWater) {
    fill([](int r, int c) { return (r / 20 + c / 30) % 3 == 0 ? 0 : 40 + r; });
    // This peak is the centre of the circular waves. It must be set before the scan, which is
    // where its row and column are recorded.
    at(200, 100) = 2000;
    scan_height_range();
    ASSERT_EQ(grids.range.highest_row, 200);
    ASSERT_EQ(grids.range.highest_column, 100);
    const std::vector<int16_t> before = heights();
    settings.waves = 1;
    rng_seed(3);
    // Keeps the state right after seeding, so the same draws can be replayed below to predict the
    // sinking.
    const RngState start_rng = rng;
    add_waves();
    // expected sinking, one draw per water cell in row-major order
    rng = start_rng;
    for (int y = 0; y <= 256; ++y)
        for (int x = 0; x <= 256; ++x) {
            const int16_t was = before[y * grid_side + x];
            if (was > 0) {
                // Land is skipped before the draw. Drawing a number for it would put the replay
                // out of step with the edit from the next water cell on.
                ASSERT_EQ(at(y, x), was) << y << "," << x;
                continue;
            }
            // The angle grows with the distance from the peak at column 100, row 200. The cast to
            // 16 bits wraps large products and is part of the expected pattern.
            const int a = sin_deg(static_cast<int16_t>(107 * dist2(static_cast<int16_t>(100 - x),
                                                                   static_cast<int16_t>(200 - y))));
            const int b = sin_deg(static_cast<int16_t>((x + y) * 64));
            // With sines from -1024 to 1024, adding 1024 keeps both dividends at zero or above.
            // The terms then reach at most 2048 / 301 = 6, 2048 / 503 = 4 and 3, which gives the
            // limit of 13 asserted below.
            const int w = (a + 1024) / 301 + (b + 1024) / 503 + (rng_next() & 3);
            ASSERT_GE(w, 0);
            ASSERT_LE(w, 13);
            ASSERT_EQ(at(y, x), was - w) << y << "," << x;
        }
    // row and column 257 are not touched
    for (int i = 0; i < grid_side; ++i) {
        EXPECT_EQ(at(257, i), before[257 * grid_side + i]);
        EXPECT_EQ(at(i, 257), before[i * grid_side + 257]);
    }
}

TEST_F(Edits, ScaleTruncatesTowardZero) {
    fill([](int r, int) { return r % 2 ? 7 : -7; });
    // Heights are multiplied by the wanted scale over the applied one, here 1 / 2. So 7 becomes
    // 3.5 and is cut to 3, and -7 becomes -3; rounding down would give -4.
    settings.applied_vertical_scale = 2.0f;
    settings.vertical_scale = 1.0f;
    rescale_heights();
    EXPECT_EQ(at(1, 5), 3);
    EXPECT_EQ(at(2, 5), -3);
    EXPECT_EQ(settings.applied_vertical_scale, 1.0f);
    // the same scale again changes nothing
    const std::vector<int16_t> before = heights();
    // The first call recorded the new scale as applied. Without that record this call would halve
    // the heights a second time.
    rescale_heights();
    EXPECT_TRUE(before == heights());
    // growing: 3 * 1.5 = 4.5 -> 4; stored as 16 bits
    settings.vertical_scale = 1.5f;
    rescale_heights();
    EXPECT_EQ(at(1, 5), 4);
    EXPECT_EQ(at(2, 5), -4);
}

TEST_F(Edits, StretchLeavesPlanesAndSlopes) {
    settings.fractal_step = 2;  // d = 8
    fill([](int, int) { return 300; });
    scan_height_range();
    stretch_landscape();
    for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(grids.mount[i], 300);
    EXPECT_EQ(grids.swap.slot_b, slot_nothing);  // slot B was the scratch copy

    // A tilted plane: the points d to either side of a cell average to its own height, so its
    // curvature is 0 and stretching must not move it.
    fill([](int r, int c) { return 3 * c + 2 * r + 10; });
    scan_height_range();
    const std::vector<int16_t> before = heights();
    stretch_landscape();
    // From 8 to 248 all four points 8 cells away lie within 0 to 256. At column 0 the west point
    // is clamped to the cell itself, so the rise of 24 toward column 8 has nothing to balance it.
    for (int r = 8; r <= 248; ++r)
        for (int c = 8; c <= 248; ++c) ASSERT_EQ(at(r, c), before[r * grid_side + c]) << r << "," << c;
    // at the clamped edge the slope counts as curvature
    EXPECT_NE(at(100, 0), before[100 * grid_side]);
}

TEST_F(Edits, StretchRaisesHumps) {
    settings.fractal_step = 1;  // d = 4
    fill([](int, int) { return 0; });
    at(128, 128) = 400;
    scan_height_range();  // lowest 400, highest 400 -> the product is 0
    // The curvature is scaled by the height range, so with a range of 0 even this sharp peak stays
    // at 400.
    stretch_landscape();
    EXPECT_EQ(at(128, 128), 400);
    at(10, 10) = -100;
    scan_height_range();  // lowest -100, highest 400
    stretch_landscape();
    // S = 4 * 400, (1600 * 500) >> 11 = 390, / 4 = 97
    EXPECT_EQ(at(128, 128), 400 + 97);

    // a hollow: the curvature divides toward zero, not downward
    fill([](int, int) { return 0; });
    at(128, 128) = -390;
    at(10, 10) = 400;
    scan_height_range();
    // Read before the stretch, which changes the heights this value is computed from.
    const int32_t k = curvature(128, 128, 4);
    ASSERT_LT(k, 0);
    // Guards the test itself: if k were a multiple of 4, rounding down and rounding toward zero
    // would agree and the last check would prove nothing.
    ASSERT_NE(k % 4, 0);
    stretch_landscape();
    EXPECT_EQ(at(128, 128), -390 + k / 4);
}

TEST_F(Edits, ClearBorderKeepsTheFarCorner) {
    fill([](int, int) { return 9; });
    clear_border();
    // The index stops at 256 because the clearing does too. Cell (257, 257) lies just past the end
    // of both the last row and the last column.
    for (int i = 0; i <= 256; ++i)
        for (int edge : {0, 256, 257}) {
            EXPECT_EQ(at(edge, i), 0);
            EXPECT_EQ(at(i, edge), 0);
        }
    EXPECT_EQ(at(257, 257), 9);
    EXPECT_EQ(at(1, 1), 9);
    EXPECT_EQ(at(255, 255), 9);
}

TEST_F(Edits, EnlargeDuplicateAndRegionClamping) {
    auto source = [](int r, int c) { return r + 2 * c; };
    struct Case { int32_t col, row, col0, row0; };
    // The start is clamped to 0 to 128 on both axes. The grid of 258 cells takes 129 source cells
    // each way, so a start of 128 reads up to row or column 256.
    const Case cases[] = {{-5, -3, 0, 0}, {200, 300, 128, 128}, {17, 64, 17, 64}, {128, 0, 128, 0}};
    for (const Case& k : cases) {
        // Refilled for each case, since the edit overwrites the landscape it reads from.
        fill(source);
        // The column comes before the row here, the reverse of at(). The source weighs columns
        // double, so swapped arguments would show.
        enlarge_region_at(k.col, k.row, false);
        for (int r = 0; r < grid_side; ++r)
            for (int c = 0; c < grid_side; ++c)
                ASSERT_EQ(at(r, c), 2 * source(k.row0 + (r >> 1), k.col0 + (c >> 1)))
                    << k.col << "," << k.row << " at " << r << "," << c;
        EXPECT_EQ(grids.swap.slot_b, slot_nothing);
        EXPECT_EQ(grids.swap.mount_changed, 1);
    }
}

TEST_F(Edits, EnlargeInterpolateFillsEveryCellByItsRule) {
    // the four fills written out again from the blown-up 2 x 2 blocks; odd
    // sums show the rounding of +2 >> 2 and +1 >> 1
    auto source = [](int r, int c) { return (r * 37 + c * c * 11) % 301 - 150; };
    fill(source);
    const int row0 = 7, col0 = 100;
    std::vector<int> g(grid_cells);
    auto w = [&g](int r, int c) -> int& { return g[r * grid_side + c]; };
    // Heights are doubled along with the lengths, which keeps the slopes. The prediction is built
    // in its own array, so the landscape is still untouched when the edit runs.
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) w(r, c) = 2 * source(row0 + r / 2, col0 + c / 2);
    // Centres come first, from their four even diagonal neighbours. The next two passes read these
    // centres, so the order cannot be changed.
    for (int r = 1; r <= 255; r += 2)
        for (int c = 1; c <= 255; c += 2)
            w(r, c) = (w(r - 1, c - 1) + w(r - 1, c + 1) + w(r + 1, c - 1) + w(r + 1, c + 1) + 2) >> 2;
    auto four = [&w](int r, int c) { w(r, c) = (w(r - 1, c) + w(r, c - 1) + w(r, c + 1) + w(r + 1, c) + 2) >> 2; };
    // At column 256 the east neighbour lies in column 257, which still holds its blown-up value at
    // this point. Filling the edges earlier would change these sums.
    for (int r = 1; r <= 255; r += 2)
        for (int c = 2; c <= 256; c += 2) four(r, c);
    for (int r = 2; r <= 256; r += 2)
        for (int c = 1; c <= 255; c += 2) four(r, c);
    for (int r = 1; r <= 255; r += 2) {
        w(r, 0) = (w(r - 1, 0) + w(r + 1, 0) + 1) >> 1;
        w(r, 257) = (w(r - 1, 257) + w(r + 1, 257) + 1) >> 1;
    }
    for (int c = 1; c <= 255; c += 2) {
        w(0, c) = (w(0, c - 1) + w(0, c + 1) + 1) >> 1;
        w(257, c) = (w(257, c - 1) + w(257, c + 1) + 1) >> 1;
    }
    // The corners come last, because (0, 257) reads (1, 257) and (257, 0) reads (257, 1), both of
    // which were averaged in the two loops above.
    w(0, 257) = (w(0, 256) + w(1, 257) + 1) >> 1;
    w(257, 257) = (w(257, 256) + w(256, 257) + 1) >> 1;
    w(257, 0) = (w(256, 0) + w(257, 1) + 1) >> 1;
    enlarge_region_at(col0, row0, true);
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) ASSERT_EQ(at(r, c), w(r, c)) << r << "," << c;
}

TEST_F(Edits, EnlargeInterpolateKeepsTheEvenCells) {
    auto source = [](int r, int c) { return (r * r + 3 * c) % 97 - 40; };
    fill(source);
    enlarge_region_at(10, 20, true);
    for (int r = 0; r <= 256; r += 2)
        for (int c = 0; c <= 256; c += 2)
            ASSERT_EQ(at(r, c), 2 * source(20 + r / 2, 10 + c / 2)) << r << "," << c;
    // The grid has been overwritten, so the expected values are worked out from the source formula
    // again. It stands for the final height only where row and column are both even.
    auto src2 = [&](int r, int c) { return 2 * source(20 + r / 2, 10 + c / 2); };
    // a centre: the four diagonal even cells, rounded by +2 and shifted
    EXPECT_EQ(at(1, 1), (src2(0, 0) + src2(0, 2) + src2(2, 0) + src2(2, 2) + 2) >> 2);
    // an edge: the two even neighbours
    EXPECT_EQ(at(1, 0), (src2(0, 0) + src2(2, 0) + 1) >> 1);
    EXPECT_EQ(at(257, 257), (at(257, 256) + at(256, 257) + 1) >> 1);
}

TEST_F(Edits, PickRegionFollowsThePointerAndTakesTheFirstLeftPress) {
    input_move(100, 300);
    input_move(120, 310);
    // The map's column 0, row 0 is at pixel (64, 416) and rows go up the screen, so the click
    // gives column 90 - 64 = 26 and row 416 - 380 = 36.
    input_click(90, 380);
    int32_t column = -1, row = -1;
    pick_region(column, row);
    EXPECT_EQ(column, 26);
    EXPECT_EQ(row, 36);
    EXPECT_EQ(screen.xor_rect[0], -1);  // the marker is gone

    // the whole edit: the dialog's first answer is Interpolate
    fill([](int, int) { return 5; });
    // The click is worth column 40 - 64 = -24 and row 416 - 450 = -34 before clamping.
    input_click(40, 450);  // left of column 0 and below row 0: clamped to 0, 0
    enlarge_region();
    EXPECT_EQ(answers.last_message, "Choose fill type:");
    // On a constant landscape of 5 the fill rules agree: doubling gives 10, (40 + 2) >> 2 is 10
    // and (20 + 1) >> 1 is 10.
    for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(grids.mount[i], 10);
}
