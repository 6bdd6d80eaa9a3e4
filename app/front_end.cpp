// The panel and the batch command line as front ends.
#include "app/front_end.h"

#include <cstdio>

#include "app/map_view.h"
#include "app/program.h"
#include "app/progress.h"
#include "core/hooks.h"
#include "host/host.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

constexpr int status_row = 5, status_column = 15;  // the status line of the panel

void panel_progress(const char* text) { show_status(status_row, status_column, text); }

void panel_fatal(const char* message) {
    mouse_reset();
    ask(message, "Oh no!", "Oh no!");
}

// Progress also goes to standard error, each line over the last, when that
// is a terminal: a few lines a second at most (a pass shows hundreds).
void print_progress(const char* text) {
    static double last = -1;
    static const bool terminal = host_stderr_is_terminal();
    if (!terminal) return;
    const double now = host_seconds();
    if (last >= 0 && now - last < 0.25) return;
    last = now;
    std::fprintf(stderr, "\r%s", text);
}

// Nobody sees a batch run's panel: its status line is not drawn.
void batch_progress(const char* text) { print_progress(text); }

void batch_picture_text(int row, int column, const char* text) {
    print_progress(text);
    show_status_bios(row, column, text);
}

constinit std::string& told = app.told;

int first_choice(const char* message, const char*, const char*) {
    told = message;
    return 1;
}

int first_choice_number(const char* message, const char*, const char*, int32_t&) {
    told = message;
    return 1;
}

void no_look() {}

// The number of the frame being made, over the picture.
void panel_frame(int32_t frame, int32_t, bool written) {
    if (written) return;
    char text[32];
    std::snprintf(text, sizeof text, "Frame %d", static_cast<int>(frame));
    show_status_bios(10, 15, text);
}

// The progress bar of the frames written.
void batch_frame(int32_t frame, int32_t total, bool written) {
    if (written) progress_step(frame + 1, total);
}

void batch_fatal(const char* message) {
    told = message;  // what an embedding reports as the reason the program ended
    std::fprintf(stderr, "%s\n", message);
    mouse_reset();
}

void panel_quit() { shutdown(0); }

// A batch run stopped by a signal says so and ends with 128 plus its
// number, as a shell reports it.
void batch_quit() {
    const int signal_number = host_quit_signal();
    if (signal_number == 0) shutdown(0);
    std::fprintf(stderr, "%szeltamar: stopped by %s\n", host_stderr_is_terminal() ? "\n" : "",
                 host_signal_name(signal_number));
    shutdown(128 + signal_number);
}

[[noreturn]] void end_after_failure(const char* message) {
    front_end.tell_fatal(message);
    shutdown(20);
}

}  // namespace

FrontEnd front_end = {message_box, number_box, wait_any_input, panel_fatal, panel_quit, true};

void use_panel() {
    screen.unseen = false;
    hooks = Hooks{panel_progress, show_status_bios, user_abort, mark_map_cell, panel_frame, end_after_failure};
    front_end = FrontEnd{message_box, number_box, wait_any_input, panel_fatal, panel_quit, true};
    dialogs.backdrop = restore_map;
}

void use_batch() {
    screen.unseen = true;  // its drawing is skipped
    hooks = Hooks{batch_progress, batch_picture_text, user_abort, mark_map_cell, batch_frame, end_after_failure};
    front_end = FrontEnd{first_choice, first_choice_number, no_look, batch_fatal, batch_quit, false};
    told.clear();
    dialogs.backdrop = restore_map;
}

int ask(const char* message, const char* first, const char* second) {
    return front_end.ask(message, first, second);
}

int ask_number(const char* message, const char* first, const char* second, int32_t& number) {
    return front_end.ask_number(message, first, second, number);
}

void tell(const char* message) { front_end.ask(message, "OK", "OK"); }

void look_at_picture() { front_end.look(); }

const std::string& last_told() { return told; }
void forget_told() { told.clear(); }
