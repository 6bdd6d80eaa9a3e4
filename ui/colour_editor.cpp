// The colour editor on the large panel.
#include "ui/colour_editor.h"

#include <cstring>
#include <initializer_list>

#include "core/colour_table.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// Runs a modal editor that writes straight into the caller's colour table and keeps a full copy
// for Restore and Reject. A polling loop turns slider moves into changes of the current entry; a
// press on an entry button applies a pending copy, swap or spread and makes that entry current.
// Swatches are shown through a borrowed 16-register palette, so a new selection refreshes the
// sliders, then the neighbouring swatches, then the selected one, whose slot the neighbours' step
// returns. Gadgets and selection live in colour_editor_state and outlast one opening.
constexpr int entry_count = editor_entry_count;

struct EntryDef {
    // Serves both as the index into the colour table and as the id of the entry's button, so a
    // poll result can be used directly as a class.
    int16_t cls;
    const char* label;
};

// The editor order: position -> class and label.
const EntryDef entry_defs[entry_count] = {
    {33, "Sky    "}, {45, "Snow  4"}, {44, "Snow  3"}, {43, "Snow  2"}, {42, "Snow  1"},
    {41, "Bare  4"}, {40, "Bare  3"}, {39, "Bare  2"}, {38, "Bare  1"}, {37, "Tree  4"},
    {36, "Tree  3"}, {35, "Tree  2"}, {34, "Tree  1"}, {32, "Ocean  "}, {49, "Cliff 4"},
    {48, "Cliff 3"}, {47, "Cliff 2"}, {46, "Cliff 1"}, {55, "Water 5"}, {54, "Water 4"},
    {53, "Water 3"}, {52, "Water 2"}, {51, "Water 1"}, {50, "Beach  "}, {25, "SkyHaze"},
    {26, "Haze   "}, {23, "Exposur"}, {24, "Contras"}};

// Copy, swap and spread must stay consecutive, and so must red, green and blue: the code derives
// the edit mode, the slider number and the list position from differences of these ids.
enum : int16_t {
    id_reject = 2000, id_accept = 2001, id_restore = 2002, id_copy = 2004, id_swap = 2005,
    id_spread = 2006, id_red = 2007, id_green = 2008, id_blue = 2009,
};

constexpr int16_t mode_group = 0x4000;
constexpr int16_t entry_group = static_cast<int16_t>(0x8000);

constinit EditorScreen& editor = colour_editor_state.editor;

void build() {
    if (editor.built) return;
    // The list layout is fixed: 0 and 1 accept and reject, 2 to 4 the sliders, 5 to 7 the modes, 8
    // restore, and the entries from 9 on. The helpers below index by these numbers.
    Gadget* g = editor.list;
    auto button = [](Gadget& b, int16_t id, int16_t x, int16_t y, const char* label, int16_t group) {
        b = Gadget{};
        b.kind = gadget_button;
        b.id = id;
        b.x = x;
        b.y = y;
        b.text = const_cast<char*>(label);  // labels are never written
        b.group = group;
    };
    button(g[0], id_accept, 16, 48, "Accept", 0);
    button(g[1], id_reject, 320, 48, "Reject", 0);
    for (int i = 0; i < 3; ++i) {
        g[2 + i] = Gadget{};
        g[2 + i].kind = gadget_slider;
        g[2 + i].id = static_cast<int16_t>(id_red + i);
        g[2 + i].x = static_cast<int16_t>(16 + 32 * i);
        g[2 + i].y = 110;
        g[2 + i].text = editor.knob[i];
    }
    button(g[5], id_copy, 320, 188, " Copy ", mode_group);
    button(g[6], id_swap, 320, 240, " Swap ", mode_group);
    button(g[7], id_spread, 320, 292, "Spread", mode_group);
    button(g[8], id_restore, 320, 344, "Restor", 0);
    for (int p = 0; p < entry_count; ++p) {
        Gadget& b = g[9 + p];
        // Positions 0 to 13 fill the left column and 14 to 27 the right one; position 14 starts
        // again at y = 110.
        const int16_t x = p < 14 ? 120 : 220;
        const int16_t y = static_cast<int16_t>(110 + 26 * (p < 14 ? p : p - 14));
        button(b, entry_defs[p].cls, x, y, entry_defs[p].label, entry_group);
        // Keeps the position so that position_of can get from a class back to its place in
        // entry_defs.
        b.value = p;
    }
    // Linking comes last because filling a gadget resets it whole, its link included.
    for (int i = 0; i + 1 < 9 + entry_count; ++i) g[i].next = &g[i + 1];
    editor.built = true;
}

// A null result tells the event loop that a code is not an entry's class.
Gadget* entry_button(int cls) {
    for (int p = 0; p < entry_count; ++p)
        if (editor.list[9 + p].id == cls) return &editor.list[9 + p];
    return nullptr;
}

int position_of(int cls) {
    const Gadget* b = entry_button(cls);
    return b ? b->value : 0;
}

// Needs editor.table, which colour_editor sets before anything reads an entry; the mask keeps the
// index within 0 to 255.
ColourEntry& entry(int cls) { return editor.table->entry[cls & 0xFF]; }

Gadget& slider(int i) { return editor.list[2 + i]; }

void sliders_from_current() {
    const ColourEntry& e = entry(colour_editor_state.current_class);
    slider(0).value = e.red;
    slider(1).value = e.green;
    slider(2).value = e.blue;
    for (int i = 0; i < 3; ++i) draw_gadget(&slider(i));
}

void sunken_bevel(int x1, int y1, int x2, int y2) {
    bevel(x1 - 1, y1 - 1, x2 + 1, y2 + 1, colour_background, colour_highlight);
}

// The swatch place of a position: beside its entry button.
void swatch_place(int p, int& x, int& y) {
    const Gadget& b = editor.list[9 + p];
    // Labels have seven characters, so the swatches line up at x = 120 + 56 + 8 = 184 and x = 284.
    x = b.x + 8 * static_cast<int>(std::strlen(b.text)) + 8;
    y = b.y;
}

void set_preview(int slot, const ColourEntry& e) {
    // Table components run from 0 to 255, palette registers from 0 to 63.
    editor.preview[slot][0] = e.red / 4;
    editor.preview[slot][1] = e.green / 4;
    editor.preview[slot][2] = e.blue / 4;
}

// Shows seven entries around the selected one and returns the slot of the selected one. It only
// fills the preview; the colours reach the palette when show_selected loads it, so that call must
// follow.
int show_neighbours() {
    const int p = position_of(colour_editor_state.current_class);
    mouse_hide();
    int x0, y0, x1, y1;
    // Both columns are wiped first, since the window of seven may have moved away from swatches
    // drawn earlier.
    for (int column = 0; column < 2; ++column) {
        swatch_place(column * 14, x0, y0);
        swatch_place(column * 14 + 13, x1, y1);
        fill_box(static_cast<int16_t>(x0 - 1), static_cast<int16_t>(y0 - 1), static_cast<int16_t>(x1 + 17),
                 static_cast<int16_t>(y1 + 17), colour_face);
    }
    int start = p - 3;
    if (start < 0) start = 0;
    // Near the ends the window stops moving: position 27 would start at 24 but is held at 21,
    // which shows 21 to 27.
    if (start > entry_count - 7) start = entry_count - 7;
    int k = 2;
    for (int q = start; q < start + 7; ++q) {
        int s = q - start + 2;
        if (s >= 6) ++s;  // slot 6 would show DAC register 4
        set_preview(s, entry(entry_defs[q].cls));
        int x, y;
        swatch_place(q, x, y);
        fill_box(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + 16),
                 static_cast<int16_t>(y + 16), s);
        sunken_bevel(x, y, x + 16, y + 16);
        if (q == p) k = s;
    }
    mouse_show();
    return k;
}

void show_selected(int k) {
    // The slot is shared with the selected entry's swatch in the column, so loading the palette
    // recolours that swatch and the large one together.
    set_preview(k, entry(colour_editor_state.current_class));
    load_palette16(editor.preview);
    mouse_hide();
    fill_box(16, 396, 103, 468, k);
    sunken_bevel(16, 396, 103, 468);
    mouse_show();
}

// The entries between two positions in even steps from one colour to the other.
void spread_colours(int class_a, int class_b) {
    int pa = position_of(class_a), pb = position_of(class_b);
    // Ordering the positions lets the user pick the two ends in either order.
    if (pa > pb) {
        const int t = pa;
        pa = pb;
        pb = t;
    }
    const int n = pb - pa;
    // Neighbouring or equal positions have nothing between them; this also keeps the division
    // below away from n = 0.
    if (n < 2) return;
    const ColourEntry c0 = entry(entry_defs[pa].cls), c1 = entry(entry_defs[pb].cls);
    for (int i = 1; i < n; ++i) {
        ColourEntry& e = entry(entry_defs[pa + i].cls);
        // Multiplying before dividing keeps rounding from adding up: from 10 to 100 with n = 4 the
        // steps are 32, 55 and 77. The two ends are left alone.
        e.red = static_cast<uint8_t>(c0.red + (i * (c1.red - c0.red)) / n);
        e.green = static_cast<uint8_t>(c0.green + (i * (c1.green - c0.green)) / n);
        e.blue = static_cast<uint8_t>(c0.blue + (i * (c1.blue - c0.blue)) / n);
    }
}

// For these two classes a slider move writes one value to all three components.
bool is_grey(int cls) { return cls == 23 || cls == 24; }

}  // namespace


int colour_editor(ColourTable& table) {
    build();
    editor.table = &table;
    ColourEditorState& st = colour_editor_state;
    // The entry radio buttons show the kept selection (only a click changes
    // either, so this is the state they were left in).
    for (int p = 0; p < entry_count; ++p) {
        Gadget& b = editor.list[9 + p];
        b.state = b.id == st.current_class;
    }
    mouse_hide();
    editor.backup = table;
    // All 16 registers are loaded at once, so the slots no swatch uses must start with the panel's
    // own colours.
    std::memcpy(editor.preview, panel_palette, sizeof editor.preview);
    Gadget* const saved_primary = gadgets.primary;
    Gadget* const saved_secondary = gadgets.secondary;
    draw_large_panel();
    draw_heading(108, 48, "Edit Landscape Colors");
    activate_gadgets(editor.list);
    draw_heading(16, 90, "Red");
    draw_heading(48, 90, "Grn");
    draw_heading(80, 90, "Blu");
    sliders_from_current();
    int k = show_neighbours();
    show_selected(k);
    mouse_show();
    // A mode chosen but not used before the last closing must not act on the first press now.
    st.edit_mode = 0;

    int result = 0;
    while (result == 0) {
        int x = 0, y = 0;
        const int e = poll_event(x, y);
        switch (e) {
            case event_none:
            case event_click: break;
            case id_copy:
            case id_swap:
            case id_spread: st.edit_mode = static_cast<int16_t>(e - id_copy + 1); break;
            case id_red:
            case id_green:
            case id_blue: {
                ColourEntry& c = entry(st.current_class);
                const uint8_t v = static_cast<uint8_t>(slider(e - id_red).value);
                if (is_grey(st.current_class)) {
                    c.red = c.green = c.blue = v;
                    for (int i = 0; i < 3; ++i)
                        if (i != e - id_red) {
                            // The other two sliders follow, so that they show the value just
                            // stored.
                            slider(i).value = v;
                            draw_gadget(&slider(i));
                        }
                } else {
                    (e == id_red ? c.red : e == id_green ? c.green : c.blue) = v;
                }
                show_selected(k);
                break;
            }
            case id_restore:
                // The selection stays where it is, but neighbouring entries may have changed too,
                // so the sliders and swatches are all refreshed.
                table = editor.backup;
                sliders_from_current();
                k = show_neighbours();
                show_selected(k);
                release_button(id_restore);
                break;
            case id_reject:
                table = editor.backup;
                release_button(id_reject);
                result = -2;
                break;
            case id_accept:
                release_button(id_accept);
                result = 1;
                break;
            default: {
                // Only results that are an entry button's class select it (F10's
                // code equals the SkyHaze class and selects it; 19, 81 and 135
                // have no button and do nothing).
                if (!entry_button(e)) break;
                // The entry selected before this press is the source of a copy and one end of a
                // spread; the pressed entry is the target and the other end.
                const int previous = st.current_class;
                st.current_class = static_cast<int16_t>(e);
                ColourEntry& a = entry(previous);
                ColourEntry& b = entry(st.current_class);
                switch (st.edit_mode) {
                    case 1:
                        b.red = a.red;
                        b.green = a.green;
                        b.blue = a.blue;
                        release_button(id_copy);
                        break;
                    case 2: {
                        const ColourEntry t = a;
                        a.red = b.red;
                        a.green = b.green;
                        a.blue = b.blue;
                        b.red = t.red;
                        b.green = t.green;
                        b.blue = t.blue;
                        release_button(id_swap);
                        break;
                    }
                    case 3:
                        spread_colours(previous, st.current_class);
                        release_button(id_spread);
                        break;
                    default: break;
                }
                // A mode lasts for one entry press, after which presses only select again.
                st.edit_mode = 0;
                sliders_from_current();
                k = show_neighbours();
                show_selected(k);
                break;
            }
        }
    }
    // The gadgets are kept for the next opening, which starts with no mode, so no mode button may
    // stay pressed.
    for (int16_t id : {id_copy, id_swap, id_spread}) editor.list[5 + (id - id_copy)].state = 0;
    erase_large_panel();
    gadgets.primary = saved_primary;
    gadgets.secondary = saved_secondary;
    // Undoes the borrowing of the registers, which would otherwise leave the panel in swatch
    // colours.
    load_panel_palette();
    return result;
}

void colour_editor_take(ColourTable& table, const ColourTable& colours) {
    // Whole entries are copied, and only for the listed classes; the rest of the table keeps its
    // values.
    for (const EntryDef& d : entry_defs) table.entry[d.cls] = colours.entry[d.cls];
}
