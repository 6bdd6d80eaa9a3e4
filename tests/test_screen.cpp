// The panel screen layer: mode and palette, the drawing primitives, the
// bit-plane copies, the keyboard, the clock's visual bell and the pointer.
#include <gtest/gtest.h>

#include <cstring>

#include "app/panel.h"
#include "app/program.h"
#include "host/backend.h"
#include "support/panel_screen.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// Every pixel the colour `c`, through the primitives' own fill.
void paint_screen(int c) { fill_box(0, 0, 639, 479, c); }

// A screen with every colour on it, so that inversions and untouched pixels show.
void paint_stripes() {
    // Each colour fills a band of three rows, and the sixteen bands repeat every 48 rows, ten
    // times down the screen.
    for (int y = 0; y < 480; ++y)
        draw_line(0, static_cast<int16_t>(y), 639, static_cast<int16_t>(y), (y / 3) % 16);
}

}  // namespace

using Screen = PanelScreen;

TEST_F(Screen, PanelModeLoadsThePaletteAndEmptiesTheGadgetLists) {
    Gadget g;
    // Both lists are made non-empty first, so that finding them null proves the mode set cleared
    // them.
    gadgets.primary = gadgets.secondary = &g;
    set_panel_mode();
    EXPECT_EQ(host_video().mode, panel_mode);
    EXPECT_EQ(gadgets.primary, nullptr);
    EXPECT_EQ(gadgets.secondary, nullptr);
    EXPECT_EQ(std::memcmp(host_video().dac, panel_palette, sizeof panel_palette), 0);
    uint8_t rgb[6];
    // Two registers from 14 on, three bytes each: rgb[0] is the red of register 14 and rgb[5] the
    // blue of register 15.
    read_dac(14, 2, rgb);
    EXPECT_EQ(rgb[0], 40);
    EXPECT_EQ(rgb[5], 48);
}

TEST_F(Screen, TheModeFoundAtStartIsSavedOnceAndRestored) {
    EXPECT_EQ(screen.saved_video_mode, text_mode);
    // The fixture is already in panel mode here. If this second call saved the mode it finds,
    // restore_video_mode() would go back to the panel instead of text.
    set_panel_mode();  // again, from mode 0x12
    EXPECT_EQ(screen.saved_video_mode, text_mode);
    restore_video_mode();
    EXPECT_EQ(host_video().mode, text_mode);
}

using ScreenAtStart = Headless;

// Runs on the plain headless fixture, so draw_panel() is what first asks for the missing mode.
// Output is captured before the call because the message is printed on the way out.
TEST_F(ScreenAtStart, WithoutPanelModeTheProgramEndsWithCode20) {
    config.panel_mode_present = false;
    host_reconfigure(config);
    testing::internal::CaptureStdout();
    EXPECT_EQ(exit_code_of([] { draw_panel(); }), 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VGA mode 0x12 not found!\n");
}

TEST_F(Screen, PixelValueSixShowsDacRegisterFour) {
    // The difference is only in what is displayed: reading the pixel back still gives 6, not 4.
    for (int v = 0; v < 16; ++v) EXPECT_EQ(host_dac_index_for_pixel(v), v == 6 ? 4 : v) << v;
    plot_pixel(10, 10, 6);
    EXPECT_EQ(read_pixel(10, 10), 6);
}

TEST_F(Screen, PlotAndReadUseTheLowFourBits) {
    // 0x1A is 26, and its low four bits are 10. The neighbours are read to show that setting one
    // pixel leaves the others in its byte alone.
    plot_pixel(3, 4, 0x1A);
    EXPECT_EQ(read_pixel(3, 4), 10);
    EXPECT_EQ(read_pixel(2, 4), 0);
    EXPECT_EQ(read_pixel(4, 4), 0);
}

TEST_F(Screen, LineWithEqualEndsSetsOnePixel) {
    const Planes before = planes_now();
    draw_line(77, 51, 77, 51, 9);
    EXPECT_EQ(changed_pixels(before, planes_now()), 1);
    EXPECT_EQ(read_pixel(77, 51), 9);
}

TEST_F(Screen, LinesIncludeBothEndsInEitherOrder) {
    struct Case {
        int16_t x1, y1, x2, y2;
        int pixels;
    };
    // The expected count is the longer of the two distances plus one: from (100,100) to (140,110)
    // that is 40 + 1 = 41.
    const Case cases[] = {
        {10, 20, 30, 20, 21},   // horizontal
        {30, 20, 10, 20, 21},   // the same, right to left
        {5, 40, 5, 10, 31},     // vertical, upwards
        {100, 100, 140, 110, 41},  // shallow: one pixel per column
        {100, 100, 110, 140, 41},  // steep: one pixel per row
        {200, 200, 150, 150, 51},  // diagonal, backwards
    };
    for (const Case& c : cases) {
        // The screen is cleared for each case, since a pixel already holding 7 from an earlier
        // line would not count as changed.
        paint_screen(0);
        const Planes before = planes_now();
        draw_line(c.x1, c.y1, c.x2, c.y2, 7);
        EXPECT_EQ(changed_pixels(before, planes_now()), c.pixels) << c.x1 << "," << c.y1;
        EXPECT_EQ(read_pixel(c.x1, c.y1), 7);
        EXPECT_EQ(read_pixel(c.x2, c.y2), 7);
    }
}

TEST_F(Screen, OnlyMinusOneIsExclusiveOr) {
    paint_screen(3);
    // The low four bits of -1 are 15, so if it were treated like other colours the line would come
    // out as 15 instead of inverting to 12.
    draw_line(0, 0, 9, 0, -1);
    EXPECT_EQ(read_pixel(4, 0), 12);  // 15 - 3
    draw_line(0, 1, 9, 1, -2);        // low four bits: colour 14
    EXPECT_EQ(read_pixel(4, 1), 14);
    draw_line(0, 2, 9, 2, 0x2B);
    EXPECT_EQ(read_pixel(4, 2), 11);
}

TEST_F(Screen, ExclusiveOrTwiceRestoresTheScreen) {
    paint_stripes();
    const Planes before = planes_now();
    // The lines cover both diagonals, a column drawn upwards, a row, a nearly vertical line and a
    // single point. Each pixel must be inverted exactly once per call; one inverted twice would
    // show no change.
    const int16_t lines[][4] = {{0, 0, 639, 479}, {639, 0, 0, 479}, {20, 300, 20, 5},
                                {3, 77, 600, 77}, {300, 300, 301, 479}, {8, 8, 8, 8}};
    for (const auto& l : lines) {
        draw_line(l[0], l[1], l[2], l[3], -1);
        EXPECT_GT(changed_pixels(before, planes_now()), 0);
        draw_line(l[0], l[1], l[2], l[3], -1);
        EXPECT_EQ(changed_pixels(before, planes_now()), 0) << l[0] << "," << l[1];
    }
    draw_line(3, 77, 600, 77, -1);
    // For a four-bit value, 15 - v is the same as inverting all its bits. Row 77 has colour 25 %
    // 16 = 9 and so must read 6.
    for (int x = 3; x <= 600; ++x) EXPECT_EQ(read_pixel(static_cast<int16_t>(x), 77), 15 - pixel_of(before, x, 77));
}

TEST_F(Screen, FillBoxRowsBetweenTheCornersAndNothingUpsideDown) {
    const Planes blank = planes_now();
    // The rows run from y1 to y2 and are not swapped, so a box with y1 greater than y2 is empty.
    fill_box(10, 30, 20, 29, 5);  // y1 > y2
    EXPECT_EQ(changed_pixels(blank, planes_now()), 0);
    // Each row is drawn whichever way its ends are given, so swapped columns still fill: 11
    // columns by 3 rows make 33 pixels.
    fill_box(20, 10, 10, 12, 5);  // x1 > x2: still each row from 10 to 20
    EXPECT_EQ(changed_pixels(blank, planes_now()), 33);
    EXPECT_EQ(changed_outside(blank, planes_now(), 10, 10, 20, 12), 0);
    EXPECT_EQ(read_pixel(10, 10), 5);
    EXPECT_EQ(read_pixel(20, 12), 5);
}

TEST_F(Screen, FillBoxLeavesThePointerAsItWas) {
    // Compares with the count found before the call, so each hide during the fill must be matched
    // by a show.
    const int shown = host_mouse_hide_count();
    fill_box(0, 0, 100, 100, 4);
    EXPECT_EQ(host_mouse_hide_count(), shown);
}

TEST_F(Screen, PixelRowTakesOneColourPerPixel) {
    // 0x13 checks that only the low four bits are used, giving 3. The final 0 must overwrite the
    // background of 9, as zero is a colour here and not a gap.
    const uint8_t colours[] = {1, 2, 0x13, 15, 0};
    paint_screen(9);
    draw_pixel_row(13, 5, 100, colours);
    EXPECT_EQ(read_pixel(12, 100), 9);
    EXPECT_EQ(read_pixel(13, 100), 1);
    EXPECT_EQ(read_pixel(15, 100), 3);
    EXPECT_EQ(read_pixel(16, 100), 15);
    EXPECT_EQ(read_pixel(17, 100), 0);
    EXPECT_EQ(read_pixel(18, 100), 9);
}

// A mode set clears the planes without touching them when nothing was drawn
// since the last clear: every way of drawing must count as drawing.
TEST_F(Screen, WhateverWasDrawnTheNextModeSetOrStartClears) {
    // Static, so that the lambda that writes it needs no capture; a lambda with captures would not
    // convert to the plain function pointer in the table.
    static const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const char* what;
        void (*draw)();
    } drawers[] = {
        {"pixel", [] { plot_pixel(5, 7, 9); }},
        {"row", [] { draw_line(3, 9, 40, 9, 6); }},
        {"column", [] { draw_line(3, 9, 3, 40, 6); }},
        {"exclusive-or", [] { draw_line(0, 0, 30, 20, -1); }},
        {"pixel row", [] {
             const uint8_t colours[3] = {1, 2, 3};
             draw_pixel_row(10, 3, 10, colours);
         }},
        {"plane bytes", [] { write_plane_bytes(16, 50, 3, 4, ones); }},
        {"glyph", [] { draw_text("Ab", 20, 30, 14, 11); }},
        {"BIOS character", [] { host_bios_put_char(2, 3, 'Z', 15); }},
    };
    const Planes blank{};
    for (const auto& d : drawers) {
        SCOPED_TRACE(d.what);
        d.draw();
        // Without this check a drawer that drew nothing would pass everything below.
        ASSERT_NE(planes_now(), blank);
        set_panel_mode();
        EXPECT_EQ(planes_now(), blank);
        // Filled with ones first, so the zeros must come from the read. The cleared planes are
        // thus seen through the byte read as well as through planes_now().
        uint8_t read[4] = {1, 1, 1, 1};
        read_plane_bytes(16, 50, 3, 4, read);
        EXPECT_EQ(std::memcmp(read, blank.data(), 4), 0);
        // Drawn once more, because the mode set has just emptied the planes and the host start
        // must be shown to clear them too.
        d.draw();
        host_init(config);
        EXPECT_EQ(planes_now(), blank);
        // Puts the panel mode back, so that the next drawer starts in it.
        ASSERT_TRUE(set_panel_mode());
    }
}

TEST_F(Screen, PlaneBytesSaveAndRestoreAnAreaPlaneByPlane) {
    paint_stripes();
    const Planes before = planes_now();
    uint8_t saved[4][10];
    // Column 21 lies in the third byte of the row, which begins at x = 16. With 80 bytes to a row,
    // that is offset 50 * 80 + 2.
    for (int p = 0; p < 4; ++p) read_plane_bytes(21, 50, p, 10, saved[p]);  // from the byte of x = 16
    EXPECT_EQ(saved[0][0], host_video().planes[0][50 * 80 + 2]);
    fill_box(0, 50, 639, 50, 0);
    const uint8_t ones[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Plane 2 holds the bit worth 4, so with the other planes empty the pixels read 4. Ten bytes
    // cover 80 pixels, x = 16 to 95, and 96 must stay untouched.
    write_plane_bytes(16, 50, 2, 10, ones);  // one plane only
    EXPECT_EQ(read_pixel(16, 50), 4);
    EXPECT_EQ(read_pixel(95, 50), 4);
    EXPECT_EQ(read_pixel(96, 50), 0);
    for (int p = 0; p < 4; ++p) write_plane_bytes(16, 50, p, 10, saved[p]);
    // Row 50 lies in a stripe of colour 0 (50 / 3 = 16, and 16 % 16 = 0), so the columns from 96
    // on, which were not saved, match as well. Choosing a row of another colour would change that.
    EXPECT_EQ(changed_outside(before, planes_now(), 0, 50, 15, 50), 0);
}

TEST_F(Screen, EmptyTextDrawsNothing) {
    const Planes before = planes_now();
    draw_text("", 100, 100, 14, 0);
    draw_shadow_text("", 100, 100, 0, 13, 12);
    EXPECT_EQ(changed_pixels(before, planes_now()), 0);
}

TEST_F(Screen, GlyphOffTheByteGridLeavesItsNeighboursAlone) {
    paint_screen(5);
    const Planes before = planes_now();
    const uint8_t ch = 'W';
    // From x = 13 three columns fall in the first byte and five in the second. The last argument,
    // 0, makes the cell opaque: clear bits are painted in the background colour 0.
    draw_glyph(ch, 13, 40, 14, 0, 0);  // spreads over the bytes of x 8..15 and 16..23
    EXPECT_EQ(changed_outside(before, planes_now(), 13, 40, 20, 55), 0);
    for (int r = 0; r < 16; ++r)
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(read_pixel(static_cast<int16_t>(13 + b), static_cast<int16_t>(40 + r)),
                      (bios_font_8x16[ch * 16 + r] & (0x80 >> b)) ? 14 : 0);
    // Transparent: the cell's other pixels stay as they were.
    paint_screen(5);
    // With 1 as the last argument the clear font bits leave the 5 beneath. The font holds 16 bytes
    // per character, one per row, with the leftmost pixel in the top bit.
    draw_glyph(ch, 13, 40, 14, 0, 1);
    for (int r = 0; r < 16; ++r)
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(read_pixel(static_cast<int16_t>(13 + b), static_cast<int16_t>(40 + r)),
                      (bios_font_8x16[ch * 16 + r] & (0x80 >> b)) ? 14 : 5);
}

TEST_F(Screen, TextCellsFollowEachOtherEightPixelsApart) {
    // Column 101 is not a multiple of 8, so each cell straddles two bytes and must still keep the
    // pixels of the one before it.
    draw_text("Zelta 2", 101, 200, 14, 0);
    EXPECT_EQ(text_at(101, 200, 7, 14), "Zelta 2");
}

TEST_F(Screen, ShadowTextStaysInItsFootprint) {
    const int x = 203, y = 150;
    const uint8_t ch = 'g';
    paint_screen(7);
    const Planes before = planes_now();
    draw_shadow_text("g", x, y, 0, 13, 12);
    // Two 8 x 16 cells, the shadow one pixel right and down of the text, cover 9 columns by 17
    // rows together.
    EXPECT_EQ(changed_outside(before, planes_now(), x, y, x + 8, y + 16), 0);
    // The shadow cell is opaque; the text cell adds only its set bits.
    auto bit = [&](int r, int b) { return r >= 0 && r < 16 && b >= 0 && b < 8 && (bios_font_8x16[ch * 16 + r] & (0x80 >> b)); };
    for (int py = y; py <= y + 16; ++py) {
        for (int px = x; px <= x + 8; ++px) {
            int want = 7;
            // The order matters: the shadow cell replaces the screen with 13 or 12, then set text
            // bits go over it as 0. The first row and column lie outside the shadow cell, so they
            // stay 7 where the text has no bit.
            if (px >= x + 1 && py >= y + 1) want = bit(py - y - 1, px - x - 1) ? 13 : 12;
            if (bit(py - y, px - x)) want = 0;
            EXPECT_EQ(read_pixel(static_cast<int16_t>(px), static_cast<int16_t>(py)), want) << px << "," << py;
        }
    }
}

TEST_F(Screen, HeadingIsBlackTextWithAHighlightShadowOnTheFace) {
    paint_screen(12);
    draw_heading(16, 48, "About");
    EXPECT_EQ(text_at(16, 48, 5, 0), "About");
    // The fifth shadow cell spans x = 49 to 56 and y = 49 to 64, so (56, 64) is its last pixel.
    EXPECT_EQ(read_pixel(16 + 8 * 5, 48 + 16), 12);  // the last shadow cell's corner, face colour
}

TEST_F(Screen, XorRectangleKeepsOneMarkerAndMovesIt) {
    paint_stripes();
    const Planes clean = planes_now();
    // The marker is drawn by inversion and its corners are remembered, so the next call can erase
    // it by inverting the same pixels again.
    xor_rectangle(10, 20, 110, 70);
    const Planes marked = planes_now();
    EXPECT_EQ(read_pixel(50, 20), 15 - pixel_of(clean, 50, 20));  // top side
    EXPECT_EQ(read_pixel(110, 45), 15 - pixel_of(clean, 110, 45));  // right side
    EXPECT_EQ(read_pixel(50, 45), pixel_of(clean, 50, 45));        // inside
    EXPECT_EQ(changed_outside(clean, marked, 10, 20, 110, 70), 0);
    const int16_t remembered[4] = {10, 20, 110, 70};
    EXPECT_EQ(std::memcmp(screen.xor_rect, remembered, sizeof remembered), 0);

    // A plain second inversion would leave nothing on the screen; the call erases the old marker
    // and draws it anew, so the picture ends unchanged.
    xor_rectangle(10, 20, 110, 70);  // the same again: one marker stays
    EXPECT_EQ(changed_pixels(marked, planes_now()), 0);

    xor_rectangle(200, 200, 300, 260);  // moved: the old one is gone
    EXPECT_EQ(changed_outside(clean, planes_now(), 200, 200, 300, 260), 0);
    EXPECT_GT(changed_pixels(clean, planes_now()), 0);

    // Column 640 is one past the last. The old marker still has to go, and the remembered corners
    // become -1, so that a later call has nothing to erase.
    xor_rectangle(640, 200, 300, 260);  // off the screen: only erases
    EXPECT_EQ(changed_pixels(clean, planes_now()), 0);
    for (int16_t c : screen.xor_rect) EXPECT_EQ(c, -1);
    xor_rectangle(5, 5, 5, 479 + 1);  // y2 = 480 draws nothing either
    EXPECT_EQ(changed_pixels(clean, planes_now()), 0);
    EXPECT_EQ(host_mouse_hide_count(), 0);
}

TEST_F(Screen, CircleGoesThroughItsFourPoles) {
    const Planes before = planes_now();
    draw_circle(300, 240, 50, 11);
    for (auto [x, y] : {std::pair{350, 240}, {300, 290}, {250, 240}, {300, 190}})
        EXPECT_EQ(read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), 11) << x << "," << y;
    // The centre stays 0: the circle is an outline, not a disc.
    EXPECT_EQ(read_pixel(300, 240), 0);
    EXPECT_EQ(changed_outside(before, planes_now(), 250, 190, 350, 290), 0);
}

TEST_F(Screen, FlashBlinksColourZeroForTwoTicks) {
    host_set_clock(1000);
    flash_screen();
    // The clock starts at 1000, so two ticks of waiting leave it at 1002 or later. Register 0 must
    // then hold its palette colour again.
    EXPECT_GE(clock_ticks(), 1002u);
    EXPECT_EQ(std::memcmp(host_video().dac[0], panel_palette[0], 3), 0);
}

TEST_F(Screen, ReadKeyNeverWaits) {
    EXPECT_EQ(read_key(), 0);
    input_key(key_f10);
    EXPECT_EQ(read_key(), key_f10);
    // Reading takes the key out, so the next call finds nothing and returns 0 at once.
    EXPECT_EQ(read_key(), 0);
}

TEST_F(Screen, PointerShapesAreInstalledOnce) {
    EXPECT_EQ(screen.pointer_shape, 0);
    pointer_busy();
    EXPECT_EQ(screen.pointer_shape, 2);
    EXPECT_EQ(std::memcmp(host_mouse().shape, pointer_busy_masks, 64), 0);
    pointer_arrow();
    EXPECT_EQ(std::memcmp(host_mouse().shape, pointer_arrow_masks, 64), 0);
    // The first mask word is overwritten by hand as a marker: had the repeated call installed the
    // shape again, the 0x1234 would be gone.
    host_mouse().shape[0] = 0x1234;  // a second arrow does not install again
    pointer_arrow();
    EXPECT_EQ(host_mouse().shape[0], 0x1234);
}

TEST_F(Screen, MouseInfoReportsPressAndReleasePositions) {
    input_move(100, 200);
    input_press(1);
    input_move(110, 210);
    input_release(1);
    int x, y, b;
    // Eight state calls, more than one for each of the four input events, come before the
    // positions are asked for.
    for (int i = 0; i < 8; ++i) mouse_state(x, y, b);
    // The press position stays (100, 200) although the pointer has since moved on to (110, 210),
    // where the button was released.
    mouse_press_info(button_right, x, y, b);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    mouse_release_info(button_right, x, y, b);
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, 210);
    EXPECT_EQ(b, 0);
}

TEST_F(Screen, BiosCharacterIsColourFifteen) {
    // The arguments are row and column of a text cell: column 15 * 8 = 120 and row 5 * 16 = 80
    // give the pixel position read below.
    bios_put_char(5, 15, 'A');
    EXPECT_EQ(text_at(120, 80, 1, 15), "A");
}
