// The command table of the panel and its small commands, block by block as
// the panel lays them out.
#include "app/commands.h"

#include <climits>
#include <string>

#include "app/command_loop.h"
#include "app/fly.h"
#include "app/file_commands.h"
#include "app/front_end.h"
#include "app/history.h"
#include "app/landscape_formats.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "app/program.h"
#include "core/exact.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "formats/export.h"
#include "image/picture.h"
#include "script/script.h"
#include "terrain/edits.h"
#include "ui/about.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// The value and state of the gadget that gave the event.
int32_t value_of(const Event& e) { return gadget_value(static_cast<int16_t>(e.code)); }
// Toggles are read through state_of() and entry fields through value_of(). Both narrow the event
// code first, because the gadget calls take a 16-bit id.
int16_t state_of(const Event& e) { return gadget_state(static_cast<int16_t>(e.code)); }

// ---------------------------------------------------------------------------
// Polls without a gadget

// The pointer over the map shows the X, Y, Z under it; leaving the map
// clears them.
void idle(const Event& e) {
    // A pointer that has not moved since the last poll costs nothing here. Without this test a
    // resting pointer would rewrite the same readout on every idle poll.
    if (e.x == loop.last_x && e.y == loop.last_y) return;
    if (readout_at(e.x, e.y)) {
        // The markers are redrawn once, on the way into the map. While readout_active stays 1,
        // further moves go straight to the readout.
        if (!loop.readout_active) redraw_markers();
        map_readout(e.x, e.y);
        loop.readout_active = 1;
    } else if (loop.readout_active) {
        // This runs once on the way out of the map. With readout_active back at 0, moves elsewhere
        // on the panel leave the status line alone, so messages put there by other commands
        // survive.
        clear_status();
        redraw_markers();
        loop.readout_active = 0;
    }
    loop.last_x = e.x;
    loop.last_y = e.y;
}

// The map again, and the light dial over it when the Light page shows.
void repair_map() {
    // The order matters: the dial and its line lie on top of the map, so a map drawn after them
    // would wipe them out.
    draw_map();
    if (page_shown(Page::light)) {
        draw_light_dial();
        draw_light_line();
    }
}

void menu_closed(const Event&) {
    clear_status();
    repair_map();  // the Script menu reaches over the top of the map
}

// A point placed on the map: the markers first, then the fields.
void after_map_placement(bool camera) {
    // Angles and distances depend on both the camera and the target, so both are shown again
    // whichever of the two was placed. The flag picks just the coordinate fields to refresh.
    redraw_markers();
    if (camera)
        show_camera_fields();
    else
        show_target_fields();
    show_angles();
    show_distances();
}

// A tree or snow line at a height: the tool goes off.
void line_at(bool tree, int32_t h) {
    (tree ? settings.tree_line : settings.snow_line) = h;
    // These two tools work once: with click_none set, the next click on the map falls through
    // click_on_map() without effect. The camera and target tools stay armed instead, so they can
    // be placed again and again.
    loop.map_click_mode = click_none;
    release_button(tree ? id_tree : id_snow);
    show_lines();
    invalidate(pass_colour | pass_cliff | pass_palette);
}

// The sea level at a height: the heights lowered by it, the tool off.
void sea_at(int32_t h) {
    show_page_main();
    lock_gadgets();
    // The setting carries the clicked height into apply_sea_level() and is then put back to 0,
    // since the sea lies at zero once the heights have moved. A click at height 120 passes 120 in
    // and leaves 0 behind; leaving 120 there would describe a shift that has already been made.
    settings.sea_level = h;
    apply_sea_level();
    settings.sea_level = 0;
    // The range is taken after the heights have moved and before the waves are added.
    // lines_from_range() has to come after this scan, or the tree and snow lines would be set from
    // the range of the old heights.
    scan_height_range();
    add_waves();
    unlock_gadgets();
    lines_from_range();
    show_lines();
    // Like the line tools, the sea tool is spent after one use, so a second click cannot lower the
    // landscape again by accident.
    loop.map_click_mode = click_none;
    new_color();
    // Every pass is dropped because the heights themselves changed, whereas moving a tree or snow
    // line leaves the shading valid.
    invalidate(all_passes);
    settings.map_stale = 1;
    draw_map();
    release_button(id_sea);
}

// A click on the map's side of the panel, at the grid point under it, with
// the tool chosen last. A click beside the landscape moves the camera and
// the target to its edge; the lines and the sea keep their values.
void click_on_map(const Event& e) {
    // Clicks elsewhere on the panel end here, before the pointer is turned into a grid column and
    // row.
    if (!on_map_side(e.x, e.y)) return;
    const int32_t c = map_column(e.x), r = map_row(e.y);
    int32_t h = 0;
    switch (loop.map_click_mode) {
        case click_camera:
            camera_at(c, r);
            after_map_placement(true);
            break;
        case click_target:
            target_at(c, r);
            after_map_placement(false);
            break;
        case click_lake:
        case click_river: command_water(loop.map_click_mode, c, r); break;
        case click_tree:
        case click_snow:
            // height_at() both tests the point and fills h. When it reports no height, line_at()
            // is not reached, so the line keeps its value and the tool stays armed for another
            // try. The sea case below works the same way.
            if (height_at(c, r, h)) line_at(loop.map_click_mode == click_tree, h);
            break;
        case click_sea:
            if (height_at(c, r, h)) sea_at(h);
            break;
        case click_none: break;
    }
}

// ---------------------------------------------------------------------------
// The camera block

template <ClickMode mode>
void choose_tool(const Event&) {
    // Choosing a tool just records it; the work is done by click_on_map() when the click arrives.
    // The mode is a template argument so that each tool gets a plain function that fits the
    // command table.
    loop.map_click_mode = mode;
}

// The id's distance from id_lock_x is the array index: X gives 0, Y gives 1, Z gives 2. The three
// ids must stay consecutive and in this order.
void lock_coordinate(const Event& e) { settings.lock[e.code - id_lock_x] = state_of(e); }

// The shared ending of the commands that take a typed position or distance. It must run after the
// new value is stored, because everything it shows is read back from the settings.
void after_view_change(bool camera) {
    if (camera)
        show_camera_fields();
    else
        show_target_fields();
    redraw_markers();
    show_angles();
    show_distances();
}

void target_field(const Event& e) {
    // A copy is edited and handed over whole, so the two coordinates that were not typed keep
    // their values and the change goes through set_target() instead of being written straight into
    // the settings. An id that is neither X nor Y is taken as Z.
    Point3 t = settings.target;
    (e.code == id_target_x ? t.x : e.code == id_target_y ? t.y : t.z) = value_of(e);
    set_target(t.x, t.y, t.z);
    after_view_change(false);
}

void camera_field(const Event& e) {
    // The same scheme as target_field(), with Z again as the remaining case.
    Point3 c = settings.camera;
    (e.code == id_camera_x ? c.x : e.code == id_camera_y ? c.y : c.z) = value_of(e);
    set_camera(c.x, c.y, c.z);
    after_view_change(true);
}

void distance_field(const Event& e) {
    // The camera fields are the ones refreshed afterwards; the target fields are left as they are.
    set_distance(value_of(e));
    after_view_change(true);
}

// dX, dY, dZ: the camera that far from the target.
void offset_field(const Event& e) {
    Point3 c = settings.camera;
    const int32_t v = value_of(e);
    // The offset is target minus camera. With the target's X at 1000, typing 200 into dX puts the
    // camera's X at 800, and typing -200 puts it at 1200. The other two coordinates come unchanged
    // from the copy.
    if (e.code == id_delta_x) c.x = sub32(settings.target.x, v);
    if (e.code == id_delta_y) c.y = sub32(settings.target.y, v);
    if (e.code == id_delta_z) c.z = sub32(settings.target.z, v);
    set_camera(c.x, c.y, c.z);
    after_view_change(true);
}

// The angle fields show the angle as stored (brought into -180..180, or a
// 16-bit bank), and the distances follow the moved target.
void heading_or_pitch_field(const Event& e) {
    if (e.code == id_heading)
        set_heading(value_of(e));
    else
        set_pitch(value_of(e));
    // Turning the view keeps the camera where it is and swings the target, so the target fields
    // are the ones that need showing.
    show_target_fields();
    redraw_markers();
    show_angles();
    show_distances();
}

void bank_field(const Event& e) {
    // The bank is kept in 16 bits, so an entry of 40000 is stored as -25536. show_angles() then
    // puts the stored number in the field in place of the typed one. Neither camera nor target
    // moves, so markers and distances need no refresh.
    settings.bank = wrap16(value_of(e));
    show_angles();
}

// ---------------------------------------------------------------------------
// The landscape block

void haze_button(const Event&) {
    clear_status();
    // The haze is worked out first and shown second, so the field next to the button gets the new
    // number. The button is then released by hand, since it triggers an action and holds no state.
    haze_from_distance();
    show_haze();
    release_button(id_haze_button);
    invalidate(pass_palette);
}

void sea_level_field(const Event& e) { command_sea_level(value_of(e)); }
void smooth_button(const Event&) { command_smooth(); }
void enlarge_button(const Event&) { command_enlarge(); }

void line_field(const Event& e) {
    (e.code == id_tree_line ? settings.tree_line : settings.snow_line) = value_of(e);
    // A typed line uses the same passes as line_at() but leaves the map tool and its button alone,
    // because no click was involved.
    show_lines();
    invalidate(pass_colour | pass_cliff | pass_palette);
}

void haze_field(const Event& e) {
    const int32_t v = value_of(e);
    // An entry of -50 becomes 50. The lowest 32-bit value has no positive counterpart, so it is
    // caught first and becomes the highest one, 2147483647.
    settings.haze = v == INT32_MIN ? INT32_MAX : iabs32(v);  // the magnitude, kept positive
    show_haze();
    invalidate(pass_palette);
}

void wave_button(const Event& e) { settings.waves = state_of(e); }
void lock_palette_button(const Event& e) { settings.lock_palette = state_of(e); }
void draw_trees_button(const Event&) { command_draw_trees(nullptr); }
void colour_map_button(const Event&) { command_colour_map(nullptr); }

void poly_button(const Event& e) {
    clear_status();
    // The step is spelled out for each id, so these ids need not be consecutive. A code other than
    // the first three gives 8, which means a further step would need its own branch.
    settings.poly_step = e.code == id_poly1 ? 1 : e.code == id_poly2 ? 2 : e.code == id_poly4 ? 4 : 8;
}

// Density decides what is coloured, not how the ground is lit, so the shade pass is kept.
void tree_density_field(const Event& e) {
    settings.tree_density = value_of(e);
    invalidate(pass_colour | pass_cliff | pass_palette);
}

void colour_dither_field(const Event& e) {
    settings.color_dither = value_of(e);
    show_dither_fields();
    invalidate(pass_colour | pass_cliff | pass_palette);
}

void vertical_scale_field(const Event&) { vertical_scale_entry(); }

void page_button(const Event& e) {
    clear_status();
    // The Lens page needs its value shown separately after the page is laid out. The Light page is
    // the default case, so a new page id needs its own case here.
    switch (e.code) {
        case id_page_main: show_page_main(); break;
        case id_page_lens:
            show_page_lens();
            show_lens();
            break;
        case id_page_frac: show_page_frac(); break;
        default: show_page_light(); break;
    }
    draw_map();
    // The dial and its line go on after draw_map(), for the same reason as in repair_map().
    if (e.code == id_page_light) {
        draw_light_dial();
        draw_light_line();
    }
}

// ---------------------------------------------------------------------------
// The Main page

void render_button(const Event&) {
    clear_status();
    // The gadgets stay locked for the whole rendering and must be unlocked before the button is
    // released. The second clear_status() removes what the rendering left on the status line.
    lock_gadgets();
    render_picture(true);
    unlock_gadgets();
    clear_status();
    release_button(id_render);
    draw_map();
}

void view_button(const Event&) {
    clear_status();
    // The picture takes over the screen until some input arrives. The panel therefore comes back
    // first, then the button is released on it, and the map is drawn last.
    show_picture_file(temp_paths.picture);
    wait_any_input();
    draw_panel();
    release_button(id_view);
    draw_map();
}

void blend_button(const Event& e) { settings.blend = state_of(e); }

void gshade_button(const Event& e) {
    // Only the shade pass depends on this toggle. Blend, texture and range are stored without
    // dropping a pass.
    settings.gshade = state_of(e);
    invalidate(pass_shade);
}

void texture_button(const Event& e) {
    // The button's place in the row picks the value: O gives 0, L gives 5, M gives 6 and H gives
    // 7. The four ids must be consecutive, or the index leaves the array. Both texture entries get
    // the same value.
    static const int32_t values[] = {0, 5, 6, 7};
    settings.texture[0] = settings.texture[1] = values[e.code - id_texture_o];
}

void pixel_dither_field(const Event&) { command_pixel_dither(nullptr); }
void range_field(const Event& e) { settings.render_range = value_of(e); }

// ---------------------------------------------------------------------------
// The Lens page

void lens(const Event& e) {
    if (e.code == id_lens) clear_status();
    // One command serves two preset buttons and the entry field. Wide gives 16, Zoom gives 32, and
    // the field gives what was typed.
    int32_t lens = e.code == id_wide ? 16 : e.code == id_zoom ? 32 : value_of(e);
    // Clamping comes before the narrowing cast: 0 and -5 become 1, and 40000 becomes 32767. Cast
    // without the clamp, 40000 would turn negative. show_lens() then shows the value that was
    // really stored.
    if (lens < 1) lens = 1;
    if (lens > 32767) lens = 32767;  // the lens is a 16-bit factor
    settings.lens[0] = settings.lens[1] = static_cast<int16_t>(lens);
    show_lens();
}

// ---------------------------------------------------------------------------
// The Frac page

void random_button(const Event&) {
    // The new number reaches command_generate() by way of the gadget: it is drawn, shown in the
    // field and read back from there. Generating before show_landscape_number() would use the
    // previous number.
    new_landscape_number();
    show_landscape_number();
    release_button(id_random);
    command_generate(gadget_value(id_landscape_number));
}

void landscape_number_field(const Event& e) { command_generate(value_of(e)); }
void fractalize_button(const Event&) { command_fractalize(); }
void stretch_button(const Event&) { command_stretch(); }
void island_button(const Event& e) { settings.island = state_of(e); }
// The shift turns the button's position into a power of two: positions 0, 1, 2 and 3 give 1, 2, 4
// and 8. This holds while the four ids are consecutive.
void frac_button(const Event& e) { settings.fractal_step = 1 << (e.code - id_frac1); }
void fractal_dimension_field(const Event& e) { settings.fractal_dimension = value_of(e); }

// ---------------------------------------------------------------------------
// The Light page

void light_preset(const Event& e) {
    clear_status();
    // The presets are numbered 1 to 4 in the order north, south, east, west, with west as the
    // remaining case.
    light_from_preset(e.code == id_light_n ? 1 : e.code == id_light_s ? 2 : e.code == id_light_e ? 3 : 4);
    show_light_fields();
    draw_light_line();
    invalidate(pass_palette);
}

void custom_button(const Event&) { command_custom_light(nullptr); }

void light_angle_field(const Event& e) {
    clear_status();
    (e.code == id_azimuth ? settings.light_azimuth : settings.light_declination) = value_of(e);
    // The direction is derived from both angles, so the typed one must already be stored. The line
    // on the dial and the buttons are drawn after this step so that they follow the new direction.
    light_direction_from_angles();
    show_light_buttons();
    settings.light_changed = 1;
    draw_light_line();
    invalidate(pass_shade | pass_palette);
    show_light_fields();
}

void roughness_field(const Event& e) {
    // Roughness acts through shading alone, so the palette pass is kept. Exaggeration below drops
    // both.
    settings.roughness = value_of(e);
    invalidate(pass_shade);
    show_light_fields();
}

void exaggerate_button(const Event& e) {
    settings.exaggerate = state_of(e);
    invalidate(pass_shade | pass_palette);
}

void shadow_button(const Event& e) {
    settings.shadows = state_of(e);
    invalidate(pass_shade);
}

// ---------------------------------------------------------------------------
// The menus

void quit(const Event&) { shutdown(0); }

// The map is drawn again once the shell returns.
void spawn(const Event&) {
    dos_shell();
    draw_map();
}

void about_zelta(const Event&) { about_program(); }
void about_this_dem(const Event&) { about_dem(); }

void load_dem(const Event&) {
    clear_status();
    // Only 1 means a landscape was loaded; a cancelled or failed load skips the follow-up work and
    // leaves project_written as it was. The map is drawn in either case, because the dialog may
    // have covered it.
    if (load_landscape_dialog() == 1) {
        after_landscape_load();
        loop.project_written = true;
    }
    draw_map();
    clear_status();
}

void load_cmap(const Event&) {
    clear_status();
    load_colour_map_dialog();
    // A colour map changes colours and not heights, so dropping the palette pass is enough.
    invalidate(pass_palette);
    draw_map();
}

void save_dem_or_cmap(const Event& e) {
    clear_status();
    lock_gadgets();
    if (e.code == id_save_dem) {
        // The format is judged from dem_choice.path, which the dialog fills in, so the dialog has
        // to run first. Exporting to some other format succeeds too but does not count as having
        // written the project.
        if (save_landscape_dialog() == 1 && export_format(dem_choice.path) == ExportFormat::landscape_file)
            loop.project_written = true;
    } else {
        save_colour_map_dialog();
    }
    unlock_gadgets();
    draw_map();
}

void load_pcx(const Event&) {
    clear_status();
    // No redraw is needed here after a picture was shown, since load_pcx_file() brings back the
    // panel and the map itself.
    load_pcx_dialog();
}

void save_pcx(const Event&) {
    clear_status();
    save_pcx_dialog();
    clear_status();
}

// GrMode: VGA 320 x 200 for single pictures or for ZANIM files.
void vga_mode(const Event& e) {
    clear_status();
    select_driver(0);
    // Driver 0 is the VGA mode. script_execute() reads output_kind: 3 makes it write a ZANIM
    // animation, 4 single pictures.
    settings.output_kind = e.code == id_mode_zanim ? 3 : 4;
}

std::string mode_missing_message(int driver) { return "VESA mode " + driver_size_name(driver) + " not available!"; }

// GrMode: a VESA mode, or VGA again when the adapter has none of that size.
void vesa_mode(const Event& e) {
    clear_status();
    // The menu ids map onto drivers 1 to 4: 640 x 400 is 1, 640 x 480 is 2, 800 x 600 is 3 and
    // 1024 x 768 is 4. The ids must stay consecutive and in the drivers' order.
    const int index = e.code - id_mode_640x400 + 1;
    if (select_driver(index) != 1) {
        tell(mode_missing_message(index).c_str());
        // The VGA driver is selected again and the menu's check mark moved to it, so the menu
        // agrees with the mode in use.
        select_driver(0);
        check_grmode(id_mode_vga);
    }
    settings.output_kind = 4;
}

// The Script menu: each command, then the map it may have covered.
template <void (*menu_command)()>
void script_command(const Event&) {
    // The script function is a template argument, which gives each one its own wrapper with the
    // signature the table needs. Functions that return a value, or need more than the map
    // restored, have their own commands below.
    clear_status();
    menu_command();
    draw_map();
}

void script_add_command(const Event&) {
    clear_status();
    script_add();
    repair_map();  // the Script menu reaches over the top of the map
}

void script_preview_command(const Event&) {
    // The preview moves the camera from frame to frame and leaves it at the last one, so the
    // position, angle and distance fields are all out of date when it returns.
    script_preview();
    draw_map();
    show_target_fields();
    show_camera_fields();
    show_angles();
    show_distances();
}

// Fly redraws the whole panel when it ends.
void fly_command(const Event&) {
    clear_status();
    command_fly();
}

void script_execute_command(const Event&) {
    clear_status();
    show_page_main();
    // A cancelled requester gives 1, the same as a finished run, so it passes silently. The three
    // negative codes get a message, which is told after draw_panel() so that the redraw does not
    // wipe it away.
    const int r = script_execute();
    draw_panel();
    if (r == -1 || r == -2 || r == -3) tell(script_failure_message(r).c_str());
    draw_map();
    show_target_fields();
    show_camera_fields();
    show_angles();
    show_distances();
    clear_status();
}

// ---------------------------------------------------------------------------
// Keys

void clear_border_key(const Event&) { command_clear_border(); }
void picture_to_altitude_key(const Event&) { command_picture_to_altitude(nullptr); }

void redraw_key(const Event&) {
    draw_panel();
    draw_map();
}

// Undo and redo have no step name in the table, so they are not recorded as changes of their own.
void undo_key(const Event&) { undo_command(); }
void redo_key(const Event&) { redo_command(); }

// A row joins a code to its command and its undo name. The default for the last field lets
// commands that change nothing in the project leave it out.
struct CommandEntry {
    int code;
    Command run;
    const char* step = nullptr;  // the undo step it makes, by its name on the status line; null: none
};

// The order of rows is free as long as no code appears twice, because entry_for() stops at the
// first match. A map click has no step here; undo_step() finds its name from the active tool.
const CommandEntry commands[] = {
    // polls without a gadget
    {event_none, idle},
    {event_menu_closed, menu_closed},
    {event_click, click_on_map},
    // the camera block
    {id_target, choose_tool<click_target>},
    {id_camera, choose_tool<click_camera>},
    {id_lock_x, lock_coordinate, "Lock X"},
    {id_lock_y, lock_coordinate, "Lock Y"},
    {id_lock_z, lock_coordinate, "Lock Z"},
    {id_target_x, target_field, "Target X"},
    {id_target_y, target_field, "Target Y"},
    {id_target_z, target_field, "Target Z"},
    {id_camera_x, camera_field, "Camera X"},
    {id_camera_y, camera_field, "Camera Y"},
    {id_camera_z, camera_field, "Camera Z"},
    {id_distance, distance_field, "dR"},
    {id_delta_x, offset_field, "dX"},
    {id_delta_y, offset_field, "dY"},
    {id_delta_z, offset_field, "dZ"},
    {id_heading, heading_or_pitch_field, "Heading"},
    {id_bank, bank_field, "Bank"},
    {id_pitch, heading_or_pitch_field, "Pitch"},
    // the landscape block
    {id_sea, choose_tool<click_sea>},
    {id_tree, choose_tool<click_tree>},
    {id_snow, choose_tool<click_snow>},
    {id_haze_button, haze_button, "Haze"},
    {id_lake, choose_tool<click_lake>},
    {id_river, choose_tool<click_river>},
    {id_sea_level, sea_level_field, "Sea level"},
    {id_smooth, smooth_button, "Smooth"},
    {id_enlarge, enlarge_button, "Enlarg"},
    {id_tree_line, line_field, "Tree line"},
    {id_snow_line, line_field, "Snow line"},
    {id_haze, haze_field, "Haze"},
    {id_wave, wave_button, "Wave"},
    {id_lock_palette, lock_palette_button, "LckPal"},
    {id_draw_trees, draw_trees_button, "DrwTre"},
    {id_colour_map, colour_map_button, "CMap"},
    {id_poly1, poly_button, "Poly"},
    {id_poly2, poly_button, "Poly"},
    {id_poly4, poly_button, "Poly"},
    {id_poly8, poly_button, "Poly"},
    {id_tree_density, tree_density_field, "TreDns"},
    {id_colour_dither, colour_dither_field, "Dither"},
    {id_vertical_scale, vertical_scale_field, "VScale"},
    {id_page_main, page_button},
    {id_page_lens, page_button},
    {id_page_frac, page_button},
    {id_page_light, page_button},
    // the Main page
    {id_render, render_button},
    {id_view, view_button},
    {id_blend, blend_button, "Blend"},
    {id_gshade, gshade_button, "GShade"},
    {id_texture_o, texture_button, "Texture"},
    {id_texture_l, texture_button, "Texture"},
    {id_texture_m, texture_button, "Texture"},
    {id_texture_h, texture_button, "Texture"},
    {id_pixel_dither, pixel_dither_field, "PDithr"},
    {id_range, range_field, "Range"},
    // the Lens page
    {id_wide, lens, "Wide"},
    {id_zoom, lens, "Zoom"},
    {id_lens, lens, "Lens"},
    // the Frac page
    {id_random, random_button, "Random"},
    {id_landscape_number, landscape_number_field, "Landscape"},
    {id_fractalize, fractalize_button, "Frctlze"},
    {id_stretch, stretch_button, "Stretch"},
    {id_island, island_button, "Island"},
    {id_frac1, frac_button, "Fractal step"},
    {id_frac2, frac_button, "Fractal step"},
    {id_frac4, frac_button, "Fractal step"},
    {id_frac8, frac_button, "Fractal step"},
    {id_fractal_dimension, fractal_dimension_field, "FrDim"},
    // the Light page
    {id_light_n, light_preset, "Light"},
    {id_light_s, light_preset, "Light"},
    {id_light_e, light_preset, "Light"},
    {id_light_w, light_preset, "Light"},
    {id_custom, custom_button, "Custom"},
    {id_azimuth, light_angle_field, "Azimuth"},
    {id_declination, light_angle_field, "Declin"},
    {id_roughness, roughness_field, "Rough"},
    {id_exaggerate, exaggerate_button, "Exager"},
    {id_shadow, shadow_button, "Shadow"},
    // the Project menu (Quit is also Alt+Q)
    {id_quit, quit},
    {id_spawn, spawn},
    {id_about_program, about_zelta},
    {id_about_landscape, about_this_dem},
    // the Load and Save menus
    {id_load_dem, load_dem, "Load DEM"},
    {id_load_cmap, load_cmap, "Load CMAP"},
    {id_load_pcx, load_pcx},
    {id_save_dem, save_dem_or_cmap},
    {id_save_cmap, save_dem_or_cmap},
    {id_save_pcx, save_pcx},
    // the GrMode menu
    {id_mode_vga, vga_mode},
    {id_mode_zanim, vga_mode},
    {id_mode_640x400, vesa_mode},
    {id_mode_640x480, vesa_mode},
    {id_mode_800x600, vesa_mode},
    {id_mode_1024x768, vesa_mode},
    // the Script menu
    {id_script_generate, script_command<script_generate>},
    {id_script_create, script_command<script_create>},
    {id_script_open, script_command<script_open>},
    {id_script_smooth, script_command<script_smooth>},
    {id_script_orbit, script_command<script_orbit>},
    {id_script_follow, script_command<script_follow>},
    {id_script_add, script_add_command},
    {id_script_preview, script_preview_command},
    {id_script_execute, script_execute_command},
    {id_script_fly, fly_command, "Fly"},  // the camera where the flight left it
    // keys
    {event_redraw, redraw_key},
    {event_clear_border, clear_border_key, "Clear border"},
    {event_picture_to_altitude, picture_to_altitude_key, "Pic to heights"},
    {event_undo, undo_key},
    {event_redo, redo_key},
};

// A plain search through the table; codes without a row, such as a menu title's, give null.
const CommandEntry* entry_for(int code) {
    for (const CommandEntry& c : commands)
        if (c.code == code) return &c;
    return nullptr;
}

// A click's step is its tool's.
const char* const click_steps[] = {nullptr,     "Target",    "Camera",    "Lake",
                                   "River",     "Tree line", "Snow line", "Sea"};

}  // namespace

// The caller must test the result before calling it.
Command command_for(int code) {
    const CommandEntry* c = entry_for(code);
    return c ? c->run : nullptr;
}

const char* undo_step(const Event& e) {
    // The tool is the index, so click_steps must keep the order of ClickMode. Asking after the
    // click would lose the name for the tree, snow and sea tools, because they reset the mode to
    // click_none, whose entry is null.
    if (e.code == event_click) return click_steps[loop.map_click_mode];
    const CommandEntry* c = entry_for(e.code);
    return c ? c->step : nullptr;
}

// The names match the menu's: loading a landscape makes the step "Load DEM", while opening a
// picture or a script makes none in the table either.
const char* dropped_step(FileKind kind) { return kind == FileKind::landscape ? "Load DEM" : nullptr; }

void open_dropped(const std::string& path, FileKind kind) {
    clear_status();
    switch (kind) {
        case FileKind::landscape:
            pointer_busy();
            // The same follow-up as load_dem(), with the path given in place of a dialog. A failed
            // load keeps the current landscape's project_written flag.
            if (load_landscape_file(path.c_str()) == 1) {
                after_landscape_load();
                loop.project_written = true;
            }
            draw_map();
            clear_status();
            break;
        // No draw_map() here, unlike the other cases: load_pcx_file() redraws the panel and the
        // map before it returns.
        case FileKind::picture: load_pcx_file(path.c_str()); break;
        case FileKind::script:
            script_open_file(path.c_str());
            draw_map();
            break;
        case FileKind::unknown:
            tell("Not a landscape, PCX or script file.");
            draw_map();
            break;
    }
}
