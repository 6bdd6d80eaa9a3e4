// The colour editor driven through scripted input.
#include <gtest/gtest.h>

#include <cstring>

#include "app/command_loop.h"
#include "core/colour_table.h"
#include "core/settings.h"
#include "support/harness.h"
#include "terrain/shading.h"
#include "ui/colour_editor.h"
#include "ui/screen.h"

namespace {

// Where to click the entry button of an editor position.
void click_entry(int position) {
    const int x = position < 14 ? 120 : 220;
    const int y = 110 + 26 * (position < 14 ? position : position - 14);
    input_click(x + 4, y + 4);
}

void click_accept() { input_click(20, 52); }
void click_reject() { input_click(324, 52); }
void click_copy() { input_click(324, 192); }
void click_swap() { input_click(324, 244); }
void click_spread() { input_click(324, 296); }
void click_restore() { input_click(324, 348); }

// Drags slider i (0 red, 1 green, 2 blue) from its knob by `up` pixels.
void drag_slider(int i, int value, int up) {
    const int x = 16 + 32 * i + 8, y = 110 + 259 - value + 6;
    input_move(x, y);
    input_press();
    input_move(x, y - up);
    input_release();
}

ColourEntry rgb(int r, int g, int b) { return ColourEntry{0, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)}; }

bool same(const ColourEntry& a, const ColourEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

class ColourEditor : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        colour_editor_state = ColourEditorState{};
    }
    ColourEntry& e(int cls) { return colour_table.entry[cls]; }
};

TEST_F(ColourEditor, GreyEntriesMoveAllThreeSliders) {
    settings.shade_valid_step = 8;
    click_entry(27);        // "Contras", 176 grey
    drag_slider(1, 176, 24);  // green to 200
    click_accept();
    EXPECT_EQ(edit_colours(nullptr), 1);
    EXPECT_TRUE(same(e(24), rgb(200, 200, 200)));
    EXPECT_FLOAT_EQ(shading.shading_contrast, 55.0f / 128.0f);
    EXPECT_EQ(settings.shade_valid_step, 256);  // the contrast changed

    settings.shade_valid_step = 8;
    click_accept();  // nothing changed: the contrast stays
    EXPECT_EQ(edit_colours(nullptr), 1);
    EXPECT_EQ(settings.shade_valid_step, 8);
    EXPECT_EQ(colour_editor_state.current_class, 24);  // kept between openings
}

TEST_F(ColourEditor, CopySwapAndSpread) {
    const ColourTable before = colour_table;
    click_entry(0);  // Sky is selected already: the radio reports nothing
    click_copy();
    click_entry(1);  // Snow 4 takes the Sky's colour
    click_swap();
    click_entry(5);  // Bare 4 and Snow 4 exchange
    click_accept();
    EXPECT_EQ(colour_editor(colour_table), 1);
    EXPECT_TRUE(same(e(45), before.entry[41]));
    EXPECT_TRUE(same(e(41), before.entry[33]));
    EXPECT_EQ(colour_editor_state.edit_mode, 0);

    colour_table = before;
    click_entry(1);
    click_spread();
    click_entry(5);  // positions 2, 3, 4 from Snow 4 (192) toward Bare 4 (128, 112, 80)
    click_spread();
    click_entry(4);  // neighbours: nothing changes, the mode clears
    click_accept();
    EXPECT_EQ(colour_editor(colour_table), 1);
    EXPECT_TRUE(same(e(44), rgb(176, 172, 164)));
    EXPECT_TRUE(same(e(43), rgb(160, 152, 136)));
    EXPECT_TRUE(same(e(42), rgb(144, 132, 108)));
    EXPECT_TRUE(same(e(45), before.entry[45]));
    EXPECT_TRUE(same(e(41), before.entry[41]));
}

TEST_F(ColourEditor, RestoreAndRejectBringBackTheWholeTable) {
    const ColourTable before = colour_table;
    click_copy();
    click_entry(3);
    drag_slider(0, e(33).red, 10);
    click_restore();
    click_accept();
    EXPECT_EQ(colour_editor(colour_table), 1);
    EXPECT_EQ(std::memcmp(&colour_table, &before, sizeof before), 0);

    click_entry(9);
    drag_slider(2, e(37).blue, 30);
    click_reject();
    EXPECT_EQ(colour_editor(colour_table), -2);
    EXPECT_EQ(std::memcmp(&colour_table, &before, sizeof before), 0);
}

TEST_F(ColourEditor, PanelPaletteIsBackAfterClosing) {
    click_entry(12);
    click_accept();
    EXPECT_EQ(colour_editor(colour_table), 1);
    const HostVideo& v = host_video();
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(v.dac[i][c], panel_palette[i][c]) << i;
}

// The editor left open (the scripted input runs out inside it) shows the
// swatches of the seven positions nearest the selected one.
TEST_F(ColourEditor, SwatchWindows) {
    struct Case {
        int16_t cls;
        int first, last, selected_slot;
    };
    for (const Case& c : {Case{33, 0, 6, 2}, Case{24, 21, 27, 9}}) {
        colour_editor_state.current_class = c.cls;
        config.starve_limit = 1000;
        host_reconfigure(config);
        EXPECT_EQ(exit_code_of([] { colour_editor(colour_table); }), 3);
        for (int q = 0; q < 28; ++q) {
            const int x = (q < 14 ? 184 : 284) + 8, y = 110 + 26 * (q < 14 ? q : q - 14) + 8;
            int want = 12;  // no swatch: the panel face
            if (q >= c.first && q <= c.last) {
                want = q - c.first + 2;
                if (want >= 6) ++want;
            }
            EXPECT_EQ(read_pixel(x, y), want) << "class " << c.cls << " position " << q;
        }
        EXPECT_EQ(read_pixel(50, 430), c.selected_slot);
        const ColourEntry& sel = colour_table.entry[c.cls];
        EXPECT_EQ(host_video().dac[c.selected_slot][0], sel.red / 4);
        EXPECT_EQ(host_video().dac[c.selected_slot][2], sel.blue / 4);
    }
}

// A fresh editor state (the selection back at Sky) also puts the entry radio
// buttons back: Contras, selected at the last opening, can be selected again.
TEST_F(ColourEditor, TheRadioButtonsFollowTheKeptSelection) {
    click_entry(27);
    click_accept();
    EXPECT_EQ(colour_editor(colour_table), 1);
    ASSERT_EQ(colour_editor_state.current_class, 24);

    colour_editor_state = ColourEditorState{};
    click_entry(27);
    click_accept();
    EXPECT_EQ(colour_editor(colour_table), 1);
    EXPECT_EQ(colour_editor_state.current_class, 24);

    colour_editor_state.current_class = 33;  // and the other way: Sky's button is on
    click_entry(0);  // reports nothing
    click_entry(1);
    click_copy();
    click_entry(0);  // Sky takes Snow 4's colour
    click_accept();
    const ColourEntry snow = e(45);
    EXPECT_EQ(colour_editor(colour_table), 1);
    EXPECT_TRUE(same(e(33), snow));
}
