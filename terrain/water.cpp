// Rivers, lakes and the water classes of their cells.
#include "terrain/water.h"

#include <cstring>

#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "terrain/colouring.h"

namespace {

int16_t& m(int32_t row, int32_t column) { return cell(grids.mount, row, column); }
int16_t& col(int32_t row, int32_t column) { return cell(grids.color, row, column); }
bool marked(int32_t row, int32_t column) { return low16(col(row, column)) == water_mark; }
bool water_below(int32_t row, int32_t column) { return is_water_class(low16(col(row, column)) & 0xFF); }

void mark(int32_t row, int32_t column) {
    if (marked(row, column)) return;
    mark_filled_cell(column, row);
    col(row, column) = static_cast<int16_t>(water_mark);
}

bool on_grid(int32_t v) { return v >= 0 && v <= 256; }

// Mean height of a band of cells, the sum kept in 16 bits, divided in 16.
int32_t band_mean(int32_t r0, int32_t c0, int32_t dr, int32_t dc, int32_t count) {
    int16_t sum = 0;
    for (int32_t j = 0; j < count; ++j) sum = add16(sum, m(r0 + j * dr, c0 + j * dc));
    return div16(sum, count);
}

enum { north, south, east, west };

// Value of one direction's band at distance i, 32767 when it left the grid.
int32_t band_value(int dir, int32_t r, int32_t c, int32_t i) {
    const int32_t lo_c = c - i > 0 ? c - i : 0, hi_c = c + i < 256 ? c + i : 256;
    const int32_t lo_r = r - i > 0 ? r - i : 0, hi_r = r + i < 256 ? r + i : 256;
    switch (dir) {
        case north: return r + i < 256 ? band_mean(r + i, lo_c, 0, 1, hi_c - lo_c) : 32767;
        case south: return r >= i ? band_mean(r - i, lo_c, 0, 1, hi_c - lo_c) : 32767;
        case east: return c + i < 256 ? band_mean(lo_r, c + i, 1, 0, hi_r - lo_r) : 32767;
        default: return c >= i ? band_mean(lo_r, c - i, 1, 0, hi_r - lo_r) : 32767;
    }
}

// The direction a river at (r, c) steps to, among those whose neighbour is
// lowest: the side with the lower wider surroundings, then N, S, E, W.
int choose_direction(int32_t r, int32_t c) {
    const int32_t u = m(r, c);
    const int32_t n[4] = {m(r + 1, c), m(r - 1, c), m(r, c + 1), m(r, c - 1)};
    int32_t least = u;
    for (int32_t v : n) least = v < least ? v : least;
    bool running[4];
    int count = 0;
    for (int d = 0; d < 4; ++d) count += (running[d] = n[d] == least);
    if (count > 1) {
        for (int32_t i = 1; i < 256; ++i) {
            int32_t value[4];
            int32_t k = 32767;
            for (int d = 0; d < 4; ++d) {
                value[d] = running[d] ? band_value(d, r, c, i) : 32767;
                k = value[d] < k ? value[d] : k;
            }
            int equal = 0;
            for (int d = 0; d < 4; ++d) {
                if (running[d] && value[d] != k) running[d] = false;
                equal += value[d] == k;
            }
            if (equal <= 1) break;
        }
    }
    for (int d = 0; d < 4; ++d)
        if (running[d]) return d;
    return north;  // not reached: the least neighbour stays in the running
}

}  // namespace

void trace_river(int32_t r, int32_t c, bool stop_at_water) {
    for (;;) {
        if (stop_at_water && water_below(r, c)) return;
        mark(r, c);
        if (abort_requested()) return;
        if (r <= 1 || r >= 255 || c <= 1 || c >= 255) return;
        if (m(r, c) <= 0) return;
        m(r, c) = add16(m(r, c), 1);  // every visit raises the cell: pits fill up
        const int16_t u = m(r, c);
        if (u < m(r + 1, c) && u < m(r - 1, c) && u < m(r, c + 1) && u < m(r, c - 1)) continue;
        switch (choose_direction(r, c)) {
            case north: ++r; break;
            case south: --r; break;
            case east: ++c; break;
            default: --c; break;
        }
    }
}

void river_at(int32_t column, int32_t row) {
    make_mount_resident();
    make_color_resident();
    if (on_grid(column) && on_grid(row)) {
        show_progress("River   :       ");
        const bool stop_at_water = !water_below(row, column);
        trace_river(row, column, stop_at_water);
        finish_water();
    }
    settings.shades_from_file = 0;
    invalidate(pass_shade);
    grids.swap.color_changed = 1;
    grids.swap.mount_changed = 1;
}

int flood_lake(int16_t a, int32_t row, int32_t column) {
    // A level of 32767 leaves no room for the surface: the filled height
    // would wrap to -32768, every filled cell would count as unfilled again
    // and the fill would never end. Nothing is filled.
    if (a == 32767) return 1;
    // One frame per active call of the span fill: its span and where its
    // loops over the row below (phase 0) and above (phase 1) have got to.
    struct Frame {
        int32_t r, west, east, phase, k;
    };
    constexpr int max_frames = 202;  // calls nest at most 201 deep
    Frame stack[max_frames];
    int top = 0;

    // The head of a call: 0 when its frame was pushed, else its result.
    auto enter = [&](int32_t r, int32_t c) -> int {
        if (water.lake_depth > 200) return 1;  // this span stays unfilled
        ++water.lake_depth;
        if (water.lake_abort) {
            --water.lake_depth;
            return -1;
        }
        if (abort_requested()) {
            --water.lake_depth;
            water.lake_abort = true;
            return -1;
        }
        int32_t w = c, e = c;
        while (w - 1 >= 0 && m(r, w - 1) <= a) --w;
        while (e + 1 <= 256 && m(r, e + 1) <= a) ++e;
        for (int32_t k = w; k <= e; ++k) {
            m(r, k) = add16(a, 1);
            mark(r, k);
        }
        stack[top++] = Frame{r, w, e, 0, w};
        return 0;
    };

    int result = enter(row, column);
    if (result != 0) return result;
    while (top > 0) {
        Frame& f = stack[top - 1];
        bool descended = false;
        while (f.phase < 2 && !descended) {
            const int32_t next = f.phase == 0 ? f.r - 1 : f.r + 1;
            const bool inside = f.phase == 0 ? f.r > 0 : f.r < 256;
            if (!inside || f.k > f.east) {
                ++f.phase;
                f.k = f.west;
                continue;
            }
            const int32_t k = f.k++;
            if (m(next, k) <= a) descended = enter(next, k) == 0;  // inner results are not looked at
        }
        if (descended) continue;
        --water.lake_depth;
        result = water.lake_abort ? -1 : 1;
        --top;
    }
    return result;
}

void lake_at(int32_t column, int32_t row) {
    make_mount_resident();
    make_color_resident();
    if (!on_grid(column) || !on_grid(row)) return;
    show_progress("Lake    :       ");
    water.lake_abort = false;
    std::memcpy(water.mount_before_lake, grids.mount, grid_bytes);
    std::memcpy(water.color_before_lake, grids.color, grid_bytes);
    const int result = flood_lake(m(row, column), row, column);
    if (result == -1) {
        // the half-made lake goes; earlier unsaved edits stay
        std::memcpy(grids.mount, water.mount_before_lake, grid_bytes);
        std::memcpy(grids.color, water.color_before_lake, grid_bytes);
    } else {
        finish_water();
        settings.shades_from_file = 0;
        invalidate(pass_shade);
        grids.swap.color_changed = 1;
        grids.swap.mount_changed = 1;
    }
}

void finish_water() {
    make_mount_resident();
    make_color_resident();
    // the banks take the height of the last marked cell touching them from
    // the south, west or south-west
    for (int32_t y = 0; y <= 254; ++y)
        for (int32_t x = 0; x <= 254; ++x) {
            if (!marked(y, x)) continue;
            const int16_t h = m(y, x);
            if (!marked(y, x + 1)) m(y, x + 1) = h;
            if (!marked(y + 1, x)) m(y + 1, x) = h;
            if (!marked(y + 1, x + 1)) m(y + 1, x + 1) = h;
        }
    // the classes follow the fall of the water across each triangle
    auto relief = [](int32_t p, int32_t q, int32_t s) {
        return wrap16(iabs32(sub16(p, q)) + iabs32(sub16(p, s)));
    };
    for (int32_t y = 0; y <= 256; ++y)
        for (int32_t x = 0; x <= 256; ++x) {
            if (!marked(y, x)) continue;
            const int hi = water_class(relief(m(y + 1, x), m(y, x), m(y + 1, x + 1)));
            const int lo = water_class(relief(m(y, x + 1), m(y, x), m(y + 1, x + 1)));
            col(y, x) = wrap16(hi * 256 + lo);
        }
}
