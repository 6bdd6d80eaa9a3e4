// The hooks, empty until the application installs its own.
#include "core/hooks.h"

#include "host/host.h"

// Passes each notice or question on to the function pointer installed in the shared hooks record;
// a null pointer skips the call.
void show_progress(const char* text) {
    if (hooks.progress) hooks.progress(text);
}

void show_picture_text(int row, int column, const char* text) {
    if (hooks.picture_text) hooks.picture_text(row, column, text);
}

// With no hook installed the answer is false, so a pass is not stopped.
bool abort_requested() { return hooks.abort && hooks.abort() == -1; }

void mark_filled_cell(int32_t column, int32_t row) {
    if (hooks.cell_filled) hooks.cell_filled(column, row);
}

void report_frame(int32_t frame, int32_t total, bool written) {
    if (hooks.frame) hooks.frame(frame, total, written);
}

void fatal_error(const char* message) {
    if (hooks.fatal) hooks.fatal(message);
    host_exit(20);
}
