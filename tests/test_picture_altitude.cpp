// A picture turned into heights, by intensity or by palette index.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/command_loop.h"
#include "app/program.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "image/picture.h"
#include "image/picture_altitude.h"
#include "image/png_out.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/gadget.h"

class PictureAltitude : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        answer_at_once();  // "Intensity"
    }
    // A 320 x 200 picture of one palette entry with the given colour, kept in ZELTA.TMP.
    void keep_picture(uint8_t index, const uint8_t rgb[3], void (*draw)() = nullptr) {
        select_driver(0);
        set_picture_mode();
        uint8_t pal[768] = {};
        std::memcpy(pal + 3 * index, rgb, 3);
        picture_set_palette(pal, 0, 256);
        for (int y = 0; y < 200; ++y) picture_fill_row(0, 320, y, index);
        if (draw) draw();
        ASSERT_EQ(save_picture_file(temp_paths.picture), 1);
    }
    int16_t at(int row, int column) { return cell(grids.mount, row, column); }
};

TEST_F(PictureAltitude, OneColourGivesAFlatLandscape) {
    struct Case { uint8_t index; uint8_t rgb[3]; int mode; int16_t height; };
    const Case cases[] = {
        {0, {63, 63, 63}, 1, 4032},  // white
        {0, {0, 63, 0}, 1, 2368},    // (59 * 63) / 100 = 37
        {0, {10, 20, 30}, 0, 0},     // colour mode: the index
        {7, {10, 20, 30}, 0, 112},
    };
    for (const Case& c : cases) {
        keep_picture(c.index, c.rgb);
        picture_to_altitude(c.mode);
        make_mount_resident();
        for (int i = 0; i < grid_cells; i += 97) ASSERT_EQ(grids.mount[i], c.height) << int(c.index);
        EXPECT_EQ(grids.swap.mount_changed, 1);
    }
}

TEST_F(PictureAltitude, SamplesTheLeftAndTopOfEachShare) {
    // columns of the picture numbered by their own x, rows by y: colour mode
    select_driver(0);
    set_picture_mode();
    uint8_t row[320];
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) row[x] = static_cast<uint8_t>(x < 250 ? x : y);
        picture_write_row(0, 320, y, row);
    }
    ASSERT_EQ(save_picture_file(temp_paths.picture), 1);
    answer_on_screen();
    input_click(368 - 8 * 5 + 4, 84);  // "Color", the second answer of the key's question
    dispatch_event(event_picture_to_altitude, 0, 0);
    make_mount_resident();
    EXPECT_EQ(at(0, 1), 1 * 16);    // (320 * 1) / 258 = 1
    EXPECT_EQ(at(0, 2), 2 * 16);
    EXPECT_EQ(at(0, 128), 158 * 16);
    // grid row 257 - j samples picture row (200 * j) / 258; column 257 is x = 318
    for (int j : {0, 1, 2, 100, 257}) EXPECT_EQ(at(257 - j, 257), (200 * j) / 258 * 16) << j;
}

TEST_F(PictureAltitude, WithoutAPictureTheMessageBecomesARaisedBand) {
    std::remove(temp_paths.picture);
    picture_to_altitude(1);
    make_mount_resident();
    // "No image rendered!" at text row 1, column 1 of the 8 x 8 cells of 320 x 200
    int raised = 0, outside = 0;
    for (int r = 0; r <= 257; ++r)
        for (int c = 0; c <= 257; ++c) {
            if (at(r, c) == 0) continue;
            const int y = (200 * (257 - r)) / 258, x = (320 * c) / 258;
            if (y >= 8 && y < 16 && x >= 8 && x < 8 + 18 * 8)
                ++raised;
            else
                ++outside;
        }
    EXPECT_GT(raised, 100);
    EXPECT_EQ(outside, 0);
}

TEST_F(PictureAltitude, KeyEightRunsTheRefreshOfANewLandscape) {
    const uint8_t white[3] = {63, 63, 63};
    keep_picture(0, white);
    settings.vertical_scale = settings.applied_vertical_scale = 2.0f;
    settings.shade_valid_step = 8;
    dispatch_event(135, 0, 0);
    EXPECT_FLOAT_EQ(settings.vertical_scale, 1.0f);
    EXPECT_EQ(settings.shade_valid_step, 256);
    EXPECT_EQ(grids.range.highest, 4032);
    EXPECT_EQ(host_video().mode, 0x12);  // the panel is back
}

// What a user would try: render, turn the picture into heights, render the
// new landscape. Both pictures are kept under screens/ for a person to see.
TEST_F(PictureAltitude, RenderConvertAndRenderAgain) {
    host_make_directory("screens");
    command_generate(12345);
    ASSERT_EQ(render_picture(false), 1);
    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
    ASSERT_EQ(write_png("screens/round_trip_picture.png").code, 1);
    dispatch_event(135, 0, 0);  // Intensity
    EXPECT_GT(grids.range.highest, grids.range.lowest);
    ASSERT_EQ(render_picture(false), 1);
    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
    ASSERT_EQ(write_png("screens/round_trip_landscape.png").code, 1);
}
