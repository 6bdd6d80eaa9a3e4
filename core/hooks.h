// How the layers under the application reach the person at the screen, and
// nothing more: a line of progress, the question whether to stop, the note
// that a cell of the landscape was filled, and the way out after a resource
// failure. The application installs its own; one left empty does nothing
// (a fatal failure then ends the process with exit code 20).
//
// A pass calls each exactly where the person would see or be asked: the
// scripted input that a test gives and the random draws of the passes depend
// on that order.
#pragma once

#include <cstdint>

struct Hooks {
    // The status line of a long pass ("Generate:    64 "), 16 characters.
    void (*progress)(const char* text) = nullptr;
    // A line in the BIOS font over the picture mode's screen (cells from the top left).
    void (*picture_text)(int row, int column, const char* text) = nullptr;
    // Whether the person asks a pass to stop (Esc, the right button): -1 stop, else 1.
    int (*abort)() = nullptr;
    // Cell (column, row) of the grid has become part of a river or a lake, or
    // stays fixed under Frctlze.
    void (*cell_filled)(int32_t column, int32_t row) = nullptr;
    // Frame `frame` (from 0) of a script run's `total` frame lines: about to
    // be rendered, or rendered and written when `written`.
    void (*frame)(int32_t frame, int32_t total, bool written) = nullptr;
    // A resource failure (memory, temporary files). When it returns, the process ends.
    void (*fatal)(const char* message) = nullptr;
};

void show_progress(const char* text);
void show_picture_text(int row, int column, const char* text);
bool abort_requested();
void mark_filled_cell(int32_t column, int32_t row);
void report_frame(int32_t frame, int32_t total, bool written);
[[noreturn]] void fatal_error(const char* message);  // exit code 20

// The layer's record, which holds the state of this header.
#include "core/state.h"
