// Gadgets driven through scripted mouse and keys on the headless panel:
// their drawing pixel for pixel, hit areas, buttons, radio groups, menus,
// sliders, the two field editors and the event poll.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/panel_screen.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// Polls until something happens or the script is used up.
int next_event(int& x, int& y) {
    // The pending count is taken before the poll, so one more poll runs after the script is empty.
    // A result that comes from state left by the last input is still caught, and the loop cannot
    // run forever on an idle host.
    for (;;) {
        const bool more = host_pending_input() > 0;
        const int e = poll_event(x, y);
        if (e != 0 || !more) return e;
    }
}
int next_event() {
    int x = 0, y = 0;
    return next_event(x, y);
}

void press_at(int x, int y, int button = 0) {
    // The move goes first so that the button goes down at this position and not at the previous
    // one. Button 0 is the left one, 1 the right one.
    input_move(x, y);
    input_press(button);
}
void release_at(int x, int y, int button = 0) {
    // The release may lie elsewhere than the press, which is how the tests script a drag.
    input_move(x, y);
    input_release(button);
}

// The expected colour of a pixel of a button drawn at (x, y) with a label of
// `len` characters, from the ring rules; -1 outside the button.
int button_pixel(int x, int y, const char* label, int state, int px, int py) {
    const int len = static_cast<int>(std::strlen(label));
    // Each character is 8 by 16 pixels, and x2 and y2 lie one past the label: "Accept" at (100,
    // 100) gives 148 and 116.
    const int x2 = x + 8 * len, y2 = y + 16;
    if (x <= px && px < x2 && y <= py && py < y2) {
        const uint8_t ch = static_cast<uint8_t>(label[(px - x) / 8]);
        // The font holds 16 bytes for each character, one for each row, with the leftmost pixel in
        // the highest bit.
        const bool ink = bios_font_8x16[ch * 16 + py - y] & (0x80 >> ((px - x) % 8));
        return ink ? (state == 1 ? 14 : 0) : 12;
    }
    // k is the number of the ring, counted outwards from the label. For "Accept" at (100, 100),
    // pixel (99, 100) and pixel (148, 100) are both in ring 1, and (96, 96) is in ring 4.
    const int k = std::max(std::max(x - px, px - x2 + 1), std::max(y - py, py - y2 + 1));
    if (k < 1 || k > 4) return -1;
    if (k == 1) return 12;
    if (k == 4) return 0;
    // Corners shared by two sides count as upper when either side is the top or the left. A
    // pressed button swaps the two colours, which makes it look sunk.
    const bool upper = py == y - k || px == x - k;  // top and left are drawn last
    if (state == 1) return upper ? 11 : 13;
    return upper ? 13 : 11;
}

}  // namespace

// Gives each test three toggle buttons in a column, with ids 11 to 13, none of them listed or
// drawn yet. The gadgets are members, so a test can read their state directly after an event.
class Gadgets : public PanelScreen {
protected:
    char label_a[8] = "Accept";
    char label_b[8] = "Two";
    char label_c[8] = "Three";
    // The values are next, kind, group, x, y, id, state and text. Group 0 makes a button toggle on
    // its own.
    Gadget a{nullptr, gadget_button, 0, 100, 100, 11, 0, label_a};
    Gadget b{nullptr, gadget_button, 0, 100, 140, 12, 0, label_b};
    Gadget c{nullptr, gadget_button, 0, 100, 180, 13, 0, label_c};
    // Links the gadgets in the given order and activates the first, which also draws them. At
    // least one gadget is needed, since the last one is used after the loop.
    void list(std::initializer_list<Gadget*> gs) {
        Gadget* prev = nullptr;
        for (Gadget* g : gs) {
            if (prev) prev->next = g;
            prev = g;
        }
        // Cuts off a link left from an earlier list, so that no other gadget is reached through
        // the last one.
        prev->next = nullptr;
        activate_gadgets(*gs.begin());
    }
};

// ---------------------------------------------------------------------------
// Buttons

TEST_F(Gadgets, ButtonCoversExactlyItsRingsPixelForPixel) {
    for (int state : {0, 1}) {
        // Colour 7 is not used by a button, so each pixel that the drawing sets stands out from
        // the background.
        fill_box(0, 0, 639, 479, 7);
        const Planes before = planes_now();
        a.state = static_cast<int16_t>(state);
        draw_gadget(&a);
        EXPECT_EQ(a.x2, 148);
        EXPECT_EQ(a.y2, 116);
        // A six-letter label at (100, 100) covers (96, 96) to (151, 119).
        EXPECT_EQ(changed_outside(before, planes_now(), 96, 96, 151, 119), 0);
        for (int py = 96; py <= 119; ++py)
            for (int px = 96; px <= 151; ++px)
                ASSERT_EQ(read_pixel(static_cast<int16_t>(px), static_cast<int16_t>(py)),
                          button_pixel(100, 100, label_a, state, px, py))
                    << "state " << state << " at " << px << "," << py;
    }
    // Each hiding of the mouse pointer while drawing must have been matched by a showing.
    EXPECT_EQ(host_mouse_hide_count(), 0);
}

TEST_F(Gadgets, HitAreaIsTheLabelAndExistsOnlyOnceDrawn) {
    a.next = nullptr;
    // The list is set by hand because activate_gadgets would draw the button and so give it its
    // hit area.
    gadgets.primary = &a;
    EXPECT_EQ(gadget_at(100, 100), nullptr);  // never drawn
    draw_gadget(&a);
    EXPECT_EQ(gadget_at(100, 100), &a);
    // The last column and row inside are x2 - 1 and y2 - 1, so 148 and 116 already miss.
    EXPECT_EQ(gadget_at(147, 115), &a);
    EXPECT_EQ(gadget_at(148, 110), nullptr);
    EXPECT_EQ(gadget_at(120, 116), nullptr);
    EXPECT_EQ(gadget_at(99, 110), nullptr);
    EXPECT_EQ(gadget_at(120, 99), nullptr);
}

TEST_F(Gadgets, PrimaryListIsSearchedBeforeTheSecondary) {
    b.x = a.x;
    b.y = a.y;
    // Both gadgets now have the same place and the same id, and only their values 3 and 7 tell
    // which one a lookup found.
    b.id = 11;
    b.value = 7;
    a.value = 3;
    activate_gadgets(&a);
    add_gadgets(&b);
    EXPECT_EQ(gadget_at(101, 101), &a);
    EXPECT_EQ(gadget_value(11), 3);
    EXPECT_EQ(gadget_text(11), label_a);
    EXPECT_EQ(gadget_text(99), nullptr);
    // An unknown id gives 0, which cannot be told from a real value of 0, while the text lookup
    // gives null.
    EXPECT_EQ(gadget_value(99), 0);
    a.state = 0;
    b.state = 1;
    EXPECT_EQ(gadget_state(11), 0);
    set_gadget_value(11, 40);  // the first of each list
    EXPECT_EQ(a.value, 40);
    EXPECT_EQ(b.value, 40);
    a.state = 1;
    // Like set_gadget_value, this reaches the match in both lists, although lookups answer from
    // the primary one.
    release_button(11);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(b.state, 0);
}

TEST_F(Gadgets, ToggleButtonReportsEveryCompletedClick) {
    list({&a});
    input_click(110, 105);
    EXPECT_EQ(next_event(), 11);
    // The state flips on release inside the button, and the ink colour follows it: 14 for on, 0
    // for off.
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(text_at(100, 100, 6, 14), "Accept");  // a button that is on
    input_click(110, 105);
    EXPECT_EQ(next_event(), 11);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(text_at(100, 100, 6, 0), "Accept");
}

TEST_F(Gadgets, PressReleasedOutsideChangesNothing) {
    list({&a});
    // This picture is compared with the one after the click, to show that the pressed look has
    // been taken back completely.
    const Planes drawn = planes_now();
    press_at(110, 105);
    release_at(149, 105);  // one past x2
    EXPECT_EQ(next_event(), 0);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(changed_pixels(drawn, planes_now()), 0);
    EXPECT_EQ(host_pending_input(), 0u);
    // The release test includes x2 and y2 themselves.
    press_at(110, 105);
    release_at(148, 116);
    EXPECT_EQ(next_event(), 11);
    EXPECT_EQ(a.state, 1);
}

TEST_F(Gadgets, RadioGroupKeepsOneMemberOn) {
    Gadget other{nullptr, gadget_button, 2, 300, 100, 21, 1, label_b};  // another group, on
    a.group = b.group = c.group = 1;
    a.state = 1;
    list({&a, &b});
    add_gadgets(&c);
    // This button is linked behind c only after add_gadgets has run, so it has to be drawn by
    // hand.
    draw_gadget(&other);
    c.next = &other;
    // A click on the member that is already on reports nothing and leaves it on, so a click cannot
    // empty the group.
    input_click(110, 105);  // the selected one
    EXPECT_EQ(next_event(), 0);
    EXPECT_EQ(a.state, 1);
    input_click(110, 185);  // a member in the secondary list
    EXPECT_EQ(next_event(), 13);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(c.state, 1);
    EXPECT_EQ(other.state, 1);
    EXPECT_EQ(text_at(100, 100, 6, 0), "Accept");  // redrawn off
    // A member of both groups turns both selections off.
    b.group = 3;
    input_click(105, 145);
    EXPECT_EQ(next_event(), 12);
    EXPECT_EQ(b.state, 1);
    EXPECT_EQ(c.state, 0);
    EXPECT_EQ(other.state, 0);
}

// ---------------------------------------------------------------------------
// Event poll

TEST_F(Gadgets, PressOutsideEveryGadgetWaitsForAllButtonsUp) {
    list({&a});
    press_at(500, 400);
    int x = 0, y = 0;
    EXPECT_EQ(next_event(x, y), event_click);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 400);
    // The latch records that the press has been reported but its release is still to come, so one
    // press does not give a stream of events.
    EXPECT_EQ(gadgets.release_latch, 1);
    // The second button goes down before the first comes up, so at no moment between them are both
    // up. The poll has to run on to the last release, at x = 20.
    input_press(1);
    input_move(10, 10);
    input_release(0);
    input_move(20, 20);
    input_release(1);
    EXPECT_EQ(poll_event(x, y), 0);  // one call: it waited for both buttons
    EXPECT_EQ(host_pending_input(), 0u);
    EXPECT_EQ(gadgets.release_latch, 0);
    EXPECT_EQ(x, 20);
}

TEST_F(Gadgets, LockedGadgetsGiveOne) {
    list({&a});
    lock_gadgets();
    lock_gadgets();
    // Locks are counted: after two locks and one unlock the count is still 1, and the click passes
    // by the button as a plain click with its position.
    unlock_gadgets();
    int x = 0, y = 0;
    input_click(110, 105);
    EXPECT_EQ(next_event(x, y), event_click);
    EXPECT_EQ(x, 110);
    EXPECT_EQ(a.state, 0);
    unlock_gadgets();
    unlock_gadgets();  // never below 0
    EXPECT_EQ(gadgets.lock_count, 0);
    input_click(110, 105);
    EXPECT_EQ(next_event(), 11);
    // Activating a list starts again with a count of 0, whatever locks were still held.
    lock_gadgets();
    activate_gadgets(&a);
    EXPECT_EQ(gadgets.lock_count, 0);
}

TEST_F(Gadgets, KeysGiveTheirCommandCodes) {
    struct Case {
        uint16_t key;
        int code;
    };
    // 0x5230 and 0x5238 carry the characters "0" and "8" in their low byte but give 0, so a
    // command depends on the whole key code and not on the character alone.
    const Case cases[] = {{key_f10, 25}, {key_alt_q, 19}, {key_digit_0, 81}, {key_digit_8, 135},
                          {0x5230, 0},   {0x5238, 0},     {0x1E61, 0},       {key_esc, 0}};
    list({&a});
    input_move(321, 123);
    for (const Case& k : cases) {
        input_key(k.key);
        // Starting at -1 shows that the poll fills in the mouse position even when a key gives no
        // event.
        int x = -1, y = -1;
        const int e = next_event(x, y);
        EXPECT_EQ(e, k.code) << std::hex << k.key;
        if (e == 0) {
            EXPECT_EQ(x, 321);
            EXPECT_EQ(y, 123);
        }
    }
    EXPECT_EQ(host_pending_input(), 0u);
}

TEST_F(Gadgets, RightButtonIsNotAPress) {
    list({&a});
    // The click is taken from the input but has no effect on the button under it.
    input_click(110, 105, 1);
    EXPECT_EQ(next_event(), 0);
    EXPECT_EQ(a.state, 0);
}

TEST_F(Gadgets, WaitAnyInputDropsOtherKeysAndEndsOnEscOrAButton) {
    input_key(0x1E61);
    input_key(key_enter);
    input_key(key_esc);
    input_key(key_f10);
    // The letter and Enter are thrown away, Esc ends the wait, and F10 behind it must stay in the
    // queue.
    wait_any_input();
    EXPECT_EQ(read_key(), key_f10);  // left for later
    press_at(5, 5, 1);
    input_move(6, 6);
    input_release(1);
    // The wait covers the release too. Otherwise the button would still count as down for whoever
    // reads the mouse next.
    wait_any_input();
    EXPECT_EQ(host_pending_input(), 0u);
    int x, y, bt;
    mouse_state(x, y, bt);
    EXPECT_EQ(bt, 0);
}

// ---------------------------------------------------------------------------
// Menus

class Menus : public Gadgets {
protected:
    // The values are kind, group, id, text and mark. The empty item at the end closes the list, so
    // the box has four rows. "Ordered" and "Random" share group 1, while "Trees" in group 0 stands
    // alone.
    MenuItem items[5] = {
        {menu_command, 0, 31, "Load"},
        {menu_check, 1, 32, "Ordered", 1},
        {menu_check, 1, 33, "Random", 0},
        {menu_check, 0, 34, "Trees", 0},
        {},
    };
    char title[8] = "Menu";
    Gadget menu{nullptr, gadget_menu, 0, 200, 20, 30, 0, title};
    void SetUp() override {
        Gadgets::SetUp();
        menu.items = items;
        // One plain colour makes it easy to see whether the closed menu has put back what lay
        // under its box.
        fill_box(0, 0, 639, 479, 11);
        activate_gadgets(&menu);
    }
    // Press on the title, drag to item k (or stay), release.
    int choose(int k) {
        press_at(210, 25);
        // The first row starts 24 below the title's y, and each row is 16 high. Adding 8 aims at
        // the middle of a row: item 2 is met at y = 20 + 24 + 32 + 8 = 84.
        if (k >= 0) release_at(210, 20 + 24 + 16 * k + 8);
        else release_at(210, 25);
        return next_event();
    }
};

TEST_F(Menus, ReleasedWithoutAChoiceGivesTwo) {
    EXPECT_EQ(choose(-1), event_menu_closed);
    EXPECT_EQ(items[1].state, 1);
    EXPECT_EQ(items[2].state, 0);
    EXPECT_EQ(items[3].state, 0);
    EXPECT_EQ(menu.state, 0);
    // The box lay at (200, 44)-(272, 108) ("Ordered" is the longest text).
    EXPECT_EQ(menu.box[0], 200);
    EXPECT_EQ(menu.box[1], 44);
    EXPECT_EQ(menu.box[2], 200 + 8 * 7 + 16);
    EXPECT_EQ(menu.box[3], 44 + 16 * 4);
    // The range takes in the four rings around the box as well, so no rest of the frame may stay
    // on the screen.
    for (int y = 40; y <= 111; ++y)
        for (int x = 196; x <= 275; ++x) ASSERT_EQ(read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), 11);
    EXPECT_EQ(text_at(200, 20, 4, 0), "Menu");
}

TEST_F(Menus, OpenBoxShowsItsItemsAndTheHighlight) {
    press_at(210, 25);
    input_move(210, 44 + 16 + 3);  // onto "Ordered"
    // The script has no release, so the menu is still open when the input ends, and the screen can
    // be read in that state.
    EXPECT_TRUE(run_until_input_ends([] { next_event(); }));
    EXPECT_EQ(text_at(200, 44, 6, 0), " Load ");
    // The first cell of a row is kept for the mark, a star or a space, so the texts line up.
    EXPECT_EQ(text_at(200, 44 + 16, 9, 14), "*Ordered ");  // highlighted
    EXPECT_EQ(text_at(200, 44 + 32, 8, 0), " Random ");
    EXPECT_EQ(text_at(200, 20, 4, 14), "Menu");  // the title is pressed
    EXPECT_EQ(read_pixel(196, 40), 0);          // ring 4
    EXPECT_EQ(read_pixel(275, 111), 0);
    EXPECT_EQ(read_pixel(197, 41), 13);  // rings 2 and 3: top and left highlight
    EXPECT_EQ(read_pixel(274, 110), 11);
    EXPECT_EQ(read_pixel(199, 43), 12);  // ring 1
}

TEST_F(Menus, CheckItemOfAGroupEndsMarkedAndUnmarksItsMates) {
    EXPECT_EQ(choose(2), 33);
    EXPECT_EQ(items[1].state, 0);
    EXPECT_EQ(items[2].state, 1);
    EXPECT_EQ(choose(2), 33);  // chosen again it stays marked
    EXPECT_EQ(items[2].state, 1);
    EXPECT_EQ(items[1].state, 0);
}

TEST_F(Menus, IndependentCheckItemToggles) {
    EXPECT_EQ(choose(3), 34);
    // An item of group 0 flips with every choice and does not touch the mark of "Ordered".
    EXPECT_EQ(items[3].state, 1);
    EXPECT_EQ(choose(3), 34);
    EXPECT_EQ(items[3].state, 0);
    EXPECT_EQ(items[1].state, 1);
    EXPECT_EQ(choose(0), 31);
}

TEST_F(Menus, DraggingOffTheBoxDropsTheHighlight) {
    press_at(210, 25);
    input_move(210, 44 + 8);
    // The box ends at x = 272, which is one past its last column. Without that rule the release
    // would choose "Load" and give 31.
    input_move(272, 44 + 8);  // the right edge is outside
    input_release();
    EXPECT_EQ(next_event(), event_menu_closed);
}

// ---------------------------------------------------------------------------
// Sliders

class Sliders : public Gadgets {
protected:
    char knob[4] = "";
    Gadget slider{nullptr, gadget_slider, 0, 400, 100, 40, 0, knob};
    // The knob rises as the value grows: 255 puts its top at y + 4, 0 at y + 259. With y = 100
    // these are rows 104 and 359.
    int knob_top() const { return slider.y - slider.value + 259; }
    void SetUp() override {
        Gadgets::SetUp();
        fill_box(0, 0, 639, 479, 11);
    }
    int press_row(int y) {
        input_click(410, y);
        return next_event();
    }
};

TEST_F(Sliders, KnobMovesOnePixelPerUnit) {
    slider.value = 255;
    activate_gadgets(&slider);
    // Drawing writes the value as two hexadecimal digits into the gadget's own text, so that
    // buffer needs room for them.
    EXPECT_STREQ(knob, "FF");
    EXPECT_EQ(slider.x2, 424);
    EXPECT_EQ(slider.y2, 380);
    EXPECT_EQ(text_at(404, 104, 2, 0), "FF");
    slider.value = 0;
    draw_gadget(&slider);
    EXPECT_EQ(text_at(404, 359, 2, 0), "00");
    EXPECT_EQ(read_pixel(403, 104), 0);  // the track is black again above
    slider.value = 0x3C;
    draw_gadget(&slider);
    EXPECT_EQ(text_at(404, 100 + 259 - 0x3C, 2, 0), "3C");
}

TEST_F(Sliders, PressesAboveAndBelowTheKnobStepByOneWithinLimits) {
    slider.value = 255;
    activate_gadgets(&slider);
    // The id is reported even when the value is at its limit and cannot move.
    EXPECT_EQ(press_row(knob_top() - 1), 40);  // above at 255
    EXPECT_EQ(slider.value, 255);
    EXPECT_EQ(press_row(knob_top() + 17), 40);  // below
    EXPECT_EQ(slider.value, 254);
    // A press here does not change the value. The step down begins one row lower, at knob_top() +
    // 17.
    EXPECT_EQ(press_row(knob_top() + 16), 40);  // the row just under the knob
    EXPECT_EQ(slider.value, 254);
    slider.value = 0;
    // The value was set directly, so the knob has to be drawn at its new place to match what
    // knob_top() works out.
    draw_gadget(&slider);
    EXPECT_EQ(press_row(knob_top() + 20), 40);  // below at 0
    EXPECT_EQ(slider.value, 0);
    // The distance from the knob does not matter: 30 rows above it still gives a single step.
    EXPECT_EQ(press_row(knob_top() - 30), 40);
    EXPECT_EQ(slider.value, 1);
}

TEST_F(Sliders, DraggingTheKnobFollowsThePointerAndStopsAtTheEnds) {
    slider.value = 100;
    activate_gadgets(&slider);
    const int k = knob_top();
    // The knob is taken 5 rows below its top at row 264 and moved to 254. Only the difference of
    // 10 counts, so the value goes from 100 to 110, and the knob does not jump to the pointer.
    press_at(410, k + 5);
    input_move(410, k - 5);  // up by 10
    input_release();
    EXPECT_EQ(next_event(), 40);
    EXPECT_EQ(slider.value, 110);
    EXPECT_EQ(slider.state, 0);
    EXPECT_EQ(text_at(404, knob_top(), 2, 0), "6E");
    const int k2 = knob_top();
    press_at(410, k2 + 1);
    // Down by 59 from the grab point, which would give 110 - 59 = 51. The next move goes past the
    // end and is held at 0.
    input_move(410, k2 + 60);
    input_move(410, k2 + 300);  // far below: 0
    input_release();
    EXPECT_EQ(next_event(), 40);
    EXPECT_EQ(slider.value, 0);
}

// ---------------------------------------------------------------------------
// Numeric fields

class NumericFields : public Gadgets {
protected:
    char text[17] = "";
    // After the text come its capacity of 16 characters, the value 0 and the width of 6 visible
    // cells. The array has one more place for the terminator.
    Gadget field{nullptr, gadget_numeric, 0, 168, 80, 99, 0, text, 16, 0, 6};
    void SetUp() override {
        Gadgets::SetUp();
        // The host's clock is set to a fixed start, so the editing does not depend on when the
        // test runs.
        host_set_clock(0);
    }
    // Press on cell `cell` of the field, then the keys.
    int edit(int cell, std::initializer_list<uint16_t> keys) {
        activate_gadgets(&field);
        // Adding 3 puts the click inside the cell and not on its edge. The click opens the editor,
        // and the keys must already wait behind it, because one event covers the whole edit.
        input_click(168 + 8 * cell + 3, 85);
        for (uint16_t k : keys) input_key(k);
        return next_event();
    }
};

// Builds a key code with the scan code in the high byte and the character in the low one. The keys
// 1 to 9 have scan codes 2 to 10 and 0 has 11, so "7" gives 0x0837.
constexpr uint16_t digit(char c) { return static_cast<uint16_t>(((c == '0' ? 0x0B : c - '0' + 1) << 8) | c); }

TEST_F(NumericFields, DrawnRightAlignedAndCutToItsWidth) {
    field.value = 42;
    activate_gadgets(&field);
    EXPECT_EQ(text_at(168, 80, 6, 14), "    42");
    EXPECT_STREQ(text, "42");
    // The text "-1234567" has eight characters, and the first six are shown. Only the display is
    // cut, so a cut number looks like a smaller one.
    set_gadget_value(99, -1234567);
    EXPECT_EQ(text_at(168, 80, 6, 14), "-12345");
    EXPECT_EQ(read_pixel(167, 79), 0);    // ring 1
    EXPECT_EQ(read_pixel(166, 78), 11);   // ring 2, top and left
    EXPECT_EQ(read_pixel(217, 97), 13);   // ring 2, right and bottom
}

TEST_F(NumericFields, DigitsAreRefusedOnceTheCursorIndexIsFourteen) {
    // Space empties the field first. After 14 digits the cursor stands at index 14, so the last
    // digit is refused, and the left key then steps back onto the "4".
    std::initializer_list<uint16_t> keys = {key_space,  digit('1'), digit('2'), digit('3'), digit('4'),
                                            digit('5'), digit('6'), digit('7'), digit('8'), digit('9'),
                                            digit('0'), digit('1'), digit('2'), digit('3'), digit('4'),
                                            digit('5'), key_left};
    activate_gadgets(&field);
    input_click(171, 85);
    for (uint16_t k : keys) input_key(k);
    EXPECT_TRUE(run_until_input_ends([] { next_event(); }));
    EXPECT_EQ(flashes_since_last(), 1);        // the fifteenth digit
    EXPECT_STREQ(text, "12345678901234 ");     // a cell for the cursor after the digits
    EXPECT_EQ(text_at(168, 80, 4, 15), "0123");  // the window follows the cursor...
    EXPECT_EQ(text_at(168 + 32, 80, 1, 0), "4");  // ...which stands on the last digit
    EXPECT_EQ(read_pixel(168 + 40, 80), 0);        // the space after it
}

TEST_F(NumericFields, LongNumbersSaturateInsteadOfOverflowing) {
    EXPECT_EQ(edit(0, {key_space, digit('9'), digit('9'), digit('9'), digit('9'), digit('9'), digit('9'),
                       digit('9'), digit('9'), digit('9'), digit('9'), digit('9'), key_enter}),
              99);
    // Eleven nines do not fit into 32 bits, so the value stops at the largest one. With a minus it
    // stops at the smallest.
    EXPECT_EQ(field.value, 2147483647);
    EXPECT_EQ(edit(5, {key_space, key_minus, digit('9'), digit('9'), digit('9'), digit('9'), digit('9'),
                       digit('9'), digit('9'), digit('9'), digit('9'), digit('9'), digit('9'), key_enter}),
              99);
    // Written as a difference because 2147483648 does not fit into an int before the minus is
    // applied.
    EXPECT_EQ(field.value, -2147483647 - 1);
}

TEST_F(NumericFields, MinusOnlyAtTheFirstPlaceAndOnlyOnce) {
    field.value = 5;
    // The first minus goes before the 5. The second is refused away from the first place, the
    // third because one is there already, and the first 7 because it would stand before the minus.
    // After the right key the 7 goes in: "-75" with three flashes.
    EXPECT_EQ(edit(5, {key_minus, key_minus, key_left, key_minus, digit('7'), key_right, digit('7'), key_enter}),
              99);
    EXPECT_EQ(field.value, -75);
    EXPECT_EQ(flashes_since_last(), 3);
    EXPECT_EQ(text_at(168, 80, 6, 14), "   -75");
}

TEST_F(NumericFields, AFieldOfOnlyASpaceStoresZero) {
    field.value = 123;
    // The cleared field holds just a space. Confirming it is still an edit, so the id comes back.
    EXPECT_EQ(edit(2, {key_space, key_enter}), 99);
    EXPECT_EQ(field.value, 0);
    EXPECT_EQ(text_at(168, 80, 6, 14), "     0");
}

TEST_F(NumericFields, SpaceClearsAndTypingStartsAgain) {
    field.value = 123;
    EXPECT_EQ(edit(3, {key_space, digit('4'), digit('2'), key_enter}), 99);
    EXPECT_EQ(field.value, 42);
}

TEST_F(NumericFields, EscOrTheRightButtonKeepTheValue) {
    field.value = 55;
    EXPECT_EQ(edit(5, {digit('1'), digit('2'), key_esc}), 0);
    EXPECT_EQ(field.value, 55);
    // The field shows the stored value again, not the digits typed before Esc.
    EXPECT_EQ(text_at(168, 80, 6, 14), "    55");
    activate_gadgets(&field);
    input_click(210, 85);
    input_key(digit('9'));
    // A right click anywhere cancels the edit, and its release is taken from the input too.
    input_click(500, 400, 1);
    EXPECT_EQ(next_event(), 0);
    EXPECT_EQ(field.value, 55);
    EXPECT_EQ(host_pending_input(), 0u);
}

TEST_F(NumericFields, LeftButtonConfirmsLikeEnter) {
    field.value = 5;
    activate_gadgets(&field);
    input_click(210, 85);  // on the "5"
    // The digit goes in before the cell that was pressed, which turns "5" into "15".
    input_key(digit('1'));
    input_click(500, 400);
    EXPECT_EQ(next_event(), 99);
    EXPECT_EQ(field.value, 15);
    int x, y;
    EXPECT_EQ(poll_event(x, y), 0);  // the confirming press is not seen again
}

TEST_F(NumericFields, DeleteKeepsACellUnderTheCursor) {
    field.value = 12;
    // The first Delete takes the "2" and leaves the cursor on a space behind the "1", where the 3
    // is then typed.
    EXPECT_EQ(edit(5, {key_delete, key_delete, digit('3'), key_enter}), 99);  // on the "2"
    EXPECT_EQ(field.value, 13);
    EXPECT_EQ(flashes_since_last(), 1);  // the second Delete stood on a space
    field.value = 12;
    // Cell 0 lies left of the right-aligned text, so the cursor goes to its first digit. Backspace
    // and left have nowhere to go, and with the letter that makes three flashes.
    EXPECT_EQ(edit(0, {key_backspace, key_left, 0x1E61, key_enter}), 99);  // a letter is refused
    EXPECT_EQ(field.value, 12);
    EXPECT_EQ(flashes_since_last(), 3);
}

// ---------------------------------------------------------------------------
// String fields

class StringFields : public Gadgets {
protected:
    char text[21] = "";
    // The text may hold 20 characters, of which 8 are visible at a time.
    Gadget field{nullptr, gadget_string, 0, 104, 102, 77, 0, text, 20, 0, 8};
    void SetUp() override {
        Gadgets::SetUp();
        host_set_clock(0);
    }
    int edit(const char* start, int cell, const char* typed, uint16_t last = key_enter) {
        std::snprintf(text, sizeof text, "%s", start);
        activate_gadgets(&field);
        input_click(104 + 8 * cell + 2, 108);
        input_type(typed);
        // Passing 0 as the last key leaves it out.
        if (last) input_key(last);
        return next_event();
    }
};

TEST_F(StringFields, DrawnLeftAlignedAndCutToItsWidth) {
    std::snprintf(text, sizeof text, "%s", "ALPS.DEM");
    activate_gadgets(&field);
    EXPECT_EQ(text_at(104, 102, 8, 14), "ALPS.DEM");
    std::snprintf(text, sizeof text, "%s", "LONGERNAME.DEM");
    // The text was changed behind the gadget's back, so it has to be drawn again by its id.
    redraw_gadget(77);
    EXPECT_EQ(text_at(104, 102, 8, 14), "LONGERNA");
    std::snprintf(text, sizeof text, "%s", "AB");
    redraw_gadget(77);
    // A shorter text must blank the remaining cells, or the end of "LONGERNA" would stay visible.
    EXPECT_EQ(text_at(104, 102, 8, 14), "AB      ");
}

TEST_F(StringFields, ASpaceEndsTheKeptText) {
    // Nothing is typed, yet confirming alone cuts the text at its first space, so "ab c" loses its
    // "c".
    EXPECT_EQ(edit("ab c", 0, ""), 77);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(text_at(104, 102, 4, 14), "ab  ");
}

TEST_F(StringFields, TypingInsertsAtTheCursor) {
    // The press is on the "P", and each typed character goes in before it.
    EXPECT_EQ(edit("ALPS", 2, "xy"), 77);
    EXPECT_STREQ(text, "ALxyPS");
    EXPECT_EQ(edit("ALPS", 7, "!"), 77);  // a press beyond the text puts the cursor at its end
    EXPECT_STREQ(text, "ALPS!");
}

TEST_F(StringFields, EscAndTheRightButtonRestoreTheText) {
    EXPECT_EQ(edit("hello", 5, "xyz", key_esc), 0);
    EXPECT_STREQ(text, "hello");
    std::snprintf(text, sizeof text, "%s", "hello");
    activate_gadgets(&field);
    input_click(106, 108);
    // Even after the field has been emptied and typed in again, cancelling brings back the text
    // from before the edit.
    input_key(key_space);
    input_type("QQ");
    input_click(600, 10, 1);
    EXPECT_EQ(next_event(), 0);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(text_at(104, 102, 5, 14), "hello");
}

TEST_F(StringFields, SpaceBarClearsTheField) {
    std::snprintf(text, sizeof text, "%s", "hello");
    activate_gadgets(&field);
    input_click(120, 108);
    input_key(key_space);
    // The carriage return at the end of the typed text acts as Enter.
    input_type("yo\r");
    EXPECT_EQ(next_event(), 77);
    EXPECT_STREQ(text, "yo");
}

TEST_F(StringFields, AFullBufferLosesItsLastCharacter) {
    char small[5] = "abcd";
    // The capacity is 4 and the array has 5 places, so the terminator must stay at index 4
    // whatever is typed.
    Gadget f{nullptr, gadget_string, 0, 104, 102, 78, 0, small, 4, 0, 8};
    activate_gadgets(&f);
    input_click(105, 108);
    input_type("x\r");
    EXPECT_EQ(next_event(), 78);
    EXPECT_STREQ(small, "xabc");
    input_click(105 + 24, 108);  // on the "c": insertions stay inside the buffer
    // The cursor cannot go past the last cell, so each character replaces the one before it there
    // and just the 3 is left.
    input_type("123\r");
    EXPECT_EQ(next_event(), 78);
    EXPECT_EQ(std::string(small, 4), "xab3");
    EXPECT_EQ(small[4], '\0');
}

TEST_F(StringFields, RefusedKeysFlashAndChangeNothing) {
    EXPECT_EQ(edit("ab", 0, ""), 77);
    // An edit without refused keys does not flash, so the count below belongs to the second edit
    // alone.
    EXPECT_EQ(flashes_since_last(), 0);
    std::snprintf(text, sizeof text, "%s", "ab");
    activate_gadgets(&field);
    input_click(105, 108);
    for (uint16_t k : {key_backspace, key_left, key_right, key_right, key_right, key_right, key_delete,
                       uint16_t{0x3B00}, key_enter})
        input_key(k);
    EXPECT_EQ(next_event(), 77);
    // Backspace and left at 0, right twice from the appended space, and F1;
    // Delete removes the appended space.
    EXPECT_EQ(flashes_since_last(), 5);
    EXPECT_STREQ(text, "ab");
}

TEST_F(StringFields, CursorRightAtTheEndAppendsOneSpace) {
    std::snprintf(text, sizeof text, "%s", "ab");
    activate_gadgets(&field);
    input_click(104 + 8 + 2, 108);  // on the "b"
    input_key(key_right);           // onto an appended space
    input_key(key_right);           // refused: the cursor stands on a space
    // The "c" goes in where the appended space stood, and the confirmed text has no space at its
    // end.
    input_type("c\r");
    EXPECT_EQ(next_event(), 77);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(flashes_since_last(), 1);
}

TEST_F(StringFields, ALongTextScrollsUnderTheCursor) {
    std::snprintf(text, sizeof text, "%s", "");
    activate_gadgets(&field);
    input_click(105, 108);
    input_type("abcdefghijk");
    // There is no Enter in the script, so the editor is still open and its scrolled window can be
    // read.
    EXPECT_TRUE(run_until_input_ends([] { next_event(); }));
    // After 11 characters the cursor is at index 11, so the 8 cells show indexes 4 to 11: seven
    // letters and the cursor.
    EXPECT_EQ(text_at(104, 102, 7, 15), "efghijk");  // the window ends at the cursor
    EXPECT_EQ(read_pixel(104 + 56, 102), 15);         // the cursor cell, on the terminator
}
