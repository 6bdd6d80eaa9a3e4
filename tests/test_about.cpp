// "About Zelta" and "About DEM": their texts on the large panel, the comment
// wrapping, and the way back to the screen behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/map_view.h"
#include "core/landscape_grid.h"
#include "support/panel_screen.h"
#include "terrain/dem_file.h"
#include "ui/about.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// Clearing the whole field first removes what an earlier text left. A text that fills the field is
// stored without a terminator.
void set_text_field(int offset, int bytes, const std::string& text) {
    std::memset(dem_header.bytes + offset, 0, static_cast<size_t>(bytes));
    std::memcpy(dem_header.bytes + offset, text.data(), std::min(text.size(), static_cast<size_t>(bytes)));
}

// text_at gives a fixed number of cells, padded with blanks. Only trailing ones are dropped, so
// the indents of the program box still count.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A heading of up to 44 cells at (16, y), as shown.
std::string heading_at(int y) { return trimmed(text_at(16, y, 44, 0)); }

// A point inside the OK label, whose six 8-pixel cells start at (16, 48).
void click_ok() { input_click(30, 55); }

}  // namespace

TEST(CommentWrapping, BreaksBeforeTheLastSpaceThatFits) {
    struct Case {
        std::string comment;
        std::vector<std::string> lines;
    };
    const std::string forty(40, 'a'), nine(9, 'b');
    // In the last row the last space within reach is at index 5, so the first line is "ab cd" and
    // the 50 letters after it are cut at 44.
    const Case cases[] = {
        {forty + " " + nine, {forty, nine}},                             // 50, a space at the 41st
        {std::string(63, 'c'), {std::string(44, 'c'), std::string(19, 'c')}},  // no space: cut at 44
        {"", {}},
        {std::string(44, 'd'), {std::string(44, 'd')}},                  // fits whole
        {std::string(44, 'e') + " f", {std::string(44, 'e'), "f"}},      // the space at index 44
        {std::string(100, 'g'), {std::string(44, 'g'), std::string(44, 'g')}},  // at most two lines
        {"ab cd " + std::string(50, 'h'), {"ab cd", std::string(44, 'h')}},
    };
    for (const Case& c : cases) {
        char lines[2][comment_line_cells + 1];
        const int n = wrap_comment(c.comment.c_str(), lines);
        // Asserted rather than expected, since the loop below indexes c.lines up to n.
        ASSERT_EQ(n, static_cast<int>(c.lines.size())) << c.comment;
        for (int i = 0; i < n; ++i) EXPECT_EQ(lines[i], c.lines[static_cast<size_t>(i)]) << c.comment;
    }
}

class About : public PanelScreen {
protected:
    // The header and the file choice are process-wide, so they are emptied before and after each
    // test. The plain screen of colour 11 is drawn and saved before a box opens, which gives the
    // box a known background to restore.
    void SetUp() override {
        PanelScreen::SetUp();
        fill_box(0, 0, 639, 479, 11);
        save_map();
        dem_header = DemHeader{};
        dem_choice = FileChoice{};
    }
    void TearDown() override {
        dem_header = DemHeader{};
        dem_choice = FileChoice{};
        PanelScreen::TearDown();
    }
};

TEST_F(About, ProgramBoxShowsNameVersionAndDescription) {
    // No click is queued, so the box is still on the screen when the input runs out and its texts
    // can be read.
    ASSERT_TRUE(run_until_input_ends([] { about_program(); }));
    EXPECT_EQ(text_at(16, 48, 6, 0), "  OK  ");
    EXPECT_EQ(trimmed(text_at(32, 88, 24, 0)), "                Zeltamar");
    EXPECT_EQ(trimmed(text_at(32, 104, 26, 0)), "              Version 2.01");
    EXPECT_EQ(trimmed(text_at(32, 344, 40, 0)), "  Zelta is a 3-D landscape generator");
    EXPECT_EQ(trimmed(text_at(32, 360, 40, 0)), "  and projector capable of accurately");
    EXPECT_EQ(trimmed(text_at(32, 376, 40, 0)), "  displaying real-world and fractal");
    EXPECT_EQ(trimmed(text_at(32, 392, 40, 0)), "  landscapes.");
    EXPECT_EQ(host_mouse_hide_count(), 0);
}

TEST_F(About, OkClosesAndGivesTheScreenBehindBack) {
    Gadget permanent{};
    Gadget page{};
    gadgets.primary = &permanent;
    gadgets.secondary = &page;
    const Planes before = planes_now();
    host_video().dac[12][0] = 5;  // a colour the box's caller does not expect
    // None of these may close the box: if one did, the events after it would stay queued and the
    // pending count would not be 0.
    for (uint16_t k : {key_f10, key_esc, key_enter}) input_key(k);
    input_click(300, 300);  // outside the button
    click_ok();
    about_program();
    EXPECT_EQ(host_pending_input(), 0u);
    EXPECT_EQ(gadgets.primary, &permanent);
    EXPECT_EQ(gadgets.secondary, &page);
    EXPECT_EQ(changed_pixels(before, planes_now()), 0);
    // The altered entry must be gone: the box leaves the whole panel palette loaded, not the
    // colours it found.
    EXPECT_EQ(std::memcmp(host_video().dac, panel_palette, sizeof panel_palette), 0);
    click_ok();
    about_dem();  // the button was turned off: a second box works the same
    EXPECT_EQ(host_pending_input(), 0u);
    EXPECT_EQ(changed_pixels(before, planes_now()), 0);
}

TEST_F(About, LandscapeBoxShowsFileNameAndComment) {
    std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", "/maps/ALPS.DEM");
    set_text_field(dem_name, 32, "Alps, Bernese Oberland");
    set_text_field(dem_comment, 64, std::string(40, 'x') + " " + std::string(9, 'y'));
    ASSERT_TRUE(run_until_input_ends([] { about_dem(); }));
    EXPECT_EQ(trimmed(text_at(156, 48, 10, 0)), "About DEM:");
    EXPECT_EQ(heading_at(104), "File name:");
    EXPECT_EQ(heading_at(136), "/maps/ALPS.DEM");
    EXPECT_EQ(heading_at(200), "LandScape Name:");
    EXPECT_EQ(heading_at(232), "Alps, Bernese Oberland");
    EXPECT_EQ(heading_at(296), "Comment:");
    EXPECT_EQ(heading_at(328), std::string(40, 'x'));
    EXPECT_EQ(heading_at(344), std::string(9, 'y'));
    for (int i = 0; i < 3; ++i) {  // engraved separators across the panel
        // The pairs lie at y 92, 188 and 284, each 12 pixels above the heading of its section, and
        // are sampled at three places across the panel.
        for (int x : {7, 200, 376}) {
            EXPECT_EQ(read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(92 + 96 * i)), 11);
            EXPECT_EQ(read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(93 + 96 * i)), 13);
        }
    }
    EXPECT_EQ(host_mouse_hide_count(), 0);
    save_screen("about_dem");
}

TEST_F(About, LongTextsShowTheirFirstFortyFourCharacters) {
    // The path has 70 characters, of which the slash and 43 letters are shown.
    const std::string path = "/" + std::string(60, 'p') + "/LAND.DEM";
    std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", path.c_str());
    std::memset(dem_header.bytes + dem_name, 'N', 32);  // a name without its terminator
    // 64 letters without a space or terminator give one full line of 44 and one of 20, with
    // nothing read from beyond the field.
    std::memset(dem_header.bytes + dem_comment, 'C', 64);
    ASSERT_TRUE(run_until_input_ends([] { about_dem(); }));
    EXPECT_EQ(heading_at(136), path.substr(0, 44));
    EXPECT_EQ(heading_at(232), std::string(32, 'N'));  // ends at the field's 32 bytes
    EXPECT_EQ(heading_at(328), std::string(44, 'C'));
    EXPECT_EQ(heading_at(344), std::string(20, 'C'));
}

TEST_F(About, AnEmptyCommentLeavesTheCommentLinesBlank) {
    ASSERT_TRUE(run_until_input_ends([] { about_dem(); }));
    EXPECT_EQ(heading_at(136), "");  // nothing loaded or saved yet
    EXPECT_EQ(heading_at(232), "");
    // Covers both 16-pixel text lines and one pixel more to the right and below, all of which must
    // keep the panel's colour 12.
    for (int y = 328; y < 361; ++y)
        for (int x = 16; x < 16 + 8 * 44 + 1; ++x)
            ASSERT_EQ(read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), 12) << x << "," << y;
}
