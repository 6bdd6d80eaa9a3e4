// Start-up in its fixed order, and "Spawn DOS".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/front_end.h"
#include "app/history.h"
#include "app/landscape_formats.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "app/program.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/picture.h"
#include "render/view.h"
#include "terrain/dem_file.h"
#include "terrain/fractal.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

// A closed window or a quitting signal, as the front end in use ends.
void quit_from_host() { front_end.quit(); }

// The first landscape: the one named on the command line (a landscape
// file, a raster, else a raw grid), else the low random start-up landscape.
void first_landscape(const char* argument) {
    const int opened = argument ? open_start_landscape(argument) : -1;
    if (opened >= 0) {
        if (opened == 1) {
            settings.vertical_scale = settings.applied_vertical_scale = file_vertical_scale();
            grids.swap.mount_changed = grids.swap.color_changed = grids.swap.brite_changed = 1;
            std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", argument);
        } else {
            // not a landscape file: a raw grid of 258 x 258 heights
            make_mount_resident();
            load_raw_grid(argument);
            settings.vertical_scale = settings.applied_vertical_scale = 1.0f;
            grids.swap.mount_changed = 1;
        }
        scan_height_range();
        settings.sea_level = sea_level_after_load();
    } else {
        make_start_landscape();
        invalidate(pass_shade | pass_colour | pass_cliff);
        scan_height_range();
    }
}

}  // namespace

void start_program(const char* argument) {
    // The mouse driver must be there before anything changes.
    if (mouse_reset() == 0) {
        std::printf("Microsoft compatible mouse driver not found!\n");
        host_exit(20);
    }
    // Environment, temporary paths; SIGINT is ignored by the host (but
    // for batch runs) and SIGTERM, SIGHUP or a closed window end the program
    // like Quit.
    app.environment = host_environment();
    // ZELTAMAR_THREADS: the bands a render is shared out in, at most (1 to
    // 64; one thread, the default, costs the least CPU); ZELTAMAR_BAND_WORK:
    // the least foreseen work a band is given (0: every render in that many).
    for (const std::string& e : app.environment) {
        if (e.compare(0, 17, "ZELTAMAR_THREADS=") == 0)
            render_options.threads = std::clamp(std::atoi(e.c_str() + 17), 1, 64);
        if (e.compare(0, 19, "ZELTAMAR_BAND_WORK=") == 0)
            render_options.least_band_work = std::clamp(std::atof(e.c_str() + 19), 0.0, 1e12);
    }
    temp_paths_init(app.environment);
    host_set_quit_handler(quit_from_host);
    // The panel, and the VGA picture driver (which deletes an old ZELTA.TMP).
    draw_panel();
    select_driver(0);
    // Busy from here on.
    pointer_busy();
    show_progress("  Initializing  ");
    if (!allocate_big_buf()) fatal_error_early("Insufficient memory (big_buf)!");
    // The preset palette, sorted in big_buf's scratch space before the grids exist.
    sort_palette();
    // The swap store: all three files exist from here on.
    new_mount();
    new_color();
    new_brite();
    // The renderer's row buffers.
    const char* names[3] = {"p0", "p1", "p2"};
    int32_t** buffers[3] = {&render.p0, &render.p1, &render.p2};
    for (int i = 0; i < 3; ++i) {
        *buffers[i] = static_cast<int32_t*>(host_alloc(work_buffer_bytes, names[i]));
        if (!*buffers[i]) {
            char message[64];
            std::snprintf(message, sizeof message, "Insufficient memory (%s)!", names[i]);
            fatal_error(message);
        }
    }
    // The view and the scale.
    initial_view();
    settings.vertical_scale = settings.applied_vertical_scale = 1.0f;
    first_landscape(argument);
    // The view, lines and fields that follow the landscape, and the map.
    view_for_landscape();
    haze_from_distance();
    lines_from_range();
    load_all_fields();
    redraw_all_gadgets();
    redraw_markers();
    draw_map();
    show_target_fields();
    show_camera_fields();
    show_haze();
    show_angles();
    show_distances();
    show_dither_fields();
    show_page_main();
    history_settle();  // the panel the first undo step starts from
}

void run_program(const char* argument) {
    use_panel();
    start_program(argument);
    command_loop();
}

void dos_shell() {
    if (!host_shell_available()) {
        tell("There is no shell here!");
        return;
    }
    // The interpreter: COMSPEC, else the user's shell, else /bin/sh.
    std::string interpreter;
    for (const std::string& e : app.environment)
        if (e.compare(0, 8, "COMSPEC=") == 0) {
            interpreter = e.substr(8);
            break;
        }
    if (interpreter.empty())
        for (const std::string& e : app.environment)
            if (e.compare(0, 6, "SHELL=") == 0) {
                interpreter = e.substr(6);
                break;
            }
    if (interpreter.empty()) interpreter = "/bin/sh";
    park_all_grids();
    restore_screen();
    free_big_buf();
    std::printf("Spawning %s.  Type \"EXIT\" to return to Zeltamar.\n", interpreter.c_str());
    std::fflush(stdout);
    host_run_shell(interpreter.c_str());
    draw_panel();
    if (!allocate_big_buf()) fatal_error("Insufficient memory (big_buf)!");
}
