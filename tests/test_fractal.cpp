// Fractal generation: exact heights of landscape numbers, the valley of
// number 0, islands, the start-up landscape, names and Frctlze.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "support/harness.h"
#include "support/terrain_grids.h"
#include "terrain/dem_file.h"
#include "terrain/fractal.h"

namespace {

int16_t at(int row, int column) { return cell(grids.mount, row, column); }

std::vector<int16_t> mount_copy() { return std::vector<int16_t>(grids.mount, grids.mount + grid_cells); }

const char* header_text(int offset) { return reinterpret_cast<const char*>(dem_header.bytes + offset); }

// A small checksum of the whole grid, to pin a landscape bit for bit.
uint32_t grid_hash() {
    uint32_t h = 2166136261u;
    for (int i = 0; i < grid_cells; ++i) h = (h ^ static_cast<uint16_t>(grids.mount[i])) * 16777619u;
    return h;
}

}  // namespace

class Fractal : public TerrainGrids {
protected:
    void SetUp() override {
        TerrainGrids::SetUp();
    }
    void generate(int32_t number, bool island = false, int32_t step = 1, int32_t dimension = 100) {
        settings.landscape_number = number;
        settings.island = island;
        settings.fractal_step = step;
        settings.fractal_dimension = dimension;
        generate_landscape();
    }
};

TEST_F(Fractal, MountainNumberOneCorners) {
    generate(1);
    EXPECT_EQ(at(0, 0), 400);
    EXPECT_EQ(at(0, 256), -312);
    EXPECT_EQ(at(256, 0), 312);
    EXPECT_EQ(at(256, 256), -1437);
    // the guard row and column stay 0
    for (int i = 0; i < grid_side; ++i) {
        EXPECT_EQ(at(257, i), 0);
        EXPECT_EQ(at(i, 257), 0);
    }
    EXPECT_EQ(grids.swap.mount_changed, 1);
    EXPECT_EQ(settings.shade_valid_step, 256);
    EXPECT_EQ(settings.colour_valid_step, 256);
    EXPECT_EQ(settings.cliff_valid_step, 256);
}

TEST_F(Fractal, SameSettingsGiveTheSameGridWhateverHappenedBetween) {
    struct Case { int32_t number; bool island; int32_t step; };
    const Case cases[] = {{1, false, 1}, {12345, true, 1}, {-77, false, 8}, {99, true, 4}, {0, false, 2}};
    for (const Case& k : cases) {
        generate(k.number, k.island, k.step);
        const std::vector<int16_t> first = mount_copy();
        rng_seed(4242);  // stir the generator between the runs
        rng_next();
        generate(k.number, k.island, k.step);
        EXPECT_TRUE(first == mount_copy()) << k.number;
    }
}

TEST_F(Fractal, DifferentStepsAndNumbersGiveDifferentGrids) {
    generate(5, false, 1);
    const uint32_t a = grid_hash();
    generate(5, false, 2);
    const uint32_t b = grid_hash();
    generate(6, false, 1);
    const uint32_t c = grid_hash();
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
}

TEST_F(Fractal, IslandBorderIsSeaLevel) {
    for (int32_t step : {1, 2, 4, 8}) {
        generate(777, true, step);
        for (int i = 0; i < grid_side; ++i)
            for (int edge : {0, 256, 257}) {
                ASSERT_EQ(at(edge, i), 0) << "row " << edge << " step " << step;
                ASSERT_EQ(at(i, edge), 0) << "column " << edge << " step " << step;
            }
        // and something rose inside
        bool relief = false;
        for (int i = 0; i < grid_cells; ++i) relief |= grids.mount[i] != 0;
        EXPECT_TRUE(relief);
    }
}

TEST_F(Fractal, NumberZeroIsTheValley) {
    generate(0);
    EXPECT_EQ(at(1, 10), 4112);
    EXPECT_EQ(at(1, 129), 3312);
    EXPECT_EQ(at(1, 100), 3776);
    EXPECT_EQ(at(1, 80), 4112 - 16);   // the valley's last step
    EXPECT_EQ(at(1, 79), 4112);
    EXPECT_EQ(at(255, 129), 0);        // 8 - 800 clamped
    for (int i = 0; i < grid_side; ++i)
        for (int edge : {0, 256, 257}) {
            EXPECT_EQ(at(edge, i), 0);
            EXPECT_EQ(at(i, edge), 0);
        }
    for (int i = 0; i < grid_cells; ++i) ASSERT_GE(grids.mount[i], 0);
    EXPECT_STREQ(header_text(dem_name), "Fractal MOUNTAIN #0");
}

TEST_F(Fractal, NumberZeroStillDrawsForTheMountainFrame) {
    // the frame's draws run before the valley overwrites every cell, so the
    // generator ends where it would after the frame of number 0
    generate(0, false);
    const RngState after_mountain = rng;
    generate(0, true);
    EXPECT_NE(after_mountain.rng_state, rng.rng_state);
    rng_seed(0);
    for (int i = 0; i < 3 * (4 + 2 * 255); ++i) rng_next();  // corners and both edges, step 1
    EXPECT_EQ(rng.rng_state, after_mountain.rng_state);
}

TEST_F(Fractal, DimensionZeroMakesNoRelief) {
    generate(31337, false, 1, 0);
    for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(grids.mount[i], 0);
    generate(31337, true, 1, 0);
    for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(grids.mount[i], 0);
}

TEST_F(Fractal, NamesAndComment) {
    generate(12345);
    EXPECT_STREQ(header_text(dem_name), "Fractal MOUNTAIN #12345");
    EXPECT_STREQ(header_text(dem_comment), "Fractal Dimesion 100, Fractal Divisor 1.");
    generate(-5, true, 4, 60);
    EXPECT_STREQ(header_text(dem_name), "Fractal ISLAND #-5");
    EXPECT_STREQ(header_text(dem_comment), "Fractal Dimesion 60, Fractal Divisor 4.");
}

TEST_F(Fractal, NameClearsTheNumbersButNotTheColourMap) {
    std::memset(dem_header.bytes, 0x5A, sizeof dem_header.bytes);
    name_fractal(-2147483647 - 1);
    EXPECT_STREQ(header_text(dem_name), "Fractal MOUNTAIN #-2147483648");
    for (int i = dem_compression; i < dem_colour_map; ++i) ASSERT_EQ(dem_header.bytes[i], 0) << i;
    for (int i = dem_colour_map; i < dem_header_bytes; ++i) ASSERT_EQ(dem_header.bytes[i], 0x5A) << i;
    for (int i = 0; i < dem_name; ++i) ASSERT_EQ(dem_header.bytes[i], 0x5A) << i;
}

TEST_F(Fractal, StartLandscape) {
    rng = RngState{};  // never seeded: the start state
    make_start_landscape();
    EXPECT_EQ(at(128, 128), 100);
    // the first draws 124, 80, 15, -43 give 1, 1, 4, 2
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(0, 1), 1);
    EXPECT_EQ(at(0, 2), 4);
    EXPECT_EQ(at(0, 3), 2);
    int seen[5] = {};
    for (int i = 0; i < grid_cells; ++i) {
        if (i == 128 * grid_side + 128) continue;
        ASSERT_GE(grids.mount[i], 1);
        ASSERT_LE(grids.mount[i], 4);
        ++seen[grids.mount[i]];
    }
    for (int v = 1; v <= 4; ++v) EXPECT_GT(seen[v], 10000) << v;
    EXPECT_EQ(grids.swap.mount_changed, 1);
}

TEST_F(Fractal, FractalizeStepOneRewritesOnlyOddCells) {
    generate(4711);
    settings.fractal_step = 1;
    const std::vector<int16_t> before = mount_copy();
    fractalize();
    int changed = 0;
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) {
            const int16_t was = before[r * grid_side + c];
            const bool kept = (r % 2 == 0 && c % 2 == 0) || r == 0 || c == 0 || r >= 256 || c >= 256;
            if (kept) {
                // kept points change only where they were negative
                ASSERT_EQ(at(r, c), r <= 256 && c <= 256 && was < 0 ? 0 : was) << r << "," << c;
            } else {
                changed += at(r, c) != (was < 0 ? 0 : was);
            }
        }
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(settings.fractal_dimension, 100);  // set back after the squares
    for (int r = 0; r <= 256; ++r)
        for (int c = 0; c <= 256; ++c) ASSERT_GE(at(r, c), 0);
}

TEST_F(Fractal, FractalizeIsRepeatableAndFlatStaysFlat) {
    // Frctlze continues the generator's sequence (no reseeding): the same
    // grid and generator state give the same result
    generate(808);
    const std::vector<int16_t> start_grid = mount_copy();
    const RngState start_rng = rng;
    fractalize();
    const std::vector<int16_t> once = mount_copy();
    std::memcpy(grids.mount, start_grid.data(), grid_bytes);
    rng = start_rng;
    fractalize();
    EXPECT_TRUE(once == mount_copy());

    // a level landscape has no relief, so only the fixed quarter of the
    // dimension displaces it; with dimension 0 nothing moves at all
    std::memset(grids.mount, 0, grid_bytes);
    for (int r = 0; r <= 256; ++r)
        for (int c = 0; c <= 256; ++c) cell(grids.mount, r, c) = 500;
    settings.fractal_dimension = 0;
    settings.fractal_step = 2;
    fractalize();
    for (int r = 1; r < 256; ++r)
        for (int c = 1; c < 256; ++c) ASSERT_EQ(at(r, c), 500) << r << "," << c;
}

TEST_F(Fractal, FractalizeScalesEachSquareByItsRelief) {
    // Step 1: only the level s = 2. The first square (rows and columns 0..2)
    // has the relief 40 + 90 + 100 + 30 = 260, so its three points are
    // displaced with the dimension (260 / 2) * 100 / 128 + 100 / 4 = 126; the
    // second (columns 2..4) with (80 / 2) * 100 / 128 + 25 = 56.
    std::memset(grids.mount, 0, grid_bytes);
    for (int r = 0; r <= 256; ++r)
        for (int c = 0; c <= 256; ++c) cell(grids.mount, r, c) = 1000;
    cell(grids.mount, 0, 2) = 1040;
    cell(grids.mount, 2, 0) = 1100;
    cell(grids.mount, 2, 2) = 1010;
    cell(grids.mount, 1, 0) = 1200;  // kept edge points: the centre's west and south
    cell(grids.mount, 0, 1) = 1300;
    settings.fractal_step = 1;
    settings.fractal_dimension = 100;
    rng_seed(77);
    const RngState start = rng;
    fractalize();
    const std::vector<int16_t> made = mount_copy();
    EXPECT_EQ(settings.fractal_dimension, 100);

    // the same draws by hand, in the square's order: north, east, centre
    rng = start;
    auto jitter = [](int32_t dimension) {
        settings.fractal_dimension = dimension;
        return static_cast<int16_t>(jitter_fractal(2));
    };
    auto got = [&made](int r, int c) { return made[r * grid_side + c]; };
    const int north = ((1010 + 1100) >> 1) + jitter(126);
    const int east = ((1040 + 1010) >> 1) + jitter(126);
    const int centre = ((east + 1200 + 1300 + north) >> 2) + jitter(126);
    EXPECT_EQ(got(2, 1), north);
    EXPECT_EQ(got(1, 2), east);
    EXPECT_EQ(got(1, 1), centre);
    const int north2 = ((1000 + 1010) >> 1) + jitter(56);
    const int east2 = ((1000 + 1000) >> 1) + jitter(56);
    const int centre2 = ((east2 + east + 1000 + north2) >> 2) + jitter(56);
    EXPECT_EQ(got(2, 3), north2);
    EXPECT_EQ(got(1, 4), east2);
    EXPECT_EQ(got(1, 3), centre2);
    settings.fractal_dimension = 100;
}

TEST_F(Fractal, WholeGridsStayAsRecorded) {
    // Checksums of whole grids, recorded once from landscapes whose corners
    // and valley cells match their known values; any change of a draw order
    // or a rounding shows here.
    struct Case { int32_t number; bool island; int32_t step; uint32_t hash; };
    const Case cases[] = {{1, false, 1, 0xC481BAC7u},
                          {12345, true, 1, 0x6BA19A67u},
                          {-77, false, 8, 0x16F16D0Fu},
                          {0, false, 1, 0x8899D96Eu}};
    for (const Case& k : cases) {
        generate(k.number, k.island, k.step);
        EXPECT_EQ(grid_hash(), k.hash) << k.number;
    }
}
