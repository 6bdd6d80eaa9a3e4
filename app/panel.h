// The control panel: the frame, the top gadget list (menus, camera block,
// landscape block), the four pages (Main, Lens, Frac, Light), the drawn
// labels, and the operations that copy settings into the value fields.
#pragma once

#include <cstdint>

#include "ui/gadget.h"

// Gadget and menu item ids of the panel.
enum PanelId : int16_t {
    id_target = 20, id_camera = 21, id_lock_x = 87, id_lock_y = 88, id_lock_z = 89,
    id_sea = 91, id_tree = 92, id_snow = 90, id_haze_button = 32, id_river = 45, id_lake = 44,
    id_wave = 119, id_draw_trees = 83, id_smooth = 46, id_enlarge = 84, id_colour_map = 43,
    id_lock_palette = 118, id_poly1 = 35, id_poly2 = 40, id_poly4 = 36, id_poly8 = 41,
    id_page_main = 69, id_page_lens = 72, id_page_frac = 70, id_page_light = 71,
    id_target_x = 96, id_target_y = 97, id_target_z = 98,
    id_camera_x = 93, id_camera_y = 94, id_camera_z = 95,
    id_distance = 99, id_delta_x = 100, id_delta_y = 101, id_delta_z = 102,
    id_bank = 104, id_heading = 103, id_pitch = 105,
    id_sea_level = 106, id_tree_line = 107, id_snow_line = 108, id_haze = 109,
    id_tree_density = 111, id_colour_dither = 110, id_vertical_scale = 113,
    // Main page
    id_blend = 124, id_gshade = 33, id_texture_o = 7, id_texture_l = 8, id_texture_m = 9,
    id_texture_h = 10, id_render = 23, id_view = 60, id_pixel_dither = 121, id_range = 133,
    // Lens page
    id_wide = 129, id_zoom = 130, id_lens = 131,
    // Frac page
    id_random = 123, id_island = 122, id_fractalize = 66, id_stretch = 67,
    id_frac1 = 125, id_frac2 = 126, id_frac4 = 127, id_frac8 = 128,
    id_landscape_number = 22, id_fractal_dimension = 115,
    // Light page
    id_light_n = 26, id_light_e = 28, id_light_s = 27, id_light_w = 29, id_custom = 74,
    id_exaggerate = 75, id_shadow = 120, id_azimuth = 116, id_declination = 117,
    id_roughness = 112,
    // menu items
    id_spawn = 30, id_about_program = 39, id_about_landscape = 38, id_quit = 19,
    id_load_dem = 55, id_load_cmap = 56, id_load_pcx = 17,
    id_save_dem = 57, id_save_cmap = 61, id_save_pcx = 18,
    id_mode_vga = 11, id_mode_zanim = 12, id_mode_640x400 = 13, id_mode_640x480 = 14,
    id_mode_800x600 = 15, id_mode_1024x768 = 16,
    id_script_generate = 53, id_script_create = 50, id_script_open = 51, id_script_add = 52,
    id_script_preview = 73, id_script_execute = 54,
    id_script_smooth = 140, id_script_orbit = 141, id_script_follow = 142,
    // the menus' titles (no command: a poll of one counts as idle)
    id_project_menu = 3, id_load_menu = 3, id_save_menu = 4, id_grmode_menu = 5, id_script_menu = 6,
    id_undo = 136, id_redo = 137,  // the codes of their keys too
    id_script_fly = 150,  // also the key F (event_fly)
};

enum class Page { main, lens, frac, light };

// The panel's gadget lists, built at their first use, with the fields' texts.
constexpr int panel_field_capacity = 16;
constexpr int panel_list_capacity = 64;
struct PanelList {
    Gadget gadget[panel_list_capacity];
    char text[panel_list_capacity][panel_field_capacity + 1];
    int count = 0;
};
struct PanelState {
    bool built = false;
    PanelList top, main, lens, frac, light;
};
// The panel's part of the layer's record (app/state.h).

// The lists themselves (built on first use).
Gadget* panel_page_list(Page page);
bool page_shown(Page page);
Gadget* panel_gadget(int16_t id);  // the first gadget with the id in any panel list

void draw_panel();
void clear_status();
void clear_page_area();
void show_page_main();
void show_page_lens();
void show_page_frac();
void show_page_light();

void load_all_fields();  // values only, nothing redrawn
void show_lines();
void show_light_fields();
void show_camera_fields();
void show_target_fields();
void show_distances();
void show_angles();
void show_haze();
void show_vertical_scale();
void show_landscape_number();
void show_dither_fields();
void redraw_all_gadgets();
void show_lens();
void show_light_buttons();
void check_grmode(int16_t id);
void show_all_values();  // vertical scale, lines, haze, target, camera, angles, distances, dither

// Every control's state, value and field text, the page buttons aside: what
// the undo history keeps of the panel.
constexpr int panel_control_slots = 5 * 64;
struct PanelControls {
    int16_t state[panel_control_slots];
    int32_t value[panel_control_slots];
    char text[panel_control_slots][17];
};
void save_panel_controls(PanelControls& out);
void restore_panel_controls(const PanelControls& in);  // the controls shown are redrawn

// The layer's record, which holds the state of this header.
#include "app/state.h"
