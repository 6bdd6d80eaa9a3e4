// Terrain cells, the sky and ocean passes and whole renders.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/program.h"
#include "core/colour_table.h"
#include "core/exact.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/picture.h"
#include "core/rng.h"
#include "render/view.h"
#include "support/harness.h"
#include "support/render_scene.h"
#include "terrain/shading.h"

namespace {

uint8_t pixel_at(int x, int y) { return host_video().linear[y * picture.width + x]; }

// The palette index a true colour gets: a whole frame filled with it.
uint8_t index_of(PackedColour c) {
    enter_picture(picture.index);
    Polygon p;
    p.count = 5;
    const int32_t xy[4][2] = {{0, 0}, {picture.extent_a - 1, 0}, {picture.extent_a - 1, picture.extent_b - 1},
                              {0, picture.extent_b - 1}};
    for (int i = 0; i < 4; ++i) {
        p.v[i] = PolyVertex{};
        p.v[i].x = xy[i][0];
        p.v[i].y = xy[i][1];
        p.v[i].depth = 1;
        p.v[i].red = (c >> 16) & 0xFF;
        p.v[i].green = (c >> 8) & 0xFF;
        p.v[i].blue = c & 0xFF;
    }
    p.v[4] = p.v[0];
    scan_polygon(p);
    const uint8_t index = pixel_at(0, 0);
    enter_picture(picture.index);
    return index;
}

PackedColour shaded(int k, int brightness) {
    const ColourEntry& e = colour_table.entry[k];
    shade_colour(e.red, e.green, e.blue, brightness);
    return pixel.current_colour;
}

}  // namespace

// One cell (h = 0, j = 0, step 8) with corners set by hand in view
// coordinates, in a 320 x 200 picture. Facing the camera, A and B are the
// near corners at the bottom of the picture, C and D the far ones above.
class Cell : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        allocate_work_buffers();
        allocate_big_buf();
        attach_row_window();
        settings.poly_step = 8;
        settings.camera_above_ground = 1;
        pixel.cell_haze_amount = 0;
        pixel.cell_distance = 100;
        colour_table.entry[class_exposure].red = 128;
        enter_picture(0);
        corners({-50, 50, 100, 0}, {50, 50, 100, 0}, {-50, -50, 100, 0}, {50, -50, 100, 0});
        set_cell(42 * 256 + 5, 192 * 256 + 64);
    }
    void corners(ProjectedVertex a, ProjectedVertex b, ProjectedVertex c, ProjectedVertex d) {
        render.window.projected[row_current][0] = a;
        render.window.projected[row_current][8] = b;
        render.window.projected[row_next][0] = c;
        render.window.projected[row_next][8] = d;
    }
    void set_cell(int color, int brite) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < grid_side; ++c) {
                render.window.color[r][c] = static_cast<int16_t>(color);
                render.window.brite[r][c] = static_cast<int16_t>(brite);
            }
    }
    // Screen points: inside triangle_C, inside triangle_B, corner D (on the shared diagonal).
    static constexpr int in_c[2] = {100, 50}, in_b[2] = {220, 150}, at_d[2] = {240, 30};
};

TEST_F(Cell, SeedsDependOnGridPositionAndHeightOnly) {
    EXPECT_EQ(cell_seed(0, 0, 0), 19018);  // 1,003,713 + 4,220,744 + 1,610,305 modulo 2^16
    EXPECT_EQ(cell_seed(1, 1, 1), wrap16(123456789 + 987654321 + 555555555));
    EXPECT_EQ(cell_seed(8, 16, -300), wrap16(123456789 / 8 + 987654321 / 16 - 555555555 / 300));
    EXPECT_EQ(cell_seed(256, 0, 7), wrap16(123456789 / 256 + 987654321 / 234 + 555555555 / 7));
    EXPECT_EQ(cell_seed(-5, 300, 2), wrap16(123456789 / -5 + 987654321 / 300 + 555555555 / 2));  // off the grid
}

TEST_F(Cell, FlatTrianglesTakeTheirOwnClassAndBrightness) {
    settings.gshade = 0;
    settings.blend = 0;
    draw_cell(0, 0);
    const uint8_t c = pixel_at(in_c[0], in_c[1]), b = pixel_at(in_b[0], in_b[1]), d = pixel_at(at_d[0], at_d[1]);
    EXPECT_EQ(c, index_of(shaded(42, 192)));
    EXPECT_EQ(b, index_of(shaded(5, 64)));
    EXPECT_NE(c, b);
    EXPECT_EQ(d, c);  // equal depths of B and C: triangle_B first, triangle_C over it
}

TEST_F(Cell, TheNearerTriangleIsDrawnLast) {
    corners({-50, 50, 100, 0}, {50, 50, 99, 0}, {-50, -50, 100, 0}, {50, -50, 100, 0});
    draw_cell(0, 0);
    const uint8_t b_last = pixel_at(at_d[0], at_d[1]);
    EXPECT_EQ(b_last, index_of(shaded(5, 64)));  // B nearer: C first, then B
    corners({-50, 50, 100, 0}, {50, 50, 100, 0}, {-50, -50, 99, 0}, {50, -50, 100, 0});
    enter_picture(0);
    draw_cell(0, 0);
    const uint8_t c_last = pixel_at(at_d[0], at_d[1]);
    EXPECT_EQ(c_last, index_of(shaded(42, 192)));
}

TEST_F(Cell, RenderRangeKeepsNearOrFarCells) {
    struct Case { int32_t range, distance; bool drawn; };
    const Case cases[] = {{0, 30000, true}, {5000, 5000, true}, {5000, 5001, false},
                          {-5000, 4999, false}, {-5000, 5000, true}, {-5000, 30000, true}};
    for (const Case& k : cases) {
        enter_picture(0);
        settings.render_range = k.range;
        pixel.cell_distance = k.distance;
        draw_cell(0, 0);
        EXPECT_EQ(painted_pixels() > 0, k.drawn) << k.range << " " << k.distance;
    }
}

TEST_F(Cell, BackFacesAreDroppedOnlyWithTheCameraAboveGround) {
    // The mirrored cell faces away from the camera.
    corners({-50, -50, 100, 0}, {50, -50, 100, 0}, {-50, 50, 100, 0}, {50, 50, 100, 0});
    draw_cell(0, 0);
    EXPECT_EQ(painted_pixels(), 0);
    settings.camera_above_ground = 0;
    draw_cell(0, 0);
    EXPECT_GT(painted_pixels(), 20000);
}

TEST_F(Cell, ATreeGrowsEvenOnABackFace) {
    corners({-50, -50, 100, 0}, {50, -50, 100, 0}, {-50, 50, 100, 0}, {50, 50, 100, 0});
    // The tree of triangle_C stands at (64, 176, 0); look at it from 176 units.
    view_identity();
    settings.camera = Point3{64, 0, 20};
    settings.draw_trees = 1;
    set_cell(56 * 256 + 5, 192 * 256 + 64);
    draw_cell(0, 0);
    EXPECT_GT(painted_pixels(), 0);

    struct Case { int draw_trees; int color; };
    for (const Case k : {Case{0, 56 * 256 + 5}, Case{1, 60 * 256 + 5}, Case{1, 63 * 256 + 55}}) {
        enter_picture(0);
        settings.draw_trees = k.draw_trees;
        set_cell(k.color, 192 * 256 + 64);
        draw_cell(0, 0);
        EXPECT_EQ(painted_pixels(), 0) << k.draw_trees << " " << k.color;
    }
}

TEST_F(Cell, GouraudCornersUseEachVertexLowBytes) {
    settings.gshade = 1;
    // Vertex classes by corner: A (0,0) 5, B (0,8) 34, C (8,0) 42, D (8,8) 50.
    render.window.color[row_current][0] = 42 * 256 + 5;
    render.window.color[row_current][8] = 34;
    render.window.color[row_next][0] = 42;
    render.window.color[row_next][8] = 50;
    render.window.brite[row_current][0] = 200;
    render.window.brite[row_current][8] = 150;
    render.window.brite[row_next][0] = 255;
    render.window.brite[row_next][8] = 100;
    draw_cell(0, 0);
    const uint8_t a = pixel_at(80, 170), d = pixel_at(240, 30);
    EXPECT_EQ(a, index_of(shaded(5, 200)));
    EXPECT_EQ(d, index_of(shaded(50, 100)));
}

TEST_F(Cell, BlendingAveragesNeighbouringClasses) {
    auto put = [](int k, int r, int g, int b) { colour_table.entry[k] = ColourEntry{0, uint8_t(r), uint8_t(g), uint8_t(b)}; };
    put(1, 100, 0, 0);
    put(2, 0, 100, 0);
    put(3, 0, 0, 100);
    put(4, 40, 40, 40);
    put(9, 200, 200, 200);
    RowWindow& w = render.window;
    // cells at j = 8 (and j - s = 0, j + s = 16)
    w.color[row_previous][0] = 1;
    w.color[row_previous][8] = 9 * 256 + 2;
    w.color[row_previous][16] = 3;
    w.color[row_current][0] = 2 * 256 + 4;
    w.color[row_current][8] = 9 * 256 + 1;
    w.color[row_current][16] = 4 * 256 + 3;
    w.color[row_next][0] = 3;
    w.color[row_next][8] = 4;
    w.color[row_next][16] = 2;
    struct Case { int corner; int r, g, b; };
    // (h, j), then the three cells of the table, low bytes: sums >> 2
    const Case corners[] = {
        {0, (100 + 100 + 0 + 40) >> 2, (0 + 0 + 100 + 40) >> 2, (0 + 0 + 0 + 40) >> 2},    // 1, 1, 2, 4
        {1, (100 + 0 + 0 + 0) >> 2, (0 + 100 + 0 + 0) >> 2, (0 + 0 + 100 + 100) >> 2},     // 1, 2, 3, 3
        {2, (100 + 40 + 0 + 40) >> 2, (0 + 40 + 0 + 40) >> 2, (0 + 40 + 100 + 40) >> 2},   // 1, 4, 3, 4
        {3, (100 + 0 + 40 + 0) >> 2, (0 + 0 + 40 + 100) >> 2, (0 + 100 + 40 + 0) >> 2},    // 1, 3, 4, 2
    };
    for (const Case& k : corners) {
        blend_vertex_colour(k.corner, 8, 255);
        EXPECT_EQ(pixel.current_colour, (k.r << 16) | (k.g << 8) | k.b) << k.corner;
    }
    // facets: 5 : 1 : 1 : 1
    blend_facet_colour(triangle_C, 8, 255);  // own 9; low bytes of (h, j) 1, (h, j - s) 4, (h + s, j) 4
    EXPECT_EQ(pixel.current_colour, ((5 * 200 + 100 + 40 + 40) >> 3) << 16 | ((5 * 200 + 80) >> 3) << 8 | ((5 * 200 + 80) >> 3));
    blend_facet_colour(triangle_B, 8, 255);  // own 1; high bytes of (h, j) 9, (h - s, j) 9, (h, j + s) 4
    EXPECT_EQ(pixel.current_colour, ((5 * 100 + 440) >> 3) << 16 | (440 >> 3) << 8 | (440 >> 3));
    // at column 0 the cells of column -s are those of column 0
    blend_vertex_colour(0, 0, 255);  // (h,0) 4, (h-s,0) 1, (h-s,0) 1, (h,0) 4
    EXPECT_EQ(pixel.current_colour, ((40 + 100 + 100 + 40) >> 2) << 16 | (80 >> 2) << 8 | (80 >> 2));
    blend_facet_colour(triangle_C, 0, 255);  // own 2; 4, 4, 3
    EXPECT_EQ(pixel.current_colour, ((80) >> 3) << 16 | ((500 + 80) >> 3) << 8 | ((80 + 100) >> 3));
}

// ---------------------------------------------------------------------------
// Sky and ocean

class SkyOcean : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        allocate_work_buffers();
        allocate_big_buf();
        grids.range.lowest = 0;
        grids.range.highest = 1000;
        shading.flat_brightness = 150;
        shading.flat_brightness_display = 190;
        settings.camera = Point3{3840, 7680, 1000};
        settings.heading = 180;
        settings.pitch = 0;
        setup_view();
        enter_picture(0);
    }
};

TEST_F(SkyOcean, EachPassPaintsItsHalfOfThePicture) {
    pixel.haze_colour_index = 25;
    EXPECT_EQ(draw_sky(), 1);
    EXPECT_NE(pixel_at(160, 0), 0);     // sky above the horizon
    EXPECT_EQ(pixel_at(160, 199), 0);
    enter_picture(0);
    pixel.haze_colour_index = 26;
    EXPECT_EQ(draw_ocean(), 1);
    EXPECT_NE(pixel_at(160, 199), 0);   // ocean below it
    EXPECT_EQ(pixel_at(160, 0), 0);
}

TEST_F(SkyOcean, BlackEntriesAndARangeSwitchThePassesOff) {
    struct Case { bool black_sky, black_ocean; int32_t range; long sky, ocean; };
    for (const Case k : {Case{true, false, 0, 0, 1}, Case{false, true, 0, 1, 0}, Case{false, false, 5000, 0, 0},
                         Case{false, false, -1, 0, 0}}) {
        colour_table = initial_colour_table;
        if (k.black_sky) colour_table.entry[class_sky] = ColourEntry{7, 0, 0, 0};
        if (k.black_ocean) colour_table.entry[class_ocean] = ColourEntry{7, 0, 0, 0};
        settings.render_range = k.range;
        enter_picture(0);
        EXPECT_EQ(draw_sky(), 1);
        EXPECT_EQ(painted_pixels() > 0, k.sky == 1) << k.black_sky << k.black_ocean << k.range;
        enter_picture(0);
        EXPECT_EQ(draw_ocean(), 1);
        EXPECT_EQ(painted_pixels() > 0, k.ocean == 1) << k.black_sky << k.black_ocean << k.range;
    }
}

TEST_F(SkyOcean, FarCamerasHaveNoSkyAndAnOceanAtItsLimit) {
    settings.camera = Point3{40000, 7680, 1000};
    EXPECT_EQ(draw_sky(), 1);
    EXPECT_EQ(painted_pixels(), 0);
    settings.camera.z = 30001;
    settings.camera.x = 3840;
    EXPECT_EQ(draw_sky(), 1);
    EXPECT_EQ(painted_pixels(), 0);
    // The ocean's disc is centred at X = 25,000 and still reaches under the camera.
    settings.camera = Point3{40000, 7680, 1000};
    EXPECT_EQ(draw_ocean(), 1);
    EXPECT_GT(painted_pixels(), 0);
    // Looking away from the clamped centre a camera beyond the disc sees no ocean.
    settings.camera = Point3{62000, 7680, 1000};
    settings.heading = 90;
    setup_view();
    enter_picture(0);
    EXPECT_EQ(draw_ocean(), 1);
    EXPECT_EQ(painted_pixels(), 0);
}

TEST_F(SkyOcean, CoarseFlatRendersGiveEachRingOneColour) {
    auto distinct_sky_colours = [](int32_t step, int32_t gshade) {
        settings.poly_step = step;
        settings.gshade = gshade;
        enter_picture(0);
        draw_sky();
        bool seen[256] = {};
        int n = 0;
        for (uint8_t v : picture_pixels())
            if (v && !seen[v]) seen[v] = true, ++n;
        return n;
    };
    settings.haze = 2000;  // the rings fade toward the haze colour
    colour_table.entry[class_sky_haze] = ColourEntry{0, 250, 250, 250};
    const int flat = distinct_sky_colours(8, 0);
    EXPECT_GE(flat, 2);
    EXPECT_LE(flat, 8);  // one per ring at most
    EXPECT_GT(distinct_sky_colours(4, 0), flat);
    EXPECT_GT(distinct_sky_colours(8, 1), flat);
}

TEST_F(SkyOcean, AbortEndsAPassAtTheNextRing) {
    input_key(0x011B);  // Esc
    EXPECT_EQ(draw_sky(), -1);
    EXPECT_EQ(painted_pixels(), 0);
    input_key(0x011B);
    EXPECT_EQ(draw_ocean(), -1);
    EXPECT_EQ(painted_pixels(), 0);
}

// ---------------------------------------------------------------------------
// Whole renders of a relief landscape from the start-up view

class Render : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        allocate_work_buffers();
        build_relief_scene();
        start_up_view();
        setup_view();
    }
    std::vector<uint8_t> render_once(int driver = 0) {
        enter_picture(driver);
        EXPECT_EQ(render_view(), 1);
        return picture_pixels();
    }
};

TEST_F(Render, StartUpViewFillsThePicture) {
    const std::vector<uint8_t> px = render_once();
    long painted = 0;
    for (uint8_t v : px) painted += v != 0;
    EXPECT_EQ(painted, 320 * 200);
    // the three grids stay parked; the haze colour is that of the landscape
    EXPECT_EQ(grids.swap.slot_b, slot_nothing);
    EXPECT_EQ(pixel.haze_colour_index, 26);
}

TEST_F(Render, RendersAreRepeatableBitForBit) {
    struct Case { int32_t step; int32_t texture; int32_t gshade, blend, trees, dither; };
    const Case cases[] = {{8, 0, 0, 0, 0, 0}, {4, 5, 1, 0, 1, 0}, {2, 0, 0, 1, 1, 12}, {8, 7, 1, 1, 1, 0}};
    for (const Case& k : cases) {
        settings.poly_step = k.step;
        settings.texture[0] = settings.texture[1] = k.texture;
        settings.gshade = k.gshade;
        settings.blend = k.blend;
        settings.draw_trees = k.trees;
        settings.pixel_dither = k.dither;
        settings.pixel_dither_type = 1;  // ordered: independent of the generator's position
        const std::vector<uint8_t> first = render_once();
        const std::vector<uint8_t> second = render_once();
        EXPECT_TRUE(first == second) << k.step << " " << k.texture;
    }
}

// Shared out in bands, a render draws the picture one thread draws, and
// leaves the generator and the pixel colour as one thread leaves them
// (texture and trees seed the generator; the bands skip what they do not
// draw). Cameras above the relief and inside it; the view turned round.
TEST_F(Render, BandsDrawThePictureOneThreadDraws) {
    struct Case { int32_t step, texture, trees, gshade, heading; };
    const Case cases[] = {{2, 7, 1, 1, 0}, {1, 0, 0, 0, 30}, {4, 5, 0, 1, -150}, {8, 0, 1, 0, 90}, {2, 6, 1, 0, 179}};
    for (const Case& k : cases) {
        settings.poly_step = k.step;
        settings.texture[0] = settings.texture[1] = k.texture;
        settings.draw_trees = k.trees;
        settings.gshade = k.gshade;
        settings.heading = static_cast<int16_t>(k.heading);
        setup_view();
        for (int driver : {0, 2}) {
            render_options.threads = 1;
            rng_seed(5);
            const std::vector<uint8_t> alone = render_once(driver);
            const RngState rng_alone = rng;
            const PixelColourState pixel_alone = pixel;
            for (int32_t threads : {2, 5, 23}) {
                render_options.threads = threads;
                render_options.least_band_work = 0;  // bands however small the picture
                rng_seed(5);
                EXPECT_TRUE(render_once(driver) == alone) << k.step << " " << k.texture << ", " << threads;
                EXPECT_EQ(rng.rng_state, rng_alone.rng_state) << k.step << " " << k.texture << ", " << threads;
                EXPECT_EQ(rng.rng_step, rng_alone.rng_step);
                EXPECT_EQ(pixel.current_colour, pixel_alone.current_colour);
                EXPECT_EQ(pixel.cell_distance, pixel_alone.cell_distance);
                EXPECT_EQ(pixel.cell_haze_amount, pixel_alone.cell_haze_amount);
            }
        }
    }
    render_options = RenderOptions{};
}

TEST_F(Render, CamerasOffTheMapAndOnItsEdges) {
    struct Case { int32_t x, y; };
    for (const Case k : {Case{-600, 3000}, Case{9000, 3000}, Case{3840, 0}, Case{3840, -900}, Case{7680, 7680}}) {
        settings.camera.x = k.x;
        settings.camera.y = k.y;
        settings.camera_above_ground = 0;
        setup_view();
        enter_picture(0);
        EXPECT_EQ(render_view(), 1) << k.x << " " << k.y;
        EXPECT_GT(painted_pixels(), 0) << k.x << " " << k.y;
    }
}

TEST_F(Render, AbortDuringTheSkyReadsNoTerrain) {
    enter_picture(0);
    input_key(0x011B);
    EXPECT_EQ(render_view(), -1);
    EXPECT_EQ(painted_pixels(), 0);
    EXPECT_EQ(render.files.mount, nullptr);  // closed again
}

TEST_F(Render, AMissingSwapFileEndsTheRender) {
    enter_picture(0);
    std::remove(temp_paths.brite);
    EXPECT_EQ(render_view(), -1);
    EXPECT_EQ(painted_pixels(), 0);
    EXPECT_EQ(render.files.mount, nullptr);
    EXPECT_EQ(render.files.color, nullptr);
}

TEST_F(Render, TerrainCoversTheOcean) {
    // Every sampled row is drawn once per render: a render with the sky and
    // ocean off still fills the lower picture with landscape.
    colour_table.entry[class_sky] = ColourEntry{};
    colour_table.entry[class_ocean] = ColourEntry{};
    const std::vector<uint8_t> px = render_once();
    long bottom = 0;
    for (int x = 0; x < 320; ++x) bottom += px[199 * 320 + x] != 0;
    EXPECT_EQ(bottom, 320);
}
