// Batch steps that run the panel's terrain, file, render and script commands.
#include "core/batch_steps.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/command_loop.h"
#include "core/panel.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/png_out.h"
#include "ui/dialog.h"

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

// Render, then write the kept picture as the file asks.
int render_step(const char* path) {
    if (render_picture(false) != 1) return fail("Error rendering picture!");
    if (show_picture_file(app.temp.picture) != 1) return fail("Error writing picture temp file.");
    make_path_dirs(path);
    const int written = ends_with_png(path) ? write_png(path) : write_pcx(path);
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

int batch_operation(const char* name, const char* arg, const char*) {
    const std::string step = name;
    if (step == "--mode") return mode_step(arg);
    if (step == "--render") return render_step(arg);
    dialogs.last_message = std::string("The step ") + name + " is not available in this build.";
    return 0;
}
