// Dialog and large panels, message box, number box, status lines, abort poll.
#include "ui/dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

constinit char (&label_a)[64] = dialogs.label_a;
constinit char (&label_b)[64] = dialogs.label_b;
constinit Gadget& box_button_a = dialogs.box_button_a;
constinit Gadget& box_button_b = dialogs.box_button_b;
constinit Gadget& number_field = dialogs.number_field;

// The box's list: the number field (of a number box), then the two buttons.
void link_box() {
    number_field.next = &box_button_a;
    number_field.text = dialogs.number_text;
    box_button_a.next = &box_button_b;
    box_button_a.text = label_a;
    box_button_b.next = nullptr;
    box_button_b.text = label_b;
}

int16_t s16(int v) { return static_cast<int16_t>(v); }

// The raised panel whose face ends at `bottom`.
void draw_panel_face(int bottom) {
    mouse_hide();
    fill_box(8, 40, 376, s16(bottom), colour_face);
    raised_rings(8, 40, 376, bottom, false);
    mouse_show();
    pointer_arrow();
}

void set_labels(const char* first, const char* second) {
    std::snprintf(label_a, sizeof label_a, "%s", first);
    std::snprintf(label_b, sizeof label_b, "%s", second);
    box_button_a.state = 0;
    box_button_b.state = 0;
    box_button_b.x = s16(368 - 8 * static_cast<int>(std::strlen(label_b)));
}

// The modal part shared by both boxes; `number` is null for a message box.
int run_box(const char* message, const char* first, const char* second, int32_t* number) {
    Gadget* const saved_primary = gadgets.primary;
    Gadget* const saved_secondary = gadgets.secondary;
    draw_dialog_panel();
    const std::string shown = fit_message(message);
    draw_heading(s16(184 - 4 * static_cast<int>(shown.size())), 48, shown.c_str());
    link_box();
    set_labels(first, second);
    if (number) {
        number_field.value = *number;
        activate_gadgets(&number_field);
    } else {
        activate_gadgets(&box_button_a);
    }
    for (int i = 0; i < 5; ++i) mouse_show();
    int result;
    for (;;) {
        int x = 0, y = 0;
        const int e = poll_event(x, y);
        if (e == 85) {
            result = 1;
            break;
        }
        if (e == 86) {
            result = 0;
            break;
        }
        if (e == 99 && number) *number = number_field.value;
    }
    erase_dialog_panel();
    gadgets.primary = saved_primary;
    gadgets.secondary = saved_secondary;
    return result;
}

}  // namespace

std::string fit_message(const std::string& message) {
    constexpr size_t room = 44;  // centred on x = 184, inside the face (8 ... 376)
    if (message.size() <= room) return message;
    const size_t excess = message.size() - room;
    // `s` in `keep` characters: its head and tail around "...", the tail
    // (a file name) getting the odd one.
    auto cut = [](const std::string& s, size_t keep) {
        const size_t head = keep / 2;
        return s.substr(0, head) + "..." + s.substr(s.size() - (keep - head));
    };
    size_t word = 0, word_length = 0;
    for (size_t i = 0; i < message.size();) {
        size_t j = i;
        while (j < message.size() && message[j] != ' ') ++j;
        if (j - i > word_length) {
            word = i;
            word_length = j - i;
        }
        i = j + 1;
    }
    if (word_length >= excess + 3 + 4)  // leaves at least two characters on each side
        return message.substr(0, word) + cut(message.substr(word, word_length), word_length - excess - 3) +
               message.substr(word + word_length);
    return cut(message, room - 3);
}

void draw_dialog_panel() { draw_panel_face(104); }
void erase_dialog_panel() { fill_box(4, 36, 379, 107, colour_background); }
void draw_large_panel() { draw_panel_face(472); }

void erase_large_panel() {
    fill_box(4, 36, 379, 475, colour_background);
    if (dialogs.backdrop) dialogs.backdrop();
}

int message_box(const char* message, const char* first, const char* second) {
    return run_box(message, first, second, nullptr);
}

int number_box(const char* message, const char* first, const char* second, int32_t& number) {
    return run_box(message, first, second, &number);
}

namespace {
// The pointer is hidden only when it is near the text.
bool pointer_near(int row, int column, int length) {
    int mx, my;
    host_mouse_position(mx, my);
    const int x1 = 8 * column, x2 = x1 + 8 * length, y1 = 16 * row, y2 = y1 + 16;
    return mx + 16 >= x1 && mx - 16 <= x2 && my + 16 >= y1 && my - 16 <= y2;
}

// Whether the cells [from, to) of a text row still hold nothing but a status
// text's two colours (not cleared or drawn over since).
bool cells_hold_status(int row, int from, int to, bool bios) {
    const HostVideo& v = host_video();
    const int h = bios ? host_bios_cell_height() : 16;
    const int ink = bios ? 15 : colour_text;
    for (int y = row * h; y < (row + 1) * h; ++y) {
        for (int x = 8 * from; x < 8 * to; ++x) {
            int c;
            if (!bios) c = read_pixel(s16(x), s16(y));
            else if (x < v.width && y < v.height) c = v.linear[static_cast<size_t>(y) * v.width + x];
            else return false;
            if (c != ink && c != colour_outline) return false;
        }
    }
    return true;
}

// The cells a longer text at the same place left beyond the new one, to
// be cleared; 0 when there are none. Remembers the new text.
int cells_left_over(int row, int column, int length, bool bios) {
    if (row < 0 || row >= 48) return 0;
    DialogState::StatusLine& last = dialogs.status_lines[row];
    const int left = last.column == column && last.length > length ? last.length - length : 0;
    last.column = s16(column);
    last.length = s16(length);
    return left > 0 && cells_hold_status(row, column + length, column + length + left, bios) ? left : 0;
}
}  // namespace

void show_status(int row, int column, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    const int left = cells_left_over(row, column, length, false);
    const bool near = pointer_near(row, column, length + left);
    if (near) mouse_hide();
    draw_text(text, s16(8 * column), s16(16 * row), colour_text, colour_outline);
    if (left)
        fill_box(s16(8 * (column + length)), s16(16 * row), s16(8 * (column + length + left) - 1),
                 s16(16 * row + 15), colour_background);
    if (near) mouse_show();
    host_show_progress();
}

void show_status_bios(int row, int column, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    const int left = cells_left_over(row, column, length, true);
    const bool near = pointer_near(row, column, length + left);
    if (near) mouse_hide();
    for (int i = 0; text[i]; ++i) bios_put_char(row, column + i, static_cast<uint8_t>(text[i]));
    for (int i = 0; i < left; ++i) bios_put_char(row, column + length + i, ' ');
    if (near) mouse_show();
    host_show_progress();
}

int user_abort() {
    if (dialogs.abort_poll_off) return 1;
    if (read_key() == key_esc) return -1;
    int x, y, b;
    mouse_state(x, y, b);
    return (b & button_right) ? -1 : 1;
}
