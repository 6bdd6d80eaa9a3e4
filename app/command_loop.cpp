// The command loop and the dispatch of every event code.
#include "app/command_loop.h"

#include "core/exact.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/program.h"
#include "app/history.h"
#include "app/landscape_formats.h"
#include "core/landscape_grid.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "image/palette.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "render/view.h"
#include "formats/export.h"
#include "formats/ground.h"
#include "host/host.h"
#include "script/paths.h"
#include "script/script.h"
#include "terrain/dem_file.h"
#include "terrain/edits.h"
#include "terrain/fractal.h"
#include "image/picture_altitude.h"
#include "core/rng.h"
#include "terrain/water.h"
#include "ui/about.h"
#include "core/colour_table.h"
#include "terrain/colour_map.h"
#include "terrain/colouring.h"
#include "terrain/shading.h"
#include "ui/colour_editor.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

LoopState loop;

namespace {

void redraw_map() { draw_map(); }

void after_view_change(bool camera) {
    if (camera)
        show_camera_fields();
    else
        show_target_fields();
    redraw_markers();
    show_angles();
    show_distances();
}

void colours_stale() {
    settings.colour_valid_step = 256;
    settings.cliff_valid_step = 256;
    settings.palette_stale = 256;
}

void show_page(int code) {
    clear_status();
    switch (code) {
        case id_page_main: show_page_main(); break;
        case id_page_lens:
            show_page_lens();
            show_lens();
            break;
        case id_page_frac: show_page_frac(); break;
        case id_page_light: show_page_light(); break;
        default: break;
    }
    redraw_map();
    if (code == id_page_light) {
        draw_light_dial();
        draw_light_line();
    }
}

// The map again, and the light dial over it when the Light page shows.
void repair_map() {
    redraw_map();
    if (page_shown(Page::light)) {
        draw_light_dial();
        draw_light_line();
    }
}

void idle(int x, int y) {
    if (x == loop.last_x && y == loop.last_y) return;
    if (x >= 0 && x < 382 && y >= 28 && y < 480) {
        if (!loop.readout_active) redraw_markers();
        map_readout(x, y);
        loop.readout_active = 1;
    } else if (loop.readout_active) {
        clear_status();
        redraw_markers();
        loop.readout_active = 0;
    }
    loop.last_x = x;
    loop.last_y = y;
}

// A point placed on the map: the markers first, then the fields.
void after_map_placement(bool camera) {
    redraw_markers();
    if (camera)
        show_camera_fields();
    else
        show_target_fields();
    show_angles();
    show_distances();
}

void map_click(int x, int y) {
    if (x > 382 || y < 28) return;
    int32_t h = 0;
    switch (loop.map_click_mode) {
        case 2:
            camera_from_map(x, y);
            after_map_placement(true);
            break;
        case 1:
            target_from_map(x, y);
            after_map_placement(false);
            break;
        case 3:
        case 4: command_water_click(loop.map_click_mode, x, y); break;
        case 5:
        case 6: {
            // A click beside the landscape is ignored: the line keeps its value.
            if (!height_at_map_point(x, y, h)) break;
            const bool tree = loop.map_click_mode == 5;
            (tree ? settings.tree_line : settings.snow_line) = h;
            loop.map_click_mode = 0;
            release_button(tree ? id_tree : id_snow);
            show_lines();
            colours_stale();
            break;
        }
        case 7: {
            if (!height_at_map_point(x, y, h)) break;
            show_page_main();
            lock_gadgets();
            settings.sea_level = h;
            apply_sea_level();
            settings.sea_level = 0;
            scan_height_range();
            add_waves();
            unlock_gadgets();
            lines_from_range();
            show_lines();
            loop.map_click_mode = 0;
            new_color();
            invalidate_all();
            settings.map_stale = 1;
            redraw_map();
            release_button(id_sea);
            break;
        }
        default: break;
    }
}

void new_scale() { settings.vertical_scale = settings.applied_vertical_scale = 1.0f; }

void not_from_file() { settings.colours_from_file = settings.shades_from_file = 0; }

// What Frctlze and Stretch end with.
void reshaped_tail(int16_t button) {
    lines_from_range();
    load_all_fields();
    new_scale();
    show_all_values();
    redraw_map();
    clear_status();
    release_button(button);
    not_from_file();
    invalidate_all();
}

void execute_script() {
    clear_status();
    show_page_main();
    const int r = script_execute();
    draw_panel();
    if (r == -1 || r == -2 || r == -3) message_box(script_failure_message(r), "OK", "OK");
    redraw_map();
    show_target_fields();
    show_camera_fields();
    show_angles();
    show_distances();
    clear_status();
}

}  // namespace

int prepare_landscape() {
    pointer_busy();
    make_mount_resident();
    // Back faces are dropped only when the camera stands over the map and
    // above the ground.
    settings.camera_above_ground = 1;
    const int32_t column = settings.camera.x / 30, row = settings.camera.y / 30;
    if (column < 0 || column > 256 || row < 0 || row > 256 ||
        cell(grids.mount, row, column) >= settings.camera.z)
        settings.camera_above_ground = 0;
    if (shade_pass() != 1) return -1;
    if (colour_pass() != 1) return -1;
    if (cliff_pass() != 1) return -1;
    prepare_tree_colours();
    if (build_palette() != 1) return -1;
    return 1;
}

int render_picture(bool wait_after) {
    int unused = 0;
    return render_picture(wait_after, nullptr, unused);
}

int render_picture(bool wait_after, int (*shown)(), int& shown_result) {
    int result = -1;
    if (prepare_landscape() == 1) {
        mouse_hide();
        set_picture_mode();
        load_picture_palette();
        setup_view();
        const int rendered = render_view();
        const int saved = save_picture_file(temp_paths.picture);
        flash_background();
        if (rendered == 1) {
            if (wait_after) wait_any_input();
            if (shown && saved == 1) shown_result = shown();
            result = 1;
        }
        draw_panel();
        if (saved != 1) message_box("Error writing picture temp file.", "OK", "OK");
    }
    mouse_show();
    return result;
}

void command_water_click(int mode, int x, int y) {
    show_page_main();
    lock_gadgets();
    if (mode == 3)
        lake_at_click(x, y);
    else
        river_at_click(x, y);
    unlock_gadgets();
    settings.palette_stale = 256;
    loop.map_click_mode = 0;
    settings.map_stale = 1;
    redraw_map();
    release_button(mode == 3 ? id_lake : id_river);
}

void command_sea_level(int32_t level) {
    show_page_main();
    clear_status();
    settings.sea_level = level;
    apply_sea_level();
    settings.sea_level = 0;
    scan_height_range();
    add_waves();
    lines_from_range();
    show_lines();
    new_color();
    invalidate_all();
    settings.map_stale = 1;
    redraw_map();
}

void command_smooth() {
    show_page_main();
    clear_status();
    lock_gadgets();
    settings.map_stale = 1;
    smooth_landscape();
    unlock_gadgets();
    redraw_map();
    settings.shades_from_file = 0;
    settings.shade_valid_step = 256;
    clear_status();
    release_button(id_smooth);
}

namespace {
void after_enlarge() {
    unlock_gadgets();
    forget_ground(dem_header);  // the region no longer covers the imported ground
    scan_height_range();
    settings.sea_level = grids.range.lowest - 1;
    apply_sea_level();
    settings.sea_level = 0;
    scan_height_range();
    lines_from_range();
    view_for_landscape();
    new_color();
    load_all_fields();
    show_all_values();
    settings.map_stale = 1;
    redraw_map();
    not_from_file();
    invalidate_all();
    release_button(id_enlarge);
}
}  // namespace

void command_enlarge_at(int32_t column, int32_t row, bool interpolate) {
    show_page_main();
    clear_status();
    lock_gadgets();
    enlarge_region_at(column, row, interpolate);
    after_enlarge();
}

void command_generate(int32_t number) {
    clear_status();
    settings.map_stale = 1;
    settings.landscape_number = number;
    lock_gadgets();
    generate_landscape();
    unlock_gadgets();
    new_scale();
    not_from_file();
    landscape_range_refresh();
    add_waves();
    view_for_landscape();
    haze_from_distance();
    lines_from_range();
    load_all_fields();
    show_all_values();
    redraw_map();
    clear_status();
    settings.palette_stale = 256;
}

void command_fractalize() {
    clear_status();
    fractalize();
    scan_height_range();
    settings.map_stale = 1;
    view_for_landscape();
    reshaped_tail(id_fractalize);
}

void command_stretch() {
    clear_status();
    stretch_landscape();
    scan_height_range();
    settings.map_stale = 1;
    view_for_landscape();
    new_color();
    reshaped_tail(id_stretch);
}

void command_clear_border() {
    clear_status();
    clear_border();
    settings.map_stale = 1;
    redraw_map();
    settings.palette_stale = 256;
}

float file_vertical_scale() {
    const float scale = dem_scale();
    // 0 means "not stored"; a value that is no number at all (a damaged or
    // hostile header) would turn every later rescale into zeros.
    return scale != 0.0f && std::isfinite(scale) ? scale : 1.0f;
}

void after_landscape_load() {
    settings.vertical_scale = settings.applied_vertical_scale = file_vertical_scale();
    scan_height_range();
    settings.sea_level = sea_level_after_load();
    view_for_landscape();
    haze_from_distance();
    lines_from_range();
    settings.palette_stale = 256;
    settings.map_stale = 1;
    make_mount_resident();
    grids.swap.mount_changed = 1;
    load_all_fields();
    show_all_values();
    show_lens();
    clear_status();
}

void refresh_after_new_landscape() {
    forget_ground(dem_header);
    new_scale();
    landscape_range_refresh();
    add_waves();
    view_for_landscape();
    lines_from_range();
    new_color();
    load_all_fields();
    show_all_values();
    settings.map_stale = 1;
    redraw_map();
    clear_status();
    not_from_file();
    invalidate_all();
}

void invalidate_all() {
    settings.shade_valid_step = 256;
    settings.colour_valid_step = 256;
    settings.cliff_valid_step = 256;
    settings.palette_stale = 256;
}

void landscape_range_refresh() {
    scan_height_range();
    settings.sea_level = grids.range.lowest - 1;
    scan_height_range();
}

namespace {

// Set by a command that loaded or saved the whole project.
bool project_written = false;

// The undo step a command makes, by the name the status line gives it;
// null for codes that do not change the project.
const char* step_name(int code) {
    switch (code) {
        case event_click:
            switch (loop.map_click_mode) {
                case 1: return "Target";
                case 2: return "Camera";
                case 3: return "Lake";
                case 4: return "River";
                case 5: return "Tree line";
                case 6: return "Snow line";
                case 7: return "Sea";
                default: return nullptr;
            }
        case id_lock_x: return "Lock X";
        case id_lock_y: return "Lock Y";
        case id_lock_z: return "Lock Z";
        case id_target_x: return "Target X";
        case id_target_y: return "Target Y";
        case id_target_z: return "Target Z";
        case id_camera_x: return "Camera X";
        case id_camera_y: return "Camera Y";
        case id_camera_z: return "Camera Z";
        case id_distance: return "dR";
        case id_delta_x: return "dX";
        case id_delta_y: return "dY";
        case id_delta_z: return "dZ";
        case id_heading: return "Heading";
        case id_bank: return "Bank";
        case id_pitch: return "Pitch";
        case id_haze_button: return "Haze";
        case id_sea_level: return "Sea level";
        case id_smooth: return "Smooth";
        case id_enlarge: return "Enlarg";
        case id_tree_line: return "Tree line";
        case id_snow_line: return "Snow line";
        case id_haze: return "Haze";
        case id_wave: return "Wave";
        case id_lock_palette: return "LckPal";
        case id_draw_trees: return "DrwTre";
        case id_colour_map: return "CMap";
        case id_poly1:
        case id_poly2:
        case id_poly4:
        case id_poly8: return "Poly";
        case id_tree_density: return "TreDns";
        case id_colour_dither: return "Dither";
        case id_vertical_scale: return "VScale";
        case id_blend: return "Blend";
        case id_gshade: return "GShade";
        case id_texture_o:
        case id_texture_l:
        case id_texture_m:
        case id_texture_h: return "Texture";
        case id_pixel_dither: return "PDithr";
        case id_range: return "Range";
        case id_wide: return "Wide";
        case id_zoom: return "Zoom";
        case id_lens: return "Lens";
        case id_random: return "Random";
        case id_landscape_number: return "Landscape";
        case id_fractalize: return "Frctlze";
        case id_stretch: return "Stretch";
        case id_island: return "Island";
        case id_frac1:
        case id_frac2:
        case id_frac4:
        case id_frac8: return "Fractal step";
        case id_fractal_dimension: return "FrDim";
        case id_light_n:
        case id_light_s:
        case id_light_e:
        case id_light_w: return "Light";
        case id_custom: return "Custom";
        case id_azimuth: return "Azimuth";
        case id_declination: return "Declin";
        case id_roughness: return "Rough";
        case id_exaggerate: return "Exager";
        case id_shadow: return "Shadow";
        case id_load_dem: return "Load DEM";
        case id_load_cmap: return "Load CMAP";
        case event_clear_border: return "Clear border";
        case event_picture_to_altitude: return "Pic to heights";
        default: return nullptr;
    }
}

// A file dropped on the window, loaded as the menu of its kind loads it.
void command_drop(const std::string& path, FileKind kind) {
    clear_status();
    switch (kind) {
        case FileKind::landscape:
            pointer_busy();
            if (load_landscape_file(path.c_str()) == 1) {
                after_landscape_load();
                project_written = true;
            }
            redraw_map();
            clear_status();
            break;
        case FileKind::picture: {
            const int r = load_pcx_file(path.c_str());
            if (r != 1 && r != -1) message_box(pcx_read_message(r), "OK", "OK");
            break;
        }
        case FileKind::script:
            script_open_file(path.c_str());
            redraw_map();
            break;
        case FileKind::unknown:
            message_box("Not a landscape, PCX or script file.", "OK", "OK");
            redraw_map();
            break;
    }
}

void run_command(int code, int x, int y);

}  // namespace

void dispatch_event(int code, int x, int y) {
    std::string dropped;
    FileKind kind = FileKind::unknown;
    if (code == event_drop) {
        if (!host_take_dropped_path(dropped)) code = event_none;
        else kind = file_kind(dropped.c_str());
    }
    const char* step = code == event_drop ? (kind == FileKind::landscape ? "Load DEM" : nullptr) : step_name(code);
    if (step) history_begin(step);
    if (code == event_drop) {
        pointer_busy();
        command_drop(dropped, kind);
    } else {
        run_command(code, x, y);
    }
    if (step) history_end();
    if (project_written) {
        project_saved();
        project_written = false;
    }
    if (code != event_none) history_settle();
    update_window_title();
}

namespace {

void run_command(int code, int x, int y) {
    if (code == event_none)
        pointer_arrow();
    else
        pointer_busy();

    switch (code) {
        case event_none: idle(x, y); break;
        case event_menu_closed:
            clear_status();
            repair_map();  // the Script menu reaches over the top of the map
            break;
        case event_click: map_click(x, y); break;

        // --- camera block
        case id_target: loop.map_click_mode = 1; break;
        case id_camera: loop.map_click_mode = 2; break;
        case id_lock_x:
        case id_lock_y:
        case id_lock_z: settings.lock[code - id_lock_x] = gadget_state(static_cast<int16_t>(code)); break;
        case id_target_x:
        case id_target_y:
        case id_target_z: {
            Point3 t = settings.target;
            const int32_t v = gadget_value(static_cast<int16_t>(code));
            (code == id_target_x ? t.x : code == id_target_y ? t.y : t.z) = v;
            set_target(t.x, t.y, t.z);
            after_view_change(false);
            break;
        }
        case id_camera_x:
        case id_camera_y:
        case id_camera_z: {
            Point3 c = settings.camera;
            const int32_t v = gadget_value(static_cast<int16_t>(code));
            (code == id_camera_x ? c.x : code == id_camera_y ? c.y : c.z) = v;
            set_camera(c.x, c.y, c.z);
            after_view_change(true);
            break;
        }
        case id_distance:
            set_distance(gadget_value(id_distance));
            after_view_change(true);
            break;
        case id_delta_x:
        case id_delta_y:
        case id_delta_z: {
            Point3 c = settings.camera;
            const int32_t v = gadget_value(static_cast<int16_t>(code));
            if (code == id_delta_x) c.x = sub32(settings.target.x, v);
            if (code == id_delta_y) c.y = sub32(settings.target.y, v);
            if (code == id_delta_z) c.z = sub32(settings.target.z, v);
            set_camera(c.x, c.y, c.z);
            after_view_change(true);
            break;
        }
        // The angle fields show the angle as stored (brought into -180..180,
        // or a 16-bit bank), and the distances follow the moved target.
        case id_heading:
            set_heading(gadget_value(id_heading));
            show_target_fields();
            redraw_markers();
            show_angles();
            show_distances();
            break;
        case id_bank:
            settings.bank = wrap16(gadget_value(id_bank));
            show_angles();
            break;
        case id_pitch:
            set_pitch(gadget_value(id_pitch));
            show_target_fields();
            redraw_markers();
            show_angles();
            show_distances();
            break;

        // --- landscape block
        case id_sea: loop.map_click_mode = 7; break;
        case id_tree: loop.map_click_mode = 5; break;
        case id_snow: loop.map_click_mode = 6; break;
        case id_haze_button:
            clear_status();
            haze_from_distance();
            show_haze();
            release_button(id_haze_button);
            settings.palette_stale = 256;
            break;
        case id_lake: loop.map_click_mode = 3; break;
        case id_sea_level: command_sea_level(gadget_value(id_sea_level)); break;
        case id_smooth: command_smooth(); break;
        case id_enlarge: {
            show_page_main();
            clear_status();
            lock_gadgets();
            enlarge_region();
            after_enlarge();
            break;
        }
        case id_river: loop.map_click_mode = 4; break;
        case id_tree_line:
            settings.tree_line = gadget_value(id_tree_line);
            show_lines();
            colours_stale();
            break;
        case id_snow_line:
            settings.snow_line = gadget_value(id_snow_line);
            show_lines();
            colours_stale();
            break;
        case id_haze: {
            const int32_t v = gadget_value(id_haze);
            settings.haze = v == INT32_MIN ? INT32_MAX : iabs32(v);  // the magnitude, kept positive
            show_haze();
            settings.palette_stale = 256;
            break;
        }
        case id_wave: settings.waves = gadget_state(id_wave); break;
        case id_lock_palette: settings.lock_palette = gadget_state(id_lock_palette); break;
        case id_draw_trees: command_draw_trees(nullptr); break;
        case id_colour_map: command_colour_map(nullptr); break;
        case id_poly1:
        case id_poly2:
        case id_poly4:
        case id_poly8:
            clear_status();
            settings.poly_step = code == id_poly1 ? 1 : code == id_poly2 ? 2 : code == id_poly4 ? 4 : 8;
            break;
        case id_tree_density:
            settings.tree_density = gadget_value(id_tree_density);
            colours_stale();
            break;
        case id_colour_dither:
            settings.color_dither = gadget_value(id_colour_dither);
            show_dither_fields();
            colours_stale();
            break;
        case id_vertical_scale: vertical_scale_entry(); break;
        case id_page_main:
        case id_page_lens:
        case id_page_frac:
        case id_page_light: show_page(code); break;

        // --- main page
        case id_render:
            clear_status();
            lock_gadgets();
            render_picture(true);
            unlock_gadgets();
            clear_status();
            release_button(id_render);
            redraw_map();
            break;
        case id_view:
            clear_status();
            show_picture_file(temp_paths.picture);
            wait_any_input();
            draw_panel();
            release_button(id_view);
            redraw_map();
            break;
        case id_blend: settings.blend = gadget_state(id_blend); break;
        case id_gshade:
            settings.gshade = gadget_state(id_gshade);
            settings.shade_valid_step = 256;
            break;
        case id_texture_o:
        case id_texture_l:
        case id_texture_m:
        case id_texture_h: {
            static const int32_t values[] = {0, 5, 6, 7};
            settings.texture[0] = settings.texture[1] = values[code - id_texture_o];
            break;
        }
        case id_pixel_dither: command_pixel_dither(nullptr); break;
        case id_range: settings.render_range = gadget_value(id_range); break;

        // --- lens page
        case id_wide:
        case id_zoom:
        case id_lens: {
            if (code == id_lens) clear_status();
            int32_t lens = code == id_wide ? 16 : code == id_zoom ? 32 : gadget_value(id_lens);
            if (lens < 1) lens = 1;
            if (lens > 32767) lens = 32767;  // the lens is a 16-bit factor
            settings.lens[0] = settings.lens[1] = static_cast<int16_t>(lens);
            show_lens();
            break;
        }

        // --- frac page
        case id_random:
            new_landscape_number();
            show_landscape_number();
            release_button(id_random);
            command_generate(gadget_value(id_landscape_number));
            break;
        case id_landscape_number: command_generate(gadget_value(id_landscape_number)); break;
        case id_fractalize: command_fractalize(); break;
        case id_stretch: command_stretch(); break;
        case id_island: settings.island = gadget_state(id_island); break;
        case id_frac1:
        case id_frac2:
        case id_frac4:
        case id_frac8: settings.fractal_step = 1 << (code - id_frac1); break;
        case id_fractal_dimension: settings.fractal_dimension = gadget_value(id_fractal_dimension); break;

        // --- light page
        case id_light_n:
        case id_light_s:
        case id_light_e:
        case id_light_w:
            clear_status();
            light_from_preset(code == id_light_n ? 1 : code == id_light_s ? 2 : code == id_light_e ? 3 : 4);
            show_light_fields();
            draw_light_line();
            settings.palette_stale = 256;
            break;
        case id_custom: command_custom_light(nullptr); break;
        case id_azimuth:
        case id_declination:
            clear_status();
            (code == id_azimuth ? settings.light_azimuth : settings.light_declination) =
                gadget_value(static_cast<int16_t>(code));
            light_direction_from_angles();
            show_light_buttons();
            settings.light_changed = 1;
            draw_light_line();
            settings.shade_valid_step = 256;
            settings.palette_stale = 256;
            show_light_fields();
            break;
        case id_roughness:
            settings.roughness = gadget_value(id_roughness);
            settings.shade_valid_step = 256;
            show_light_fields();
            break;
        case id_exaggerate:
            settings.exaggerate = gadget_state(id_exaggerate);
            settings.shade_valid_step = 256;
            settings.palette_stale = 256;
            break;
        case id_shadow:
            settings.shadows = gadget_state(id_shadow);
            settings.shade_valid_step = 256;
            break;

        // --- menus and keys
        case id_quit: shutdown(0);
        case id_spawn:
            dos_shell();
            redraw_map();
            break;
        case id_about_program: about_program(); break;
        case id_about_landscape: about_landscape(); break;
        case id_load_dem:
            clear_status();
            if (load_landscape_dialog() == 1) {
                after_landscape_load();
                project_written = true;
            }
            redraw_map();
            clear_status();
            break;
        case id_load_cmap:
            clear_status();
            load_colour_map_dialog();
            settings.palette_stale = 256;
            redraw_map();
            break;
        case id_save_dem:
        case id_save_cmap:
            clear_status();
            lock_gadgets();
            if (code == id_save_dem) {
                if (save_landscape_dialog() == 1 && export_format(dem_choice.path) == ExportFormat::landscape_file)
                    project_written = true;
            } else
                save_colour_map_dialog();
            unlock_gadgets();
            redraw_map();
            break;
        case id_script_generate:
            clear_status();
            script_generate();
            redraw_map();
            break;
        case id_script_create:
            clear_status();
            script_create();
            redraw_map();
            break;
        case id_script_open:
            clear_status();
            script_open();
            redraw_map();
            break;
        case id_script_smooth:
        case id_script_orbit:
        case id_script_follow:
            clear_status();
            if (code == id_script_smooth)
                script_smooth();
            else if (code == id_script_orbit)
                script_orbit();
            else
                script_follow();
            redraw_map();
            break;
        case id_script_add:
            clear_status();
            script_add();
            repair_map();  // the Script menu reaches over the top of the map
            break;
        case id_script_preview:
            script_preview();
            redraw_map();
            show_target_fields();
            show_camera_fields();
            show_angles();
            show_distances();
            break;
        case id_script_execute: execute_script(); break;
        case event_clear_border: command_clear_border(); break;
        case event_picture_to_altitude: command_picture_to_altitude(nullptr); break;
        case id_load_pcx: {
            clear_status();
            const int r = load_pcx_dialog();
            if (r != 1 && r != -1) message_box(pcx_read_message(r), "OK", "OK");
            break;
        }
        case id_save_pcx: {
            clear_status();
            const int r = save_pcx_dialog();
            if (r != 1 && r != -1) message_box("Error writing file!", "OK", "OK");
            clear_status();
            break;
        }
        case id_mode_vga:
        case id_mode_zanim:
            clear_status();
            select_driver(0);
            settings.output_kind = code == id_mode_zanim ? 3 : 4;
            break;
        case id_mode_640x400:
        case id_mode_640x480:
        case id_mode_800x600:
        case id_mode_1024x768: {
            static const char* const missing[] = {
                "VESA mode 640x400 not available!", "VESA mode 640x480 not available!",
                "VESA mode 800x600 not available!", "VESA mode 1024x768 not available!"};
            clear_status();
            const int index = code - id_mode_640x400 + 1;
            if (select_driver(index) != 1) {
                message_box(missing[index - 1], "OK", "OK");
                select_driver(0);
                check_grmode(id_mode_vga);
            }
            settings.output_kind = 4;
            break;
        }
        case event_redraw:
            draw_panel();
            redraw_map();
            break;
        case event_undo: undo_command(); break;
        case event_redo: redo_command(); break;
        default:
            // Codes without a command (the menu titles' ids, for one) count as idle.
            pointer_arrow();
            idle(x, y);
            break;
    }
}

}  // namespace

void command_draw_trees(const TreeAnswer* answer) {
    settings.draw_trees = gadget_state(id_draw_trees);
    if (settings.draw_trees != 1) return;
    if (answer) {
        settings.tree_type = answer->type;
        settings.tree_size = answer->size;
    } else {
        settings.tree_type =
            number_box("Choose tree type and size:", "Pine", "Oak", settings.tree_size) == 1 ? 1 : 2;
    }
}

void command_pixel_dither(const int16_t* type) {
    settings.pixel_dither = gadget_value(id_pixel_dither);
    if (settings.pixel_dither != 0)
        settings.pixel_dither_type =
            type ? *type : (message_box("Choose dither type:", "Ordered", "Random") == 1 ? 1 : 2);
    show_dither_fields();
}

void command_colour_map(const ColourTable* result) {
    clear_status();
    int r = 1;
    if (result)
        colour_editor_take(*result);
    else
        r = colour_editor();
    if (r == 1) settings.palette_stale = 256;
    release_button(id_colour_map);
    redraw_map();
}

void command_custom_light(const PanelPoint* click) {
    clear_status();
    if (click)
        custom_light_at(click->x, click->y);
    else
        choose_custom_light();
    settings.light_changed = 1;
    settings.shade_valid_step = 256;
    settings.palette_stale = 256;
    show_light_fields();
    release_button(id_custom);
}

void command_picture_to_altitude(const int* mode) {
    clear_status();
    if (mode)
        picture_to_altitude_by(*mode);
    else
        picture_to_altitude();
    draw_panel();
    refresh_after_new_landscape();
}

void vertical_scale_entry() {
    clear_status();
    const char* text = gadget_text(id_vertical_scale);
    if (text && is_numeric_text(text)) {
        const float v = std::strtof(text, nullptr);
        if (v == 0.0f) {
            settings.vertical_scale = settings.applied_vertical_scale;
            flash_screen();
        } else {
            settings.vertical_scale = v;
        }
    } else if (text && *text) {
        settings.vertical_scale = settings.applied_vertical_scale;
        flash_screen();
    } else {
        settings.vertical_scale = settings.applied_vertical_scale = 1.0f;
    }
    show_vertical_scale();
    if (settings.vertical_scale == settings.applied_vertical_scale) return;
    command_rescale(settings.vertical_scale);
}

void command_rescale(float scale) {
    settings.vertical_scale = scale;
    const int32_t old_camera = settings.camera.z, old_target = settings.target.z;
    const int32_t old_low = grids.range.lowest;
    int32_t old_high = grids.range.highest;
    settings.map_stale = 1;
    lock_gadgets();
    rescale_heights();
    unlock_gadgets();
    landscape_range_refresh();
    if (old_high == old_low) old_high += 1;
    // Camera and target keep their place between the lowest and highest points.
    const int32_t span = sub32(grids.range.highest, grids.range.lowest), old_span = old_high - old_low;
    const int32_t target_z = add32(div32(mul32(sub32(old_target, old_low), span), old_span), grids.range.lowest);
    settings.camera.z = add32(div32(mul32(sub32(old_camera, old_low), span), old_span), grids.range.lowest);
    set_target(settings.target.x, settings.target.y, target_z);
    settings.shade_valid_step = 256;
    settings.palette_stale = 256;
    not_from_file();
    lines_from_range();
    load_all_fields();
    show_all_values();
    redraw_map();
    clear_status();
}

int next_event(int& x, int& y) {
    if (host_drop_pending()) return event_drop;
    return poll_event(x, y);
}

void command_loop() {
    update_window_title();
    for (;;) {
        int x = 0, y = 0;
        const int e = next_event(x, y);
        dispatch_event(e, x, y);
    }
}
