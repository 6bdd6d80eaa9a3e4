// Batch steps that run the panel's terrain, file, render and script commands.
#include "app/batch_steps.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/program.h"
#include "app/command_loop.h"
#include "app/panel.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/png_out.h"
#include "core/settings.h"
#include "script/script.h"
#include "core/colour_table.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "ui/dialog.h"
#include "ui/gadget.h"

namespace {

int fail(const char* message) {
    dialogs.last_message = message;
    return 0;
}

bool ends_with_png(const char* path) {
    const size_t n = std::strlen(path);
    if (n < 4) return false;
    std::string ext(path + n - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

int mode_step(const char* size) {
    const int index = batch_mode_index(size);
    if (select_driver(index) == 1) return 1;
    const std::string message = std::string("VESA mode ") + size + " not available!";
    return fail(message.c_str());
}

// Render, then write the picture as the file asks while it is still on
// the screen; ZELTA.TMP is kept as the panel's render keeps it.
const char* render_path = nullptr;

int write_rendered() { return ends_with_png(render_path) ? write_png(render_path) : write_pcx(render_path); }

int render_step(const char* path) {
    make_path_dirs(path);
    render_path = path;
    constexpr int not_written = -10;  // the picture was not kept: nothing was written
    int written = not_written;
    if (render_picture(false, write_rendered, written) != 1) return fail("Error rendering picture!");
    if (written == not_written) return fail("Error writing picture temp file.");
    draw_panel();
    return written == 1 ? 1 : fail("Error writing file!");
}

}  // namespace

int batch_mode_index(const char* size) {
    static const char* const sizes[] = {"320x200", "640x400", "640x480", "800x600", "1024x768"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(size, sizes[i]) == 0) return i;
    return -1;
}

int batch_operation(const char* name, const char* arg, const char* frames) {
    const std::string step = name;
    int32_t a = 0, b = 0;
    if (step == "--mode") return mode_step(arg);
    if (step == "--render") return render_step(arg);
    if (step == "--load") {
        if (load_dem(arg) != 1) return 0;
        std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", arg);
        after_landscape_load();
        return 1;
    }
    if (step == "--save") {
        if (save_dem(arg) != 1) return 0;
        std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", arg);
        return 1;
    }
    if (step == "--load-cmap") {
        if (load_colour_map(arg) != 1) return 0;
        settings.palette_stale = 256;
        return 1;
    }
    if (step == "--save-cmap") return save_colour_map(arg) == 1 ? 1 : 0;
    if (step == "--generate") {
        command_generate(std::atoi(arg));
        return 1;
    }
    if (step == "--smooth") return command_smooth(), 1;
    if (step == "--sea") return command_sea_level(std::atoi(arg)), 1;
    if (step == "--stretch") return command_stretch(), 1;
    if (step == "--fractalize") return command_fractalize(), 1;
    if (step == "--clear-border") return command_clear_border(), 1;
    if (step == "--scale") {
        const float f = std::strtof(arg, nullptr);
        if (f != settings.applied_vertical_scale) command_rescale(f);
        settings.vertical_scale = f;
        return 1;
    }
    if (step == "--river" || step == "--lake") {
        std::sscanf(arg, "%d,%d", &a, &b);
        command_water_click(step == "--lake" ? 3 : 4, 64 + a, 416 - b);
        return 1;
    }
    if (step == "--enlarge") {
        char fill[16] = "";
        std::sscanf(arg, "%d,%d,%15s", &a, &b, fill);
        command_enlarge_at(a, b, std::strcmp(fill, "interpolate") == 0);
        return 1;
    }
    if (step == "--script") {
        const std::string base = frames ? frames : "PIC";
        const size_t n = base.size();
        const bool zanim = n >= 4 && (base.compare(n - 4, 4, ".ZAN") == 0 || base.compare(n - 4, 4, ".zan") == 0);
        if (zanim) {
            select_driver(0);  // ZANIM frames are 320 x 200
            settings.output_kind = 3;
        }
        make_path_dirs(base.c_str());
        const int r = script_run(arg, base.c_str(), zanim);
        draw_panel();
        if (r == 1) return 1;
        if (dialogs.last_message.empty())
            dialogs.last_message = r == -1 ? "User aborted script!"
                                   : r == -2 ? "Error running script!"
                                             : "Format error in script!";
        return 0;
    }
    dialogs.last_message = std::string("Unknown step ") + name;
    return 0;
}
