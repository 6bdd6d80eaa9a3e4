// Start-up in its fixed order, and "Spawn DOS".
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "host/host.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {
void quit_from_host() { shutdown(0); }
}  // namespace

void start_program(const char* argument) {
    (void)argument;
    // 1. The mouse driver must be there before anything changes.
    if (mouse_reset() == 0) {
        std::printf("Microsoft compatible mouse driver not found!\n");
        host_exit(20);
    }
    // 2.-4. Environment, temporary paths; SIGINT is ignored by the host and
    // SIGTERM or a closed window end the program like Quit.
    app.environment = host_environment();
    temp_paths_init(app.environment);
    host_set_quit_handler(quit_from_host);
    // 5. The panel.
    set_panel_mode();
    mouse_reset();
    // 7.
    pointer_busy();
    show_status(5, 15, "  Initializing  ");
    // 8.
    if (!allocate_big_buf()) fatal_error_early("Insufficient memory (big_buf)!");
    // 10. The swap store: all three files exist from here on.
    new_mount();
    new_color();
    new_brite();
    // 11. The renderer's row buffers.
    const char* names[3] = {"p0", "p1", "p2"};
    int32_t** buffers[3] = {&app.p0, &app.p1, &app.p2};
    for (int i = 0; i < 3; ++i) {
        *buffers[i] = static_cast<int32_t*>(host_alloc(work_buffer_bytes, names[i]));
        if (!*buffers[i]) {
            char message[64];
            std::snprintf(message, sizeof message, "Insufficient memory (%s)!", names[i]);
            fatal_error(message);
        }
    }
    settings.vertical_scale = settings.applied_vertical_scale = 1.0f;
}

void run_program(const char* argument) {
    start_program(argument);
    shutdown(0);
}
