// The command loop and the dispatch of every event code.
#include "core/command_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/landscape_grid.h"
#include "core/map_view.h"
#include "core/panel.h"
#include "core/settings.h"
#include "ui/colour_editor.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

// Waits for one event at a time and turns each into a change of the settings, a refresh of the
// fields it affects and a mark on the results it makes out of date. command_loop polls and hands
// the code and pointer position to dispatch_event, which passes pointer moves to idle and clicks
// to map_click. The loop record carries state between events: what the next map click means, the
// last pointer position and whether the height readout is showing. Work that a setting makes stale
// is only marked here.
LoopState loop;

namespace {

void redraw_map() { draw_map(); }

// The flag picks whose coordinate fields are shown again. Markers, angles and distances are
// refreshed either way, because they depend on both the camera and the target.
void after_view_change(bool camera) {
    if (camera)
        show_camera_fields();
    else
        show_target_fields();
    redraw_markers();
    show_angles();
    show_distances();
}

// Used for settings that change how the land is coloured but not how it is lit, so shading stays
// valid. The mark 256 is none of the poly steps 1, 2, 4 and 8 that the panel can set.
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
    // The dial and its line are drawn after the map, and only for the light page.
    if (code == id_page_light) {
        draw_light_dial();
        draw_light_line();
    }
}

void idle(int x, int y) {
    // A pointer at rest gives the same position again and again, so nothing is redrawn until it
    // moves.
    if (x == loop.last_x && y == loop.last_y) return;
    if (x >= 0 && x < 382 && y >= 28 && y < 480) {
        // The markers are redrawn once when the pointer enters the map area and once when it
        // leaves, not on every move within it. readout_active tells these cases apart.
        if (!loop.readout_active) redraw_markers();
        map_readout(x, y);
        loop.readout_active = 1;
    } else if (loop.readout_active) {
        // Reached on the first move outside the map after a readout. Later moves outside find the
        // flag at 0 and do nothing.
        clear_status();
        redraw_markers();
        loop.readout_active = 0;
    }
    loop.last_x = x;
    loop.last_y = y;
}

void map_click(int x, int y) {
    if (x > 382 || y < 28) return;
    int32_t h = 0;
    // Modes 1 and 2 stay set after a click, so further clicks go on moving the target or the
    // camera. Modes 5 and 6 serve one click only.
    switch (loop.map_click_mode) {
        case 2:
            camera_from_map(x, y);
            after_view_change(true);
            break;
        case 1:
            target_from_map(x, y);
            after_view_change(false);
            break;
        case 5:
        case 6: {
            const bool tree = loop.map_click_mode == 5;
            // When no height can be had at the point, the line keeps its old value, but the mode
            // still ends and the button is still released.
            if (height_at_map_point(x, y, h)) (tree ? settings.tree_line : settings.snow_line) = h;
            loop.map_click_mode = 0;
            release_button(tree ? id_tree : id_snow);
            show_lines();
            colours_stale();
            break;
        }
        default: break;
    }
}

}  // namespace

// Besides what colours_stale marks, this marks the shading as well, for changes that touch the
// heights or the whole landscape.
void invalidate_all() {
    settings.shade_valid_step = 256;
    settings.colour_valid_step = 256;
    settings.cliff_valid_step = 256;
    settings.palette_stale = 256;
}

// The sea is placed one below the lowest height, so that a lowest point of 120 gives a sea level
// of 119. The first scan finds that height, and the second runs with the new sea level in place.
void landscape_range_refresh() {
    scan_height_range();
    settings.sea_level = grids.range.lowest - 1;
    scan_height_range();
}

void dispatch_event(int code, int x, int y) {
    // The busy pointer is not put back at the end of a command. The arrow returns with the next
    // event_none.
    if (code == event_none)
        pointer_arrow();
    else
        pointer_busy();

    switch (code) {
        case event_none: idle(x, y); break;
        case event_menu_closed:
            clear_status();
            redraw_markers();
            break;
        case event_click: map_click(x, y); break;

        // --- camera block
        case id_target: loop.map_click_mode = 1; break;
        case id_camera: loop.map_click_mode = 2; break;
        case id_lock_x:
        case id_lock_y:
        // The index is the distance from id_lock_x, so the three lock ids must stay consecutive
        // and in the order x, y, z.
        case id_lock_z: settings.lock[code - id_lock_x] = gadget_state(static_cast<int16_t>(code)); break;
        case id_target_x:
        case id_target_y:
        case id_target_z: {
            // The setter takes a whole point, so the two coordinates that were not typed are
            // carried over from the current target.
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
            // A delta is target minus camera, and the camera is the one that moves: with the
            // target at x 3840, a delta of 1000 puts the camera at 2840. Only the coordinate whose
            // field was edited is changed.
            Point3 c = settings.camera;
            const int32_t v = gadget_value(static_cast<int16_t>(code));
            if (code == id_delta_x) c.x = settings.target.x - v;
            if (code == id_delta_y) c.y = settings.target.y - v;
            if (code == id_delta_z) c.z = settings.target.z - v;
            set_camera(c.x, c.y, c.z);
            after_view_change(true);
            break;
        }
        case id_heading:
            set_heading(gadget_value(id_heading));
            // The target's fields are refreshed here and not the camera's, and pitch below does
            // the same.
            show_target_fields();
            redraw_markers();
            break;
        // The bank does not change the landscape or the map, so nothing is redrawn or marked
        // stale.
        case id_bank: settings.bank = static_cast<int16_t>(gadget_value(id_bank)); break;
        case id_pitch:
            set_pitch(gadget_value(id_pitch));
            show_target_fields();
            redraw_markers();
            break;

        // --- landscape block
        case id_sea: loop.map_click_mode = 7; break;
        case id_tree: loop.map_click_mode = 5; break;
        case id_snow: loop.map_click_mode = 6; break;
        case id_haze_button:
            clear_status();
            haze_from_distance();
            show_haze();
            // The haze button acts at once and must be released by code, unlike the tree and snow
            // buttons, which stay down until the map is clicked.
            release_button(id_haze_button);
            settings.palette_stale = 256;
            break;
        case id_lake: loop.map_click_mode = 3; break;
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
            // A minus sign is dropped, so -40 is stored as 40, and show_haze then displays the
            // stored value.
            settings.haze = v < 0 ? -v : v;
            show_haze();
            settings.palette_stale = 256;
            break;
        }
        case id_wave: settings.waves = gadget_state(id_wave); break;
        case id_lock_palette: settings.lock_palette = gadget_state(id_lock_palette); break;
        case id_colour_map:
            clear_status();
            // Only a result of 1 makes the palette stale. The button is released and the map
            // redrawn whatever the editor returned.
            if (colour_editor() == 1) settings.palette_stale = 256;
            release_button(id_colour_map);
            redraw_map();
            break;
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
        case id_blend: settings.blend = gadget_state(id_blend); break;
        case id_gshade:
            settings.gshade = gadget_state(id_gshade);
            // Only the shading depends on this switch, so colours, cliffs and palette keep their
            // marks.
            settings.shade_valid_step = 256;
            break;
        case id_texture_o:
        case id_texture_l:
        case id_texture_m:
        case id_texture_h: {
            // Indexed by distance from id_texture_o, so the four ids must be consecutive: L is at
            // distance 1 and gives 5. Both texture entries get the same value.
            static const int32_t values[] = {0, 5, 6, 7};
            settings.texture[0] = settings.texture[1] = values[code - id_texture_o];
            break;
        }
        case id_pixel_dither:
            settings.pixel_dither = gadget_value(id_pixel_dither);
            // The type is asked for only when dithering is on. An answer of 1 stores type 1, any
            // other answer type 2, and an amount of 0 leaves the earlier type alone.
            if (settings.pixel_dither != 0)
                settings.pixel_dither_type =
                    message_box("Choose dither type:", "Ordered", "Random") == 1 ? 1 : 2;
            show_dither_fields();
            break;
        case id_range: settings.render_range = gadget_value(id_range); break;

        // --- lens page
        case id_wide:
        case id_zoom:
        case id_lens: {
            if (code == id_lens) clear_status();
            int32_t lens = code == id_wide ? 16 : code == id_zoom ? 32 : gadget_value(id_lens);
            // Typed values are held to 1..32767 before the cast: 0 becomes 1 and 70000 becomes
            // 32767, which would otherwise not fit in 16 bits.
            if (lens < 1) lens = 1;
            if (lens > 32767) lens = 32767;  // the lens is a 16-bit factor
            settings.lens[0] = settings.lens[1] = static_cast<int16_t>(lens);
            show_lens();
            break;
        }

        // --- frac page
        case id_island: settings.island = gadget_state(id_island); break;
        case id_frac1:
        case id_frac2:
        case id_frac4:
        // The shift turns consecutive ids into powers of two: id_frac8 is 3 past id_frac1, and 1
        // << 3 is 8.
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
        case id_custom:
            clear_status();
            choose_custom_light();
            settings.light_changed = 1;
            settings.shade_valid_step = 256;
            settings.palette_stale = 256;
            show_light_fields();
            release_button(id_custom);
            break;
        case id_azimuth:
        case id_declination:
            clear_status();
            (code == id_azimuth ? settings.light_azimuth : settings.light_declination) =
                gadget_value(static_cast<int16_t>(code));
            // The direction is worked out again from both angles, so the new angle has to be
            // stored first.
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
            // Roughness marks the shading alone, whereas the exaggerate switch below also marks
            // the palette.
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
        // The quit case above needs no break, because shutdown is declared noreturn and control
        // cannot fall through into this one.
        case event_redraw:
            draw_panel();
            redraw_map();
            break;
        default: break;
    }
}

// Takes the typed scale in one of three ways: a non-zero number becomes the wanted scale, zero or
// text that is not numeric flashes the screen and restores the applied scale, and an empty field
// resets both scales to 1.
void vertical_scale_entry() {
    clear_status();
    const char* text = gadget_text(id_vertical_scale);
    if (text && is_numeric_text(text)) {
        const float v = std::strtof(text, nullptr);
        // The character test lets a lone "-" through. strtof finds no number in it and returns 0,
        // so it is refused here together with a real zero.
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
        // Setting both values makes them equal, so the comparison at the end returns at once.
        settings.vertical_scale = settings.applied_vertical_scale = 1.0f;
    }
    // The field is shown again in every case, so that refused text is replaced by the scale in
    // force.
    show_vertical_scale();
    if (settings.vertical_scale == settings.applied_vertical_scale) return;
    // The heights are rescaled by the terrain edits; wired with them.
}

// There is no way out of this loop except a command that ends the process, such as id_quit through
// shutdown.
void command_loop() {
    for (;;) {
        // The position starts at 0, 0 for each event, so no coordinates are carried over from the
        // one before.
        int x = 0, y = 0;
        const int e = poll_event(x, y);
        dispatch_event(e, x, y);
    }
}
