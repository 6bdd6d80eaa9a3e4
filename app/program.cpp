// Shutdown, the early fatal-error path, and the text test of the VScale field.
#include "app/program.h"

#include <cstdio>
#include <cstring>

#include "app/front_end.h"
#include "core/paths.h"
#include "host/host.h"
#include "ui/dialog.h"
#include "ui/screen.h"

// Restores the screen on the way out of the process: shutdown deletes the temporary files first,
// while fatal_error_early tells its message before the screen changes and then exits with 10.
void restore_screen() {
    mouse_hide();
    restore_video_mode();
}

void shutdown(int exit_code) {
    delete_temp_files();
    restore_screen();
    host_exit(exit_code);
}

void fatal_error_early(const char* message) {
    front_end.tell_fatal(message);
    restore_screen();
    host_exit(10);
}

bool is_numeric_text(const char* text) {
    if (!text || !*text) return false;
    // Order and count are not tested, so "1-2" passes as well.
    for (const char* p = text; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-')) return false;
    return true;
}
