// The undo history: the project as it stood before each command that
// changed it, given back whole by Undo and taken forward again by Redo, and
// the count of changes the window title tells unsaved work by.
//
// A state is everything the next render reads: the three grids, the colour
// table, the settings with their recompute marks, the landscape header, the
// height range, the shading and palette records, the random generator, the
// panel's controls and the map tool. The grids are kept compressed, a grid
// that did not change between two states only once.
#pragma once

#include <cstddef>
#include <cstdint>

// Around one command: the state is taken before it; if the command changed
// it, the state before becomes an undo step called `name` (the status line
// says "Undo: NAME") and the redo steps go. The oldest steps go first when
// the history would pass its limit.
void history_begin(const char* name);
void history_end();
// The panel as it is between commands: a control is changed by the poll
// before its command runs, so the step's controls are those of this moment.
void history_settle();

void undo_command();  // "Undo: NAME", or "Nothing to undo"
void redo_command();  // "Redo: NAME", or "Nothing to redo"

void history_clear();  // no steps, nothing kept, the project unchanged since its last save
constexpr size_t history_default_limit = 64u << 20;
void set_history_limit(size_t bytes);

struct HistoryFigures {
    size_t undo_steps = 0;
    size_t redo_steps = 0;
    size_t bytes = 0;  // the steps and the work buffers of the history
};
HistoryFigures history_figures();

// The history of a program parked while another runs in the same process.
struct ParkedHistory;
ParkedHistory* park_history_new();  // empty, as at start
void park_history_delete(ParkedHistory* parked);
void park_history_swap(ParkedHistory& parked);  // it and the running history trade places

// Unsaved changes: the state differs from the one last loaded or saved.
void project_saved();  // the state as it is now was loaded or saved
bool project_unsaved();
void update_window_title();  // "Zeltamar — NAME", a "*" behind it while unsaved
