// The view transform, row projection, the camera's cell and the column
// order of the terrain pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/program.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "image/picture.h"
#include "render/view.h"
#include "support/harness.h"
#include "support/render_scene.h"

namespace {

// Checks the path from a world position to the order of drawing: angles become view_matrix,
// project_vertex applies it with the camera and lens, and project_row does so for sampled columns
// of a height row. Around that it covers the row window that holds three neighbouring rows, the
// test that drops cells outside the view, and the camera's cell with its column order. The
// functions share settings, view_matrix and render, so a matrix must be set up before projecting,
// and buffers allocated and the window attached before its rows are used.
void place_camera(int32_t x, int32_t y, int32_t z) { settings.camera = Point3{x, y, z}; }

}  // namespace

class View : public Headless {};

TEST_F(View, IdentityProjectsAlongYByLens) {
    view_identity();
    place_camera(1000, 2000, 300);
    struct Case { int16_t lens; int32_t depth; };
    // Depth is the distance along the view times 16 over the lens, so 100 units give 100 at lens
    // 16, 50 at lens 32 and 1600 at lens 1.
    for (const Case k : {Case{16, 100}, Case{32, 50}, Case{1, 1600}}) {
        settings.lens[0] = settings.lens[1] = k.lens;
        const ViewPoint p = project_vertex(1000, 2100, 300);
        EXPECT_EQ(p.x, 0) << k.lens;
        EXPECT_EQ(p.y, 0) << k.lens;
        EXPECT_EQ(p.depth, k.depth) << k.lens;
    }
    // Points below the camera appear lower on the screen (positive y);
    // shifts round toward minus infinity, the lens division toward zero.
    settings.lens[0] = 16;
    const ViewPoint below = project_vertex(999, 1999, 250);
    EXPECT_EQ(below.x, -1);
    EXPECT_EQ(below.y, 50);
    EXPECT_EQ(below.depth, -1);
    settings.lens[0] = 32;
    EXPECT_EQ(project_vertex(1000, 1999, 300).depth, 0);  // -16 / 32 truncates to 0
}

TEST_F(View, LensBelowOneIsTakenAsOne) {
    view_identity();
    settings.lens[0] = 0;
    // No camera is placed here, so the expected 100 * 16 / 1 = 1600 depends on the fixture leaving
    // the camera at Y = 0.
    EXPECT_EQ(project_vertex(0, 100, 0).depth, 1600);
}

TEST_F(View, IntegerMatrixForWholeAngles) {
    struct Case { int16_t heading, pitch, bank; int16_t m[3][3]; };
    // Entries are fixed point with 1024 as 1.0. Rows give screen x, screen y and depth; columns
    // take the X, height and Y differences, in that order.
    const Case cases[] = {
        {0, 0, 0, {{1024, 0, 0}, {0, 1024, 0}, {0, 0, 1024}}},
        {90, 0, 0, {{0, 0, -1024}, {0, 1024, 0}, {1024, 0, 0}}},
        {0, 90, 0, {{1024, 0, 0}, {0, 0, 1024}, {0, -1024, 0}}},
        {0, 0, 90, {{0, 1024, 0}, {-1024, 0, 0}, {0, 0, 1024}}},
        {180, 0, 0, {{-1024, 0, 0}, {0, 1024, 0}, {0, 0, -1024}}},
        // mixed angles: every product shifted on its own, negations before the product
        {30, -20, 10, {{842, 167, -557}, {-328, 946, -211}, {481, 350, 833}}},
    };
    for (const Case& k : cases) {
        settings.heading = k.heading;
        settings.pitch = k.pitch;
        settings.bank = k.bank;
        setup_view();
        // In the mixed case m[2][0] is sin 30 times cos 20: 512 * 962 shifted right by 10 gives
        // 481. Shifting once at the end of a longer product could change the last digit of other
        // entries.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(view_matrix.m[r][c], k.m[r][c]) << k.heading << " " << k.pitch << " " << k.bank << " m" << r << c;
    }
}

TEST_F(View, FloatMatrixAgreesWithIntegerAtRightAngles) {
    for (int16_t h : {-90, 0, 90, 180})
        for (int16_t p : {-90, 0, 90})
            for (int16_t k : {0, 90}) {
                settings.heading = h;
                settings.pitch = p;
                settings.bank = k;
                setup_view();
                // A copy is needed, because setup_view_float writes its result into the same
                // view_matrix.
                const ViewMatrix integer = view_matrix;
                // The arguments run bank, heading, pitch, unlike the heading, pitch, bank order of
                // the table above.
                setup_view_float(k, h, p);
                // A difference of 1 is allowed because a floating sine or cosine can fall just
                // short of a whole value, and truncation then drops a unit.
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(view_matrix.m[r][c], integer.m[r][c], 1) << h << " " << p << " " << k;
            }
    // Truncation toward zero, where the integer path rounds the sine table.
    setup_view_float(0, 60, 0);
    EXPECT_EQ(view_matrix.m[2][0], 886);  // trunc(1024 * 0.8660254); the table holds 887
    // The negative entry shows that truncation goes toward zero: -886.8 becomes -886, where
    // rounding down would give -887.
    EXPECT_EQ(view_matrix.m[0][2], -886);
    EXPECT_EQ(view_matrix.m[2][2], 512);
}

TEST_F(View, HeadingNinetyLooksEast) {
    settings.heading = 90;
    setup_view();
    place_camera(0, 0, 0);
    // With heading 90 the depth row of the matrix is {1024, 0, 0}, so X alone feeds the depth. The
    // value 1000 also needs the lens to be 16, which this test takes from the fixture.
    const ViewPoint east = project_vertex(1000, 0, 0);
    EXPECT_EQ(east.x, 0);
    EXPECT_EQ(east.depth, 1000);
    const ViewPoint north = project_vertex(0, 1000, 0);
    EXPECT_EQ(north.x, -1000);  // +Y is to the left when looking east
    EXPECT_EQ(north.depth, 0);
}

TEST_F(View, CameraCellAndColumnOrder) {
    struct Case {
        int32_t x, y;
        int32_t step;
        int32_t column, row;
        std::vector<int32_t> head;  // first columns drawn
        int32_t count;
        int32_t last;
    };
    // The camera cell is the coordinate / 30, held to 0..256 and then lowered to a multiple of the
    // step: 3000 / 30 = 100 becomes 96 at step 8. The count is 256 / step.
    const Case cases[] = {
        {-50, 100, 8, 0, 0, {248, 240, 232}, 32, 0},      // only the descending sweep
        {7711, 0, 8, 256, 0, {0, 8, 16}, 32, 248},        // X / 30 = 257: only the ascending sweep
        {3000, 3000, 8, 96, 96, {0, 8, 16}, 32, 96},       // column 100 splits at 96
        {-29, -29, 1, 0, 0, {255, 254}, 256, 0},          // -29 / 30 truncates to 0
        {3840, 7680, 4, 128, 256, {0, 4}, 64, 128},
    };
    for (const Case& k : cases) {
        settings.poly_step = k.step;
        place_camera(k.x, k.y, 500);
        camera_cell();
        EXPECT_EQ(render.camera_column, k.column) << k.x;
        EXPECT_EQ(render.camera_row, k.row) << k.y;
        // This has to stop the test on a mismatch, since the count is used as an index into
        // column_order below.
        ASSERT_EQ(render.column_count, k.count) << k.x;
        for (size_t i = 0; i < k.head.size(); ++i) EXPECT_EQ(render.column_order[i], k.head[i]) << k.x;
        EXPECT_EQ(render.column_order[k.count - 1], k.last) << k.x;
    }
    // The split at column 96: 0..88 ascending, then 248 down to 96.
    settings.poly_step = 8;
    place_camera(3000, 0, 0);
    camera_cell();
    std::vector<int32_t> order(render.column_order, render.column_order + render.column_count);
    std::vector<int32_t> want;
    // Both sweeps run toward the camera's column, which therefore comes last and is drawn over
    // farther ones. Here 12 ascending and 20 descending columns make up the 32, with none
    // repeated.
    for (int32_t j = 0; j <= 88; j += 8) want.push_back(j);
    for (int32_t j = 248; j >= 96; j -= 8) want.push_back(j);
    EXPECT_EQ(order, want);
}

TEST_F(View, CellOutsideViewNeedsAllFourCornersBeyondOnePlane) {
    allocate_work_buffers();
    attach_row_window();
    settings.poly_step = 8;
    ProjectedVertex* cur = render.window.projected[row_current];
    ProjectedVertex* nxt = render.window.projected[row_next];
    auto set = [&](ProjectedVertex a, ProjectedVertex b, ProjectedVertex c, ProjectedVertex d) {
        // With a step of 8 the cell at column 16 has its corners at columns 16 and 24 of the
        // current and next rows.
        cur[16] = a;
        cur[24] = b;
        nxt[16] = c;
        nxt[24] = d;
    };
    set({0, 0, 100, 0}, {0, 0, 100, 0}, {0, 0, 100, 0}, {0, 0, 100, 0});
    EXPECT_FALSE(cell_outside_view(16));
    set({0, 0, 0, 0}, {0, 0, -5, 0}, {0, 0, 0, 0}, {0, 0, -1, 0});
    // A depth of 0 already counts as behind, so the corners need not be negative.
    EXPECT_TRUE(cell_outside_view(16));  // all behind
    set({100, 0, 100, 0}, {200, 0, 100, 0}, {150, 0, 100, 0}, {101, 0, 100, 0});
    EXPECT_TRUE(cell_outside_view(16));  // all at or right of x = depth
    set({99, 0, 100, 0}, {200, 0, 100, 0}, {150, 0, 100, 0}, {101, 0, 100, 0});
    // One corner at x = 99 with depth 100 is inside the right plane, and that is enough to keep
    // the cell.
    EXPECT_FALSE(cell_outside_view(16));
    set({0, -100, 100, 0}, {0, -300, 100, 0}, {0, -101, 100, 0}, {0, -100, 100, 0});
    EXPECT_TRUE(cell_outside_view(16));  // all above
    // Corners beyond different planes: drawn (clipping decides later).
    set({-200, 0, 100, 0}, {200, 0, 100, 0}, {0, 200, 100, 0}, {0, -200, 100, 0});
    EXPECT_FALSE(cell_outside_view(16));
}

TEST_F(View, RowsAreReadClampedAndProjectedAtSampledColumns) {
    allocate_work_buffers();
    allocate_big_buf();
    new_mount();
    // Each height encodes its own place, so a wrong row or column shows in the value: row 17,
    // column 256 holds 1956. The largest, 25856 at row and column 256, still fits in int16_t.
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) cell(grids.mount, r, c) = static_cast<int16_t>(r * 100 + c);
    grids.swap.mount_changed = 1;
    new_color();
    cell(grids.color, 0, 5) = 0x1234;
    grids.swap.color_changed = 1;
    new_brite();
    cell(grids.brite, 256, 7) = 0x4321;
    grids.swap.brite_changed = 1;
    // The rows below are read from the temporary files, so the grids must be parked, with their
    // changed flags set, before those files are opened.
    park_all_grids();
    attach_row_window();

    RowFiles f;
    f.mount = std::fopen(temp_paths.mount, "rb");
    f.color = std::fopen(temp_paths.color, "rb");
    f.brite = std::fopen(temp_paths.brite, "rb");
    ASSERT_TRUE(f.mount && f.color && f.brite);
    // Row numbers outside the grid are clamped: -8 reads row 0 and 300 reads row 256.
    read_rows(-8, f, row_previous);
    EXPECT_EQ(render.window.mount[row_previous][3], 3);
    EXPECT_EQ(render.window.color[row_previous][5], 0x1234);
    read_rows(300, f, row_next);
    EXPECT_EQ(render.window.mount[row_next][3], 25603);
    EXPECT_EQ(render.window.brite[row_next][7], 0x4321);
    read_rows(17, f, row_current);
    EXPECT_EQ(render.window.mount[row_current][256], 1956);
    // read_rows leaves the files open, and the caller closes them.
    for (std::FILE* p : {f.mount, f.color, f.brite}) std::fclose(p);

    view_identity();
    settings.poly_step = 4;
    settings.camera = Point3{0, 0, 0};
    ProjectedVertex* out = render.window.projected[row_current];
    // The -7 filling marks entries that project_row does not write, so skipped columns can be told
    // from projected ones.
    for (int c = 0; c < grid_side; ++c) out[c] = ProjectedVertex{-7, -7, -7, -7};
    // The heights come from row 0, where the clamped read ended, but the position uses -4 as
    // given. Column 8 thus lands at X = 30 * 8 = 240 and Y = -120.
    project_row(-4, render.window.mount[row_previous], out);  // the unclamped row number
    EXPECT_EQ(out[8].x, 240);
    EXPECT_EQ(out[8].y, -8);       // height 8 below camera height 0: dz = -8
    EXPECT_EQ(out[8].depth, -120); // Y = 30 * -4
    EXPECT_EQ(out[8].height, 8);
    EXPECT_EQ(out[256].height, 256);
    EXPECT_EQ(out[9].x, -7);        // not a multiple of the step: untouched
    EXPECT_EQ(out[257].height, -7);
}

TEST_F(View, WindowShiftsRotateRows) {
    allocate_work_buffers();
    attach_row_window();
    RowWindow& w = render.window;
    // The buffer addresses are kept to prove that a shift exchanges pointers and copies no row
    // contents.
    int16_t* m[3] = {w.mount[0], w.mount[1], w.mount[2]};
    ProjectedVertex* p[3] = {w.projected[0], w.projected[1], w.projected[2]};
    shift_window_forward();
    EXPECT_EQ(w.mount[row_previous], m[1]);
    EXPECT_EQ(w.mount[row_current], m[2]);
    // The buffer of the dropped row is reused for the new next row, so it still holds old data
    // until a row is read into it.
    EXPECT_EQ(w.mount[row_next], m[0]);
    EXPECT_EQ(w.projected[row_current], p[2]);
    // The backward shift undoes the forward one, and the projected rows must turn together with
    // the heights or the two would describe different rows.
    shift_window_backward();
    EXPECT_EQ(w.mount[row_previous], m[0]);
    EXPECT_EQ(w.mount[row_current], m[1]);
    EXPECT_EQ(w.projected[row_next], p[2]);
}
