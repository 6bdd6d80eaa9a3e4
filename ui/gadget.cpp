// Gadget lists, their drawing and their interactions, and the event poll.
#include "ui/gadget.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <string>

#include "core/exact.h"
#include "host/host.h"
#include "ui/screen.h"
#include "ui/state.h"

namespace {


// Draws gadgets from two linked lists, primary and secondary, finds the one under a mouse press
// and runs its interaction to the end. Drawing has to come first, because draw_label, draw_field
// and draw_slider work out the x2 and y2 that gadget_at tests. A press seen by poll_event goes
// through operate_gadget to the handler for the gadget's kind, which blocks and then returns an
// id, an event code or 0. Presses that hit no gadget, or come while the lists are locked, are
// handed to the caller as clicks. The lists, the lock count, the release latch and the slider's
// knob are shared through the gadgets record.
int16_t s16(int v) { return static_cast<int16_t>(v); }

// Ring k around the area (x, y)-(x2, y2), whose right and bottom are
// exclusive: left x - k, top y - k, right x2 + k - 1, bottom y2 + k - 1.
void ring(int x, int y, int x2, int y2, int k, int upper, int lower) {
    // With x = 100, x2 = 148 and k = 1 the columns are 99 and 148, both just outside the area, so
    // the rings never cover the text.
    bevel(x - k, y - k, x2 + k - 1, y2 + k - 1, upper, lower);
}

void button_rings(const Gadget* g) { raised_rings(g->x, g->y, g->x2, g->y2, g->state == 1); }
void field_rings(const Gadget* g) { sunken_rings(g->x, g->y, g->x2, g->y2); }

// The clickable area follows from the text: five characters at x = 328 give x2 = 368. A changed
// text therefore needs a redraw before presses match it.
void draw_label(Gadget* g) {
    const int len = static_cast<int>(std::strlen(g->text));
    g->x2 = s16(g->x + 8 * len);
    g->y2 = s16(g->y + 16);
    draw_text(g->text, g->x, g->y, g->state == 1 ? colour_text : colour_outline, colour_face);
    button_rings(g);
}

// `width` cells of text: right-aligned (padded on the left) or left-aligned.
void draw_cells(const char* text, int16_t x, int16_t y, int width, bool right, int fg, int bg) {
    char cells[1024];
    // One byte of the buffer is kept for the terminator.
    if (width > 1023) width = 1023;
    if (width < 0) width = 0;
    const int len = static_cast<int>(std::strlen(text));
    // Text that is too long loses its end, even when right-aligned. Shorter text is padded to
    // exactly `width` cells, so that it paints over what was there: "42" in five cells becomes
    // three spaces and "42".
    if (len >= width) {
        std::memcpy(cells, text, width);
    } else if (right) {
        std::memset(cells, ' ', width - len);
        std::memcpy(cells + width - len, text, len);
    } else {
        std::memcpy(cells, text, len);
        std::memset(cells + len, ' ', width - len);
    }
    cells[width] = '\0';
    draw_text(cells, x, y, fg, bg);
}

void draw_field(Gadget* g) {
    // A numeric field's text is rebuilt from its value at every draw, so the value is what counts
    // and edits to the text alone are lost here.
    if (g->kind == gadget_numeric)
        std::snprintf(g->text, static_cast<size_t>(g->capacity) + 1, "%ld", static_cast<long>(g->value));
    g->x2 = s16(g->x + 8 * g->width);
    g->y2 = s16(g->y + 16);
    draw_cells(g->text, g->x, g->y, g->width, g->kind == gadget_numeric, colour_text, colour_outline);
    field_rings(g);
}

void draw_slider(Gadget* g) {
    g->x2 = s16(g->x + 24);
    g->y2 = s16(g->y + 280);
    fill_box(g->x, g->y, s16(g->x + 24), s16(g->y + 280), colour_outline);
    field_rings(g);
    // Two hexadecimal digits and the terminator, so the slider's text buffer needs at least three
    // bytes.
    std::snprintf(g->text, 3, "%02lX", static_cast<long>(g->value & 0xFF));
    // One knob gadget serves every slider. It is set up afresh at each draw and keeps nothing
    // about the slider drawn before.
    Gadget& knob = gadgets.knob;
    std::snprintf(gadgets.knob_label, sizeof gadgets.knob_label, "%s", g->text);
    knob.text = gadgets.knob_label;
    knob.x = s16(g->x + 4);
    // Value 0 puts the knob's top at y + 259 and value 255 at y + 4. With the four rings around
    // its 16 lines, the knob then stays within the 280 lines of the box. operate_slider uses the
    // same formula to find the knob.
    knob.y = s16(g->y + 259 - g->value);
    knob.state = g->state;
    draw_label(&knob);
}

// The drop-down box of a menu from its items.
void menu_box(Gadget* g, int& n) {
    int longest = 0;
    n = 0;
    for (const MenuItem* it = g->items; it && it->kind != menu_end; ++it, ++n) {
        const int len = static_cast<int>(std::strlen(it->text));
        if (len > longest) longest = len;
    }
    g->box[0] = g->x;
    g->box[1] = s16(g->y + 24);
    // The 16 extra pixels are two cells, for the mark in front of the item's text and the space
    // after it. Three items with a longest text of 6 give a box 64 wide and 48 high.
    g->box[2] = s16(g->x + 8 * longest + 16);
    g->box[3] = s16(g->y + 24 + 16 * n);
}

// The row follows from the box, so menu_box must have run for this gadget first.
void draw_menu_item(const Gadget* g, int i, bool highlighted) {
    const MenuItem& it = g->items[i];
    char line_text[256];
    std::snprintf(line_text, sizeof line_text, "%c%s ",
                  it.kind == menu_check && it.state == 1 ? '*' : ' ', it.text);
    mouse_hide();
    draw_text(line_text, g->box[0], s16(g->box[1] + 16 * i), highlighted ? colour_text : colour_outline,
              colour_face);
    mouse_show();
}

void draw_menu_box(const Gadget* g, int n) {
    const int l = g->box[0], t = g->box[1], r = g->box[2], b = g->box[3];
    fill_box(s16(l), s16(t), s16(r), s16(b), colour_face);
    mouse_hide();
    raised_rings(l, t, r, b, false);
    mouse_show();
    for (int i = 0; i < n; ++i) draw_menu_item(g, i, false);
}

Gadget* first_with_id(Gadget* list, int16_t id) {
    for (Gadget* g = list; g; g = g->next)
        if (g->id == id) return g;
    return nullptr;
}

// When both lists hold the id, the primary list's gadget is the one found.
Gadget* find_gadget(int16_t id) {
    Gadget* g = first_with_id(gadgets.primary, id);
    return g ? g : first_with_id(gadgets.secondary, id);
}

// Field editing helpers over a buffer of capacity + 1 bytes.
void insert_at(char* t, int capacity, int i, char ch) {
    int len = static_cast<int>(std::strlen(t));
    if (len > capacity) len = capacity;
    const int last = len < capacity ? len : capacity - 1;  // a character pushed past capacity is lost
    // Runs from the end downwards so that no character is overwritten before it is copied. With
    // capacity 4, inserting X at 1 in "abcd" gives "aXbc".
    for (int k = last; k > i; --k) t[k] = t[k - 1];
    t[i] = ch;
    t[len < capacity ? len + 1 : capacity] = '\0';
    t[capacity] = '\0';
}

void delete_at(char* t, int i) {
    const int len = static_cast<int>(std::strlen(t));
    if (i >= len) return;
    // The len - i bytes include the terminator, so the shortened text stays terminated.
    std::memmove(t + i, t + i + 1, static_cast<size_t>(len - i));
}

// The keys both editors share; each returns false when the key is refused.
// Backspace (erase) and cursor left: one character back.
bool cursor_back(char* t, int& i, int& c, bool erase) {
    if (i <= 0) return false;
    --i;
    if (erase) delete_at(t, i);
    // i is the index in the text and c the cell on the screen. When c is already 0 only i moves,
    // and the text scrolls by one instead.
    if (c > 0) --c;
    return true;
}

// Cursor right: onto the next character, or onto one appended space after
// the last; refused on a space or the terminator (nothing to step onto).
bool cursor_right(char* t, int cap, int width, int& i, int& c) {
    if (t[i] == ' ' || t[i] == '\0') return false;
    if (t[i + 1] == '\0') {
        // The appended space and its terminator must both fit, so i stops at cap - 1.
        if (i + 1 >= cap) return false;
        ++i;
        t[i] = ' ';
        t[i + 1] = '\0';
    } else {
        ++i;
    }
    // At the last cell the cursor stays put and the text scrolls under it.
    if (c < width - 1) ++c;
    return true;
}

// The space bar: the shown cells emptied, one space left under the cursor.
void clear_cells(char* t, int cap, int width) {
    // The test against cap keeps the fill inside the buffer when the field is wider than its text
    // may be.
    for (int k = 0; k < width && k <= cap; ++k) t[k] = '\0';
    t[0] = ' ';
}

void draw_cursor_cell(const Gadget* g, int c, char ch) {
    const char cell_text[2] = {ch ? ch : ' ', '\0'};
    draw_text(cell_text, s16(g->x + 8 * c), g->y, colour_outline, colour_editing);
}

// The key of an editing loop: a button press stands for Esc (right) or
// Enter (left).
uint16_t editing_key() {
    // The mouse is looked at before the keyboard, so a press wins over a waiting key. The editors
    // wait for the buttons to come up before their loops, or the press that opened the field would
    // count as Enter at once.
    int mx, my, b;
    mouse_state(mx, my, b);
    if (b & button_right) return key_esc;
    if (b & button_left) return key_enter;
    return read_key();
}

// Reads leading blanks, an optional sign and digits, and stops at the first other character: "-12
// " gives -12. Text without digits gives 0.
int32_t parse_long(const char* t) {
    const char* p = t;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        // The cap is one above the largest positive value so that -2147483648 can still be
        // reached; a positive result is brought down to 2147483647 below.
        if (v > 0x7FFFFFFFLL + 1) v = 0x7FFFFFFFLL + 1;  // saturate rather than overflow
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    return static_cast<int32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Bevels

void raised_rings(int x, int y, int x2, int y2, bool pressed) {
    ring(x, y, x2, y2, 1, colour_face, colour_face);
    // Pressed swaps the two colours of rings 2 and 3, which turns the relief inside out; rings 1
    // and 4 are the same in both states.
    const int lower = pressed ? colour_highlight : colour_background;
    const int upper = pressed ? colour_background : colour_highlight;
    for (int k = 2; k <= 3; ++k) ring(x, y, x2, y2, k, upper, lower);
    ring(x, y, x2, y2, 4, colour_outline, colour_outline);
}

void sunken_rings(int x, int y, int x2, int y2) {
    ring(x, y, x2, y2, 1, colour_outline, colour_outline);
    ring(x, y, x2, y2, 2, colour_background, colour_highlight);
}

// ---------------------------------------------------------------------------
// Lists

void clear_gadget_lists() {
    // Only the list heads are dropped; the gadgets themselves and their links are left as they
    // are.
    gadgets.primary = nullptr;
    gadgets.secondary = nullptr;
}

void activate_gadgets(Gadget* list) {
    // Locks still held for the previous list end here, so the new list takes presses at once.
    gadgets.lock_count = 0;
    gadgets.primary = list;
    gadgets.secondary = nullptr;
    draw_gadget_list(list);
}

// Takes the place of any earlier secondary list. The primary list stays active and is searched
// first, and the lock count is kept.
void add_gadgets(Gadget* list) {
    gadgets.secondary = list;
    draw_gadget_list(list);
}

void draw_gadget_list(Gadget* list) {
    for (Gadget* g = list; g; g = g->next) draw_gadget(g);
}

void draw_gadget(Gadget* g) {
    mouse_hide();
    switch (g->kind) {
        case gadget_button:
        case gadget_menu: draw_label(g); break;
        case gadget_string:
        case gadget_numeric: draw_field(g); break;
        case gadget_slider: draw_slider(g); break;
        default: break;
    }
    mouse_show();
}

// Right and bottom are exclusive, and the rings around a gadget do not count as part of it. Where
// gadgets overlap, the first in list order wins, the primary list before the secondary.
Gadget* gadget_at(int x, int y) {
    for (Gadget* list : {gadgets.primary, gadgets.secondary})
        for (Gadget* g = list; g; g = g->next)
            if (g->x <= x && x < g->x2 && g->y <= y && y < g->y2) return g;
    return nullptr;
}

// An unknown id gives 0, which the caller cannot tell from a real value of 0.
int32_t gadget_value(int16_t id) {
    const Gadget* g = find_gadget(id);
    return g ? g->value : 0;
}

char* gadget_text(int16_t id) {
    Gadget* g = find_gadget(id);
    return g ? g->text : nullptr;
}

int16_t gadget_state(int16_t id) {
    const Gadget* g = find_gadget(id);
    return g ? g->state : 0;
}

// Unlike the getters, this changes the first match in each list, so a gadget present in both stays
// in step. The value is stored without a range check.
void set_gadget_value(int16_t id, int32_t value) {
    for (Gadget* list : {gadgets.primary, gadgets.secondary}) {
        if (Gadget* g = first_with_id(list, id)) {
            g->value = value;
            draw_gadget(g);
        }
    }
}

void redraw_gadget(int16_t id) {
    for (Gadget* list : {gadgets.primary, gadgets.secondary})
        if (Gadget* g = first_with_id(list, id)) draw_gadget(g);
}

// Goes through every button with the id, not just the first. A button outside any group stays down
// after a click until this is called or it is clicked again.
void release_button(int16_t id) {
    for (Gadget* list : {gadgets.primary, gadgets.secondary}) {
        for (Gadget* g = list; g; g = g->next) {
            if (g->kind == gadget_button && g->id == id) {
                g->state = 0;
                draw_gadget(g);
            }
        }
    }
}

void lock_gadgets() { ++gadgets.lock_count; }
void unlock_gadgets() {
    // Locks nest, and a surplus unlock stops at 0 so that it cannot cancel a later lock.
    if (gadgets.lock_count > 0) --gadgets.lock_count;
}

// ---------------------------------------------------------------------------
// Input

int poll_event(int& x, int& y) {
    int mx, my, b;
    // The click reported last may still be held down. Waiting for its release makes one press give
    // one event_click.
    if (gadgets.release_latch) {
        wait_buttons_up();
        gadgets.release_latch = 0;
    }
    mouse_state(mx, my, b);
    if (b & button_left) {
        int px, py, pb;
        mouse_press_info(button_left, px, py, pb);
        Gadget* g = gadgets.lock_count == 0 ? gadget_at(px, py) : nullptr;
        // The handler returns only when the interaction is over. x and y are left unset on this
        // path, as they are when a key gives an event.
        if (g) return operate_gadget(g, px, py);
        gadgets.release_latch = 1;
        x = px;
        y = py;
        return event_click;
    }
    switch (read_key()) {
        case key_f10: return event_redraw;
        case key_alt_q: return event_quit;
        case key_digit_0: return event_clear_border;
        case key_digit_8: return event_picture_to_altitude;
        case key_ctrl_z: return event_undo;
        case key_ctrl_y:
        case host_key_ctrl_shift_z: return event_redo;
        case key_f_lower:
        case key_f_upper: return event_fly;
        default: break;
    }
    // The position of the query above: a second query would take input the
    // next poll should see.
    x = mx;
    y = my;
    release_time_slice();
    return event_none;
}

int operate_gadget(Gadget* g, int press_x, int press_y) {
    switch (g->kind) {
        case gadget_button: return operate_button(g);
        case gadget_string: return edit_string_field(g, press_x);
        case gadget_numeric: return edit_numeric_field(g, press_x);
        case gadget_menu: return operate_menu(g);
        case gadget_slider: return operate_slider(g, press_x, press_y);
        default: return event_none;
    }
}

namespace {
// A radio button released inside: every button of its groups that is on
// goes off, then it comes on.
void select_in_group(Gadget* g) {
    for (Gadget* list : {gadgets.primary, gadgets.secondary}) {
        for (Gadget* o = list; o; o = o->next) {
            // Groups are bit masks: group 3 is in conflict with 1 and with 2, but 1 and 2 leave
            // each other alone. g itself may be switched off in this pass, so it is switched on
            // last; the caller draws it.
            if (o->kind == gadget_button && (o->group & g->group) && o->state == 1) {
                o->state = 0;
                draw_gadget(o);
            }
        }
    }
    g->state = 1;
}
}  // namespace

int operate_button(Gadget* g) {
    const int16_t remembered = g->state;
    g->state = g->state == 1 ? 0 : 1;
    draw_gadget(g);
    int rx, ry, b;
    for (;;) {
        // Takes the position of the release, which decides below whether the press counts.
        mouse_release_info(button_left, rx, ry, b);
        if (!(b & button_left)) break;
        release_time_slice();
    }
    if (!(g->x <= rx && rx <= g->x2 && g->y <= ry && ry <= g->y2)) {
        // Sliding off before letting go undoes the toggle and cancels the press.
        g->state = g->state == 1 ? 0 : 1;
    } else if (g->group != 0) {
        select_in_group(g);
    }
    draw_gadget(g);
    // An unchanged state reports 0. A radio button that was on goes 1, 0 and back to 1 through
    // select_in_group, so pressing it again gives 0, while an ungrouped button going from 1 to 0
    // gives its id.
    return g->state == remembered ? 0 : g->id;
}

// The same state change and result as a press released inside the button, but without waiting for
// the mouse.
int click_button(Gadget* g) {
    const int16_t remembered = g->state;
    g->state = g->state == 1 ? 0 : 1;
    if (g->group != 0) select_in_group(g);
    draw_gadget(g);
    return g->state == remembered ? 0 : g->id;
}

int operate_menu(Gadget* g) {
    g->state = 1;
    draw_gadget(g);
    int n = 0;
    menu_box(g, n);
    draw_menu_box(g, n);
    const int l = g->box[0], t = g->box[1], r = g->box[2], bt = g->box[3];
    int highlighted = -1;
    int mx, my, b;
    for (;;) {
        mouse_state(mx, my, b);
        if (!b) break;
        // Strict bounds keep k within the items: with t = 100 and three items bt is 148, and my =
        // 147 gives 47 / 16 = 2, the last one.
        if (l < mx && mx < r && t < my && my < bt) {
            const int k = (my - t) / 16;
            // Rows are redrawn only when the pointer changes row, not on every pass of the loop.
            if (k != highlighted) {
                if (highlighted >= 0) draw_menu_item(g, highlighted, false);
                draw_menu_item(g, k, true);
                highlighted = k;
            }
        } else if (highlighted >= 0) {
            draw_menu_item(g, highlighted, false);
            highlighted = -1;
        }
        release_time_slice();
    }
    int result = event_menu_closed;
    if (highlighted >= 0) {
        MenuItem& it = g->items[highlighted];
        result = it.id;
        if (it.kind == menu_check) {
            // In a group every check item goes off first, the chosen one included, so the toggle
            // below always turns it on. Without a group the toggle can turn it off as well.
            if (it.group != 0)
                for (int i = 0; i < n; ++i)
                    if (g->items[i].kind == menu_check && (g->items[i].group & it.group))
                        g->items[i].state = 0;
            it.state = it.state == 1 ? 0 : 1;
        }
    }
    // The margins take in the four rings around the box. The area is filled with the background
    // colour, so anything else the box covered has to be redrawn by the caller.
    fill_box(s16(l - 4), s16(t - 4), s16(r + 3), s16(bt + 3), colour_background);
    g->state = 0;
    draw_gadget(g);
    return result;
}

int operate_slider(Gadget* g, int, int press_y) {
    const int k = g->y - wrap16(g->value) + 259;
    const int py = press_y;
    if (k <= py && py < k + 16) {
        g->state = 1;
        draw_gadget(g);
        const int32_t start = g->value;
        int last = py;
        int mx, my, b;
        for (;;) {
            mouse_state(mx, my, b);
            if (!b) break;
            if (my != last) {
                // Counted from where the drag began, not from the last step, so overshooting an
                // end loses nothing on the way back. Up is more: start 100, pressed at 200 and
                // moved to 190 gives 110.
                g->value = clamp_to<int32_t>(start + py - my, 0, 255);
                draw_gadget(g);
                last = my;
            }
            release_time_slice();
        }
        g->state = 0;
    } else if (py > k + 16) {
        g->value -= 1;
    } else if (py < k) {
        g->value += 1;
    }
    // The single steps above can leave the range at either end, so the value is clamped before it
    // is drawn.
    g->value = clamp_to<int32_t>(g->value, 0, 255);
    draw_gadget(g);
    // A press beside the knob moves it one step however long it is held.
    wait_buttons_up();
    return g->id;
}

int edit_string_field(Gadget* g, int press_x) {
    char* t = g->text;
    const int cap = g->capacity;
    const int width = g->width;
    mouse_hide();
    // Editing works directly in the gadget's buffer, so the full capacity + 1 bytes are kept,
    // including those after the terminator.
    const std::string saved(t, static_cast<size_t>(cap) + 1);  // for Esc
    draw_cells(t, g->x, g->y, width, false, colour_editing, colour_outline);
    int c = (press_x - g->x) / 8;
    const int len0 = static_cast<int>(std::strlen(t));
    if (c > len0) c = len0;
    if (c < 0) c = 0;
    // The text is shown from its start here, so cell and index are the same.
    int i = c;
    draw_cursor_cell(g, c, t[i]);
    wait_buttons_up();

    int result = 0;
    for (;;) {
        const uint16_t key = editing_key();
        if (key == 0) {
            release_time_slice();
            continue;
        }
        bool accepted = true;
        const int ch = key & 0xFF;
        if (key == key_esc) {
            std::memcpy(t, saved.data(), saved.size());
            result = 0;
            break;
        } else if (key == key_enter) {
            result = g->id;
            break;
        } else if (key == key_backspace) {
            accepted = cursor_back(t, i, c, true);
        } else if (key == key_delete) {
            if (t[i] == '\0') accepted = false;
            else delete_at(t, i);
        } else if (key == key_right) {
            accepted = cursor_right(t, cap, width, i, c);
        } else if (key == key_left) {
            accepted = cursor_back(t, i, c, false);
        } else if (key == key_space) {
            clear_cells(t, cap, width);
            i = 0;
            c = 0;
        } else if (ch >= 0x21 && ch <= 0x7E) {
            insert_at(t, cap, i, static_cast<char>(ch));
            // The cursor stops at the last usable character; typing on at that point replaces it.
            if (i < cap - 1) ++i;
            if (c < width - 1) ++c;
        } else {
            accepted = false;
        }
        if (!accepted) {
            flash_screen();
            continue;
        }
        const int len = static_cast<int>(std::strlen(t));
        // Text shorter than the field is shown whole, with the cursor cell equal to the index.
        // Longer text is shown from i - c: with i = 15 and c = 11 the first cell shows character
        // 4.
        if (len < width) {
            c = i;
            draw_cells(t, g->x, g->y, width, false, colour_editing, colour_outline);
        } else {
            draw_cells(t + (i > c ? i - c : 0), g->x, g->y, width, false, colour_editing, colour_outline);
        }
        draw_cursor_cell(g, c, t[i]);
    }
    // Ends the text at its first space, which also removes the one cursor_right or the space bar
    // put in: "ab cd" becomes "ab". This applies after Esc too.
    for (char* p = t; *p; ++p)
        if (*p == ' ') *p = '\0';
    draw_gadget(g);
    mouse_show();
    // Otherwise the press that ended the editing would be taken by the next poll as a new one.
    wait_buttons_up();
    return result;
}

int edit_numeric_field(Gadget* g, int press_x) {
    char* t = g->text;
    const int cap = g->capacity;
    const int width = g->width;
    mouse_hide();
    std::snprintf(t, static_cast<size_t>(cap) + 1, "%ld", static_cast<long>(g->value));
    draw_cells(t, g->x, g->y, width, true, colour_editing, colour_outline);
    const int len0 = static_cast<int>(std::strlen(t));
    // s is the first cell the right-aligned number fills. With width 6 and "42" it is 4, so a
    // press on cell 5 gives index 1, and a press left of the number goes to its first digit.
    int s = width - len0;
    if (s < 0) s = 0;
    if (s > width - 1) s = width - 1;
    int c = (press_x - g->x) / 8;
    if (c < s) c = s;
    int i = c - s;
    if (i > len0) i = len0;
    draw_cursor_cell(g, c, t[i]);
    wait_buttons_up();

    int result = 0;
    for (;;) {
        const uint16_t key = editing_key();
        if (key == 0) {
            release_time_slice();
            continue;
        }
        bool accepted = true;
        const int ch = key & 0xFF;
        if (key == key_esc) {
            result = 0;
            break;
        } else if (key == key_enter) {
            // Only Enter changes the value. After Esc the final draw prints the old value over the
            // edited text, so no copy of the text is needed.
            g->value = parse_long(t);
            result = g->id;
            break;
        } else if (key == key_minus) {
            // A minus is taken only at the very start, only once and only while the cursor is
            // short of the capacity limit.
            if (i != 0 || t[0] == '-' || i >= cap - 2) accepted = false;
            else {
                insert_at(t, cap, 0, '-');
                i = 1;
                if (c == 0) ++c;
            }
        } else if (key == key_backspace) {
            accepted = cursor_back(t, i, c, true);
        } else if (key == key_left) {
            accepted = cursor_back(t, i, c, false);
        } else if (key == key_delete) {
            if (t[i] == '\0' || t[i] == ' ') accepted = false;
            else {
                delete_at(t, i);
                if (t[i] == '\0' && i < cap) {
                    t[i] = ' ';  // the text keeps a cell under the cursor
                    t[i + 1] = '\0';
                }
            }
        } else if (key == key_right) {
            accepted = cursor_right(t, cap, width, i, c);
        } else if (key == key_space) {
            clear_cells(t, cap, width);
            // c needs no setting here: the one space left has length 1, so the redraw below puts
            // the cursor on the last cell.
            i = 0;
        } else if (ch >= '0' && ch <= '9') {
            // No digit may go in front of a minus, and the cursor stays below cap - 2.
            if ((i == 0 && t[0] == '-') || i >= cap - 2) accepted = false;
            else {
                insert_at(t, cap, i, static_cast<char>(ch));
                ++i;
                if (c < width - 1) ++c;
            }
        } else {
            accepted = false;
        }
        if (!accepted) {
            flash_screen();
            continue;
        }
        const int len = static_cast<int>(std::strlen(t));
        if (len < width) {
            // The right-aligned text begins at cell width - len: with width 6, "-42" and i = 1 the
            // cursor is on cell 4.
            c = i - len + width;
            draw_cells(t, g->x, g->y, width, true, colour_editing, colour_outline);
        } else {
            int start = i - c;
            // The cursor cell cannot lie further right than the index once the text fills the
            // field, so it is moved back and the text shown from its start.
            if (start < 0) {
                c = i;
                start = 0;
            }
            draw_cells(t + start, g->x, g->y, width, false, colour_editing, colour_outline);
        }
        draw_cursor_cell(g, c, t[i]);
    }
    draw_gadget(g);
    mouse_show();
    wait_buttons_up();
    return result;
}

// Waits for every button, not only the left one, and gives up the time slice between queries.
void wait_buttons_up() {
    int x, y, b;
    for (;;) {
        mouse_state(x, y, b);
        if (!b) break;
        release_time_slice();
    }
}

void wait_any_input() {
    int x, y, b;
    for (;;) {
        // Other keys are read and dropped here, so they do not reach a later poll.
        if (read_key() == key_esc) break;
        mouse_state(x, y, b);
        if (b) break;
        release_time_slice();
    }
    wait_buttons_up();
}
