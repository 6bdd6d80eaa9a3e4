// Batch steps that run the panel's terrain, file, render and script commands.
#include "app/batch_steps.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/panel.h"
#include "app/program.h"
#include "core/colour_table.h"
#include "core/paths.h"
#include "core/settings.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/png_out.h"
#include "script/script.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "ui/gadget.h"

namespace {

bool ends_with_png(const char* path) {
    const size_t n = std::strlen(path);
    if (n < 4) return false;
    std::string ext(path + n - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

Result mode_step(const char* size) {
    const int index = batch_mode_index(size);
    if (select_driver(index) == 1) return done();
    return failed(0, std::string("VESA mode ") + size + " not available!");
}

// Render, then write the kept picture as the file asks.
Result render_step(const char* path) {
    if (render_picture(false) != 1) return failed(0, "Error rendering picture!");
    if (show_picture_file(temp_paths.picture) != 1) return failed(0, "Error writing picture temp file.");
    make_path_dirs(path);
    Result written = ends_with_png(path) ? write_png(path) : write_pcx(path);
    draw_panel();
    return written;
}

}  // namespace

int batch_mode_index(const char* size) {
    static const char* const sizes[] = {"320x200", "640x400", "640x480", "800x600", "1024x768"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(size, sizes[i]) == 0) return i;
    return -1;
}

Result batch_operation(const char* name, const char* arg, const char* frames) {
    const std::string step = name;
    int32_t a = 0, b = 0;
    if (step == "--mode") return mode_step(arg);
    if (step == "--render") return render_step(arg);
    if (step == "--load") {
        Result r = load_dem(arg);
        if (r.code != 1) return r;
        std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", arg);
        after_landscape_load();
        return r;
    }
    if (step == "--save") {
        Result r = save_dem(arg);
        if (r.code == 1) std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", arg);
        return r;
    }
    if (step == "--load-cmap") {
        Result r = load_colour_map(arg);
        if (r.code == 1) settings.palette_stale = 256;
        return r;
    }
    if (step == "--save-cmap") return save_colour_map(arg);
    if (step == "--generate") command_generate(std::atoi(arg));
    else if (step == "--smooth") command_smooth();
    else if (step == "--sea") command_sea_level(std::atoi(arg));
    else if (step == "--stretch") command_stretch();
    else if (step == "--fractalize") command_fractalize();
    else if (step == "--clear-border") command_clear_border();
    else if (step == "--scale") {
        const float f = std::strtof(arg, nullptr);
        if (f != settings.applied_vertical_scale) command_rescale(f);
        settings.vertical_scale = f;
    } else if (step == "--river" || step == "--lake") {
        std::sscanf(arg, "%d,%d", &a, &b);
        command_water_click(step == "--lake" ? 3 : 4, 64 + a, 416 - b);
    } else if (step == "--enlarge") {
        char fill[16] = "";
        std::sscanf(arg, "%d,%d,%15s", &a, &b, fill);
        command_enlarge_at(a, b, std::strcmp(fill, "interpolate") == 0);
    } else if (step == "--script") {
        const std::string base = frames ? frames : "PIC";
        const size_t n = base.size();
        const bool zanim = n >= 4 && (base.compare(n - 4, 4, ".ZAN") == 0 || base.compare(n - 4, 4, ".zan") == 0);
        if (zanim) {
            select_driver(0);  // ZANIM frames are 320 x 200
            settings.output_kind = 3;
        }
        make_path_dirs(base.c_str());
        Result r = script_run(arg, base.c_str(), zanim);
        draw_panel();
        if (r.code != 1 && r.message.empty())
            r.message = r.code == -1 ? "User aborted script!"
                        : r.code == -2 ? "Error running script!"
                                       : "Format error in script!";
        return r;
    } else {
        return failed(0, std::string("Unknown step ") + name);
    }
    return done();
}
