// The shading, colour and cliff passes shared out over threads: the same
// grids, and the generator in the same state after them, as their rows one
// after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "support/terrain_grids.h"
#include "terrain/colouring.h"
#include "terrain/shading.h"

namespace {

struct Passes {
    std::vector<int16_t> brite, color;
    RngState rng_after;
};

// The three passes over a colour grid that starts as `color` (its water
// classes stay, and the cliff pass skips them).
Passes run_passes(int32_t threads, const std::vector<int16_t>& color) {
    make_color_resident();
    std::copy(color.begin(), color.end(), grids.color);
    grids.swap.color_changed = 1;
    settings.shade_valid_step = settings.colour_valid_step = settings.cliff_valid_step = 256;
    Passes p;
    EXPECT_EQ(shade_pass(threads), 1);
    EXPECT_EQ(colour_pass(threads), 1);
    EXPECT_EQ(cliff_pass(threads), 1);
    p.rng_after = rng;
    make_brite_resident();
    p.brite.assign(grids.brite, grids.brite + grid_cells);
    make_color_resident();
    p.color.assign(grids.color, grids.color + grid_cells);
    return p;
}

}  // namespace

class PassesOnThreads : public TerrainGrids {};

TEST_F(PassesOnThreads, GiveTheGridsAndGeneratorStateOfOneThread) {
    // hills with sea, a steep ridge for cliffs and shadows, a cliff of
    // gradients beyond the shading memo's reach
    fill_heights([](int y, int x) {
        return relief(y, x) + (x > 100 && x < 120 ? 40 * (x - 100) : 0) + (y > 200 ? (y - 200) * 400 : 0);
    });
    lines_from_range();
    settings.sea_level = 150;
    settings.light_declination = 30;
    settings.light_direction[0] = 0.75f;
    settings.light_direction[1] = 0.45f;
    settings.light_direction[2] = 0.5f;
    std::vector<int16_t> color(grid_cells, 0);
    for (int x = 30; x < 60; ++x) color[40 * grid_side + x] = static_cast<int16_t>(53 << 8 | 54);  // a lake
    struct Case { int32_t step, roughness, gshade, shadows; int16_t preset; int32_t threads, landscape; };
    const Case cases[] = {
        {1, 50, 0, 0, 3, 8, 12345},   // the shading's noise drawn ahead
        {1, 0, 1, 1, 3, 3, 7},        // no noise: every thread writes rows; swept preset shadows
        {3, 200, 0, 1, 6, 8, -5},     // custom light with its rays laid out
        {8, 50, 1, 1, 1, 2, 99},      // fewer rows than a share each
        {2, 50, 0, 1, 5, 64, 4321},   // more threads than rows; no light
        {1, 50, 1, 0, 3, 2, 1},       // one row-worker beside the drawing thread
    };
    for (const Case& k : cases) {
        settings.poly_step = k.step;
        settings.roughness = k.roughness;
        settings.gshade = k.gshade;
        settings.shadows = k.shadows;
        settings.light_preset = k.preset;
        settings.landscape_number = k.landscape;
        const Passes one = run_passes(1, color);
        const Passes shared = run_passes(k.threads, color);
        const auto differ = [](const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
            size_t n = 0;
            for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
            return n;
        };
        EXPECT_EQ(differ(one.brite, shared.brite), 0u) << "step " << k.step << " threads " << k.threads;
        EXPECT_EQ(differ(one.color, shared.color), 0u) << "step " << k.step << " threads " << k.threads;
        EXPECT_EQ(one.rng_after.rng_state, shared.rng_after.rng_state) << "step " << k.step;
        EXPECT_EQ(one.rng_after.seedings + 3, shared.rng_after.seedings);  // each pass seeded once
    }
}

TEST_F(PassesOnThreads, WithoutTheirMemoryTheRowsRunOneAfterAnother) {
    fill_heights(relief);
    lines_from_range();
    settings.roughness = 50;
    const std::vector<int16_t> color(grid_cells, 0);
    const Passes one = run_passes(1, color);
    for (const char* tag : {"shade_shared", "shade_memo"}) {
        config.fail_alloc_tag = tag;
        restart_host();
        const Passes shared = run_passes(4, color);
        EXPECT_TRUE(one.brite == shared.brite) << tag;
        EXPECT_TRUE(one.color == shared.color) << tag;
        EXPECT_EQ(one.rng_after.rng_state, shared.rng_after.rng_state) << tag;
    }
}
