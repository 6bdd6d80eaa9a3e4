// The command loop, its dispatch through the command table, and the commands
// that several controls and the batch command line share.
#include "app/command_loop.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/commands.h"
#include "app/file_commands.h"
#include "app/front_end.h"
#include "app/history.h"
#include "app/landscape_formats.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "app/program.h"
#include "core/colour_table.h"
#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "formats/ground.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/picture_altitude.h"
#include "render/view.h"
#include "script/paths.h"
#include "script/script.h"
#include "terrain/colour_map.h"
#include "terrain/colouring.h"
#include "terrain/dem_file.h"
#include "terrain/edits.h"
#include "terrain/fractal.h"
#include "terrain/shading.h"
#include "terrain/water.h"
#include "ui/about.h"
#include "ui/colour_editor.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

void redraw_map() { draw_map(); }

// The two scales are set together because a difference between them is what vertical_scale_entry
// takes as a rescale still to be done. The heights as they stand now count as scale 1.
void new_scale() { settings.vertical_scale = settings.applied_vertical_scale = 1.0f; }

void not_from_file() { settings.colours_from_file = settings.shades_from_file = 0; }

// What Frctlze and Stretch end with.
void reshaped_tail(int16_t button) {
    // The lines come from the height range, and nothing here scans it, so a caller must have run
    // scan_height_range after changing the heights.
    lines_from_range();
    load_all_fields();
    new_scale();
    show_all_values();
    redraw_map();
    clear_status();
    release_button(button);
    not_from_file();
    invalidate(all_passes);
}

}  // namespace

// With a null callback the other overload never writes its third argument, so the local is only
// there to bind the reference.
int render_picture(bool wait_after) {
    int unused = 0;
    return render_picture(wait_after, nullptr, unused);
}

int render_picture(bool wait_after, int (*shown)(), int& shown_result) {
    int result = -1;
    pointer_busy();
    if (prepare_landscape() == 1) {
        mouse_hide();
        set_picture_mode();
        load_picture_palette();
        setup_view();
        const int rendered = render_view();
        // When no picture is to be kept, 1 stands in for a successful write, so the callback below
        // still runs and no error is told.
        const int saved = loop.keep_picture ? save_picture_file(temp_paths.picture) : 1;
        flash_background();
        if (rendered == 1) {
            if (wait_after) wait_any_input();
            // A failed write skips the callback but does not change the result, which speaks of
            // the rendering alone: a complete picture returns 1 even when its file could not be
            // written.
            if (shown && saved == 1) shown_result = shown();
            result = 1;
        }
        draw_panel();
        // Told only after draw_panel has replaced the picture with the panel.
        if (saved != 1) tell("Error writing picture temp file.");
    }
    mouse_show();
    return result;
}

// The colour editor on the colour table; an accepted change of the contrast
// entry makes the shading contrast follow it.
int edit_colours(const ColourTable* result) {
    // Both ways below change colour_table in place, so the old contrast, held in the red component
    // of its entry, has to be read first.
    const uint8_t contrast = colour_table.entry[class_contrast].red;
    int accepted = 1;
    if (result)
        colour_editor_take(colour_table, *result);
    else
        accepted = colour_editor(colour_table);
    // An edit that was not accepted leaves here, before the shading contrast or the palette pass
    // is touched.
    if (accepted != 1) return accepted;
    if (colour_table.entry[class_contrast].red != contrast) update_shading_contrast(true);
    invalidate(pass_palette);
    return accepted;
}

void about_dem() {
    char name[33], comment[65];
    dem_text(dem_name, 32, name);
    dem_text(dem_comment, 64, comment);
    // where an imported landscape came from, and its ground
    const Ground ground = ground_of(dem_header);
    char metres[comment_line_cells + 1] = "";
    // A step of 30 in a georeferenced ground reads "30 m a grid step, georeferenced". A step of
    // zero, as when none is known, leaves the text empty and the line blank.
    if (ground.metres_per_step > 0.0f)
        std::snprintf(metres, sizeof metres, "%.4g m a grid step%s", static_cast<double>(ground.metres_per_step),
                      ground.georeferenced ? ", georeferenced" : "");
    about_landscape({dem_choice.path, ground.origin.c_str(), metres, name, comment});
}

void command_water(ClickMode tool, int32_t column, int32_t row) {
    show_page_main();
    lock_gadgets();
    mouse_hide();  // the water is drawn point by point
    if (tool == click_lake)
        lake_at(column, row);
    else
        river_at(column, row);
    mouse_show();
    unlock_gadgets();
    invalidate(pass_palette);
    // The tool is good for one click: the next click on the map does not start another lake or
    // river.
    loop.map_click_mode = click_none;
    settings.map_stale = 1;
    redraw_map();
    release_button(tool == click_lake ? id_lake : id_river);
}

void command_sea_level(int32_t level) {
    show_page_main();
    clear_status();
    settings.sea_level = level;
    apply_sea_level();
    // The setting only carries the level into apply_sea_level. It goes back to 0 before the scan,
    // so the range, the waves and the lines are worked out against a sea level of 0.
    settings.sea_level = 0;
    scan_height_range();
    add_waves();
    lines_from_range();
    show_lines();
    new_color();
    invalidate(all_passes);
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
    // Only the shades from the file are given up here. colours_from_file keeps its value, unlike
    // in the commands that call not_from_file.
    settings.shades_from_file = 0;
    invalidate(pass_shade);
    clear_status();
    release_button(id_smooth);
}

namespace {
// Both ways of enlarging end here, with the gadgets still locked by the caller; the unlock belongs
// to that lock.
void after_enlarge() {
    unlock_gadgets();
    forget_ground(dem_header);  // the region no longer covers the imported ground
    scan_height_range();
    // One below the lowest point puts the level beneath all of the land: a region whose lowest
    // height is 350 gets 349. As in command_sea_level, the setting is then zeroed and the range
    // scanned again.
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
    invalidate(all_passes);
    release_button(id_enlarge);
}
}  // namespace

void command_enlarge() {
    show_page_main();
    clear_status();
    lock_gadgets();
    enlarge_region();
    after_enlarge();
}

// Does the marking, the question and the enlarging only. The range, view, colours and fields are
// stale until after_enlarge has run, which command_enlarge sees to.
void enlarge_region() {
    make_mount_resident();
    park_brite();
    park_color();
    show_progress("  Mark Region:  ");
    int32_t column = 0, row = 0;
    pick_region(column, row);
    const bool interpolate = ask("Choose fill type:", "Interpolate", "Duplicate") == 1;
    enlarge_region_at(column, row, interpolate);
}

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
    // generate_landscape takes no argument, so the number has to be in the settings before it is
    // called.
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
    invalidate(pass_palette);
}

void command_fractalize() {
    clear_status();
    draw_map();
    fractalize();
    // Scanned before view_for_landscape and reshaped_tail, which work from the new range.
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
    invalidate(pass_palette);
}

float file_vertical_scale() {
    const float scale = dem_scale();
    // 0 means "not stored"; a value that is no number at all (a damaged or
    // hostile header) would turn every later rescale into zeros.
    return scale != 0.0f && std::isfinite(scale) ? scale : 1.0f;
}

void after_landscape_load() {
    // The loaded heights already carry this scale, so it is entered as applied too. With a file
    // scale of 2.0, typing 2 in the field then changes nothing.
    settings.vertical_scale = settings.applied_vertical_scale = file_vertical_scale();
    scan_height_range();
    settings.sea_level = sea_level_after_load();
    view_for_landscape();
    haze_from_distance();
    lines_from_range();
    invalidate(pass_palette);
    // The map is only marked here; this function does not call redraw_map itself.
    settings.map_stale = 1;
    make_mount_resident();
    grids.swap.mount_changed = 1;
    load_all_fields();
    show_all_values();
    show_lens();
    clear_status();
}

void refresh_after_new_landscape() {
    // The heights no longer come from the imported ground, so its origin and step size must not
    // stay in the header, where about_dem would report them.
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
    invalidate(all_passes);
}

void landscape_range_refresh() {
    scan_height_range();
    // The first scan finds the lowest height, the level goes one below it (200 gives 199), and the
    // second scan brings the range up to date with that level. Unlike in command_sea_level, the
    // level stays in the settings.
    settings.sea_level = grids.range.lowest - 1;
    scan_height_range();
}

void command_draw_trees(const TreeAnswer* answer) {
    settings.draw_trees = gadget_state(id_draw_trees);
    // Switching the trees off asks nothing and keeps the last type and size.
    if (settings.draw_trees != 1) return;
    if (answer) {
        settings.tree_type = answer->type;
        settings.tree_size = answer->size;
    } else {
        settings.tree_type = ask_number("Choose tree type and size:", "Pine", "Oak", settings.tree_size) == 1 ? 1 : 2;
    }
}

void command_pixel_dither(const int16_t* type) {
    settings.pixel_dither = gadget_value(id_pixel_dither);
    if (settings.pixel_dither != 0)
        settings.pixel_dither_type =
            type ? *type : (ask("Choose dither type:", "Ordered", "Random") == 1 ? 1 : 2);
    show_dither_fields();
}

void command_colour_map(const ColourTable* result) {
    clear_status();
    // The result is not looked at: the button is released and the map redrawn after a cancelled
    // edit too.
    edit_colours(result);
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
    invalidate(pass_shade | pass_palette);
    show_light_fields();
    release_button(id_custom);
}

void command_picture_to_altitude(const int* mode) {
    clear_status();
    // The answer of ask serves directly as the mode: 1 for the first choice, Intensity, and 0 for
    // Color.
    picture_to_altitude(mode ? *mode : ask("Convert PIC to ALT:", "Intensity", "Color"));
    draw_panel();
    refresh_after_new_landscape();
}

void vertical_scale_entry() {
    clear_status();
    const char* text = gadget_text(id_vertical_scale);
    if (text && is_numeric_text(text)) {
        const float v = std::strtof(text, nullptr);
        // A scale of zero would flatten the landscape for good, so it is refused like text that is
        // no number: the applied scale comes back and the screen flashes.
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
        // An empty field declares the present heights to be scale 1 without changing them. With
        // 2.0 applied, both values become 1.0, the comparison below finds them equal and no
        // rescale runs.
        settings.vertical_scale = settings.applied_vertical_scale = 1.0f;
    }
    show_vertical_scale();
    if (settings.vertical_scale == settings.applied_vertical_scale) return;
    command_rescale(settings.vertical_scale);
}

void command_rescale(float scale) {
    settings.vertical_scale = scale;
    // Camera, target and range are copied now because landscape_range_refresh overwrites the
    // range, and the old proportions could not be found afterwards.
    const int32_t old_camera = settings.camera.z, old_target = settings.target.z;
    const int32_t old_low = grids.range.lowest;
    int32_t old_high = grids.range.highest;
    settings.map_stale = 1;
    lock_gadgets();
    rescale_heights();
    unlock_gadgets();
    landscape_range_refresh();
    // A flat landscape has a span of zero, which is the divisor below; one is added to avoid
    // dividing by it.
    if (old_high == old_low) old_high += 1;
    // Camera and target keep their place between the lowest and highest points.
    const int32_t span = sub32(grids.range.highest, grids.range.lowest), old_span = old_high - old_low;
    // With an old range of 100 to 300, a new one of 200 to 600 and a target at 150, this gives 50
    // * 400 / 200 + 200 = 300, still a quarter of the way up. Multiplying first keeps the fraction
    // that integer division would drop.
    const int32_t target_z = add32(div32(mul32(sub32(old_target, old_low), span), old_span), grids.range.lowest);
    settings.camera.z = add32(div32(mul32(sub32(old_camera, old_low), span), old_span), grids.range.lowest);
    set_target(settings.target.x, settings.target.y, target_z);
    invalidate(pass_shade | pass_palette);
    not_from_file();
    lines_from_range();
    load_all_fields();
    show_all_values();
    redraw_map();
    clear_status();
}

namespace {

void run_command(const Event& e) {
    if (e.code == event_none)
        pointer_arrow();
    else
        pointer_busy();
    if (const Command run = command_for(e.code)) {
        run(e);
        return;
    }
    // Codes without a command (the menu titles' ids, for one) count as idle.
    pointer_arrow();
    // The idle command is called without a null check, so the command table must always have an
    // entry for event_none. It receives the event with its original code.
    command_for(event_none)(e);
}

}  // namespace

void dispatch_event(int code, int x, int y) {
    std::string dropped;
    FileKind kind = FileKind::unknown;
    if (code == event_drop) {
        // A drop whose path cannot be had becomes an idle event. This must happen before the Event
        // is built, since that copies the code.
        if (!host_take_dropped_path(dropped))
            code = event_none;
        else
            kind = file_kind(dropped.c_str());
    }
    const Event e{code, x, y};
    // the step is named before its command runs (a click ends its tool)
    const char* step = code == event_drop ? dropped_step(kind) : undo_step(e);
    // A null step means nothing to undo. The same pointer decides history_end below, so the two
    // calls stay paired.
    if (step) history_begin(step);
    if (code == event_drop) {
        pointer_busy();
        open_dropped(dropped, kind);
    } else {
        run_command(e);
    }
    if (step) history_end();
    // Handled after history_end, so that the step just recorded is already in the history when the
    // project is marked as saved. Clearing the flag keeps later events from marking it again.
    if (loop.project_written) {
        project_saved();
        loop.project_written = false;
    }
    if (code != event_none) history_settle();
    update_window_title();
}

int next_event(int& x, int& y) {
    // A waiting drop goes ahead of pointer and keyboard events and leaves x and y as the caller
    // set them, which is why command_loop starts both at 0.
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
