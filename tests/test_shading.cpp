// Shading: facet brightness, the contrast floor, roughness, GShade, the
// shadow rays of every light preset, validity marks, aborts and the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "support/terrain_grids.h"
#include "terrain/shading.h"
#include "ui/screen.h"

namespace {

std::vector<int16_t> brite_copy() {
    make_brite_resident();
    return std::vector<int16_t>(grids.brite, grids.brite + grid_cells);
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Both bytes of every cell the pass writes at `step`.
template <typename F>
void for_each_triangle(int step, F&& f) {
    make_brite_resident();
    for (int y = 0; y <= 256; y += step)
        for (int x = 0; x <= 256; x += step) {
            const int16_t c = cell(grids.brite, y, x);
            f(y, x, high_byte(c), low_byte(c));
        }
}

}  // namespace

class Shading : public TerrainGrids {
protected:
    void SetUp() override {
        TerrainGrids::SetUp();
        settings.roughness = 0;
    }
    void run(int32_t step) {
        settings.poly_step = step;
        settings.shade_valid_step = 256;
        ASSERT_EQ(shade_pass(), 1);
    }
    // The edge vectors of cell (y, x) at step t, recomputed plainly from the
    // mount grid (resident): the north-west pair a, b and the south-east c, d.
    static void plain_edges(int y, int x, int t, int gshade, EdgeVector& a, EdgeVector& b, EdgeVector& c,
                            EdgeVector& d) {
        const auto h = [](int r, int col) { return cell(grids.mount, std::clamp(r, 0, 257), std::clamp(col, 0, 257)); };
        const auto dz = [](int v, int n) { return static_cast<int16_t>(static_cast<int16_t>(v) / n); };
        const int yn = y + t < 258 ? y + t : y, ys = y - t >= 0 ? y - t : y;
        if (!gshade) {
            a = {30, 0, dz(h(yn, x + t) - h(yn, x), t)}, b = {0, 30, dz(h(y, x) - h(yn, x), t)};
            c = {-30, 0, dz(h(y, x) - h(y, x + t), t)}, d = {0, -30, dz(h(yn, x + t) - h(y, x + t), t)};
        } else {
            a = {60, 0, dz(h(y, x + t) - h(y, x - t), 2 * t)}, b = {0, 60, dz(h(ys, x) - h(yn, x), 2 * t)};
            c = {-60, 0, dz(h(y, x - t) - h(y, x + t), 2 * t)}, d = {0, -60, dz(h(yn, x) - h(ys, x), 2 * t)};
        }
    }
};

TEST_F(Shading, NormalDotOfALevelTriangle) {
    // N = (0, 0, 900), unit normal (0, 0, 256): the dot is Lz
    EXPECT_EQ(normal_dot({30, 0, 0}, {0, 30, 0}, shading.light_vector), 181);
    EXPECT_EQ(normal_dot({-30, 0, 0}, {0, -30, 0}, shading.light_vector), 181);
    // a degenerate triangle has length 1 and a zero normal
    EXPECT_EQ(normal_dot({0, 0, 0}, {0, 0, 0}, shading.light_vector), 0);
    // a slope rising 100 to the east faces away from an eastern light
    EXPECT_EQ(normal_dot({30, 0, 100}, {0, 30, 0}, shading.light_vector), -120);
}

TEST_F(Shading, LevelLandscapeIsEvenlyLit) {
    fill_heights([](int, int) { return 500; });
    for (int32_t step : {8, 1}) {
        for (int32_t gshade : {0, 1}) {
            settings.gshade = gshade;
            run(step);
            // (181 + 192) * 256 / 448
            for_each_triangle(step, [&](int y, int x, int nw, int se) {
                ASSERT_EQ(nw, 213) << step << " " << gshade << " at " << y << " " << x;
                ASSERT_EQ(se, 213) << step << " " << gshade << " at " << y << " " << x;
            });
        }
    }
    EXPECT_EQ(shading.contrast, 192);
    EXPECT_EQ(shading.flat_brightness, 213);
    EXPECT_EQ(shading.flat_brightness_display, 233);  // trunc(sqrt(213 * 0.00392) * 255)
    // the start values are what a run with the start settings gives
    EXPECT_EQ(ShadingState{}.flat_brightness, 213);
    EXPECT_EQ(ShadingState{}.flat_brightness_display, 233);
    // cells off the step-8 lattice keep what step 1 left; at step 8 alone they stay 0
    settings.poly_step = 8;
    make_brite_resident();
    for (int i = 0; i < grid_cells; ++i) grids.brite[i] = 0;
    run(8);
    EXPECT_EQ(brite_at(4, 4), 0);
}

TEST_F(Shading, ExaggerationSquaresTheDot) {
    fill_heights([](int, int) { return 500; });
    settings.exaggerate = 1;
    run(8);
    EXPECT_EQ(high_byte(brite_at(64, 64)), 182);  // 181 * 181 / 256 = 127
}

// A wall of height 1000 across flat land at height 100, along row 128
// (for the north and south lights) or column 128 (east and west).
void fill_wall(bool along_row) {
    make_mount_resident();
    for (int y = 0; y < grid_side; ++y)
        for (int x = 0; x < grid_side; ++x)
            cell(grids.mount, y, x) = static_cast<int16_t>((along_row ? y : x) == 128 ? 1000 : 100);
    grids.swap.mount_changed = 1;
    scan_height_range();
}

class ShadowRays : public Shading {
protected:
    void wall(bool along_row) { fill_wall(along_row); }
    // The shadowed positions along the line through the wall.
    std::vector<int> shadowed_line(bool along_row) {
        std::vector<int> out;
        const int s = settings.poly_step;
        for (int i = 0; i <= 256; i += s)
            if (along_row ? shadow_ray(i, 64) : shadow_ray(64, i)) out.push_back(i);
        return out;
    }
    static std::vector<int> range(int first, int last, int step) {
        std::vector<int> v;
        for (int i = first; i <= last; i += step) v.push_back(i);
        return v;
    }
};

TEST_F(ShadowRays, PresetsCastAFortyFiveDegreeShadow) {
    // a rise of 30 a step: the wall's 900 hides 29 cells on the far side
    struct Case { int16_t preset; bool along_row; int step; int first, last; };
    const Case cases[] = {
        {3, false, 1, 99, 127},   // E: the light from the east, shadow to the west
        {4, false, 1, 129, 157},  // W
        {1, true, 1, 99, 127},    // N: toward higher rows
        {2, true, 1, 129, 157},   // S
        {3, false, 8, 104, 120},  // steps of 8 cells, a rise of 240 each
        {2, true, 4, 132, 156},
    };
    for (const Case& k : cases) {
        wall(k.along_row);
        settings.light_preset = k.preset;
        settings.poly_step = k.step;
        EXPECT_EQ(shadowed_line(k.along_row), range(k.first, k.last, k.step))
            << "preset " << k.preset << " step " << k.step;
    }
}

TEST_F(ShadowRays, NoneCastsNothing) {
    wall(false);
    settings.light_preset = 5;
    settings.poly_step = 1;
    EXPECT_TRUE(shadowed_line(false).empty());
}

TEST_F(ShadowRays, TheRayEndsAboveTheHighestPoint) {
    // a wall in row 256 lies outside the height scan: the ray from row 200
    // climbs above the scanned highest point (100) at once and gives up
    fill_heights([](int y, int) { return y == 256 ? 5000 : 100; });
    settings.light_preset = 1;
    settings.poly_step = 1;
    EXPECT_EQ(shadow_ray(200, 64), 0);
    EXPECT_EQ(shadow_ray(255, 64), 1);  // the first step reaches it
}

TEST_F(ShadowRays, CustomLightStepsAndMarch) {
    struct Case { float x, y, z; int16_t column, row, up; };
    const Case cases[] = {
        {0.7f, 0.0f, 0.71f, 256, 0, 30},    // trunc(0.71 * 30 / 0.7) = 30
        {0.3f, -0.8f, 0.5f, 96, 256, 18},   // from the north: rows increase
        {-0.2f, 0.9f, 0.1f, -56, -256, 3},  // from the south: rows decrease
        {-0.5f, 0.25f, 0.5f, -256, -128, 30},
    };
    fill_heights([](int, int) { return 100; });
    settings.light_preset = 6;
    for (const Case& k : cases) {
        for (int32_t step : {1, 8}) {
            settings.light_direction[0] = k.x;
            settings.light_direction[1] = k.y;
            settings.light_direction[2] = k.z;
            settings.poly_step = step;
            settings.light_changed = 1;
            shadow_ray(10, 10);
            EXPECT_EQ(settings.light_changed, 0);
            EXPECT_EQ(shading.ray_step[0], k.column * step) << k.x << " " << k.y;
            EXPECT_EQ(shading.ray_step[1], k.row * step) << k.x << " " << k.y;
            EXPECT_EQ(shading.ray_step[2], k.up * step) << k.x << " " << k.y;
        }
    }
    // along an axis at 45 degrees the custom ray is the preset's
    struct Same { float x, y; int16_t preset; bool along_row; };
    for (const Same& k : {Same{1, 0, 3, false}, Same{-1, 0, 4, false}, Same{0, -1, 1, true},
                          Same{0, 1, 2, true}}) {
        wall(k.along_row);
        settings.poly_step = 1;
        settings.light_preset = k.preset;
        const std::vector<int> preset = shadowed_line(k.along_row);
        settings.light_preset = 6;
        settings.light_direction[0] = k.x;
        settings.light_direction[1] = k.y;
        settings.light_direction[2] = 1;
        settings.light_changed = 1;
        EXPECT_EQ(shadowed_line(k.along_row), preset) << "preset " << k.preset;
        EXPECT_FALSE(preset.empty());
    }
}

TEST_F(ShadowRays, SteepCustomLightCastsNoShadow) {
    wall(false);
    settings.light_preset = 6;
    settings.poly_step = 1;
    settings.light_direction[0] = 1.0f;  // low from the east: a long shadow
    settings.light_direction[1] = 0.0f;
    settings.light_direction[2] = 0.2f;
    settings.light_changed = 1;
    settings.light_declination = 84;
    EXPECT_EQ(shadow_ray(64, 100), 1);
    settings.light_declination = 85;
    EXPECT_TRUE(shadowed_line(false).empty());
    // and the pass with shadows on lights every level triangle alike
    settings.shadows = 1;
    run(1);
    EXPECT_EQ(brite_at(64, 100), brite_at(64, 200));
    settings.light_declination = 84;
    run(1);
    EXPECT_NE(brite_at(64, 100), brite_at(64, 200));  // east of the wall: lit
}

TEST_F(ShadowRays, ShadowedTrianglesTakeTheAmbientLight) {
    wall(false);
    settings.shadows = 1;
    run(1);
    // ambient (0, 0, 13): (13 + 192) * 256 / 448 = 117
    EXPECT_EQ(brite_at(64, 110), static_cast<int16_t>(117 << 8 | 117));
    EXPECT_EQ(brite_at(64, 60), static_cast<int16_t>(213 << 8 | 213));
    EXPECT_EQ(shadow_brightness({30, 0, 0}, {0, 30, 0}), 117);
}

TEST_F(Shading, ContrastRedZeroTurnsShadingOff) {
    fill_wall(false);
    colour_table.entry[class_contrast].red = 0;
    update_shading_contrast(true);
    settings.shadows = 1;
    settings.exaggerate = 1;
    run(1);
    EXPECT_EQ(shadow_ray(64, 110), 1);  // shadows are there, and ignored
    for_each_triangle(1, [](int y, int x, int nw, int se) {
        ASSERT_EQ(nw, 255) << y << " " << x;
        ASSERT_EQ(se, 255) << y << " " << x;
    });
}

TEST_F(Shading, FullContrastGivesTheClampedDot) {
    colour_table.entry[class_contrast].red = 255;
    update_shading_contrast(true);
    fill_heights([](int, int) { return 500; });
    run(8);
    EXPECT_EQ(shading.contrast, 0);
    EXPECT_EQ(high_byte(brite_at(64, 64)), 181);
    const EdgeVector slopes[][2] = {
        {{30, 0, 0}, {0, 30, 0}},     {{30, 0, -20}, {0, 30, 0}},  {{30, 0, 100}, {0, 30, 0}},
        {{30, 0, -60}, {0, 30, 7}},   {{-30, 0, 9}, {0, -30, -4}}, {{60, 0, -33}, {0, 60, 12}},
    };
    for (const auto& e : slopes)
        EXPECT_EQ(facet_brightness(e[0], e[1]), clamp255(normal_dot(e[0], e[1], shading.light_vector)))
            << e[0].z << " " << e[1].z;
    // a light longer than one unit: the dot passes 255 and is held there
    settings.light_direction[0] = 1.2f;
    settings.light_direction[2] = 1.2f;
    run(4);
    EXPECT_EQ(normal_dot({30, 0, 0}, {0, 30, 0}, shading.light_vector), 307);
    EXPECT_EQ(high_byte(brite_at(64, 64)), 255);
}

TEST_F(Shading, FacesTurnedFromTheLightGetTheFloor) {
    // rising 100 a column: both triangles face west, away from the light
    fill_heights([](int, int x) { return 100 * x; });
    run(1);
    for (int x = 0; x < 256; x += 17) EXPECT_EQ(brite_at(50, x), static_cast<int16_t>(109 << 8 | 109)) << x;
    EXPECT_EQ(facet_brightness({30, 0, 100}, {0, 30, 0}), 109);  // 192 * 256 / 448
    colour_table.entry[class_contrast].red = 255;
    update_shading_contrast(true);
    run(1);
    EXPECT_EQ(brite_at(50, 17), 0);
}

TEST_F(Shading, RoughnessNoiseStaysWithinItsRange) {
    fill_heights([](int, int) { return 500; });
    settings.roughness = 50;
    run(1);
    int lowest = 255, highest = 0, differ = 0;
    for_each_triangle(1, [&](int, int, int nw, int se) {
        lowest = std::min({lowest, nw, se});
        highest = std::max({highest, nw, se});
        differ += nw != se;
    });
    EXPECT_GE(lowest, 213 - 6);
    EXPECT_LE(highest, 213 + 7);
    EXPECT_LT(lowest, 213);
    EXPECT_GT(highest, 213);
    EXPECT_GT(differ, 1000);  // each triangle has its own draws
    // the landscape number seeds the noise
    const std::vector<int16_t> zero = brite_copy();
    run(1);
    EXPECT_EQ(brite_copy(), zero);
    settings.landscape_number = 3;
    run(1);
    EXPECT_NE(brite_copy(), zero);
}

TEST_F(Shading, EdgeVectorsOfBothModes) {
    // heights rise 10 a column eastward and 3 a row northward
    const auto h = [](int y, int x) { return 100 + 10 * x + 3 * y; };
    fill_heights(h);
    const int t = 4;
    struct Probe { int y, x; };
    for (const Probe& p : {Probe{40, 40}, Probe{40, 0}, Probe{0, 40}, Probe{256, 128}}) {
        const int yn = p.y + t < 258 ? p.y + t : p.y, ys = p.y - t >= 0 ? p.y - t : p.y;
        const int xw = p.x - t < 0 ? 0 : p.x - t;  // the west edge reads column 0
        const auto z = [](int d, int n) { return static_cast<int16_t>(d / n); };
        settings.gshade = 0;
        run(t);
        EdgeVector a{30, 0, z(h(yn, p.x + t) - h(yn, p.x), t)}, b{0, 30, z(h(p.y, p.x) - h(yn, p.x), t)};
        EXPECT_EQ(high_byte(brite_at(p.y, p.x)), facet_brightness(a, b)) << p.y << " " << p.x;
        a = {-30, 0, z(h(p.y, p.x) - h(p.y, p.x + t), t)};
        b = {0, -30, z(h(yn, p.x + t) - h(p.y, p.x + t), t)};
        EXPECT_EQ(low_byte(brite_at(p.y, p.x)), facet_brightness(a, b)) << p.y << " " << p.x;

        settings.gshade = 1;
        run(t);
        a = {60, 0, z(h(p.y, p.x + t) - h(p.y, xw), 2 * t)};
        b = {0, 60, z(h(ys, p.x) - h(yn, p.x), 2 * t)};
        const int both = facet_brightness(a, b);
        EXPECT_EQ(brite_at(p.y, p.x), static_cast<int16_t>(both << 8 | both)) << p.y << " " << p.x;
    }
    // the smoothed slope is gentler: a steeper ramp shows it
    fill_heights([](int, int x) { return 40 * x; });
    settings.gshade = 0;
    run(2);
    const int plain = high_byte(brite_at(40, 40));
    settings.gshade = 1;
    run(2);
    EXPECT_GT(high_byte(brite_at(40, 40)), plain);  // facing away less
}

TEST_F(Shading, ContrastFromTheColourTable) {
    EXPECT_FLOAT_EQ(shading.shading_contrast, 0.75f);  // not entry 24's 176
    update_shading_contrast(false);
    EXPECT_FLOAT_EQ(shading.shading_contrast, 79.0f / 128.0f);
    EXPECT_EQ(settings.shade_valid_step, 256);
    settings.shade_valid_step = 8;
    update_shading_contrast(false);
    EXPECT_EQ(settings.shade_valid_step, 8);
    update_shading_contrast(true);
    EXPECT_EQ(settings.shade_valid_step, 256);
    fill_heights([](int, int) { return 500; });
    run(8);
    EXPECT_EQ(shading.contrast, 158);
    EXPECT_EQ(high_byte(brite_at(8, 8)), 209);  // (181 + 158) * 256 / 414
}

class ShadeMarks : public Shading {};

TEST_F(ShadeMarks, RunOnlyWhenAFinerStepIsAsked) {
    fill_heights(relief);
    const int16_t sentinel = 0x0101;
    struct Step { int32_t poly_step; bool runs; };
    const Step steps[] = {{8, true}, {8, false}, {4, true}, {8, false}, {4, false}, {2, true}};
    for (const Step& s : steps) {
        settings.poly_step = s.poly_step;
        make_brite_resident();
        cell(grids.brite, 64, 64) = sentinel;
        ASSERT_EQ(shade_pass(), 1);
        EXPECT_EQ(brite_at(64, 64) != sentinel, s.runs) << s.poly_step;
    }
    EXPECT_EQ(settings.shade_valid_step, 2);
    // a landscape file's shade section turns the pass off
    settings.shades_from_file = 1;
    settings.shade_valid_step = 256;
    make_brite_resident();
    cell(grids.brite, 64, 64) = sentinel;
    ASSERT_EQ(shade_pass(), 1);
    EXPECT_EQ(brite_at(64, 64), sentinel);
    EXPECT_EQ(settings.shade_valid_step, 256);
}

TEST_F(ShadeMarks, AbortBetweenRowsKeepsTheMarks) {
    fill_heights([](int, int) { return 500; });
    settings.poly_step = 8;
    shading.flat_brightness = shading.flat_brightness_display = -1;
    abort_at_call(2);
    EXPECT_EQ(shade_pass(), -1);
    EXPECT_EQ(host_pending_input(), 0u);
    EXPECT_EQ(settings.shade_valid_step, 256);
    EXPECT_EQ(shading.flat_brightness, -1);
    EXPECT_EQ(shading.flat_brightness_display, -1);
    // rows 0 and 8 are done, the rest untouched
    for (int y = 0; y <= 256; y += 8)
        EXPECT_EQ(brite_at(y, 64), static_cast<int16_t>(y < 16 ? 213 << 8 | 213 : 0)) << y;
    // Esc aborts as well
    input_release(1);
    input_key(key_esc);
    EXPECT_EQ(shade_pass(), -1);
    EXPECT_EQ(host_pending_input(), 0u);
}

class ShadeEdges : public Shading {
protected:
    // Cells of the brite grid unlike the plain rays and facets give them.
    int differences_from_plain(int t, int gshade) {
        make_mount_resident();
        int differ = 0;
        for (int y = 0; y <= 256; y += t) {
            for (int x = 0; x <= 256; x += t) {
                const int u = shadow_ray(y, x);
                EdgeVector a, b, c, d;
                plain_edges(y, x, t, gshade, a, b, c, d);
                const int nw = u ? shadow_brightness(a, b) : facet_brightness(a, b);
                const int se = u ? shadow_brightness(c, d) : facet_brightness(c, d);
                differ += brite_at(y, x) != static_cast<int16_t>(nw << 8 | se);
                make_mount_resident();
            }
        }
        return differ;
    }
};

TEST_F(ShadeEdges, EdgeSquaresTakeTheNearestCell) {
    // level land, the guard row and column 257 at 0; at step 8 the squares
    // of column 256 reach column 264, held to 257; a read past the row end
    // would find the level land of the next row and give 213
    fill_heights([](int y, int x) { return (y == 257 || x == 257) ? 0 : x == 250 ? 900 : 500; });
    run(8);
    const int nw = facet_brightness({30, 0, -62}, {0, 30, 0});  // (0 - 500) / 8
    const int se = facet_brightness({-30, 0, 62}, {0, -30, 0});
    EXPECT_EQ(high_byte(brite_at(64, 256)), nw);
    EXPECT_EQ(low_byte(brite_at(64, 256)), se);
    EXPECT_NE(nw, 213);
    EXPECT_EQ(brite_at(64, 248), static_cast<int16_t>(213 << 8 | 213));
    // GShade at the west edge reads column 0 for column -8, not the 900 of
    // column 250 in the row before
    settings.gshade = 1;
    run(8);
    EXPECT_EQ(brite_at(64, 0), static_cast<int16_t>(213 << 8 | 213));
}

TEST_F(ShadeEdges, EveryStepModeAndLight) {
    // high, ragged edges: AddressSanitizer watches every read
    fill_heights([](int y, int x) { return ((y * 7919 + x * 104729) % 3000) + (y > 250 || x > 250 ? 9000 : 0); });
    settings.roughness = 50;
    settings.light_declination = 30;
    for (int32_t step : {8, 4, 2, 1})
        for (int32_t gshade : {0, 1})
            for (int16_t preset : {1, 2, 3, 4, 5, 6}) {
                settings.gshade = gshade;
                settings.shadows = 1;
                settings.light_preset = preset;
                settings.light_direction[0] = -0.6f;
                settings.light_direction[1] = -0.5f;
                settings.light_direction[2] = 0.62f;
                run(step);
            }
}

TEST_F(Shading, RoughnessDrawsNorthWestThenSouthEastRowByRow) {
    // a ramp with a little bump in it, so that lit, shadowed and floor values
    // all take their noise in the same sequence
    fill_heights([](int y, int x) { return 200 + 6 * x + (y * 13 + x * 7) % 40 + (x == 128 ? 900 : 0); });
    settings.roughness = 180;
    settings.landscape_number = 99;
    settings.shadows = 1;
    settings.light_preset = 4;
    for (int32_t step : {1, 8})
        for (int32_t gshade : {0, 1}) {
            settings.gshade = gshade;
            run(step);
            make_mount_resident();
            rng_seed(99);
            const int t = step;
            int shadowed = 0;
            for (int y = 0; y <= 256; y += t) {
                for (int x = 0; x <= 256; x += t) {
                    const int u = shadow_ray(y, x);
                    shadowed += u;
                    EdgeVector a, b, c, d;
                    plain_edges(y, x, t, gshade, a, b, c, d);
                    const int nw = clamp255((u ? shadow_brightness(a, b) : facet_brightness(a, b)) +
                                            (jitter_rough(180) >> 5));
                    const int se = clamp255((u ? shadow_brightness(c, d) : facet_brightness(c, d)) +
                                            (jitter_rough(180) >> 5));
                    ASSERT_EQ(brite_at(y, x), static_cast<int16_t>(nw << 8 | se))
                        << "step " << step << " gshade " << gshade << " at " << y << " " << x;
                    make_mount_resident();
                }
            }
            EXPECT_GT(shadowed, 256 / t) << "the wall's shadow";
        }
}

TEST_F(ShadeEdges, PassEqualsThePlainRaysAndFacets) {
    // The pass sweeps the preset shadows line by line and looks brightness
    // up by gradient; this recomputes every cell with the plain calls.
    // Cases: cells above the scanned highest point (edge rows and columns,
    // a stale range), heights where the march wraps, gradients beyond any
    // table, negative land.
    const auto hash = [](int y, int x) {
        uint32_t h = static_cast<uint32_t>(y) * 0x8DA6B343u ^ static_cast<uint32_t>(x) * 0xD8163841u;
        h ^= h >> 13;
        return static_cast<int>((h * 0x5BD1E995u) >> 16);  // 0..65535
    };
    struct Terrain { const char* name; std::function<int(int, int)> height; int16_t stale_highest; };
    const Terrain terrains[] = {
        {"ragged, edges above the scan", [&](int y, int x) {
             return relief(y, x) + hash(y, x) % 90 + (y >= 255 || x >= 255 ? 2600 : 0); }, 0},
        {"a few spikes past a stale range", [&](int y, int x) {
             return relief(y, x) + (hash(y, x) % 97 == 0 ? 4000 : 0); }, 2100},
        {"steep, near the top of 16 bits", [&](int y, int x) {
             return x == 256 && y % 5 == 0 ? 32767 : 32730 - hash(y, x) % 20000; }, 0},
        {"top at the wrap", [&](int y, int x) { return 32700 + hash(y, x) % 68; }, 0},
        {"below zero", [&](int y, int x) { return -30000 + relief(y, x) * 3 + hash(y, x) % 50; }, 0},
    };
    settings.shadows = 1;
    settings.light_declination = 30;
    settings.light_direction[0] = -0.6f;
    settings.light_direction[1] = -0.5f;
    settings.light_direction[2] = 0.62f;
    for (const Terrain& terrain : terrains) {
        fill_heights(terrain.height);
        if (terrain.stale_highest) grids.range.highest = terrain.stale_highest;
        for (int32_t step : {1, 3, 8})
            for (int32_t gshade : {0, 1})
                for (int16_t preset : {1, 2, 3, 4, 6}) {
                    settings.gshade = gshade;
                    settings.light_preset = preset;
                    run(step);
                    EXPECT_EQ(differences_from_plain(step, gshade), 0)
                        << terrain.name << ": step " << step << " gshade " << gshade << " preset " << preset;
                }
        // the custom light low, level, high, along an axis, and from below
        settings.light_preset = 6;
        settings.gshade = 0;
        const float lights[][3] = {{0.9f, 0.1f, 0.05f}, {0.8f, -0.6f, 0}, {0.2f, -0.95f, 0.3f}, {0, 1, 0.5f},
                                   {-0.3f, 0.3f, 0.9f}, {0.5f, 0.5f, -0.2f}};
        for (const auto& light : lights)
            for (int32_t step : {1, 3}) {
                for (int i = 0; i < 3; ++i) settings.light_direction[i] = light[i];
                run(step);
                EXPECT_EQ(differences_from_plain(step, 0), 0) << terrain.name << ": step " << step << " light " << light[0]
                                                   << " " << light[1] << " " << light[2];
            }
        settings.light_direction[0] = -0.6f;
        settings.light_direction[1] = -0.5f;
        settings.light_direction[2] = 0.62f;
    }
}

TEST_F(ShadeEdges, EveryGradientTheMemoHoldsAgreesWithThePlainCalls) {
    // Heights f(column) + f(row) whose steps run through -127..127 both
    // ways: at step 1 both triangles meet every gradient pair within the
    // memo, in every sign and both orders of its magnitudes, lit and in
    // the valley's shadows; GShade's halved sums cover the same range.
    const auto f = [](int i) {
        const int k = std::min(i, 255);
        return k * (k - 255) / 2;  // f(k + 1) - f(k) = k - 127
    };
    fill_heights([&](int y, int x) { return 20000 + f(x) + f(y); });
    struct Case { float light[3]; int16_t preset; int32_t exaggerate; uint8_t red; };
    const Case cases[] = {
        {{-0.6f, -0.5f, 0.62f}, 6, 0, 176},
        {{0.9f, 0.1f, 0.05f}, 3, 1, 176},
        {{0.2f, -0.95f, 0.3f}, 2, 0, 255},  // no contrast floor
        {{-0.3f, 0.3f, 0.9f}, 4, 1, 1},     // the widest floor
        {{1.2f, 0, 1.2f}, 1, 0, 200},       // a dot past 255
        {{0.5f, 0.5f, -0.2f}, 6, 1, 90},    // lit from below
        {{0.7f, 0, 0.7f}, 3, 0, 0},         // shading off
    };
    settings.shadows = 1;
    settings.light_declination = 30;
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) settings.light_direction[i] = c.light[i];
        settings.light_preset = c.preset;
        settings.exaggerate = c.exaggerate;
        colour_table.entry[class_contrast].red = c.red;
        update_shading_contrast(false);
        for (int32_t gshade : {0, 1}) {
            settings.gshade = gshade;
            run(1);
            EXPECT_EQ(differences_from_plain(1, gshade), 0)
                << "light " << c.light[0] << " " << c.light[1] << " " << c.light[2] << " exaggerate "
                << c.exaggerate << " red " << int{c.red} << " gshade " << gshade;
        }
    }
}

TEST_F(ShadeEdges, WithoutItsScratchThePassMarchesAndCallsAsBefore) {
    fill_heights([](int y, int x) { return relief(y, x) + (y * 31 + x * 17) % 70; });
    config.fail_alloc_tag = "shade_memo";
    restart_host();
    settings.shadows = 1;
    for (int16_t preset : {3, 6}) {
        settings.light_preset = preset;
        run(1);
        EXPECT_EQ(differences_from_plain(1, 0), 0) << "preset " << preset;
    }
}
