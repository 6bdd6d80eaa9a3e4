// "About Zelta" and "About DEM".
#include "ui/about.h"

#include <cstdio>
#include <cstring>

#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// Draws two modal boxes on the large panel, both using the one OK gadget kept in the dialog state.
// Each box saves the current gadget lists, draws the panel, activates the button, writes its text
// and then blocks until the button reports its code. Closing erases the panel, puts the saved
// lists back and reloads the panel palette. The landscape box cuts its texts to 44 characters in a
// local buffer and splits its comment over at most two rows.
constinit Gadget& ok_button = dialogs.about_ok;

// The box's one button.
void link_ok() {
    ok_button.next = nullptr;
    ok_button.text = const_cast<char*>("  OK  ");  // labels are never written
}

// Lines of "About Zelta", drawn at x = 32.
struct AboutLine {
    int16_t y;
    const char* text;
};
constexpr AboutLine program_lines[] = {
    {88, "                Zeltamar"},
    {104, "              Version 2.01"},
    {344, "  Zelta is a 3-D landscape generator"},
    {360, "  and projector capable of accurately"},
    {376, "  displaying real-world and fractal"},
    {392, "  landscapes."},
};

// The first `cells` characters of a text.
void first_cells(const char* text, size_t cells, char* out) {
    // `out` needs room for cells + 1 bytes, because the terminator goes after the last copied
    // character.
    size_t n = 0;
    while (n < cells && text[n]) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

void wait_for_ok() {
    for (;;) {
        int x = 0, y = 0;
        // 85 is the code about_ok is given in DialogState; other results are ignored and polling
        // goes on.
        if (poll_event(x, y) == 85) break;
    }
}

void close_box(Gadget* saved_primary, Gadget* saved_secondary) {
    // The gadget outlives the box, so state left by this press would carry over into the next
    // opening.
    ok_button.state = 0;
    erase_large_panel();
    gadgets.primary = saved_primary;
    gadgets.secondary = saved_secondary;
    load_panel_palette();
}

}  // namespace

int wrap_comment(const char* comment, char lines[2][comment_line_cells + 1]) {
    const char* rest = comment;
    int count = 0;
    while (count < 2 && *rest) {
        const int remaining = static_cast<int>(std::strlen(rest));
        int length = remaining;
        if (remaining > comment_line_cells) {
            length = comment_line_cells;  // no space: cut at 44
            // The search starts at index 44, not 43, so a word that ends exactly at the 44th
            // character stays whole: a space at rest[44] gives length 44.
            for (int k = comment_line_cells; k >= 0; --k) {
                if (rest[k] == ' ') {
                    length = k;  // the line ends before the space
                    break;
                }
            }
        }
        std::memcpy(lines[count], rest, static_cast<size_t>(length));
        lines[count][length] = '\0';
        ++count;
        rest += length;
        if (*rest == ' ') ++rest;  // the space after a line is skipped
    }
    return count;
}

void about_program() {
    Gadget* const saved_primary = gadgets.primary;
    Gadget* const saved_secondary = gadgets.secondary;
    draw_large_panel();
    link_ok();
    activate_gadgets(&ok_button);
    mouse_hide();
    for (const AboutLine& l : program_lines) draw_heading(32, l.y, l.text);
    mouse_show();
    wait_for_ok();
    close_box(saved_primary, saved_secondary);
}

void about_landscape(const AboutLandscape& about) {
    Gadget* const saved_primary = gadgets.primary;
    Gadget* const saved_secondary = gadgets.secondary;
    mouse_hide();
    draw_large_panel();
    for (int i = 0; i < 3; ++i) {  // engraved separators
        // The pairs of lines start at y = 92, 188 and 284.
        const int16_t y = static_cast<int16_t>(92 + 96 * i);
        draw_line(7, y, 376, y, colour_background);
        draw_line(7, static_cast<int16_t>(y + 1), 376, static_cast<int16_t>(y + 1), colour_highlight);
    }
    link_ok();
    activate_gadgets(&ok_button);

    char text[comment_line_cells + 1];
    draw_heading(156, 48, "About DEM:");
    draw_heading(16, 104, "File name:");
    first_cells(about.file_name, comment_line_cells, text);
    draw_heading(16, 136, text);
    // Only the first character is tested, so the pointer must not be null even when there is no
    // origin.
    if (*about.origin) {
        first_cells(about.origin, comment_line_cells, text);
        draw_heading(16, 152, text);
    }
    if (*about.ground) {
        first_cells(about.ground, comment_line_cells, text);
        draw_heading(16, 168, text);
    }
    draw_heading(16, 200, "LandScape Name:");
    first_cells(about.landscape_name, comment_line_cells, text);
    draw_heading(16, 232, text);
    draw_heading(16, 296, "Comment:");
    char lines[2][comment_line_cells + 1];
    const int n = wrap_comment(about.comment, lines);
    // The rows are y = 328 and 344; an empty comment gives n = 0 and draws nothing.
    for (int i = 0; i < n; ++i) draw_heading(16, static_cast<int16_t>(328 + 16 * i), lines[i]);
    mouse_show();

    wait_for_ok();
    close_box(saved_primary, saved_secondary);
}
