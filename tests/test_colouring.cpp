// Landscape colouring: class functions, the colour pass with tree marking,
// the cliff pass, the tree colours, validity marks and aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "support/terrain_grids.h"
#include "terrain/colouring.h"
#include "ui/screen.h"

namespace {

std::vector<int16_t> color_copy() {
    make_color_resident();
    return std::vector<int16_t>(grids.color, grids.color + grid_cells);
}

void fill_color(int16_t value) {
    make_color_resident();
    for (int i = 0; i < grid_cells; ++i) grids.color[i] = value;
    grids.swap.color_changed = 1;
}

void mark_colours_stale() {
    settings.colour_valid_step = 256;
    settings.cliff_valid_step = 256;
}

int16_t pair(int north_west, int south_east) { return static_cast<int16_t>(north_west << 8 | south_east); }

}  // namespace

class ColourClasses : public TerrainGrids {};

TEST_F(ColourClasses, BandsByHeight) {
    grids.range.lowest = 100;
    grids.range.highest = 1000;
    settings.tree_line = 400;
    settings.snow_line = 700;
    struct Case { int (*f)(int32_t); int32_t h; int want; };
    const Case cases[] = {
        // tree: k = ((h - 100) * 4) / 300, negative k counts as band 0
        {tree_class, 0, 34}, {tree_class, 99, 34}, {tree_class, 174, 34}, {tree_class, 175, 35},
        {tree_class, 250, 36}, {tree_class, 325, 37}, {tree_class, 5000, 37},
        // bare: from the tree line up to the snow line
        {bare_class, 399, 38}, {bare_class, 475, 39}, {bare_class, 550, 40}, {bare_class, 625, 41},
        // snow: measured down from the highest point, 45 at the top
        {snow_class, 1000, 45}, {snow_class, 926, 45}, {snow_class, 925, 44}, {snow_class, 850, 43},
        {snow_class, 775, 42}, {snow_class, 700, 42}, {snow_class, 1100, 45},
    };
    for (const Case& k : cases) EXPECT_EQ(k.f(k.h), k.want) << k.h;
}

TEST_F(ColourClasses, EmptySpanCountsAsOne) {
    grids.range.lowest = 100;
    grids.range.highest = 100;
    settings.tree_line = 100;
    settings.snow_line = 100;
    EXPECT_EQ(tree_class(100), 34);
    EXPECT_EQ(tree_class(101), 37);
    EXPECT_EQ(bare_class(100), 38);
    EXPECT_EQ(snow_class(100), 45);
    EXPECT_EQ(snow_class(99), 42);
}

TEST_F(ColourClasses, TypedLinesFarOutsideTheHeightsStayDefined) {
    // the spans wrap in 32 bits instead of overflowing
    grids.range.lowest = 100;
    grids.range.highest = 1000;
    settings.tree_line = INT32_MIN;
    settings.snow_line = INT32_MAX;
    for (int32_t h : {-30000, 0, 30000}) {
        EXPECT_GE(tree_class(h), 34);
        EXPECT_LE(tree_class(h), 37);
        EXPECT_GE(bare_class(h), 38);
        EXPECT_LE(bare_class(h), 41);
        EXPECT_GE(snow_class(h), 42);
        EXPECT_LE(snow_class(h), 45);
    }
}

TEST_F(ColourClasses, BandsEqualTheDivisionAtEveryExtreme) {
    // the bands compare against whole spans; the quotient they stand for,
    // in 32 bits as written: ((h - base) * 4) / span, held to 0..3
    const auto quotient = [](int32_t h, int32_t base, int32_t span) {
        const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(h - int64_t{base}) * 4u);
        const int32_t d = span == 0 ? 1 : span;
        return d == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(n)) : n / d;
    };
    const auto held = [](int32_t k) { return k < 1 ? 0 : k >= 3 ? 3 : k; };
    const auto wrapped = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); };
    const int32_t lines[] = {INT32_MIN, -40000, -2, -1, 0, 1, 2, 3, 700, 32767, 1 << 29, INT32_MAX};
    const int32_t heights[] = {INT32_MIN, INT32_MIN + 3, -(1 << 29), -32768, -1, 0, 1, 2, 5, 699, 700, 701,
                               32767, 1 << 29, INT32_MAX - 3, INT32_MAX};
    int checked = 0;
    for (int32_t low : {-32768, -1, 0, 100, 32767})
        for (int32_t line : lines)
            for (int32_t gap : {1, 2}) {
            grids.range.lowest = static_cast<int16_t>(low);
            grids.range.highest = static_cast<int16_t>(std::clamp(line, -32768, 32767));
            settings.tree_line = line;
            settings.snow_line = wrapped(line, gap);
            // the first: four times the distance from the top wraps to INT32_MIN
            for (int32_t h : heights) {
                if (h == heights[0]) h = wrapped(grids.range.highest, 1 << 29);
                const int32_t tree_span = wrapped(settings.tree_line, low);
                const int32_t bare_span = wrapped(settings.snow_line, settings.tree_line);
                const int32_t snow_span = wrapped(grids.range.highest, settings.snow_line);
                ASSERT_EQ(tree_class(h), 34 + held(quotient(h, low, tree_span))) << h << " " << line;
                ASSERT_EQ(bare_class(h), 38 + held(quotient(h, line, bare_span))) << h << " " << line;
                ASSERT_EQ(snow_class(h), 42 + held(wrapped(3, quotient(grids.range.highest, h, snow_span))))
                    << h << " " << line;
                ++checked;
            }
            }
    EXPECT_EQ(checked, 5 * 12 * 2 * 16);
}

TEST_F(ColourClasses, CliffShadeFromTheLowBits) {
    const int want[][2] = {{46, 48}, {47, 49}, {48, 46}, {49, 47}, {1000, 46}};
    for (const auto& w : want) EXPECT_EQ(cliff_class(w[0]), w[1]) << w[0];
}

TEST_F(ColourClasses, WaterByRelief) {
    // deep water takes no draw
    const int16_t relief[] = {31, 30, 11, 10, 4};
    const int want[] = {55, 54, 54, 53, 53};
    for (int i = 0; i < 5; ++i) {
        const RngState before = rng;
        EXPECT_EQ(water_class(relief[i]), want[i]) << relief[i];
        EXPECT_EQ(rng.rng_state, before.rng_state);
    }
    // shallow water: one draw, 52 when it is -64 or less (seed 12345 draws 43, -76)
    rng_seed(12345);
    EXPECT_EQ(water_class(3), 51);
    EXPECT_EQ(water_class(0), 52);
}

TEST_F(ColourClasses, CurvatureOfHumpsAndHollows) {
    grids.range.lowest = 0;
    grids.range.highest = 2048;  // the factor (highest - lowest) >> 11 is then 1
    make_mount_resident();
    cell(grids.mount, 128, 128) = 100;
    EXPECT_EQ(curvature(128, 128, 8), 400);
    EXPECT_EQ(curvature(120, 128, 8), -100);  // the hump is its east neighbour
    EXPECT_EQ(curvature(100, 100, 8), 0);
    // neighbours beyond the edge are the cell itself
    cell(grids.mount, 0, 0) = 100;
    EXPECT_EQ(curvature(0, 0, 8), 200);
    cell(grids.mount, 256, 256) = -1;
    grids.range.highest = 1;
    EXPECT_EQ(curvature(256, 256, 8), -1);  // arithmetic shift of -2
}

class ColourPass : public TerrainGrids {};

TEST_F(ColourPass, WaterAtOrBelowSeaLevelAndBeach) {
    settings.poly_step = 1;
    // 500 everywhere but a 3 x 3 pool at the sea level itself
    fill_heights([](int y, int x) { return (y >= 100 && y <= 102 && x >= 100 && x <= 102) ? 20 : 500; });
    lines_from_range();
    settings.sea_level = 20;
    ASSERT_EQ(colour_pass(), 1);
    const auto is_water = [](int c) { return c == 51 || c == 52; };
    // all three corners at the sea level: water
    EXPECT_TRUE(is_water(high_byte(color_at(100, 100))));
    EXPECT_TRUE(is_water(low_byte(color_at(100, 100))));
    EXPECT_TRUE(is_water(high_byte(color_at(101, 101))));
    // one or two corners: beach
    EXPECT_EQ(color_at(99, 99), pair(50, 50));    // one corner each
    EXPECT_EQ(color_at(102, 102), pair(50, 50));
    EXPECT_EQ(color_at(101, 99), pair(50, 50));   // north-west one corner, south-east two
    EXPECT_EQ(color_at(99, 100), pair(50, 50));   // north-west two, south-east one
    // far from the pool the ground is land
    EXPECT_GE(low_byte(color_at(50, 50)), 34);
    EXPECT_LE(low_byte(color_at(50, 50)), 45);
}

TEST_F(ColourPass, BandTestsAreStrict) {
    // a hump of 100 on flat 500: R = (400 * 100) >> 11 = 19 at its top,
    // t = 600 undithered
    settings.poly_step = 1;
    settings.color_dither = 0;
    settings.tree_density = 0;
    fill_heights([](int y, int x) { return y == 128 && x == 128 ? 600 : 500; });
    ASSERT_EQ(curvature(128, 128, 8), 19);
    struct Case { int32_t tree_line, snow_line; int want; };
    const Case cases[] = {
        {619, 700, 38},  // t + R = tree line: not in the tree band, bare
        {620, 700, 63},  // t + R below it: tree band 37, marked without a tree
        {400, 581, 41},  // t - R = snow line: not snow, bare
        {400, 580, 42},  // t - R above it: snow
    };
    for (const Case& k : cases) {
        settings.tree_line = k.tree_line;
        settings.snow_line = k.snow_line;
        mark_colours_stale();
        ASSERT_EQ(colour_pass(), 1);
        EXPECT_EQ(color_at(128, 128), pair(k.want, k.want)) << k.tree_line << " " << k.snow_line;
    }
}

TEST_F(ColourPass, TreeDensityAllOrNothing) {
    settings.poly_step = 2;
    fill_heights([](int, int) { return 500; });
    settings.tree_line = 1000;
    settings.snow_line = 2000;
    struct Case { int32_t density; int marked; };
    for (const Case& k : {Case{0, 60}, Case{256, 56}}) {
        settings.tree_density = k.density;
        mark_colours_stale();
        ASSERT_EQ(colour_pass(), 1);
        for (int y = 0; y <= 256; y += 2)
            for (int x = 0; x <= 256; x += 2) {
                // tree marking stops short of row and column 256
                const int want = (y < 256 && x < 256) ? k.marked : 34;
                ASSERT_EQ(color_at(y, x), pair(want, want)) << k.density << " " << y << " " << x;
            }
    }
    // a density in between gives both
    settings.tree_density = 50;
    mark_colours_stale();
    ASSERT_EQ(colour_pass(), 1);
    int with = 0, without = 0;
    for (int x = 0; x < 256; x += 2) {
        with += high_byte(color_at(10, x)) == 56;
        without += high_byte(color_at(10, x)) == 60;
    }
    EXPECT_GT(with, 0);
    EXPECT_GT(without, with);
    EXPECT_EQ(with + without, 128);
}

TEST_F(ColourPass, WaterStaysAndDrawsAreTakenAnyway) {
    // Tree marking draws only for tree-band triangles, so kept water shifts
    // its draws; with density 0 they choose nothing and only the colour
    // pass's own draws are compared.
    settings.tree_density = 0;
    settings.poly_step = 1;
    fill_heights(relief);
    lines_from_range();
    ASSERT_EQ(colour_pass(), 1);
    const std::vector<int16_t> plain = color_copy();

    // the same pass over a grid that already holds water in a few triangles
    struct Spot { int y, x; int16_t value; };
    const Spot spots[] = {{3, 3, pair(53, 0)}, {40, 200, pair(0, 54)}, {100, 17, pair(55, 51)}};
    fill_color(0);
    make_color_resident();
    for (const Spot& s : spots) cell(grids.color, s.y, s.x) = s.value;
    mark_colours_stale();
    ASSERT_EQ(colour_pass(), 1);
    const std::vector<int16_t> watered = color_copy();
    for (int i = 0; i < grid_cells; ++i) {
        int16_t want = plain[i];
        for (const Spot& s : spots) {
            if (i != s.y * grid_side + s.x) continue;
            const int hi = is_water_class(high_byte(s.value)) ? high_byte(s.value) : high_byte(plain[i]);
            const int lo = is_water_class(low_byte(s.value)) ? low_byte(s.value) : low_byte(plain[i]);
            want = pair(hi, lo);
        }
        ASSERT_EQ(watered[i], want) << "cell " << i;
    }
}

TEST_F(ColourPass, SecondRunGivesTheSameGrid) {
    settings.poly_step = 2;
    fill_heights(relief);
    lines_from_range();
    ASSERT_EQ(colour_pass(), 1);
    ASSERT_EQ(cliff_pass(), 1);
    const std::vector<int16_t> first = color_copy();
    mark_colours_stale();
    ASSERT_EQ(colour_pass(), 1);
    ASSERT_EQ(cliff_pass(), 1);
    EXPECT_EQ(color_copy(), first);
    // and the grid holds every kind of class
    bool seen[64] = {};
    for (int16_t c : first) seen[high_byte(c) & 63] = seen[low_byte(c) & 63] = true;
    for (int k : {34, 41, 42, 46, 50, 51, 56, 60}) EXPECT_TRUE(seen[k]) << k;
}

TEST_F(ColourPass, LandscapeNumberSeedsTheDither) {
    settings.poly_step = 4;
    fill_heights(relief);
    lines_from_range();
    ASSERT_EQ(colour_pass(), 1);
    const std::vector<int16_t> zero = color_copy();
    settings.landscape_number = 77;
    mark_colours_stale();
    ASSERT_EQ(colour_pass(), 1);
    EXPECT_NE(color_copy(), zero);
}

class CliffPass : public TerrainGrids {};

TEST_F(CliffPass, SlopeAboveFortyFiveIsACliff) {
    settings.color_dither = 0;
    struct Case { int row_rise, column_rise, step; int want; };
    const Case cases[] = {
        {45, 0, 1, 38},   // slope value 45: not a cliff
        {46, 0, 1, 48},   // 46: 46 AND 3 = 2, class 48
        {47, 0, 1, 49},
        {46, 0, 2, 48},   // gradients are per grid step: 92 over 2
        {45, 0, 8, 38},
        {45, 16, 1, 48},  // the gentler edge adds a sixteenth: 45 + 1
        {45, 15, 1, 38},
    };
    for (const Case& k : cases) {
        settings.poly_step = k.step;
        fill_heights([&](int y, int x) { return 1000 + k.row_rise * y + k.column_rise * x; });
        fill_color(pair(38, 38));
        settings.cliff_valid_step = 256;
        ASSERT_EQ(cliff_pass(), 1);
        // (above step 1 the squares of row 256 reach the guard row: flatter)
        for (int y = 0; y + k.step <= 257; y += k.step)
            for (int x = 0; x + k.step <= 257; x += k.step)
                ASSERT_EQ(color_at(y, x), pair(k.want, k.want))
                    << k.row_rise << "/" << k.column_rise << " at " << y << " " << x;
    }
}

TEST_F(CliffPass, WaterIsLeftAndTakesNoDraws) {
    settings.poly_step = 4;
    fill_heights([](int y, int) { return 100 * y; });
    fill_color(pair(38, 38));
    make_color_resident();
    cell(grids.color, 8, 8) = pair(51, 38);
    cell(grids.color, 8, 12) = pair(38, 55);
    cell(grids.color, 12, 12) = pair(53, 52);
    ASSERT_EQ(cliff_pass(), 1);
    EXPECT_EQ(high_byte(color_at(8, 8)), 51);
    EXPECT_EQ(low_byte(color_at(8, 12)), 55);
    EXPECT_EQ(color_at(12, 12), pair(53, 52));
    EXPECT_GE(low_byte(color_at(8, 8)), 46);  // the other triangle is a cliff
    EXPECT_LE(low_byte(color_at(8, 8)), 49);
    // three draws for each of the other triangles, none for the four water ones
    const int triangles = 2 * 65 * 65 - 4;
    const RngState after = rng;
    rng_seed(settings.landscape_number);
    for (int i = 0; i < 3 * triangles; ++i) rng_next();
    EXPECT_EQ(rng.rng_state, after.rng_state);
}

class PassMarks : public TerrainGrids {};

TEST_F(PassMarks, RunOnlyWhenAFinerStepIsAsked) {
    fill_heights(relief);
    lines_from_range();
    const int16_t sentinel = pair(7, 7);
    // a pass that runs reseeds the generator and draws: the state tells
    const auto ran = [](int (*pass)(int32_t)) {
        rng_seed(-5);
        const RngState before = rng;
        EXPECT_EQ(pass(1), 1);
        return rng.rng_state != before.rng_state || rng.rng_step != before.rng_step;
    };
    struct Step { int32_t poly_step; bool runs; };
    const Step steps[] = {{8, true}, {8, false}, {4, true}, {8, false}, {4, false}, {1, true}};
    for (const Step& s : steps) {
        settings.poly_step = s.poly_step;
        make_color_resident();
        cell(grids.color, 64, 64) = sentinel;
        EXPECT_EQ(ran(colour_pass), s.runs) << "colour, step " << s.poly_step;
        EXPECT_EQ(color_at(64, 64) != sentinel, s.runs) << "colour, step " << s.poly_step;
        EXPECT_EQ(ran(cliff_pass), s.runs) << "cliff, step " << s.poly_step;
    }
    EXPECT_EQ(settings.colour_valid_step, 1);
    EXPECT_EQ(settings.cliff_valid_step, 1);
}

TEST_F(PassMarks, ColoursFromFileTurnBothPassesOff) {
    fill_heights(relief);
    settings.colours_from_file = 1;
    fill_color(pair(9, 9));
    ASSERT_EQ(colour_pass(), 1);
    ASSERT_EQ(cliff_pass(), 1);
    EXPECT_EQ(color_at(64, 64), pair(9, 9));
    EXPECT_EQ(settings.colour_valid_step, 256);
    EXPECT_EQ(settings.cliff_valid_step, 256);
}

TEST_F(PassMarks, StepChangeRedoesTheCliffPass) {
    settings.color_dither = 0;
    fill_heights([](int y, int) { return 1000 + 50 * y; });  // a cliff everywhere
    settings.poly_step = 8;
    fill_color(pair(38, 38));
    ASSERT_EQ(cliff_pass(), 1);
    EXPECT_EQ(color_at(4, 4), pair(38, 38));  // not on the step-8 lattice
    settings.poly_step = 4;
    ASSERT_EQ(cliff_pass(), 1);
    EXPECT_EQ(color_at(4, 4), pair(48, 48));
    fill_color(pair(38, 38));
    settings.poly_step = 8;
    ASSERT_EQ(cliff_pass(), 1);
    EXPECT_EQ(color_at(8, 8), pair(38, 38));  // skipped: step 4 is finer
}

TEST_F(PassMarks, AbortBetweenRowsKeepsTheMarks) {
    settings.poly_step = 8;
    settings.tree_density = 256;
    fill_heights([](int, int) { return 500; });
    settings.tree_line = 1000;
    settings.snow_line = 2000;
    abort_at_call(3);
    EXPECT_EQ(colour_pass(), -1);
    EXPECT_EQ(host_pending_input(), 0u);
    EXPECT_EQ(settings.colour_valid_step, 256);
    // rows 0, 8 and 16 are done, without tree marks; the rest untouched
    for (int y = 0; y <= 256; y += 8)
        EXPECT_EQ(color_at(y, 64), y < 24 ? pair(34, 34) : 0) << y;

    // Esc at the first row of the cliff pass, over steep ground
    fill_heights([](int y, int) { return 1000 + 100 * y; });
    input_key(key_esc);
    settings.cliff_valid_step = 256;
    const std::vector<int16_t> before = color_copy();
    EXPECT_EQ(cliff_pass(), -1);
    EXPECT_EQ(host_pending_input(), 0u);
    EXPECT_EQ(settings.cliff_valid_step, 256);
    EXPECT_EQ(color_copy(), before);
}

TEST(TreeColours, DerivedFromBareOrTreeEntries) {
    colour_table = initial_colour_table;
    colour_table.entry[38] = {9, 15, 16, 200};
    colour_table.entry[56] = {7, 1, 2, 3};
    settings = Settings{};
    settings.draw_trees = 1;
    prepare_tree_colours();
    const ColourEntry darker = colour_table.entry[56];
    EXPECT_EQ(darker.reserved, 7);  // the reserved byte is not touched
    EXPECT_EQ(darker.red, 0);       // a channel below 16 becomes 0
    EXPECT_EQ(darker.green, 0);
    EXPECT_EQ(darker.blue, 184);
    for (int i = 1; i < 4; ++i) {
        const ColourEntry& bare = colour_table.entry[38 + i];
        EXPECT_EQ(colour_table.entry[56 + i].red, bare.red - 16);
        EXPECT_EQ(colour_table.entry[56 + i].blue, bare.blue - 16);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(colour_table.entry[60 + i].red, colour_table.entry[38 + i].red);
        EXPECT_EQ(colour_table.entry[60 + i].green, colour_table.entry[38 + i].green);
        EXPECT_EQ(colour_table.entry[60 + i].blue, colour_table.entry[38 + i].blue);
    }
    settings.draw_trees = 0;
    prepare_tree_colours();
    for (int i = 0; i < 8; ++i) {
        const ColourEntry& tree = colour_table.entry[34 + i % 4];
        const ColourEntry& got = colour_table.entry[56 + i];
        EXPECT_EQ(got.red, tree.red);
        EXPECT_EQ(got.green, tree.green);
        EXPECT_EQ(got.blue, tree.blue);
    }
    colour_table = initial_colour_table;
    settings = Settings{};
}

class GridEdges : public TerrainGrids {};

TEST_F(GridEdges, EdgeSquaresTakeTheNearestCell) {
    // land 0..256, the guard row and column 257 at sea level
    fill_heights([](int y, int x) { return (y == 257 || x == 257) ? 0 : 500; });
    settings.sea_level = 0;
    settings.tree_line = 1000;
    settings.snow_line = 2000;
    settings.tree_density = 0;
    settings.color_dither = 0;
    for (int32_t step : {8, 4, 2, 1}) {
        settings.poly_step = step;
        mark_colours_stale();
        // The squares of row and column 256 reach the guard: beach, and a
        // drop of 500 to it, a cliff. A read past the edge of a row would
        // have found the level land of the next row instead.
        ASSERT_EQ(colour_pass(), 1);
        for (int i = 0; i <= 256; i += step) {
            EXPECT_EQ(color_at(256, i), pair(50, 50)) << step << " row 256, column " << i;
            EXPECT_EQ(color_at(i, 256), pair(50, 50)) << step << " column 256, row " << i;
        }
        EXPECT_EQ(color_at(0, 0), pair(60, 60)) << step;
        ASSERT_EQ(cliff_pass(), 1);
        const int cliff = cliff_class(500 / step);
        for (int i = 0; i <= 256; i += step) {
            EXPECT_EQ(color_at(256, i), pair(cliff, cliff)) << step << " row 256, column " << i;
            EXPECT_EQ(color_at(i, 256), pair(cliff, cliff)) << step << " column 256, row " << i;
        }
        EXPECT_EQ(color_at(0, 0), pair(60, 60)) << step;
    }
}

TEST_F(GridEdges, RaggedReliefAtEveryStep) {
    // steep, high edges: every corner read matters (AddressSanitizer watches)
    fill_heights([](int y, int x) { return ((y * 7919 + x * 104729) % 3000) + (y > 250 || x > 250 ? 9000 : 0); });
    lines_from_range();
    for (int32_t step : {8, 4, 2, 1}) {
        settings.poly_step = step;
        mark_colours_stale();
        ASSERT_EQ(colour_pass(), 1);
        ASSERT_EQ(cliff_pass(), 1);
    }
}

// ---------------------------------------------------------------------------
// The draws, replayed: every triangle's class from the generator sequence the
// passes are to take, in the order they are to take it.

namespace {

int16_t clamped(int y, int x) {
    return cell(grids.mount, std::clamp(y, 0, 257), std::clamp(x, 0, 257));
}

// One triangle of the colour pass: corners a, b, c, the dithered height sw.
int replay_triangle(int16_t a, int16_t b, int16_t c, int16_t sw, int32_t r) {
    const int32_t sea = settings.sea_level;
    const int low = (a <= sea) + (b <= sea) + (c <= sea);
    if (low == 3) return water_class(0);
    if (low > 0) return 50;
    const int32_t t = sw + jitter_dither(static_cast<int16_t>((grids.range.highest - grids.range.lowest) >> 7));
    if (t - r > settings.snow_line) return snow_class(t - r);
    if (t + r < settings.tree_line) return tree_class(t + r);
    return bare_class(t);
}

}  // namespace

class ColourDraws : public TerrainGrids {};

TEST_F(ColourDraws, ColourPassThenTreeMarksFromOneSequence) {
    fill_heights(relief);
    lines_from_range();
    settings.sea_level = 150;
    settings.landscape_number = 4321;
    settings.tree_density = 90;
    for (int32_t s : {1, 4}) {
        settings.poly_step = s;
        mark_colours_stale();
        fill_color(0);
        make_color_resident();
        cell(grids.color, 2 * s, 3 * s) = pair(53, 0);  // kept water still takes its draws
        ASSERT_EQ(colour_pass(), 1);
        const RngState after_pass = rng;
        const std::vector<int16_t> got = color_copy();

        make_mount_resident();
        rng_seed(4321);
        std::vector<int16_t> want(grid_cells, 0);
        want[2 * s * grid_side + 3 * s] = pair(53, 0);
        for (int y = 0; y <= 256; y += s)
            for (int x = 0; x <= 256; x += s) {
                const int32_t r = curvature(x, y, 8);
                const int16_t sw = clamped(y, x), nw = clamped(y + s, x);
                const int16_t ne = clamped(y + s, x + s), se = clamped(y, x + s);
                int16_t& c = want[y * grid_side + x];
                const int high = replay_triangle(sw, nw, ne, sw, r);
                const int low = replay_triangle(sw, se, ne, sw, r);
                if (!is_water_class(high_byte(c))) c = pair(high, low_byte(c));
                if (!is_water_class(low_byte(c))) c = pair(high_byte(c), low);
            }
        // tree marking goes on with the same sequence, high byte first
        for (int y = 0; y < 256; y += s)
            for (int x = 0; x < 256; x += s) {
                int16_t& c = want[y * grid_side + x];
                int k[2] = {high_byte(c), low_byte(c)};
                for (int& v : k)
                    if (v >= 34 && v <= 37) v += rng_next() + 128 < settings.tree_density ? 22 : 26;
                c = pair(k[0], k[1]);
            }
        for (int i = 0; i < grid_cells; ++i)
            ASSERT_EQ(got[i], want[i]) << "step " << s << " row " << i / grid_side << " column " << i % grid_side;
        EXPECT_EQ(rng.rng_state, after_pass.rng_state) << "no draw more or less";
    }
}

TEST_F(ColourDraws, CliffDitherFromTheSlopeOfEachTriangle) {
    // slopes about the threshold: the dither decides
    fill_heights([](int y, int x) { return 1000 + 44 * y + ((x * 37 + y * 11) % 9) * x % 23; });
    settings.landscape_number = -77;
    for (int32_t s : {1, 2}) {
        settings.poly_step = s;
        fill_color(pair(38, 39));
        make_color_resident();
        cell(grids.color, 0, s) = pair(52, 39);
        settings.cliff_valid_step = 256;
        ASSERT_EQ(cliff_pass(), 1);
        const std::vector<int16_t> got = color_copy();

        make_mount_resident();
        rng_seed(-77);
        int cliffs = 0;
        const auto slope = [&](int16_t p, int16_t q1, int16_t q2) {
            const int32_t a = std::abs(static_cast<int16_t>(p - q1)) / s;
            const int32_t b = std::abs(static_cast<int16_t>(p - q2)) / s;
            const int32_t v = std::max(a, b) + (std::min(a, b) >> 4);
            return v + jitter_dither(static_cast<int16_t>(v >> 5));
        };
        for (int y = 0; y <= 256; y += s)
            for (int x = 0; x <= 256; x += s) {
                const int16_t sw = clamped(y, x), nw = clamped(y + s, x);
                const int16_t ne = clamped(y + s, x + s), se = clamped(y, x + s);
                int high = (y == 0 && x == s) ? 52 : 38, low = 39;
                if (!is_water_class(high)) {
                    const int32_t v = slope(nw, sw, ne);
                    if (v > 45) high = cliff_class(v), ++cliffs;
                }
                const int32_t v = slope(se, sw, ne);
                if (v > 45) low = cliff_class(v), ++cliffs;
                ASSERT_EQ(got[y * grid_side + x], pair(high, low)) << "step " << s << " at " << y << " " << x;
            }
        EXPECT_GT(cliffs, 100) << s;
        EXPECT_LT(cliffs, 2 * (256 / s + 1) * (256 / s + 1) - 100) << s;
    }
}
