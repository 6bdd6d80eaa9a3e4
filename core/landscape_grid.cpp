// The grids in big_buf, their swap files and the height range.
#include "core/landscape_grid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/hooks.h"
#include "core/paths.h"
#include "host/host.h"

namespace {

// A grid in one call: the stream then moves most of it in one system call
// (in pieces of 32,000 it took nine).
constexpr uint32_t chunk_bytes = 1u << 20;

uint8_t* slot_b_memory() { return grids.big_buf + grid_bytes; }

}  // namespace

uint64_t swap_files_generation() { return grids.files_written; }
uint64_t slot_a_generation() { return grids.slot_a_filled; }

bool allocate_big_buf() {
    ++grids.slot_a_filled;
    grids.big_buf = static_cast<uint8_t*>(host_alloc(big_buf_bytes, "big_buf"));
    if (!grids.big_buf) return false;
    grids.mount = reinterpret_cast<LandscapeGrid>(grids.big_buf);
    grids.color = reinterpret_cast<LandscapeGrid>(slot_b_memory());
    grids.brite = grids.color;
    grids.swap.slot_a = slot_nothing;
    grids.swap.slot_b = slot_nothing;
    return true;
}

void free_big_buf() {
    host_free(grids.big_buf);
    grids.big_buf = nullptr;
    grids.mount = grids.color = grids.brite = nullptr;
    grids.swap.slot_a = slot_nothing;
    grids.swap.slot_b = slot_nothing;
}

void read_whole_file(const char* path, void* memory, uint32_t count) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) fatal_error("Error opening temp file!");
    uint8_t* p = static_cast<uint8_t*>(memory);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < chunk_bytes ? count - done : chunk_bytes;
        if (std::fread(p + done, 1, n, f) != n) {
            std::fclose(f);
            fatal_error("Error reading temp file!");
        }
        done += n;
    }
    std::fclose(f);
}

void write_whole_file(const char* path, const void* memory, uint32_t count) {
    ++grids.files_written;  // whatever copied a swap file is out of date
    const char* const swap_files[3] = {temp_paths.mount, temp_paths.color, temp_paths.brite};
    for (int g = 0; g < 3; ++g)
        if (std::strcmp(path, swap_files[g]) == 0) grids.file_zero[g] = false;
    // Opened without truncation: every image has a fixed size.
    std::FILE* f = std::fopen(path, "r+b");
    if (!f) f = std::fopen(path, "wb");
    if (!f) fatal_error("Error creating temp file!");
    const uint8_t* p = static_cast<const uint8_t*>(memory);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < chunk_bytes ? count - done : chunk_bytes;
        if (std::fwrite(p + done, 1, n, f) != n) {
            std::fclose(f);
            fatal_error("Disk full error on temp file!");
        }
        done += n;
    }
    if (std::fclose(f) != 0) fatal_error("Disk full error on temp file!");
}

namespace {

// One grid's place in the swap store: its slot, its changed flag, its
// memory and its swap file.
struct Place {
    int16_t grid;  // slot_mount, slot_color or slot_brite
    int16_t& slot;
    int16_t& changed;
    LandscapeGrid memory;
    const char* file;
};

bool& file_zero(const Place& p) { return grids.file_zero[p.grid - slot_mount]; }

void write_grid(const Place& p) { write_whole_file(p.file, p.memory, grid_bytes); }  // no longer zeros

void read_grid(const Place& p) {
    if (!file_zero(p)) {
        read_whole_file(p.file, p.memory, grid_bytes);
        return;
    }
    const int64_t size = host_file_size(p.file);
    if (size < 0) fatal_error("Error opening temp file!");
    if (size < grid_bytes) fatal_error("Error reading temp file!");
    std::memset(p.memory, 0, grid_bytes);
}

Place place_of(int16_t grid) {
    SwapStore& s = grids.swap;
    switch (grid) {
        case slot_mount: return {grid, s.slot_a, s.mount_changed, grids.mount, temp_paths.mount};
        case slot_color: return {grid, s.slot_b, s.color_changed, grids.color, temp_paths.color};
        default: return {grid, s.slot_b, s.brite_changed, grids.brite, temp_paths.brite};
    }
}

void park(int16_t grid) {
    const Place p = place_of(grid);
    if (p.slot != grid) return;
    if (p.changed) {
        write_grid(p);
        p.changed = 0;
    }
    p.slot = slot_nothing;
}

// The other grid of the slot, if any, goes to its file first.
void vacate_for(const Place& p) {
    if (p.slot != slot_nothing && p.slot != p.grid) park(p.slot);
}

void make_resident(int16_t grid) {
    const Place p = place_of(grid);
    if (p.slot == grid) return;
    vacate_for(p);
    if (grid == slot_mount) ++grids.slot_a_filled;
    read_grid(p);
    p.slot = grid;
    p.changed = 0;
}

void reload(int16_t grid) {
    const Place p = place_of(grid);
    if (p.slot == grid) p.slot = slot_nothing;
    make_resident(grid);
}

// Zeros, written to its file, resident and unchanged; or, given `cells`,
// those resident and changed over the file of zeros.
void make_new(int16_t grid, const int16_t* cells = nullptr) {
    const Place p = place_of(grid);
    vacate_for(p);
    if (grid == slot_mount) ++grids.slot_a_filled;
    if (cells)
        std::memcpy(p.memory, cells, grid_bytes);
    else
        std::memset(p.memory, 0, grid_bytes);
    // The file is given its room, which reads as zeros, instead of being
    // written with them: the same image, and a full disk still fails here.
    // One that holds only those zeros still is left as it is.
    if (!file_zero(p) || host_file_size(p.file) != grid_bytes) {
        ++grids.files_written;
        file_zero(p) = false;
        const int made = host_zero_file(p.file, grid_bytes);
        if (made == 0) fatal_error("Error creating temp file!");
        if (made < 0) fatal_error("Disk full error on temp file!");
        file_zero(p) = true;
    }
    p.slot = grid;
    p.changed = cells ? 1 : 0;
}

}  // namespace

void make_mount_resident() { make_resident(slot_mount); }
void make_color_resident() { make_resident(slot_color); }
void make_brite_resident() { make_resident(slot_brite); }
void reload_mount() { reload(slot_mount); }
void reload_color() { reload(slot_color); }
void reload_brite() { reload(slot_brite); }
void park_mount() { park(slot_mount); }
void park_color() { park(slot_color); }
void park_brite() { park(slot_brite); }
void new_mount() { make_new(slot_mount); }
void new_mount_from(const int16_t* cells) { make_new(slot_mount, cells); }
void new_color() { make_new(slot_color); }
void new_brite() { make_new(slot_brite); }

void park_all_grids() {
    park_mount();
    park_color();
    park_brite();
}

void forget_zero_files() {
    for (bool& z : grids.file_zero) z = false;
}

void scan_height_range() {
    make_mount_resident();
    HeightRange& r = grids.range;
    // Row by row: the row's lowest non-zero and highest heights in loops
    // without branches, then the first cell of a new highest looked up in
    // that row alone, which is the cell the plain scan in row order keeps.
    int32_t lowest = 30000, highest = -30000;
    for (int y = 0; y <= 254; ++y) {
        const int16_t* row = grids.mount + y * grid_side;
        // (in 16 bits, as the cells are: eight to an SSE2 instruction)
        int16_t row_lowest = 30000, row_highest = -30000;
        for (int x = 0; x <= 254; ++x) {
            const int16_t h = row[x];
            row_lowest = std::min(row_lowest, h == 0 ? int16_t{30000} : h);
            row_highest = std::max(row_highest, h);
        }
        lowest = std::min(lowest, int32_t{row_lowest});
        if (row_highest > highest) {
            highest = row_highest;
            int x = 0;
            while (row[x] != row_highest) ++x;
            r.highest_column = x;
            r.highest_row = y;
        }
    }
    r.lowest = lowest > highest ? highest : lowest;
    r.highest = highest;
}

bool read_grid_copy(int16_t which, int16_t* out) {
    const Place p = place_of(which);
    if (p.slot == which && p.memory) {
        std::memcpy(out, p.memory, grid_bytes);
        return true;
    }
    std::FILE* f = std::fopen(p.file, "rb");
    if (!f) return false;
    const bool whole = std::fread(out, 1, grid_bytes, f) == grid_bytes;
    std::fclose(f);
    return whole;
}

void write_grid_copy(int16_t which, const int16_t* in) {
    const Place p = place_of(which);
    if (p.slot == which && p.memory) {
        std::memcpy(p.memory, in, grid_bytes);
        p.changed = 1;
    } else {
        write_whole_file(p.file, in, grid_bytes);
    }
}
