// The control panel layout.
#include "app/panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "app/program.h"
#include "core/exact.h"
#include "core/settings.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// One control of a list: kind, id, label (buttons, menus) or width in cells
// (fields), position, radio group, initially on.
struct Def {
    int16_t kind;
    int16_t id;
    // Null for the value fields, whose text lives in the list's own buffers instead; build()
    // chooses between the two by kind.
    const char* label;
    int16_t width;
    int16_t x, y;
    // Members of one group share a bit, and 0 means the control stands alone. Target, Camera, Sea,
    // Tree, Snow, River, Lake and Enlarg all carry 0x1, so they form one group although they sit
    // in different blocks.
    int16_t group;
    int16_t on;
};

// A piece of text drawn straight onto the panel. It belongs to no gadget list, so redrawing
// gadgets does not bring it back; the function that shows a page has to draw it again after the
// area is cleared.
struct Label {
    const char* text;
    int16_t x, y;
};

constexpr int16_t B = gadget_button, N = gadget_numeric, S = gadget_string, M = gadget_menu;

// The menu tables are not const because the gadgets hold plain pointers to them. The empty last
// entry ends the list.
MenuItem project_items[] = {
    {menu_command, 0, id_spawn, "Spawn DOS"},
    {menu_command, 0, id_about_program, "About Zelta"},
    {menu_command, 0, id_about_landscape, "About DEM"},
    {menu_command, 0, id_quit, "Quit"},
    {menu_command, 0, id_undo, "Undo"},
    {menu_command, 0, id_redo, "Redo"},
    {},
};
MenuItem load_items[] = {
    {menu_command, 0, id_load_dem, "Load DEM"},
    {menu_command, 0, id_load_cmap, "Load CMAP"},
    {menu_command, 0, id_load_pcx, "Load PCX"},
    {},
};
MenuItem save_items[] = {
    {menu_command, 0, id_save_dem, "Save DEM"},
    {menu_command, 0, id_save_cmap, "Save CMAP"},
    {menu_command, 0, id_save_pcx, "Save PCX"},
    {},
};
// check_grmode() walks this table until it meets menu_end, which the empty last entry supplies, so
// new modes go before it. The 1 on the first row is the initial tick.
MenuItem grmode_items[] = {
    {menu_check, 0x1, id_mode_vga, "VGA   320x200", 1},
    {menu_check, 0x1, id_mode_zanim, "ZANIM 320x200"},
    {menu_check, 0x1, id_mode_640x400, "VESA  640x400"},
    {menu_check, 0x1, id_mode_640x480, "VESA  640x480"},
    {menu_check, 0x1, id_mode_800x600, "VESA  800x600"},
    {menu_check, 0x1, id_mode_1024x768, "VESA 1024x768"},
    {},
};
MenuItem script_items[] = {
    {menu_command, 0, id_script_generate, "Generate"},
    {menu_command, 0, id_script_smooth, "Smooth"},
    {menu_command, 0, id_script_orbit, "Orbit"},
    {menu_command, 0, id_script_follow, "Follow"},
    {menu_command, 0, id_script_create, "Create"},
    {menu_command, 0, id_script_open, "Open"},
    {menu_command, 0, id_script_add, "Add"},
    {menu_command, 0, id_script_preview, "Preview"},
    {menu_command, 0, id_script_execute, "Execute"},
    {menu_command, 0, id_script_fly, "Fly"},
    {},
};

// The five menus must stay first and in this order, because ensure_built() attaches their item
// tables by index 0 to 4, not by id. Looking them up by id would not work: Project and Load share
// the id 3.
const Def top_defs[] = {
    // kind, id, label, field width, x, y, radio group, initially on
    {M, id_project_menu, "Project", 0, 8, 6, 0, 0},
    {M, id_load_menu, " Load ", 0, 72, 6, 0, 0},
    {M, id_save_menu, " Save ", 0, 128, 6, 0, 0},
    {M, id_grmode_menu, "GrMode", 0, 184, 6, 0, 0},
    {M, id_script_menu, "Script", 0, 240, 6, 0, 0},
    {B, id_target, "Target", 0, 395, 8, 0x1, 1},
    {B, id_camera, "Camera", 0, 491, 8, 0x1, 0},
    {B, id_lock_x, "X", 0, 464, 38, 0, 0},
    {B, id_lock_y, "Y", 0, 464, 62, 0, 0},
    {B, id_lock_z, "Z", 0, 464, 86, 0, 0},
    {B, id_sea, " Sea  ", 0, 392, 172, 0x1, 0},
    {B, id_tree, " Tree ", 0, 456, 172, 0x1, 0},
    {B, id_snow, " Snow ", 0, 520, 172, 0x1, 0},
    {B, id_haze_button, " Haze ", 0, 584, 172, 0, 0},
    {B, id_river, "River ", 0, 456, 232, 0x1, 0},
    {B, id_lake, " Lake ", 0, 392, 232, 0x1, 0},
    {B, id_wave, " Wave ", 0, 392, 264, 0, 0},
    {B, id_draw_trees, "DrwTre", 0, 456, 264, 0, 0},
    {B, id_smooth, "Smooth", 0, 520, 232, 0, 0},
    {B, id_enlarge, "Enlarg", 0, 584, 232, 0x1, 0},
    {B, id_colour_map, " CMap ", 0, 584, 264, 0, 0},
    {B, id_lock_palette, "LckPal", 0, 520, 264, 0, 0},
    {B, id_poly1, "1", 0, 392, 320, 0x2, 0},
    {B, id_poly2, "2", 0, 408, 320, 0x2, 0},
    {B, id_poly4, "4", 0, 424, 320, 0x2, 0},
    {B, id_poly8, "8", 0, 440, 320, 0x2, 1},
    {B, id_page_main, " Main ", 0, 392, 360, 0x4, 1},
    {B, id_page_lens, " Lens ", 0, 456, 360, 0x4, 0},
    {B, id_page_frac, " Frac ", 0, 520, 360, 0x4, 0},
    {B, id_page_light, "Light ", 0, 584, 360, 0x4, 0},
    {N, id_target_x, nullptr, 7, 392, 38, 0, 0},
    {N, id_target_y, nullptr, 7, 392, 62, 0, 0},
    {N, id_target_z, nullptr, 7, 392, 86, 0, 0},
    {N, id_camera_x, nullptr, 7, 488, 38, 0, 0},
    {N, id_camera_y, nullptr, 7, 488, 62, 0, 0},
    {N, id_camera_z, nullptr, 7, 488, 86, 0, 0},
    {N, id_distance, nullptr, 7, 576, 8, 0, 0},
    {N, id_delta_x, nullptr, 7, 576, 38, 0, 0},
    {N, id_delta_y, nullptr, 7, 576, 62, 0, 0},
    {N, id_delta_z, nullptr, 7, 576, 86, 0, 0},
    {N, id_bank, nullptr, 7, 392, 132, 0, 0},
    {N, id_heading, nullptr, 7, 488, 132, 0, 0},
    {N, id_pitch, nullptr, 7, 576, 132, 0, 0},
    {N, id_sea_level, nullptr, 6, 392, 200, 0, 0},
    {N, id_tree_line, nullptr, 6, 456, 200, 0, 0},
    {N, id_snow_line, nullptr, 6, 520, 200, 0, 0},
    {N, id_haze, nullptr, 6, 584, 200, 0, 0},
    {N, id_tree_density, nullptr, 6, 456, 320, 0, 0},
    {N, id_colour_dither, nullptr, 6, 520, 320, 0, 0},
    {S, id_vertical_scale, nullptr, 6, 584, 320, 0, 0},
};

// Controls of the four pages must lie inside the rectangle that clear_page_area() fills, x 385 to
// 639 and y 388 to 479. Anything placed outside it would stay on the screen after a change of
// page.
const Def main_defs[] = {
    // kind, id, label, field width, x, y, radio group, initially on
    {B, id_blend, "Blend ", 0, 392, 400, 0, 0},
    {B, id_gshade, "GShade", 0, 392, 428, 0, 0},
    {B, id_texture_o, "O", 0, 518, 428, 0x8, 1},
    {B, id_texture_l, "L", 0, 534, 428, 0x8, 0},
    {B, id_texture_m, "M", 0, 550, 428, 0x8, 0},
    {B, id_texture_h, "H", 0, 566, 428, 0x8, 0},
    {B, id_render, "    Render    ", 0, 392, 456, 0, 0},
    {B, id_view, "     View     ", 0, 520, 456, 0, 0},
    {N, id_pixel_dither, nullptr, 6, 584, 428, 0, 0},
    {N, id_range, nullptr, 6, 456, 428, 0, 0},
};

// This page has no label table; show_lens() keeps the two buttons in step with the lens setting.
const Def lens_defs[] = {
    // kind, id, label, field width, x, y, radio group, initially on
    {B, id_wide, " Wide ", 0, 456, 400, 0x20, 1},
    {B, id_zoom, " Zoom ", 0, 520, 400, 0x20, 0},
    {N, id_lens, nullptr, 6, 488, 432, 0, 0},
};

// The landscape number gets 11 cells, enough for the longest 32-bit value, -2147483648.
const Def frac_defs[] = {
    // kind, id, label, field width, x, y, radio group, initially on
    {B, id_random, "Random", 0, 392, 400, 0, 0},
    {B, id_island, "Island", 0, 456, 400, 0, 0},
    {B, id_fractalize, "Frctlze", 0, 578, 400, 0, 0},
    {B, id_stretch, "Stretch", 0, 578, 456, 0, 0},
    {B, id_frac1, "1", 0, 578, 428, 0x10, 1},
    {B, id_frac2, "2", 0, 594, 428, 0x10, 0},
    {B, id_frac4, "4", 0, 610, 428, 0x10, 0},
    {B, id_frac8, "8", 0, 626, 428, 0x10, 0},
    {N, id_landscape_number, nullptr, 11, 392, 428, 0, 0},
    {N, id_fractal_dimension, nullptr, 6, 518, 428, 0, 0},
};

// Custom shares the group 0x40 with the four compass buttons, so it is an alternative to them. E
// starts on.
const Def light_defs[] = {
    // kind, id, label, field width, x, y, radio group, initially on
    {B, id_light_n, "N", 0, 414, 400, 0x40, 0},
    {B, id_light_e, "E", 0, 436, 414, 0x40, 1},
    {B, id_light_s, "S", 0, 414, 428, 0x40, 0},
    {B, id_light_w, "W", 0, 392, 414, 0x40, 0},
    {B, id_custom, "Custom", 0, 392, 456, 0x40, 0},
    {B, id_exaggerate, "Exager", 0, 520, 456, 0, 0},
    {B, id_shadow, "Shadow", 0, 584, 456, 0, 0},
    {N, id_azimuth, nullptr, 6, 456, 424, 0, 0},
    {N, id_declination, nullptr, 6, 520, 424, 0, 0},
    {N, id_roughness, nullptr, 6, 584, 424, 0, 0},
};

const Label top_labels[] = {{"dR", 552, 12},       {"dX", 552, 38},    {"dY", 552, 62},
                            {"dZ", 552, 86},       {"Bank", 404, 112}, {"Heading", 488, 112},
                            {"Pitch", 584, 112},   {"Poly", 404, 296}, {"TreDns", 456, 296},
                            {"Dither", 520, 296},  {"VScale", 584, 296}};
const Label main_labels[] = {{"Range", 460, 404}, {"Texture", 516, 404}, {"PDithr", 584, 404}};
const Label frac_labels[] = {{"FrDim", 522, 404}};
const Label light_labels[] = {{"Azimuth", 456, 400}, {"Declin", 520, 400}, {"Rough", 588, 400}};

// Characters a field can hold, without the terminator: each buffer is one byte longer, 17 in all.
constexpr int field_capacity = panel_field_capacity;

// Bound at compile time, so the name is usable even by code that runs during static
// initialisation.
constinit PanelState& panel = app.panel;

// Turns a table into a linked gadget list inside the given PanelList. The links and text pointers
// point into that same object, so it must not be copied or moved afterwards. The table may have at
// most panel_list_capacity entries.
template <size_t N_>
void build(PanelList& list, const Def (&defs)[N_]) {
    list.count = static_cast<int>(N_);
    for (size_t i = 0; i < N_; ++i) {
        const Def& d = defs[i];
        Gadget& g = list.gadget[i];
        // Starts from the defaults, so members that the table does not cover never keep an earlier
        // value.
        g = Gadget{};
        // The list follows table order, and the last gadget ends it with null.
        g.next = i + 1 < N_ ? &list.gadget[i + 1] : nullptr;
        g.kind = d.kind;
        g.id = d.id;
        g.x = d.x;
        g.y = d.y;
        g.group = d.group;
        g.state = d.on;
        // Fields need writable text, so each gets the buffer with its own index, emptied first.
        // The other kinds point at their constant label and keep the default capacity and width.
        if (d.kind == gadget_numeric || d.kind == gadget_string) {
            list.text[i][0] = '\0';
            g.text = list.text[i];
            g.capacity = field_capacity;
            g.width = d.width;
        } else {
            g.text = const_cast<char*>(d.label);  // labels are never written
        }
    }
}

// Builds all five lists once. Later calls must do nothing, since a second build would reset every
// value, state and field text. Functions that use the lists call this first, so callers need no
// setup step.
void ensure_built() {
    if (panel.built) return;
    build(panel.top, top_defs);
    MenuItem* menus[] = {project_items, load_items, save_items, grmode_items, script_items};
    // Relies on the menus being the first five rows of top_defs.
    for (int i = 0; i < 5; ++i) panel.top.gadget[i].items = menus[i];
    build(panel.main, main_defs);
    build(panel.lens, lens_defs);
    build(panel.frac, frac_defs);
    build(panel.light, light_defs);
    check_grmode(id_mode_vga);
    panel.built = true;
}

// The pointer is hidden once around the whole group of labels, not for each label.
template <size_t N_>
void draw_labels(const Label (&labels)[N_]) {
    mouse_hide();
    for (const Label& l : labels) draw_heading(l.x, l.y, l.text);
    mouse_show();
}

// Compares list heads only: pass the first gadget of a list, as a pointer to a later one gives
// false even when its list is showing.
bool list_shown(const Gadget* head) { return gadgets.primary == head || gadgets.secondary == head; }

// Finds the owner by address, checking whether the gadget lies among the used entries of a list's
// array. A gadget from elsewhere gives null.
PanelList* list_of(const Gadget* g) {
    for (PanelList* l : {&panel.top, &panel.main, &panel.lens, &panel.frac, &panel.light})
        if (g >= l->gadget && g < l->gadget + l->count) return l;
    return nullptr;
}

// Set a field's value; redraw it when its list is on the screen.
void show_value(int16_t id, int32_t value) {
    Gadget* g = panel_gadget(id);
    if (!g) return;
    // Stored even when the list is off the screen, so the value is there when its page is next
    // opened. It must precede the drawing, which is handed only the gadget.
    g->value = value;
    PanelList* l = list_of(g);
    if (l && list_shown(l->gadget)) draw_gadget(g);
}

// The silent counterpart of show_value(): the screen keeps the old number until something redraws
// the gadget. An unknown id is ignored.
void set_value(int16_t id, int32_t value) {
    if (Gadget* g = panel_gadget(id)) g->value = value;
}

// The state is always stored, but drawing happens only if it differs from the old one, the caller
// asked for it and the gadget's list is showing. Repeated calls with the same state therefore cost
// no drawing.
void set_state(int16_t id, int16_t state, bool redraw_on_change) {
    Gadget* g = panel_gadget(id);
    if (!g) return;
    const bool changed = g->state != state;
    g->state = state;
    if (changed && redraw_on_change) {
        PanelList* l = list_of(g);
        if (l && list_shown(l->gadget)) draw_gadget(g);
    }
}

void page(PanelList& list) {
    // Clearing comes first, because the fill would otherwise paint over the new page's gadgets.
    clear_page_area();
    add_gadgets(list.gadget);
}

}  // namespace

// Returns the first gadget of the page, which also serves as the list's identity in page_shown().
// A value outside the enum gives null.
Gadget* panel_page_list(Page p) {
    ensure_built();
    switch (p) {
        case Page::main: return panel.main.gadget;
        case Page::lens: return panel.lens.gadget;
        case Page::frac: return panel.frac.gadget;
        case Page::light: return panel.light.gadget;
    }
    return nullptr;
}

bool page_shown(Page p) { return gadgets.secondary == panel_page_list(p); }

// Searches the top list first, then the pages in order. For the shared id 3 it therefore returns
// the Project menu and never Load. An unknown id gives null, so callers test the result.
Gadget* panel_gadget(int16_t id) {
    ensure_built();
    for (PanelList* l : {&panel.top, &panel.main, &panel.lens, &panel.frac, &panel.light})
        for (int i = 0; i < l->count; ++i)
            if (l->gadget[i].id == id) return &l->gadget[i];
    return nullptr;
}

void draw_panel() {
    ensure_built();
    // Without the graphics mode nothing can be drawn, so the program reports it and shuts down
    // with code 20.
    if (!set_panel_mode()) {
        std::printf("VGA mode 0x12 not found!\n");
        shutdown(20);
    }
    fill_box(0, 0, 639, 479, colour_background);
    fill_box(384, 0, 639, 479, colour_face);
    mouse_hide();
    draw_line(639, 0, 639, 479, colour_background);
    draw_line(384, 479, 639, 479, colour_background);
    // Highlight on the left and top edges, against the background colour on the right and bottom,
    // makes the panel look raised.
    draw_line(384, 0, 384, 479, colour_highlight);
    draw_line(384, 0, 639, 0, colour_highlight);
    // Three adjoining lines form a groove between the camera block and the landscape block.
    // clear_page_area() draws the same pattern above the pages.
    draw_line(384, 157, 639, 157, colour_background);
    draw_line(384, 158, 639, 158, colour_outline);
    draw_line(384, 159, 639, 159, colour_highlight);
    mouse_show();
    // The top list comes first; show_page_main() then adds its page to it and corrects the page
    // buttons of this list.
    activate_gadgets(panel.top.gadget);
    draw_labels(top_labels);
    show_page_main();
    // Repeats the reset until it returns something other than zero; the function does not go on
    // before that. The pointer is shown afterwards.
    while (mouse_reset() == 0) {
    }
    mouse_show();
}

void clear_status() { fill_box(120, 64, 280, 96, colour_background); }

void clear_page_area() {
    // Starts at x = 385 to spare the panel's highlighted left edge at 384. The fill covers y =
    // 388, so the groove's lowest line has to be drawn after it.
    fill_box(385, 388, 639, 479, colour_face);
    mouse_hide();
    draw_line(384, 386, 639, 386, colour_background);
    draw_line(384, 387, 639, 387, colour_outline);
    draw_line(384, 388, 639, 388, colour_highlight);
    mouse_show();
}

// Unlike the other page functions, this one also sets the page buttons, because draw_panel() calls
// it directly. If Lens was lit when the panel is drawn anew, it goes out here and Main comes on.
void show_page_main() {
    ensure_built();
    page(panel.main);
    draw_labels(main_labels);
    set_state(id_page_main, 1, true);
    for (int16_t id : {id_page_lens, id_page_frac, id_page_light}) set_state(id, 0, true);
}

void show_page_lens() {
    ensure_built();
    page(panel.lens);
}

void show_page_frac() {
    ensure_built();
    page(panel.frac);
    draw_labels(frac_labels);
}

void show_page_light() {
    ensure_built();
    page(panel.light);
    draw_labels(light_labels);
}

// The vertical scale is a text field, so its number is formatted into the gadget's buffer instead
// of being stored as a value. A scale of 1 becomes "1.000000"; longer text is cut at 16
// characters. This uses applied_vertical_scale, whereas show_vertical_scale() uses vertical_scale.
void load_all_fields() {
    const Settings& s = settings;
    set_value(id_tree_line, s.tree_line);
    set_value(id_snow_line, s.snow_line);
    set_value(id_sea_level, s.sea_level);
    set_value(id_camera_x, s.camera.x);
    set_value(id_camera_y, s.camera.y);
    set_value(id_camera_z, s.camera.z);
    set_value(id_target_x, s.target.x);
    set_value(id_target_y, s.target.y);
    set_value(id_target_z, s.target.z);
    set_value(id_landscape_number, s.landscape_number);
    set_value(id_haze, s.haze);
    set_value(id_tree_density, s.tree_density);
    if (Gadget* g = panel_gadget(id_vertical_scale))
        std::snprintf(g->text, field_capacity + 1, "%f", static_cast<double>(s.applied_vertical_scale));
    set_value(id_fractal_dimension, s.fractal_dimension);
    set_value(id_pixel_dither, s.pixel_dither);
    set_value(id_roughness, s.roughness);
    set_value(id_colour_dither, s.color_dither);
    set_value(id_lens, s.lens[0]);
    set_value(id_azimuth, s.light_azimuth);
    set_value(id_declination, s.light_declination);
}

void show_lines() {
    show_value(id_sea_level, settings.sea_level);
    show_value(id_tree_line, settings.tree_line);
    show_value(id_snow_line, settings.snow_line);
}

void show_light_fields() {
    show_value(id_azimuth, settings.light_azimuth);
    show_value(id_declination, settings.light_declination);
    show_value(id_roughness, settings.roughness);
}

void show_camera_fields() {
    show_value(id_camera_x, settings.camera.x);
    show_value(id_camera_y, settings.camera.y);
    show_value(id_camera_z, settings.camera.z);
}

void show_target_fields() {
    show_value(id_target_x, settings.target.x);
    show_value(id_target_y, settings.target.y);
    show_value(id_target_z, settings.target.z);
}

// Differences are target minus camera, so a positive dX means the target has the larger x. With
// the camera at (0, 0, 0) and the target at (3, 4, 12) the distance shown is 13.
void show_distances() {
    // Converted to double before subtracting, so that far apart coordinates cannot overflow 32
    // bits and the squares have room.
    const double dx = static_cast<double>(settings.target.x) - settings.camera.x;
    const double dy = static_cast<double>(settings.target.y) - settings.camera.y;
    const double dz = static_cast<double>(settings.target.z) - settings.camera.z;
    show_value(id_distance, trunc32(std::sqrt(dx * dx + dy * dy + dz * dz)));
    show_value(id_delta_x, sub32(settings.target.x, settings.camera.x));
    show_value(id_delta_y, sub32(settings.target.y, settings.camera.y));
    show_value(id_delta_z, sub32(settings.target.z, settings.camera.z));
}

void show_angles() {
    show_value(id_bank, settings.bank);
    show_value(id_heading, settings.heading);
    show_value(id_pitch, settings.pitch);
}

void show_haze() { show_value(id_haze, settings.haze); }

// Does for a text field what show_value() does for numbers: write the text, then draw only if the
// top list is on the screen.
void show_vertical_scale() {
    Gadget* g = panel_gadget(id_vertical_scale);
    if (!g) return;
    std::snprintf(g->text, field_capacity + 1, "%f", static_cast<double>(settings.vertical_scale));
    if (list_shown(panel.top.gadget)) draw_gadget(g);
}

// The number is stored whichever page is open, and redrawn only while the Frac page is showing.
void show_landscape_number() {
    set_value(id_landscape_number, settings.landscape_number);
    if (page_shown(Page::frac)) redraw_gadget(id_landscape_number);
}

// The two fields live in different places: colour dither in the top list, pixel dither on the Main
// page, hence the separate test.
void show_dither_fields() {
    show_value(id_colour_dither, settings.color_dither);
    set_value(id_pixel_dither, settings.pixel_dither);
    if (page_shown(Page::main)) redraw_gadget(id_pixel_dither);
}

void redraw_all_gadgets() {
    draw_gadget_list(gadgets.primary);
    draw_gadget_list(gadgets.secondary);
}

void show_lens() {
    set_value(id_lens, settings.lens[0]);
    // With another page open only the value has been stored; the states of Wide and Zoom stay as
    // they were.
    if (!page_shown(Page::lens)) return;
    redraw_gadget(id_lens);
    // 16 lights Wide and 32 lights Zoom. Any other lens, say 24, turns both off. Both states are
    // settled before either button is drawn.
    if (Gadget* g = panel_gadget(id_wide)) g->state = settings.lens[0] == 16;
    if (Gadget* g = panel_gadget(id_zoom)) g->state = settings.lens[0] == 32;
    redraw_gadget(id_wide);
    redraw_gadget(id_zoom);
}

// Lights the compass button that matches the light settings, if there is one. The four are
// switched off first, so a direction that fits none leaves them all dark. Custom is not touched.
void show_light_buttons() {
    for (int16_t id : {id_light_n, id_light_s, id_light_e, id_light_w})
        if (Gadget* g = panel_gadget(id); g && g->state == 1) set_state(id, 0, true);
    // The compass buttons stand for a declination of exactly 45. With azimuth -90 and declination
    // 45, E lights; with declination 44, none does.
    if (settings.light_declination != 45) return;
    int16_t on = 0;
    // Only these four spellings of the angles match: -180 or 270 falls to the default and lights
    // nothing.
    switch (settings.light_azimuth) {
        case 0: on = id_light_s; break;
        case 90: on = id_light_w; break;
        case -90: on = id_light_e; break;
        case 180: on = id_light_n; break;
        default: return;
    }
    set_state(on, 1, true);
}

// Ticks the one item with this id and unticks the rest. An id that is not in the table leaves no
// mode ticked. Nothing is drawn here.
void check_grmode(int16_t id) {
    for (MenuItem* it = grmode_items; it->kind != menu_end; ++it) it->state = it->id == id;
}

// Leaves out the lens, the light fields and the landscape number, which have their own functions.
void show_all_values() {
    show_vertical_scale();
    show_lines();
    show_haze();
    show_target_fields();
    show_camera_fields();
    show_angles();
    show_distances();
    show_dither_fields();
}

namespace {
// Shared by saving and restoring so that both skip the same controls.
bool page_button_id(int16_t id) {
    return id == id_page_main || id == id_page_lens || id == id_page_frac || id == id_page_light;
}
}  // namespace

// Each list owns a fixed block of 64 slots, whatever its count, so a control's slot is 64 times
// the list's place plus its index: the fourth control of the Main page is slot 67.
// restore_panel_controls() must walk the lists in the same order.
void save_panel_controls(PanelControls& out) {
    ensure_built();
    // Ties the plain numbers in PanelControls, 5 * 64 slots and 17 characters, to the capacities
    // used here, so changing one without the other fails to compile.
    static_assert(panel_control_slots == 5 * panel_list_capacity && sizeof out.text[0] == field_capacity + 1);
    // Slots skipped below then hold zeros rather than leftover bytes.
    std::memset(&out, 0, sizeof out);
    int i = 0;
    for (PanelList* l : {&panel.top, &panel.main, &panel.lens, &panel.frac, &panel.light}) {
        for (int k = 0; k < panel_list_capacity; ++k, ++i) {
            // Skips to the next round instead of leaving the loop, because i has to advance
            // through the unused slots too.
            if (k >= l->count) continue;
            const Gadget& g = l->gadget[k];
            if (g.kind == gadget_menu || page_button_id(g.id)) continue;  // which page shows is no change
            out.state[i] = g.state;
            out.value[i] = g.value;
            if (g.kind == gadget_numeric || g.kind == gadget_string) std::memcpy(out.text[i], g.text, field_capacity + 1);
        }
    }
}

// Expects a record filled by save_panel_controls(). Only the gadgets change, not the settings, and
// the page on the screen stays open.
void restore_panel_controls(const PanelControls& in) {
    ensure_built();
    int i = 0;
    for (PanelList* l : {&panel.top, &panel.main, &panel.lens, &panel.frac, &panel.light}) {
        const bool shown = list_shown(l->gadget);
        for (int k = 0; k < panel_list_capacity; ++k, ++i) {
            if (k >= l->count) continue;
            Gadget& g = l->gadget[k];
            if (g.kind == gadget_menu || page_button_id(g.id)) continue;
            const bool field = g.kind == gadget_numeric || g.kind == gadget_string;
            // Has to be worked out before the copies below overwrite the old contents. The texts
            // are compared over the full 17 bytes, so a difference after the terminator also
            // counts and costs just one extra redraw.
            const bool changed = g.state != in.state[i] || g.value != in.value[i] ||
                                 (field && std::memcmp(g.text, in.text[i], field_capacity + 1) != 0);
            g.state = in.state[i];
            g.value = in.value[i];
            if (field) std::memcpy(g.text, in.text[i], field_capacity + 1);
            // Drawn last, once state, value and text all belong to the restored record; controls
            // on hidden pages are updated without drawing.
            if (changed && shown) draw_gadget(&g);
        }
    }
}
