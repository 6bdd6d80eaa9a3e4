// The grids in big_buf, their swap files and the height range.
#include "core/landscape_grid.h"

#include <cstdio>
#include <cstring>

#include "app/program.h"
#include "core/paths.h"
#include "host/host.h"

GridState grids;

namespace {

constexpr uint32_t chunk_bytes = 32000;

uint8_t* slot_b_memory() { return grids.big_buf + grid_bytes; }

uint64_t files_written = 0;
uint64_t slot_a_filled = 0;

void write_grid(const char* path, LandscapeGrid g) { write_whole_file(path, g, grid_bytes); }
void read_grid(const char* path, LandscapeGrid g) { read_whole_file(path, g, grid_bytes); }

}  // namespace

uint64_t swap_files_generation() { return files_written; }
uint64_t slot_a_generation() { return slot_a_filled; }

bool allocate_big_buf() {
    ++slot_a_filled;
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
    ++files_written;  // whatever copied a swap file is out of date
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

void make_mount_resident() {
    if (grids.swap.slot_a == slot_mount) return;
    ++slot_a_filled;
    read_grid(temp_paths.mount, grids.mount);
    grids.swap.slot_a = slot_mount;
    grids.swap.mount_changed = 0;
}

void make_color_resident() {
    if (grids.swap.slot_b == slot_color) return;
    if (grids.swap.slot_b == slot_brite) park_brite();
    read_grid(temp_paths.color, grids.color);
    grids.swap.slot_b = slot_color;
    grids.swap.color_changed = 0;
}

void make_brite_resident() {
    if (grids.swap.slot_b == slot_brite) return;
    if (grids.swap.slot_b == slot_color) park_color();
    read_grid(temp_paths.brite, grids.brite);
    grids.swap.slot_b = slot_brite;
    grids.swap.brite_changed = 0;
}

void reload_mount() {
    grids.swap.slot_a = slot_nothing;
    make_mount_resident();
}

void reload_color() {
    if (grids.swap.slot_b == slot_color) grids.swap.slot_b = slot_nothing;
    make_color_resident();
}

void reload_brite() {
    if (grids.swap.slot_b == slot_brite) grids.swap.slot_b = slot_nothing;
    make_brite_resident();
}

void park_mount() {
    if (grids.swap.slot_a != slot_mount) return;
    if (grids.swap.mount_changed) {
        write_grid(temp_paths.mount, grids.mount);
        grids.swap.mount_changed = 0;
    }
    grids.swap.slot_a = slot_nothing;
}

void park_color() {
    if (grids.swap.slot_b != slot_color) return;
    if (grids.swap.color_changed) {
        write_grid(temp_paths.color, grids.color);
        grids.swap.color_changed = 0;
    }
    grids.swap.slot_b = slot_nothing;
}

void park_brite() {
    if (grids.swap.slot_b != slot_brite) return;
    if (grids.swap.brite_changed) {
        write_grid(temp_paths.brite, grids.brite);
        grids.swap.brite_changed = 0;
    }
    grids.swap.slot_b = slot_nothing;
}

void park_all_grids() {
    park_mount();
    park_color();
    park_brite();
}

void new_mount() {
    ++slot_a_filled;
    std::memset(grids.mount, 0, grid_bytes);
    write_grid(temp_paths.mount, grids.mount);
    grids.swap.slot_a = slot_mount;
    grids.swap.mount_changed = 0;
}

void new_color() {
    if (grids.swap.slot_b == slot_brite) park_brite();
    std::memset(grids.color, 0, grid_bytes);
    write_grid(temp_paths.color, grids.color);
    grids.swap.slot_b = slot_color;
    grids.swap.color_changed = 0;
}

void new_brite() {
    if (grids.swap.slot_b == slot_color) park_color();
    std::memset(grids.brite, 0, grid_bytes);
    write_grid(temp_paths.brite, grids.brite);
    grids.swap.slot_b = slot_brite;
    grids.swap.brite_changed = 0;
}

void scan_height_range() {
    make_mount_resident();
    HeightRange& r = grids.range;
    r.lowest = 30000;
    r.highest = -30000;
    for (int y = 0; y <= 254; ++y) {
        for (int x = 0; x <= 254; ++x) {
            const int32_t h = cell(grids.mount, y, x);
            if (h < r.lowest && h != 0) r.lowest = h;
            if (h > r.highest) {
                r.highest = h;
                r.highest_column = x;
                r.highest_row = y;
            }
        }
    }
    if (r.lowest > r.highest) r.lowest = r.highest;
}

namespace {
struct GridPlace {
    bool resident;
    LandscapeGrid memory;
    const char* path;
    int16_t* changed;
};
GridPlace place_of(int16_t which) {
    SwapStore& s = grids.swap;
    switch (which) {
        case slot_mount: return {s.slot_a == slot_mount, grids.mount, temp_paths.mount, &s.mount_changed};
        case slot_color: return {s.slot_b == slot_color, grids.color, temp_paths.color, &s.color_changed};
        default: return {s.slot_b == slot_brite, grids.brite, temp_paths.brite, &s.brite_changed};
    }
}
}  // namespace

bool read_grid_copy(int16_t which, int16_t* out) {
    const GridPlace p = place_of(which);
    if (p.resident && p.memory) {
        std::memcpy(out, p.memory, grid_bytes);
        return true;
    }
    std::FILE* f = std::fopen(p.path, "rb");
    if (!f) return false;
    const bool whole = std::fread(out, 1, grid_bytes, f) == grid_bytes;
    std::fclose(f);
    return whole;
}

void write_grid_copy(int16_t which, const int16_t* in) {
    const GridPlace p = place_of(which);
    if (p.resident && p.memory) {
        std::memcpy(p.memory, in, grid_bytes);
        *p.changed = 1;
    } else {
        write_whole_file(p.path, in, grid_bytes);
    }
}
