// The three landscape grids, the swap store that keeps two of them in
// `big_buf` and parks them in temporary files, and the height range.
//
// A grid is 258 x 258 signed 16-bit cells, row after row: cell (column x,
// row y) is element y * 258 + x. Columns and rows 0..256 hold the landscape,
// 257 is a guard. One grid step is 30 world units; row 0 is the south edge,
// column 0 the west edge.
#pragma once

#include <cstdint>

constexpr int grid_side = 258;
constexpr int grid_cells = grid_side * grid_side;          // 66,564
constexpr uint32_t grid_bytes = grid_cells * 2;            // 133,128
constexpr uint32_t big_buf_bytes = 2 * grid_bytes;         // 266,256
constexpr int grid_step_units = 30;

using LandscapeGrid = int16_t*;  // points at a slot of big_buf

inline int16_t& cell(LandscapeGrid g, int row, int column) { return g[row * grid_side + column]; }
// A grid point of the landscape itself (the guard row and column are not).
constexpr bool is_landscape_point(int32_t column, int32_t row) { return column >= 0 && column <= 256 && row >= 0 && row <= 256; }

// What the slots hold.
enum : int16_t { slot_nothing = 0, slot_mount = 1, slot_color = 2, slot_brite = 3 };

struct SwapStore {
    int16_t slot_a = slot_nothing;  // 0 or slot_mount
    int16_t slot_b = slot_nothing;  // 0, slot_color or slot_brite
    int16_t mount_changed = 0;
    int16_t color_changed = 0;
    int16_t brite_changed = 0;
};

struct HeightRange {
    int32_t lowest = 0;      // lowest non-zero height
    int32_t highest = 1000;
    int32_t highest_column = 0;
    int32_t highest_row = 0;
};

struct GridState {
    uint8_t* big_buf = nullptr;  // slot A: mount; slot B: color or brite
    LandscapeGrid mount = nullptr;
    LandscapeGrid color = nullptr;
    LandscapeGrid brite = nullptr;
    SwapStore swap;
    HeightRange range;
    uint64_t files_written = 0;  // swap file writes so far (swap_files_generation)
    uint64_t slot_a_filled = 0;  // fillings of slot A (slot_a_generation)
    // By grid (slot_mount - 1 ...): its swap file holds only the zeros it was
    // last made new with. Such a file is made new again without being
    // touched and read back as zeros, once it is seen to be there.
    bool file_zero[3] = {};
};

// big_buf and the grid pointers; false when the memory cannot be had.
bool allocate_big_buf();
void free_big_buf();  // around the shell; both slots then hold nothing

// Residency: each ends with the grid in its slot.
void make_mount_resident();
void make_color_resident();
void make_brite_resident();
void reload_mount();   // reread from the file, dropping unsaved changes
void reload_color();
void reload_brite();
void park_mount();     // written back only when changed; the slot then holds nothing
void park_color();
void park_brite();
void park_all_grids();
void new_mount();      // zeros, written to its file, resident, unchanged
void new_color();
void new_brite();
// As new_mount, the grid then the cells (changed): a copy in place of the
// zeros it would be cleared with.
void new_mount_from(const int16_t* cells);

void scan_height_range();
void forget_zero_files();  // the swap files' names changed or the files went

// Changes whenever a swap file is written or slot A of big_buf is given new
// contents (by a load, a new grid or new memory); never repeats while the
// program's records last, so that what was copied or built from them (kept
// in the same records) can tell it is still current.
uint64_t swap_files_generation();
uint64_t slot_a_generation();

// A whole grid wherever it lies, its slot or its swap file, without moving
// it (the undo history). `which` is slot_mount, slot_color or slot_brite.
// The read is false when the grid is in neither (no file yet); the write
// marks a resident grid changed, else replaces its file.
bool read_grid_copy(int16_t which, int16_t* out);
void write_grid_copy(int16_t which, const int16_t* in);

// Whole-file transfers of the swap store, in chunks of at most 32,000 bytes;
// every failure is fatal with the message of its kind.
void read_whole_file(const char* path, void* memory, uint32_t count);
void write_whole_file(const char* path, const void* memory, uint32_t count);

// The layer's record, which holds the state of this header.
#include "core/state.h"
