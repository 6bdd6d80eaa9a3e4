// Picture drivers: the driver table, the VESA banks and windows, and the
// kept picture in ZELTA.TMP.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/program.h"
#include "core/paths.h"
#include "image/picture.h"
#include "image/png_out.h"
#include "support/harness.h"

namespace {

// Drives the picture drivers through the host display and checks what reaches its linear memory,
// the DAC and the kept picture file. The usual order is to select a driver, which fills in
// picture, enter its mode, draw through the picture calls, then compare linear memory with the
// formula below. A test that changes config calls host_init again before selecting. The formula
// makes a misplaced bank show: at 640 columns, one bank of 65,536 bytes is 102 rows and 256
// columns, which shifts the value by 47; without the x >> 8 term, columns 256 apart would be
// equal.
uint8_t pattern(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x >> 8)); }

// Rows go from top to bottom, so on a banked mode the write window is left on the picture's last
// bank. Tests that count window calls rely on that.
void paint_pattern() {
    std::vector<uint8_t> row(static_cast<size_t>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) row[static_cast<size_t>(x)] = pattern(x, y);
        picture_write_row(0, picture.width, y, row.data());
    }
}

// Reads the memory directly, past the bank windows, so looking at a pixel neither moves a bank nor
// depends on the selected one. The row length is that of the selected driver, so its mode must
// already be entered.
uint8_t linear_at(int x, int y) { return host_video().linear[y * picture.width + x]; }

bool pattern_shown() {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (linear_at(x, y) != pattern(x, y)) return false;
    return true;
}

// The contents do not matter, only that the file exists. A failed ASSERT_NE leaves this helper
// only, and the calling test goes on.
void touch(const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old picture", f);
    std::fclose(f);
}

}  // namespace

// Width and height must both fit: 800 x 480 has a height driver 2 could hold, but its width needs
// driver 3. One column or row past the largest mode gives -1, and so does 200 x 5000, which is
// narrow enough for every driver but too tall.
TEST(PictureSize, SmallestDriverThatHoldsTheSize) {
    struct Case { int w, h, driver; };
    const Case cases[] = {{320, 200, 0}, {1, 1, 0},     {321, 200, 1},   {320, 201, 1},
                          {640, 400, 1}, {640, 401, 2}, {640, 480, 2},   {800, 480, 3},
                          {800, 600, 3}, {801, 600, 4}, {1024, 768, 4},  {1025, 768, -1},
                          {1024, 769, -1}, {200, 5000, -1}};
    for (const Case& c : cases) EXPECT_EQ(driver_for_size(c.w, c.h), c.driver) << c.w << "x" << c.h;
}

class Picture : public Headless {};

TEST_F(Picture, EachDriverSetsItsModeSizeAndExtents) {
    struct Case { int mode, w, h, a, b; };
    // The loop indexes this table by driver number, so a new driver needs a row here. extent_b is
    // 7/8 of extent_a for the first two modes and equal to it for the other three.
    const Case cases[] = {{0x13, 320, 200, 320, 280},    {0x100, 640, 400, 640, 560},
                          {0x101, 640, 480, 640, 640},   {0x103, 800, 600, 800, 800},
                          {0x105, 1024, 768, 1024, 1024}};
    for (int n = 0; n < picture_driver_count; ++n) {
        const Case& c = cases[n];
        const int shown = host_video().mode;
        ASSERT_EQ(select_driver(n), 1) << n;
        EXPECT_EQ(picture.index, n);
        EXPECT_EQ(picture.mode, c.mode);
        EXPECT_EQ(picture.width, c.w);
        EXPECT_EQ(picture.height, c.h);
        EXPECT_EQ(picture.extent_a, c.a);
        EXPECT_EQ(picture.extent_b, c.b);
        EXPECT_EQ(host_video().mode, shown) << "selecting does not enter the mode";
        EXPECT_EQ(set_picture_mode(), 1);
        EXPECT_EQ(host_video().mode, c.mode);
        EXPECT_EQ(host_video().width, c.w);
        EXPECT_EQ(host_video().height, c.h);
        paint_pattern();
        EXPECT_TRUE(pattern_shown()) << n;
        std::vector<uint8_t> row(static_cast<size_t>(c.w));
        // pattern_shown reads linear memory only, so this sends the last row through the read path
        // as well. In 1024 x 768 that row lies in bank 11, the last of twelve.
        picture_read_row(0, c.w, c.h - 1, row.data());
        for (int x = 0; x < c.w; ++x) ASSERT_EQ(row[static_cast<size_t>(x)], pattern(x, c.h - 1)) << n;
    }
    // A number outside 0..4 is refused and leaves the last good selection, driver 4, in place.
    EXPECT_EQ(select_driver(5), -2);
    EXPECT_EQ(select_driver(-1), -2);
    EXPECT_EQ(picture.index, 4);
}

TEST_F(Picture, SelectingAnyDriverDeletesTheKeptPicture) {
    // The repeated 0 and 2 show that selecting the driver already in use deletes the file too.
    for (int n : {0, 0, 2, 2, 4, 1, 3, 0}) {
        touch(temp_paths.picture);
        ASSERT_TRUE(file_exists(temp_paths.picture));
        ASSERT_EQ(select_driver(n), 1);
        EXPECT_FALSE(file_exists(temp_paths.picture)) << n;
    }
    // so "View" afterwards has nothing to show
    set_picture_mode();
    EXPECT_EQ(show_picture_file(temp_paths.picture), -2);
}

TEST_F(Picture, UnavailableVesaModeChangesNothing) {
    config.vesa_modes_missing = 1u << 3;  // no 800 x 600
    host_init(config);
    EXPECT_EQ(vesa_mode_available(0x103), -2);
    EXPECT_EQ(vesa_mode_available(0x101), 1);
    EXPECT_EQ(vesa_mode_available(0x107), -2);  // not in the list
    ASSERT_EQ(select_driver(2), 1);
    // Created after driver 2 is selected, because a successful selection would delete it.
    touch(temp_paths.picture);
    // The refusal has to come before anything is changed: the checks below find driver 2's mode,
    // size, extent and row operations still in picture, and the file still on disk.
    EXPECT_EQ(select_driver(3), -2);
    EXPECT_EQ(picture.index, 2);
    EXPECT_EQ(picture.mode, 0x101);
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    EXPECT_EQ(picture.extent_b, 640);
    EXPECT_EQ(picture.ops.write_row, vesa_picture_ops.write_row);
    EXPECT_TRUE(file_exists(temp_paths.picture)) << "the kept picture stays";
}

TEST_F(Picture, VesaPictureSavedInFiveBanksAndShownAgain) {
    ASSERT_EQ(select_driver(2), 1);
    ASSERT_EQ(set_picture_mode(), 1);
    uint8_t palette[768];
    // Masked to six bits because the DAC keeps no more; larger values would not compare equal
    // after the round trip.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 5) & 63);
    picture_set_palette(palette, 0, 256);
    paint_pattern();
    set_picture_mode();  // forgets the banks the painting left selected
    picture_set_palette(palette, 0, 256);
    // Cleared directly, without touching a window, so the pattern found later can only come from
    // the second painting.
    std::memset(host_video().linear, 0, 640 * 480);
    paint_pattern();

    const uint64_t calls = host_vesa_window_calls();
    ASSERT_EQ(save_picture_file(temp_paths.picture), 1);
    // 307,200 = 4 x 65,536 + 45,056: banks 0..4, each selected once after
    // the painting left bank 4 in the write window.
    EXPECT_EQ(host_vesa_window_calls() - calls, 5u);
    const std::vector<uint8_t> file = read_file(temp_paths.picture);
    // The palette's 768 bytes come first, then the pixels row by row without padding.
    ASSERT_EQ(file.size(), 768u + 307200u);
    EXPECT_EQ(std::memcmp(file.data(), palette, 768), 0);
    bool same = true;
    for (int y = 0; y < 480 && same; ++y)
        for (int x = 0; x < 640 && same; ++x) same = file[768 + y * 640 + x] == pattern(x, y);
    EXPECT_TRUE(same);

    // "View": the mode is entered afresh and the picture comes back.
    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
    EXPECT_EQ(host_video().mode, 0x101);
    EXPECT_TRUE(pattern_shown());
    uint8_t shown[768];
    picture_get_palette(shown, 0, 256);
    EXPECT_EQ(std::memcmp(shown, palette, 768), 0);
}

TEST_F(Picture, VgaPictureRoundTrip) {
    ASSERT_EQ(select_driver(0), 1);
    ASSERT_EQ(set_picture_mode(), 1);
    EXPECT_EQ(host_video().mode, 0x13);
    paint_pattern();
    ASSERT_EQ(save_picture_file(temp_paths.picture), 1);
    EXPECT_EQ(file_size(temp_paths.picture), 768 + 64000);
    // Entering the mode again removes the picture. The check that the pattern is gone keeps the
    // last comparison from passing on pixels left over from the painting.
    set_picture_mode();
    EXPECT_FALSE(pattern_shown());
    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
    EXPECT_TRUE(pattern_shown());
}

TEST_F(Picture, MissingPictureShowsTheMessage) {
    ASSERT_EQ(select_driver(0), 1);
    // The test itself never calls set_picture_mode, so showing must enter mode 0x13 even when
    // there is no file to show.
    EXPECT_EQ(show_picture_file(path("NONE.TMP").c_str()), -2);
    EXPECT_EQ(host_video().mode, 0x13);
    // "No image rendered!" in the 8 x 8 cells of text row 1 from column 1
    int lit = 0, outside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // The message has 18 characters, so its cells cover columns 8..151 and rows 8..15.
            const bool in_text = y >= 8 && y < 16 && x >= 8 && x < 8 + 18 * 8;
            if (linear_at(x, y) != 0) (in_text ? lit : outside)++;
        }
    // A loose lower bound, so the test does not depend on the exact shapes of the letters.
    EXPECT_GT(lit, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(Picture, SavingToAnImpossiblePathFails) {
    ASSERT_EQ(select_driver(0), 1);
    set_picture_mode();
    EXPECT_EQ(save_picture_file(path("no/such/dir/ZELTA.TMP").c_str()), -2);
}

TEST_F(Picture, SharedWindowReselectsTheBankOnEveryAlternation) {
    config.vesa_shared_window = true;
    host_init(config);
    ASSERT_EQ(select_driver(2), 1);
    ASSERT_EQ(set_picture_mode(), 1);
    EXPECT_EQ(picture.vesa.read_window, 0);
    EXPECT_EQ(picture.vesa.write_window, 0);
    uint8_t row[640], back[640];
    for (int i = 0; i < 640; ++i) row[i] = static_cast<uint8_t>(i);
    // rows 110..200 lie within bank 1
    uint64_t calls = host_vesa_window_calls();
    // Row 110 starts at 110 * 640 = 70,400, in bank 1. The mode set left the window on bank 0, so
    // this write makes the one call and the next write makes none.
    picture_write_row(0, 640, 110, row);
    picture_write_row(0, 640, 111, row);
    EXPECT_EQ(host_vesa_window_calls() - calls, 1u) << "a bank already there is not selected again";
    // Reads and writes all lie in bank 1, yet each pass costs two calls: with one window serving
    // both roles, a change of role selects the bank again even when it is the same one.
    for (int k = 0; k < 6; ++k) {
        calls = host_vesa_window_calls();
        picture_read_row(0, 640, 110 + k, back);
        picture_write_row(0, 640, 120 + k, row);
        EXPECT_EQ(host_vesa_window_calls() - calls, 2u) << k;
    }
    // the read came through the bank it asked for
    picture_read_row(0, 640, 120, back);
    EXPECT_EQ(std::memcmp(back, row, 640), 0);
    // a bank left in the other role is not trusted: reading bank 0 moves
    // the shared window, so the next write to bank 1 must select it again
    picture_read_row(0, 640, 0, back);
    // Row 130 starts at 83,200, which is offset 17,664 in bank 1. Without a new selection the
    // bytes would land at that offset in bank 0.
    picture_write_row(0, 640, 130, row);
    EXPECT_EQ(std::memcmp(host_video().linear + 130 * 640, row, 640), 0);
    EXPECT_EQ(linear_at(5, 0), 0);
}

TEST_F(Picture, SeparateWindowsTakeTheirRolesFromTheModeInformation) {
    config.vesa_shared_window = false;
    host_init(config);
    ASSERT_EQ(select_driver(4), 1);
    ASSERT_EQ(set_picture_mode(), 1);
    EXPECT_EQ(picture.vesa.write_window, 0);
    EXPECT_EQ(picture.vesa.read_window, 1);
    EXPECT_EQ(picture.vesa.read_segment, 0xA000);
    EXPECT_EQ(picture.vesa.granularity_factor, 1);
    paint_pattern();
    EXPECT_TRUE(pattern_shown());
    ASSERT_EQ(save_picture_file(temp_paths.picture), 1);
    // 1024 x 768 is 786,432 bytes, exactly twelve full banks, so the picture ends right on a bank
    // boundary.
    EXPECT_EQ(file_size(temp_paths.picture), 768 + 1024 * 768);
    set_picture_mode();
    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
    EXPECT_TRUE(pattern_shown());
}

TEST_F(Picture, RowsCrossingABankBoundary) {
    for (bool shared : {true, false}) {
        config.vesa_shared_window = shared;
        host_init(config);
        ASSERT_EQ(select_driver(3), 1);
        ASSERT_EQ(set_picture_mode(), 1);
        // 800 x 600: row 81 runs from 64,800 to 65,599
        uint8_t row[800], back[800];
        for (int i = 0; i < 800; ++i) row[i] = static_cast<uint8_t>(255 - i);
        picture_write_row(0, 800, 81, row);
        EXPECT_EQ(std::memcmp(host_video().linear + 81 * 800, row, 800), 0) << shared;
        picture_read_row(0, 800, 81, back);
        EXPECT_EQ(std::memcmp(back, row, 800), 0) << shared;
        // The boundary at 65,536 falls on column 736 of this row. Column 735 is the last byte of
        // bank 0 and column 799 lies in bank 1, so the checks cover both parts of the split fill.
        // Column 699, just before it, must keep its old value, 68.
        picture_fill_row(700, 100, 81, 9);
        EXPECT_EQ(linear_at(735, 81), 9);
        EXPECT_EQ(linear_at(799, 81), 9);
        EXPECT_EQ(linear_at(699, 81), row[699]);
        // The last pixel is at offset 479,999, in bank 7.
        picture_put_pixel(799, 599, 77);
        EXPECT_EQ(linear_at(799, 599), 77);
    }
}

TEST_F(Picture, ModeSetForgetsTheSelectedBanks) {
    ASSERT_EQ(select_driver(2), 1);
    ASSERT_EQ(set_picture_mode(), 1);
    picture_fill_row(0, 640, 479, 5);  // bank 4 now in the window
    ASSERT_EQ(set_picture_mode(), 1);  // the card puts the window back on bank 0
    // Row 479 starts at 306,560, offset 44,416 in bank 4. If bank 4 were still remembered as
    // selected, this fill would skip the window call and land at that offset in bank 0. The new
    // value 6 tells it from the earlier fill with 5.
    picture_fill_row(0, 640, 479, 6);
    EXPECT_EQ(linear_at(0, 479), 6);
    EXPECT_EQ(linear_at(0, 0), 0);
}

TEST_F(Picture, RowOperationsStayInsideThePicture) {
    ASSERT_EQ(select_driver(0), 1);
    ASSERT_EQ(set_picture_mode(), 1);
    uint8_t row[16];
    for (int i = 0; i < 16; ++i) row[i] = static_cast<uint8_t>(100 + i);
    picture_write_row(-5, 10, 3, row);  // columns 0..4 from source 5..9
    for (int x = 0; x < 5; ++x) EXPECT_EQ(linear_at(x, 3), 105 + x);
    EXPECT_EQ(linear_at(5, 3), 0);
    // Columns 315..319 take source bytes 0..4, so column 319 holds 104. Without the limit the rest
    // would run on into the start of row 4.
    picture_write_row(315, 16, 3, row);  // only to the end of the row
    EXPECT_EQ(linear_at(319, 3), 104);
    EXPECT_EQ(linear_at(0, 4), 0);
    // The value 7 is written by no other call here, so a single 7 in the picture means that one of
    // these three calls was not refused. Unchecked, the pixel at column 320 would appear at column
    // 0 of row 1.
    picture_fill_row(0, 320, 200, 7);
    picture_fill_row(0, 320, -1, 7);
    picture_put_pixel(320, 0, 7);
    for (int i = 0; i < 320 * 200; ++i)
        ASSERT_NE(host_video().linear[i], 7) << i;
    // The first byte past the picture, where a fill of row 200 would begin.
    EXPECT_EQ(host_video().linear[320 * 200], 0);
}

TEST_F(Picture, PaletteInAndOut) {
    ASSERT_EQ(select_driver(1), 1);
    ASSERT_EQ(set_picture_mode(), 1);
    const uint8_t entries[6] = {1, 2, 3, 0x7F, 0x40, 63};
    picture_set_palette(entries, 254, 2);
    uint8_t back[6];
    picture_get_palette(back, 254, 2);
    const uint8_t want[6] = {1, 2, 3, 63, 0, 63};  // six bits reach the DAC
    EXPECT_EQ(std::memcmp(back, want, 6), 0);

    uint8_t six[768], eight[768];
    for (int i = 0; i < 768; ++i) six[i] = static_cast<uint8_t>(i & 63);
    palette_to_8bit(six, eight);
    EXPECT_EQ(eight[0], 0);
    EXPECT_EQ(eight[1], 4);
    // This conversion only multiplies by four, so full intensity becomes 252, not 255. The PNG
    // output widens its colours differently.
    EXPECT_EQ(eight[63], 252);
}

TEST_F(Picture, FlashInvertsTheBackgroundAndPutsItBack) {
    ASSERT_EQ(select_driver(0), 1);
    ASSERT_EQ(set_picture_mode(), 1);
    const uint8_t black[3] = {1, 2, 60};
    picture_set_palette(black, 0, 1);
    // A known starting time, so that the last check can show the flash lasted at least two ticks.
    // The inverted colour itself is not sampled, only the restored one.
    host_set_clock(1000);
    flash_background();
    uint8_t back[3];
    picture_get_palette(back, 0, 1);
    EXPECT_EQ(std::memcmp(back, black, 3), 0);
    EXPECT_GE(host_clock_ticks(), 1002u);
}

TEST_F(Picture, FailedPngWriteGivesNoMessageOfLibpng) {
    // libpng warns, then gives up, on the first three headers; the last
    // image meets a file size limit (EFBIG, as a full disk gives ENOSPC)
    struct Case {
        const char* what;
        int width, height;
        rlim_t file_limit;  // 0: none
    };
    const Case cases[] = {
        {"no columns", 0, 4, 0},
        {"no rows", 4, 0, 0},
        {"wider than libpng takes", 2'000'000, 1, 0},
        {"write error", 64, 64, 4096},
    };
    // Large enough for the 64 x 64 case only. The two-million-column case would need 6,000,000
    // bytes, so it must be refused before its pixels are read.
    std::vector<uint8_t> rgb(64 * 64 * 3);
    uint32_t noise = 1;
    // Noise hardly compresses, so the 12,288 bytes stay well above the 4,096-byte limit once
    // encoded. The unsigned product wraps by design.
    for (uint8_t& b : rgb) b = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
    for (const Case& c : cases) {
        const std::string p = path("refused.png");
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default SIGXFSZ ends the process; ignored, it lets the oversized write fail with
        // EFBIG instead.
        void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        if (c.file_limit) {
            // Only the soft limit is lowered, so the old value can be put back without privileges.
            rlimit small = old;
            small.rlim_cur = c.file_limit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        testing::internal::CaptureStderr();
        const bool written = host_write_png(p.c_str(), c.width, c.height, rgb.data());
        const std::string printed = testing::internal::GetCapturedStderr();
        // The limit and the handler are restored before the checks, so a failed check cannot leave
        // them in force for later cases or tests.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(printed, "") << c.what;
        EXPECT_FALSE(written) << c.what;
        // A failed write must also remove what it had begun, as in the last case, where the file
        // is opened and partly written.
        EXPECT_FALSE(file_exists(p)) << c.what;
    }
}

TEST_F(Picture, PictureAsPngShowsTheDacColours) {
    ASSERT_EQ(select_driver(1), 1);
    ASSERT_EQ(set_picture_mode(), 1);
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 11) & 63);
    picture_set_palette(palette, 0, 256);
    paint_pattern();
    const std::string p = path("out.png");
    ASSERT_EQ(write_png(p.c_str()).code, 1);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, p.c_str()), 0);
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 400u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    int wrong = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 3; ++c) {
                const int six = palette[pattern(x, y) * 3 + c];
                // Six bits become eight by repeating the top two at the bottom: 63 gives 255 and
                // 32 gives 130. Mismatches are counted, so a fault gives one message instead of up
                // to 768,000.
                wrong += rgb[static_cast<size_t>((y * 640 + x) * 3 + c)] != ((six << 2) | (six >> 4));
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(write_png(path("no/dir/out.png").c_str()).code, -2);
}
