// Message box, number box, the two panels, status lines and the abort poll,
// driven through scripted input on the headless panel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "app/front_end.h"
#include "app/map_view.h"
#include "core/landscape_grid.h"
#include "host/backend.h"
#include "support/panel_screen.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// The mouse driver takes what the script holds so far.
void take_mouse_steps() {
    // The values read are thrown away. The calls are made for their side effect of moving the
    // script forward, so the loop runs until nothing is pending and later calls see the pointer
    // and buttons as the script left them.
    int mx, my, b;
    while (host_pending_input() > 0) mouse_state(mx, my, b);
}

void pointer_to(int x, int y) {
    input_move(x, y);
    take_mouse_steps();
}

// Builds a key word with the PC scan code in the high byte and the ASCII code in the low byte. The
// scan codes run from 2 for '1' to 0x0A for '9', and '0' follows as 0x0B, hence its own case: '1'
// gives 0x0231, '0' gives 0x0B30.
constexpr uint16_t digit(char c) { return static_cast<uint16_t>(((c == '0' ? 0x0B : c - '0' + 1) << 8) | c); }

}  // namespace

// Fixture that starts a test on a screen of plain colour 11. The tests read 11 as "background,
// nothing drawn here", so changing the fill breaks their pixel checks.
class Dialogs : public PanelScreen {
protected:
    void SetUp() override {
        PanelScreen::SetUp();
        fill_box(0, 0, 639, 479, 11);
    }
};

TEST_F(Dialogs, OkOkGivesOneForTheLeftAndZeroForTheRightButton) {
    // Input is queued before the call, because the box returns only once a button has been chosen.
    input_click(20, 85);
    EXPECT_EQ(message_box("Error reading file!", "OK", "OK"), 1);
    // The right label is right-aligned, so where it starts depends on its length: "OK" covers x =
    // 352 to 367, "Abort" starts at 328 and "Oak" at 344. A click at 350 hits the longer two but
    // would miss "OK".
    input_click(360, 85);  // the second "OK" ends at x = 368
    EXPECT_EQ(message_box("Error reading file!", "OK", "OK"), 0);
    EXPECT_EQ(host_pending_input(), 0u);
}

TEST_F(Dialogs, MessageIsCentredOnTheRaisedPanel) {
    const char* message = "Not a Zelta DEM file.";
    // Nothing is queued, so the box is never answered and is still on the screen for the checks
    // below.
    EXPECT_TRUE(run_until_input_ends([&] { message_box(message, "Yes", "No"); }));
    // Characters are 8 pixels wide, so half the text is 4 pixels per character, taken off the
    // centre at 184. These 21 characters start at x = 100 and end at 268.
    const int x = 184 - 4 * static_cast<int>(std::strlen(message));
    EXPECT_EQ(text_at(x, 48, static_cast<int>(std::strlen(message)), 0), message);
    EXPECT_EQ(text_at(16, 80, 3, 0), "Yes");
    EXPECT_EQ(text_at(352, 80, 2, 0), "No");
    struct Pixel {
        int x, y, colour;
    };
    // The face spans (8, 40) to (376, 104), and the four rings grow outward by one pixel at a
    // time. Colour 13 on the top and left against 11 on the right and bottom gives the raised
    // look. In ring 2 the two mixed corners take 13, and the bottom right one takes 11.
    const Pixel pixels[] = {
        {8, 40, 12},   {376, 104, 12}, {7, 39, 12},   {376, 39, 12},   // face and ring 1
        {377, 60, 11}, {60, 105, 11},  {6, 60, 13},   {60, 38, 13},    // ring 2
        {377, 38, 13}, {6, 105, 13},   {377, 105, 11},                 // its corners
        {378, 60, 11}, {60, 106, 11},  {5, 60, 13},   {60, 37, 13},    // ring 3
        {4, 36, 0},    {379, 107, 0},  {379, 36, 0},  {4, 107, 0},     // ring 4
        {3, 36, 11},   {380, 107, 11}, {60, 108, 11}, {60, 35, 11},    // outside
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(read_pixel(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)), p.colour) << p.x << "," << p.y;
    EXPECT_EQ(screen.pointer_shape, 1);
    EXPECT_EQ(host_mouse_hide_count(), 0);  // shown while the box waits
}

TEST_F(Dialogs, AfterTheBoxThePanelAreaIsBlankAndTheListsAreBack) {
    // The two gadgets are used only for their addresses, which show that the box puts both list
    // pointers back when it closes.
    Gadget page{};
    Gadget permanent{};
    gadgets.primary = &permanent;
    gadgets.secondary = &page;
    const Planes before = planes_now();
    input_click(20, 85);
    EXPECT_EQ(message_box("Saved.", "OK", "OK"), 1);
    EXPECT_EQ(gadgets.primary, &permanent);
    EXPECT_EQ(gadgets.secondary, &page);
    EXPECT_EQ(changed_pixels(before, planes_now()), 0);  // colour 11 was there before
}

TEST(DialogText, LongMessagesLoseTheirMiddleToFitThePanel) {
    struct Case {
        const char* message;
        const char* shown;
    };
    // A line holds 44 characters, 352 pixels from x = 8 to 360. In the path case the words after
    // the path need 21 of them, which leaves 23 for the quoted path: 10 from its start, three dots
    // and 10 from its end. The last case keeps 20 characters, the dots and 21 characters.
    const Case cases[] = {
        {"Not a Zelta DEM file.", "Not a Zelta DEM file."},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},  // 44 fit
        // the path loses its middle, the words around it stay
        {"\"/home/someone/landscapes/alps/north/LONGNAME.SCR\" is not a script file",
         "\"/home/som...GNAME.SCR\" is not a script file"},
        // no word long enough to give the room: the message's own middle
        {"A message of many short words that runs past the end", "A message of many sh...hat runs past the end"},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_message(c.message), c.shown);
}

TEST_F(Dialogs, ALongMessageStaysOnThePanelAndLeavesNothingBehind) {
    // The quoted path alone is 212 characters, or 1696 pixels, far wider than the 640 pixel
    // screen, so an unshortened message could not stay on the panel.
    const std::string message = "\"" + std::string(200, 'd') + "/ZELTA.SCR\" is not a script file";
    const Planes before = planes_now();
    EXPECT_TRUE(run_until_input_ends([&] { message_box(message.c_str(), "OK", "OK"); }));
    const std::string shown = fit_message(message);
    ASSERT_EQ(shown.size(), 44u);
    EXPECT_EQ(text_at(8, 48, 44, 0), shown);
    // The rectangle is the outermost ring of the panel, so a single pixel of text beyond the frame
    // fails here.
    EXPECT_EQ(changed_outside(before, planes_now(), 4, 36, 379, 107), 0);
    // The first run left its box standing. This one is answered, so the box is erased and the
    // screen must match the snapshot taken before either run.
    input_click(20, 85);
    EXPECT_EQ(message_box(message.c_str(), "OK", "OK"), 1);
    EXPECT_EQ(changed_pixels(before, planes_now()), 0);
}

TEST_F(Dialogs, PressReleasedOutsideAButtonKeepsTheBoxOpen) {
    // Presses on "Delete", then lets go between the two buttons. If the press alone counted, the
    // result would be 1. The later click on "Abort" has to be the one that answers.
    input_move(20, 85);
    input_press();
    input_move(150, 85);
    input_release();
    input_click(350, 85);
    EXPECT_EQ(message_box("Delete the file?", "Delete", "Abort"), 0);
}

TEST_F(Dialogs, KeysDoNothingInABox) {
    // A key that answered the box with 1 would not show in the return value, since the click gives
    // 1 as well. It would leave the click unread, which the pending count at the end catches.
    for (uint16_t k : {key_f10, key_alt_q, key_digit_0, key_digit_8, key_esc, key_enter}) input_key(k);
    input_click(20, 85);
    EXPECT_EQ(message_box("Choose dither type:", "Ordered", "Random"), 1);
    EXPECT_EQ(host_pending_input(), 0u);
}

TEST_F(Dialogs, BatchRunsAnswerTheFirstChoiceAndShowNothing) {
    use_batch();
    const Planes before = planes_now();
    // No click is queued: in a batch run the questions must return by themselves. The number box
    // also has to leave n as it was.
    EXPECT_EQ(ask("Delete existing file?", "Delete", "Abort"), 1);
    int32_t n = 4;
    EXPECT_EQ(ask_number("Tree count:", "Pine", "Oak", n), 1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(changed_pixels(before, planes_now()), 0);
    EXPECT_EQ(host_pending_input(), 0u);
}

TEST_F(Dialogs, NumberBoxKeepsAConfirmedNumberWhicheverButtonEndsIt) {
    int32_t n = 8;
    input_click(170, 85);  // the field: the cursor on the "8"
    input_key(key_space);
    for (char c : std::string("1234")) input_key(digit(c));
    // Enter ends the edit but not the box, which still waits for a button. The right button then
    // returns 0, yet the number confirmed here stays in n.
    input_key(key_enter);
    input_click(350, 85);  // "Oak"
    EXPECT_EQ(number_box("Tree type:", "Pine", "Oak", n), 0);
    EXPECT_EQ(n, 1234);
}

TEST_F(Dialogs, NumberBoxIgnoresAnEditLeftWithEsc) {
    int32_t n = 8;
    // The field has six cells from x = 168, so 210 falls in the last one, 208 to 215. Esc drops
    // the typed 5 and leaves the box open for the click that follows.
    input_click(210, 85);
    input_key(digit('5'));
    input_key(key_esc);
    input_click(20, 85);
    EXPECT_EQ(number_box("Tree type:", "Pine", "Oak", n), 1);
    EXPECT_EQ(n, 8);
}

TEST_F(Dialogs, NumberBoxShowsTheNumber) {
    int32_t n = -42;
    EXPECT_TRUE(run_until_input_ends([&] { number_box("Sea level:", "OK", "OK", n); }));
    // The number is right-aligned in its six cells, so -42 is shown after three blanks.
    EXPECT_EQ(text_at(168, 80, 6, 14), "   -42");
    EXPECT_EQ(text_at(184 - 40, 48, 10, 0), "Sea level:");
}

TEST_F(Dialogs, LargePanelCoversTheLeftHalf) {
    draw_large_panel();
    // The frame has the same left, right and top edges as the message box. Only the bottom moves
    // down: the face ends at y = 472 and the black ring lies at 475.
    for (auto [x, y, c] : {std::tuple{8, 472, 12}, {376, 40, 12}, {377, 473, 11}, {5, 474, 13},
                           {4, 475, 0}, {379, 36, 0}, {380, 200, 11}, {200, 476, 11}})
        EXPECT_EQ(read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), c) << x << "," << y;
    EXPECT_EQ(screen.pointer_shape, 1);
}

TEST_F(Dialogs, ErasingTheLargePanelPutsTheMapBack) {
    // Paints the map area, 258 by 258 pixels, in colours 1 to 10. None of them is the background
    // 11 or the panel face 12, and neighbouring rows differ, so a map put back one row off would
    // show.
    for (int y = 159; y <= 416; ++y)
        draw_line(64, static_cast<int16_t>(y), 321, static_cast<int16_t>(y), 1 + y % 10);
    // The save has to come before the panel is drawn, because the panel covers the whole map area
    // and erasing it brings back the saved picture.
    save_map();
    const Planes before = planes_now();
    draw_large_panel();
    erase_large_panel();
    EXPECT_EQ(changed_pixels(before, planes_now()), 0);
}

TEST_F(Dialogs, StatusTextIsDrawnInItsCells) {
    // The arguments are text row and column. Cells are 8 by 16 pixels here, so row 5, column 15 is
    // the pixel (120, 80).
    show_status(5, 15, "  Initializing  ");
    EXPECT_EQ(text_at(120, 80, 16, 14), "  Initializing  ");
    EXPECT_EQ(read_pixel(120, 80), 0);
    show_status_bios(4, 15, "Frame 12");
    EXPECT_EQ(text_at(120, 64, 8, 15), "Frame 12");
}

TEST_F(Dialogs, AShorterStatusTextClearsWhatALongerOneLeft) {
    struct Case {
        const char* what;
        int first_column;
        const char* first;
        bool drawn_over;  // the strip was cleared or covered in between
        int column;
        const char* second;
        const char* row_shows;  // cells 15..34 of row 5: '#' background, '=' face
    };
    const Case cases[] = {
        {"readout, then a progress line", 15, " 3840  7680   917 ", false, 15, "River   :       ",
         "River   :       ####"},
        {"same length", 15, "Generate:    12 ", false, 15, "Generate:    13 ", "Generate:    13 ####"},
        {"longer after shorter", 15, "River   :       ", false, 15, " 3840  7680   917 ", " 3840  7680   917 ##"},
        {"another column", 20, "0", false, 17, "30", "##30#0##############"},
        {"the dialog panel over it", 15, " 3840  7680   917 ", true, 15, "River   :       ",
         "River   :       ===="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_box(0, 0, 639, 479, 11);
        // Starts the dialog state afresh, so that a status text from the case before cannot
        // influence this one.
        dialogs = DialogState{};
        show_status(5, c.first_column, c.first);
        if (c.drawn_over) fill_box(8, 40, 376, 104, 12);
        show_status(5, c.column, c.second);
        std::string row;
        for (int cell = 15; cell < 35; ++cell) {
            const int x = 8 * cell;
            // The top left pixel classifies the cell: 11 is background and 12 is panel face.
            // Anything else counts as a text cell, and its character is read back in colour 14.
            const int corner = read_pixel(static_cast<int16_t>(x), 80);
            row += corner == 11 ? '#' : corner == 12 ? '=' : text_at(x, 80, 1, 14)[0];
        }
        EXPECT_EQ(row, c.row_shows);
    }
}

TEST_F(Dialogs, AShorterBiosStatusTextClearsWhatALongerOneLeft) {
    // In this mode the test reads the linear buffer, one entry per pixel, and text rows are 8
    // pixels high, so row 10 starts at y = 80. "Frame 100" reaches cell 23 and "Frame 99" stops at
    // cell 22.
    ASSERT_TRUE(host_set_mode(vga_picture_mode));
    show_status_bios(10, 15, "Frame 100");
    show_status_bios(10, 15, "Frame 99");
    const HostVideo& v = host_video();
    int lit = 0;
    for (int y = 80; y < 88; ++y)
        for (int x = 8 * 23; x < 8 * 24; ++x) lit += v.linear[y * v.width + x] != 0;
    EXPECT_EQ(lit, 0);  // the last "0" is gone
    EXPECT_NE(v.linear[80 * v.width + 8 * 15 + 1], 0);  // "F" is there
}

TEST_F(Dialogs, StatusHidesThePointerOnlyWhenItIsNear) {
    // The cases sit in pairs on both sides of the limit: x = 104 is 16 pixels left of the text and
    // near, 103 is not. The right, upper and lower sides follow at 264, 64 and 112.
    struct Case {
        int x, y;
        bool near;
    };
    // The text covers (120, 80) to (248, 96); near means within 16 pixels.
    const Case cases[] = {{600, 400, false}, {104, 80, true},  {103, 80, false}, {264, 90, true},
                          {265, 90, false},  {150, 64, true},  {150, 63, false}, {150, 112, true},
                          {150, 113, false}, {130, 85, true}};
    for (const Case& c : cases) {
        pointer_to(c.x, c.y);
        host_mouse().shape_changed = false;  // any hide or show sets it
        show_status(5, 15, "Generate:    12 ");
        EXPECT_EQ(host_mouse().shape_changed, c.near) << c.x << "," << c.y;
        EXPECT_EQ(host_mouse_hide_count(), 0);  // visible afterwards in every case
        // Cleared again, or a change made by the first call would be credited to the BIOS variant.
        host_mouse().shape_changed = false;
        show_status_bios(5, 15, "Generate:    12 ");
        EXPECT_EQ(host_mouse().shape_changed, c.near) << c.x << "," << c.y;
    }
}

TEST_F(Dialogs, AbortPollStopsOnEscOrTheRightButton) {
    // 1 means carry on and -1 means stop. With no input at all the poll must return 1 without
    // waiting.
    EXPECT_EQ(user_abort(), 1);
    input_key(0x1E61);
    EXPECT_EQ(user_abort(), 1);
    EXPECT_EQ(read_key(), 0);  // the key was consumed
    input_key(key_esc);
    EXPECT_EQ(user_abort(), -1);
    input_press(0);
    EXPECT_EQ(user_abort(), 1);  // the left button is no request
    input_release(0);
    input_press(1);
    // The press is taken off the script before the poll runs, so both polls below have to notice
    // the button being held, not a new press arriving.
    take_mouse_steps();
    EXPECT_EQ(user_abort(), -1);
    EXPECT_EQ(user_abort(), -1);  // held down from an earlier click
}

// Kept for a person to look at: build/screens/message_box.png.
TEST_F(Dialogs, PictureOfAMessageBox) {
    int32_t n = 250;
    show_status(5, 15, "  Initializing  ");
    EXPECT_TRUE(run_until_input_ends([] { message_box("Error opening file!", "OK", "OK"); }));
    save_screen("message_box");
    // The first box was never answered and is still on the screen, so it is painted over before
    // the second picture.
    fill_box(0, 0, 639, 479, 11);
    EXPECT_TRUE(run_until_input_ends([&] { number_box("Number of trees:", "Pine", "Oak", n); }));
    save_screen("number_box");
}
