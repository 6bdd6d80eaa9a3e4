// The shading pass: facet brightness from the light, the contrast floor,
// the roughness noise and the cast shadows.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/colour_table.h"
#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/trig.h"
#include "host/host.h"
#include "terrain/grid_edge.h"
#include "terrain/shading.h"

namespace {
constexpr int32_t ambient_vector[3] = {0, 0, 13};  // the dim light of a shadowed triangle
constexpr int16_t edge = grid_step_units;          // 30: one grid step
constexpr int32_t highest_shown = 255;

enum : int16_t { light_north = 1, light_south = 2, light_east = 3, light_west = 4,
                 light_none = 5, light_custom = 6 };


bool on_landscape(int32_t row, int32_t column) {
    return row >= 0 && row <= 256 && column >= 0 && column <= 256;
}

// (h1 - h2) / d: the difference wraps in 16 bits, the division truncates.
// (a step of one, the pass's finest, needs no division)
int16_t gradient(int16_t h1, int16_t h2, int32_t d) { return d == 1 ? sub16(h1, h2) : wrap16(div32(sub16(h1, h2), d)); }

// The contrast floor: ((v + C) * 256) / (C + 256), at most 255.
int32_t compress(int32_t v) {
    const int32_t c = shading.contrast;
    const int32_t b = div32(mul32(add32(v, c), 256), add32(c, 256));
    return b > highest_shown ? highest_shown : b;
}

bool shading_off() { return colour_table.entry[class_contrast].red == 0; }

// The normal scaled to 256, component by component; the length is taken of
// the components as 16-bit values, and a zero normal has length 1.
struct UnitNormal {
    int32_t x, y, z;
};

UnitNormal unit_normal(int32_t nx, int32_t ny, int32_t nz) {
    int32_t len = dist3(wrap16(nx), wrap16(ny), wrap16(nz));
    if (len == 0) len = 1;
    return {div32(mul32(nx, 256), len), div32(mul32(ny, 256), len), div32(mul32(nz, 256), len)};
}

int16_t light_dot(const UnitNormal& u, const int32_t light[3]) {
    const int32_t dot = add32(add32(mul32(light[0], u.x), mul32(light[1], u.y)), mul32(light[2], u.z));
    return wrap16(asr(dot, 8));
}

// A dot under the light vector (squared with "Exager") or the ambient light,
// over the contrast floor.
int32_t lit_brightness(int32_t v) {
    if (v < 0) v = 0;
    if (settings.exaggerate) v = div32(mul32(v, v), 256);
    return compress(v);
}

int32_t ambient_brightness(int32_t v) { return compress(v < 0 ? 0 : v); }

// The four presets: a 45-degree light straight along a row or a column.
int preset_ray(int32_t row, int32_t column, int32_t row_step, int32_t column_step) {
    const int16_t rise = mul16(edge, settings.poly_step);
    int16_t h = cell(grids.mount, row, column);
    for (;;) {
        row += row_step;
        column += column_step;
        if (!on_landscape(row, column)) return 0;
        h = add16(h, rise);
        if (cell(grids.mount, row, column) > h) return 1;
        if (h > grids.range.highest) return 0;
    }
}

// Steps of the custom light's ray, scaled by the poly step: column and row in
// 1/256 of a cell along the light's horizontal direction, one whole cell
// along its larger component; the height gained per such step.
void compute_ray_steps() {
    const float x = settings.light_direction[0], y = settings.light_direction[1];
    const float z = settings.light_direction[2];
    const float ax = std::fabs(x), ay = std::fabs(y);
    int16_t column_step, row_step, height_step;
    if (ay > ax) {
        column_step = trunc16(x * 256 / ay);
        row_step = y >= 0 ? -256 : 256;  // light from the south: toward row 0
        height_step = trunc16(z * 30 / ay);
    } else {
        column_step = x >= 0 ? 256 : -256;
        row_step = trunc16(y * -256 / ax);
        height_step = trunc16(z * 30 / ax);
    }
    const int32_t s = settings.poly_step;
    shading.ray_step[0] = mul16(column_step, s);
    shading.ray_step[1] = mul16(row_step, s);
    shading.ray_step[2] = mul16(height_step, s);
}

int custom_ray(int32_t row, int32_t column) {
    if (settings.light_declination >= 85) return 0;
    if (settings.light_changed) {
        compute_ray_steps();
        settings.light_changed = 0;
    }
    // The accumulators span the whole grid in 1/256 of a cell (up to
    // 65,792), and the ray height stops at the highest point: both 32-bit.
    int32_t fx = 0, fy = 0;
    int32_t r = cell(grids.mount, row, column) + shading.ray_step[2];
    for (;;) {
        fx += shading.ray_step[0];
        fy += shading.ray_step[1];
        const int32_t c = column + fx / 256, y = row + fy / 256;
        if (!on_landscape(y, c)) return 0;
        if (cell(grids.mount, y, c) > r) return 1;
        r += shading.ray_step[2];
        if (r > grids.range.highest) return 0;
    }
}

// The custom light's march with its steps laid out once: every ray takes
// the same offsets, so step k lands `offset[k]` cells from its start at
// height c0 + k * rise. The march leaves the landscape at the first step
// past its row's or column's room, and after step k it gives up when
// c0 + (k + 1) * rise passes the highest point: both fix the last step
// before the ray starts. For a ray that never sinks (rise >= 0).
constexpr int32_t most_steps = grid_side + 1;  // one axis moves a whole cell a step

struct CustomRays {
    ptrdiff_t offset[most_steps + 1];
    int16_t row_room[grid_side], column_room[grid_side];  // the last step on the landscape
    int32_t rise = 0;

    // false leaves the march to do it
    bool lay_out() {
        if (settings.light_preset != light_custom || settings.light_declination >= 85) return false;
        if (settings.light_changed) {
            compute_ray_steps();
            settings.light_changed = 0;
        }
        rise = shading.ray_step[2];
        if (rise < 0) return false;
        int32_t rows[most_steps + 1], columns[most_steps + 1];
        int32_t fx = 0, fy = 0;
        for (int32_t k = 1; k <= most_steps; ++k) {
            fx += shading.ray_step[0];
            fy += shading.ray_step[1];
            columns[k] = fx / 256;
            rows[k] = fy / 256;
            offset[k] = ptrdiff_t{rows[k]} * grid_side + columns[k];
        }
        // every march has left the landscape by the last step laid out
        if (iabs32(rows[most_steps]) <= 256 && iabs32(columns[most_steps]) <= 256) return false;
        // the offsets move away from the start monotonically
        for (int32_t i = 0; i <= 256; ++i) {
            row_room[i] = last_step_inside(rows, i);
            column_room[i] = last_step_inside(columns, i);
        }
        return true;
    }

    static int16_t last_step_inside(const int32_t* moves, int32_t at) {
        int32_t k = 1;
        while (k <= most_steps && at + moves[k] >= 0 && at + moves[k] <= 256) ++k;
        return static_cast<int16_t>(k - 1);
    }

    int shadowed(int32_t row, int32_t column) const {
        const int16_t* start = &cell(grids.mount, row, column);
        const int32_t c0 = *start;
        int32_t last = row_room[row] < column_room[column] ? row_room[row] : column_room[column];
        // the march checks step k + 1 only while c0 + (k + 1) * rise is no higher than the top
        const int32_t top = grids.range.highest;
        if (last > 1) {
            int32_t reach = last;
            if (rise > 0) reach = c0 > top ? 1 : (top - c0) / rise;
            else if (c0 > top) reach = 1;
            if (reach < 1) reach = 1;
            if (reach < last) last = reach;
        }
        int32_t r = c0;
        for (int32_t k = 1; k <= last; ++k) {
            r += rise;
            if (start[offset[k]] > r) return 1;
        }
        return 0;
    }
};

void show_row_status(int32_t row) {
    char text[32];
    std::snprintf(text, sizeof text, "Shade   : %5d ", static_cast<int>(row));
    show_progress(text);
}

// The preset rays in one sweep per line. A ray from cell j of a line (cells
// c[0..n], `rise` higher a step) is stopped by a cell m > j with
// c[m] > c[j] + (m - j) * rise, that is c[m] - m * rise > c[j] - j * rise: the
// largest of those values beyond j decides. The march gives up once its
// height passes the highest point; a cell no higher than that point could
// not stop it beyond there anyway, but the few cells above it (the edge rows
// and columns lie outside the height scan) are tested against where the
// march really reaches. Exact while the march's height cannot wrap; a line
// where it could, or with more such cells, is left to the march.
constexpr int most_above = 8;  // cells above the highest point a line may have

bool sweep_line(const int16_t* first, ptrdiff_t stride, int32_t n, int32_t rise, uint8_t* out) {
    const int32_t highest = grids.range.highest;
    int32_t above[most_above];
    int count = 0;
    int32_t ahead = INT32_MIN;  // the largest c[m] - m * rise beyond the cell
    for (int32_t j = n; j >= 0; --j) {
        const int32_t c = first[j * stride];
        if (c > INT16_MAX - rise) return false;  // its march would wrap at once
        const int32_t d = c - j * rise;
        out[j * stride] = ahead > d;
        if (c <= highest) {
            if (d > ahead) ahead = d;
        } else {
            if (count == most_above) return false;
            above[count++] = j;
        }
    }
    for (int k = 0; k < count; ++k) {
        const int32_t m = above[k];
        const int32_t cm = first[m * stride];
        for (int32_t j = 0; j < m; ++j) {
            const int32_t c = first[j * stride];
            // the march reaches m when it was no higher than the highest point a step before
            const bool reached = m == j + 1 || c + (m - j - 1) * rise <= highest;
            if (reached && cm > c + (m - j) * rise) out[j * stride] = 1;
        }
    }
    return true;
}

// The shadow of every cell of the pass (rows and columns multiples of the
// step) under a preset light into `mask` (indexed like a grid); false when
// the light is no preset or the march's height could wrap.
bool sweep_preset_shadows(uint8_t* mask) {
    const int32_t t = settings.poly_step;
    const int16_t rise = mul16(edge, t);
    const int16_t preset = settings.light_preset;
    if (preset < light_north || preset > light_west) return false;
    if (rise <= 0 || int32_t{grids.range.highest} + rise > INT16_MAX) return false;
    const bool column = preset == light_north || preset == light_south;
    const bool forward = preset == light_north || preset == light_east;
    const int32_t n = 256 / t;  // the last cell of a line
    const int16_t* mount = grids.mount;
    for (int32_t i = 0; i <= 256; i += t) {
        // a line along a column (north, south) or a row (east, west), from
        // its far end from the light toward it
        const ptrdiff_t along = column ? ptrdiff_t{grid_side} * t : t;
        const ptrdiff_t start = column ? i : ptrdiff_t{i} * grid_side;
        const ptrdiff_t offset = forward ? start : start + n * along;
        const ptrdiff_t stride = forward ? along : -along;
        if (sweep_line(mount + offset, stride, n, rise, mask + offset)) continue;
        for (int32_t j = 0; j <= 256; j += t)
            mask[column ? j * grid_side + i : i * grid_side + j] =
                static_cast<uint8_t>(column ? shadow_ray(j, i) : shadow_ray(i, j));
    }
    return true;
}

// Brightness memo: a triangle's brightness before the roughness depends
// only on its normal, which for the pass's triangles is
// (e * px, e * py, e * e) with e the edge and (px, py) its height
// gradients, negated for the north-west triangle. Entries are filled on
// first use; gradients beyond the table take the plain call. An entry
// holds the complement of its brightness, so that the zeroed memory the
// tables start in reads as unknown without being filled (only the pages
// the landscape's gradients reach are ever touched); a brightness of -1
// is not memoised.
constexpr int32_t memo_reach = 127;
constexpr int32_t memo_side = 2 * memo_reach + 1;
constexpr int16_t memo_unknown = 0;
constexpr int32_t magnitudes = memo_reach + 1;

// The unit normals of the memo, by gradient magnitudes (i, j). Within the
// memo every component e * i stays below 2^15, so the 16-bit length is
// that of (e * |px|, e * |py|, e * e) whatever the signs, and a quotient
// that truncates toward zero only changes sign with its dividend. The
// length takes its three values in any order: (j, i) has the same, its x
// and y swapped. A component fits 16 bits, being at most 256: a Newton
// step (r + s / r + 1) / 2 never falls below the floor of the root, so
// the length is never below the largest component. Filled on first use:
// z is never 0 (e * e * 256, at least 230,400, over a 16-bit length), so
// the zeroed table reads as unknown.
struct NormalMemo {
    struct Entry {
        int16_t x, y, z;
    };
    Entry* entries = nullptr;  // magnitudes * magnitudes

    static constexpr size_t bytes = sizeof(Entry) * magnitudes * magnitudes;

    UnitNormal of(int32_t px, int32_t py, int16_t e) {
        const int32_t i = px < 0 ? -px : px, j = py < 0 ? -py : py;
        Entry& known = entries[i * magnitudes + j];
        if (known.z == 0) {
            const UnitNormal u = unit_normal(mul32(e, i), mul32(e, j), mul32(e, e));
            known = {wrap16(u.x), wrap16(u.y), wrap16(u.z)};
            entries[j * magnitudes + i] = {known.y, known.x, known.z};
        }
        return {px < 0 ? -known.x : known.x, py < 0 ? -known.y : known.y, known.z};
    }
};

// The edges by value: only a call that needs them has them in memory.
int32_t plain_brightness(EdgeVector a, EdgeVector b, int dark) {
    return dark ? shadow_brightness(a, b) : facet_brightness(a, b);
}

struct BrightnessMemo {
    int16_t* lit = nullptr;       // memo_side * memo_side
    int16_t* shadowed = nullptr;  // the same under the ambient light, right after `lit`
    NormalMemo normal;            // right after `shadowed`
    // what the entries were found for
    int32_t light[3] = {0, 0, 0};
    int32_t contrast = 0;
    int32_t exaggerate = 0;
    int16_t e = 0;
    bool off = false;
    bool filled = false;  // an entry has been found since the tables were zeroed

    static constexpr size_t bytes = 2 * sizeof(int16_t) * memo_side * memo_side + NormalMemo::bytes;

    // The tables in `block`, `bytes` of zeroed memory.
    void place(void* block) {
        lit = static_cast<int16_t*>(block);
        shadowed = lit + memo_side * memo_side;
        normal.entries = reinterpret_cast<NormalMemo::Entry*>(shadowed + memo_side * memo_side);
    }

    // Forgets the entries unless they were found with these inputs.
    void hold_for(int16_t edge_now) {
        const bool same = light[0] == shading.light_vector[0] && light[1] == shading.light_vector[1] &&
                          light[2] == shading.light_vector[2] && contrast == shading.contrast &&
                          exaggerate == settings.exaggerate && e == edge_now && off == shading_off();
        if (same) return;
        for (int i = 0; i < 3; ++i) light[i] = shading.light_vector[i];
        contrast = shading.contrast;
        exaggerate = settings.exaggerate;
        e = edge_now;
        off = shading_off();
        // all three tables: they follow `lit` in one block
        if (filled) std::memset(lit, memo_unknown, bytes);
        filled = false;
    }

    // The brightness of the triangle with edges a and b, whose normal is
    // (e * px, e * py, e * e). (In the rows' loop: the edges stay in registers.)
    [[gnu::always_inline]] int32_t brightness(EdgeVector a, EdgeVector b, int32_t px, int32_t py, int dark) {
        if (!lit || px < -memo_reach || px > memo_reach || py < -memo_reach || py > memo_reach)
            return plain_brightness(a, b, dark);
        int16_t& entry = (dark ? shadowed : lit)[(px + memo_reach) * memo_side + py + memo_reach];
        if (entry == memo_unknown) fill(entry, px, py, dark);
        return static_cast<int16_t>(~entry);
    }

    [[gnu::noinline]] void fill(int16_t& entry, int32_t px, int32_t py, int dark) {
        int32_t v = highest_shown;
        if (!off) {
            const UnitNormal u = normal.of(px, py, e);
            v = dark ? ambient_brightness(light_dot(u, ambient_vector))
                     : lit_brightness(light_dot(u, shading.light_vector));
        }
        entry = static_cast<int16_t>(~wrap16(v));
        filled = true;
    }
};

}  // namespace

int16_t normal_dot(const EdgeVector& a, const EdgeVector& b, const int32_t light[3]) {
    const int32_t nx = sub32(mul32(a.y, b.z), mul32(a.z, b.y));
    const int32_t ny = sub32(mul32(a.z, b.x), mul32(a.x, b.z));
    const int32_t nz = sub32(mul32(a.x, b.y), mul32(a.y, b.x));
    return light_dot(unit_normal(nx, ny, nz), light);
}

int32_t facet_brightness(const EdgeVector& a, const EdgeVector& b) {
    if (shading_off()) return highest_shown;
    return lit_brightness(normal_dot(a, b, shading.light_vector));
}

int32_t shadow_brightness(const EdgeVector& a, const EdgeVector& b) {
    if (shading_off()) return highest_shown;
    return ambient_brightness(normal_dot(a, b, ambient_vector));
}

int shadow_ray(int32_t row, int32_t column) {
    if (!on_landscape(row, column)) return 0;
    const int32_t s = settings.poly_step;
    switch (settings.light_preset) {
        case light_north: return preset_ray(row, column, s, 0);
        case light_south: return preset_ray(row, column, -s, 0);
        case light_east: return preset_ray(row, column, 0, s);
        case light_west: return preset_ray(row, column, 0, -s);
        case light_custom: return custom_ray(row, column);
        default: return 0;  // light_none
    }
}

void update_shading_contrast(bool mark_stale) {
    shading.shading_contrast = static_cast<float>(255 - colour_table.entry[class_contrast].red) / 128.0f;
    if (mark_stale) invalidate(pass_shade);
}

namespace {

constexpr int16_t gshade_edge = 2 * edge;  // 60: the GShade edges reach one step each way

// What a row of the pass reads, the same for every row of it.
struct RowInputs {
    const uint8_t* mask;     // the preset shadows swept, or missing
    const CustomRays* rays;  // the custom light's rays laid out, or missing
    int32_t shadows, gshade;
};

// Row y of the pass: put(x, north_west, south_east) for each of its cells,
// with the brightness of its two triangles before the roughness. `memo`
// may be missing (the plain calls instead), and so may the masks and rays
// of `in` (the marches instead).
template <class Put>
[[gnu::always_inline]] inline void shade_row(int32_t y, BrightnessMemo& memo, const RowInputs in, Put put) {
    const int32_t t = settings.poly_step;
    const int32_t yn = y + t < grid_side ? y + t : y;
    const int32_t ys = y - t >= 0 ? y - t : y;
    // the three rows read, and columns held to the grid as nearest_cell holds them
    const int16_t* here = &cell(grids.mount, y, 0);
    const int16_t* north = &cell(grids.mount, yn, 0);
    const int16_t* south = &cell(grids.mount, ys, 0);
    for (int32_t x = 0; x <= 256; x += t) {
        const int32_t xe = x + t < grid_last ? x + t : grid_last, xw = x - t > 0 ? x - t : 0;
        const int u = !in.shadows ? 0
                      : in.mask   ? in.mask[y * grid_side + x]
                      : in.rays   ? in.rays->shadowed(y, x)
                                  : shadow_ray(y, x);
        EdgeVector a, b;
        // north-west triangle
        if (!in.gshade) {
            a = {edge, 0, gradient(north[xe], north[x], t)};
            b = {0, edge, gradient(here[x], north[x], t)};
        } else {
            a = {gshade_edge, 0, gradient(here[xe], here[xw], 2 * t)};
            b = {0, gshade_edge, gradient(south[x], north[x], 2 * t)};
        }
        const int32_t b1 = memo.brightness(a, b, -int32_t{a.z}, -int32_t{b.z}, u);
        // south-east triangle
        if (!in.gshade) {
            a = {wrap16(-edge), 0, gradient(here[x], here[xe], t)};
            b = {0, wrap16(-edge), gradient(north[xe], here[xe], t)};
        } else {
            a = {wrap16(-gshade_edge), 0, gradient(here[xw], here[xe], 2 * t)};
            b = {0, wrap16(-gshade_edge), gradient(north[x], south[x], 2 * t)};
        }
        put(x, b1, memo.brightness(a, b, a.z, b.z, u));
    }
}

// A brightness held to what can be shown.
int32_t shown(int32_t v) { return clamp_to<int32_t>(v, 0, highest_shown); }

// A brightness with the roughness noise added (one draw when there is any).
template <class Draws>
int32_t roughened(int32_t v, int32_t roughness, Draws& draws) {
    if (roughness != 0) v += asr(draws.rough(roughness), 5);
    return shown(v);
}

// The rows of the pass, one after another; `memo`, `mask` and `rays` may be
// missing (the plain calls and marches instead).
int shade_rows(BrightnessMemo& memo, const uint8_t* mask, const CustomRays* rays) {
    const int32_t t = settings.poly_step;
    LiveDraws draws;
    for (int32_t y = 0; y <= 256; y += t) {
        if (abort_requested()) return -1;
        show_row_status(y);
        // nothing outside the pass runs within a row: its settings hold for the row
        const int32_t roughness = settings.roughness;
        const RowInputs in{mask, rays, settings.shadows, settings.gshade};
        if (memo.lit) memo.hold_for(in.gshade ? gshade_edge : edge);
        int16_t* out = &cell(grids.brite, y, 0);
        shade_row(y, memo, in, [&](int32_t x, int32_t north_west, int32_t south_east) {
            const int32_t b1 = roughened(north_west, roughness, draws);  // its draw first
            const int32_t b2 = roughened(south_east, roughness, draws);
            out[x] = wrap16(b1 << 8 | b2);
        });
    }
    return 1;
}

// The rows of the pass shared out over `threads` threads, each with a memo
// of its own. Without roughness each writes its rows; with it, the first
// takes the draws ahead (a jitter a triangle, in the order of the rows)
// while the others find the brightnesses, and all then add the noise to
// the rows they are given. The same grid and generator state as
// shade_rows, whose settings hold here for the whole pass: no hook runs
// within it. 0 when its memory cannot be had.
int shade_rows_shared(int32_t threads, const uint8_t* mask, const CustomRays* rays) {
    const int32_t t = settings.poly_step;
    const int32_t lines = 256 / t + 1;  // rows (and columns) 0, t, ... up to 256
    const int32_t roughness = settings.roughness;
    const size_t cells = size_t(lines) * size_t(lines);
    const int32_t workers = roughness != 0 ? threads - 1 : threads;  // the first only draws
    if (workers < 1) return 0;
    int16_t* raw = nullptr;  // north-west, south-east a cell, row after row
    if (roughness != 0) {
        raw = static_cast<int16_t*>(host_alloc(2 * sizeof(int16_t) * cells, "shade_shared"));
        if (!raw) return 0;
    }
    if (abort_requested()) {
        host_free(raw);
        return -1;
    }
    show_row_status(0);
    struct Share {
        int16_t* raw;
        const int8_t* taken;
        size_t draws;
        int32_t lines, workers, roughness;
        RowInputs in;
    } share{raw, nullptr, roughness != 0 ? 6 * cells : 0, lines, workers, roughness,
            RowInputs{mask, rays, settings.shadows, settings.gshade}};
    host_run_parallel(
        threads,
        [](int index, void* context) {
            Share& h = *static_cast<Share*>(context);
            const int32_t worker = h.draws ? index - 1 : index;
            if (worker < 0) {
                h.taken = rng_take(h.draws);
                return;
            }
            // each its own memo, zeroed here (without one, the plain calls)
            void* const tables = host_alloc(BrightnessMemo::bytes, "shade_memo");
            BrightnessMemo memo;
            if (tables) {
                memo.place(tables);
                memo.hold_for(h.in.gshade ? gshade_edge : edge);
            }
            const int32_t step = settings.poly_step;
            const HostShare rows = host_share_of(h.lines, worker, h.workers);
            for (int32_t k = rows.first; k < rows.end; ++k) {
                const int32_t y = k * step;
                if (h.raw) {
                    int16_t* row = h.raw + size_t(2) * size_t(k) * size_t(h.lines);
                    shade_row(y, memo, h.in, [row, step](int32_t x, int32_t north_west, int32_t south_east) {
                        row[2 * (x / step)] = static_cast<int16_t>(north_west);
                        row[2 * (x / step) + 1] = static_cast<int16_t>(south_east);
                    });
                } else {
                    int16_t* out = &cell(grids.brite, y, 0);
                    shade_row(y, memo, h.in, [out](int32_t x, int32_t north_west, int32_t south_east) {
                        out[x] = wrap16(shown(north_west) << 8 | shown(south_east));
                    });
                }
            }
            host_free(tables);
        },
        &share);
    if (raw && !share.taken) {
        host_free(raw);
        return 0;  // the generator untouched: the rows again, one after another
    }
    if (raw) {
        auto finish = [&share, t](int32_t k) {
            const size_t first = size_t(k) * size_t(share.lines);
            TakenDraws taken{share.taken + 6 * first};
            const int16_t* found = share.raw + 2 * first;
            int16_t* out = &cell(grids.brite, k * t, 0);
            for (int32_t x = 0; x <= 256; x += t, found += 2) {
                const int32_t b1 = roughened(found[0], share.roughness, taken);
                const int32_t b2 = roughened(found[1], share.roughness, taken);
                out[x] = wrap16(b1 << 8 | b2);
            }
        };
        host_run_shares(threads, lines, finish);
        host_free(raw);
    }
    show_row_status(256 - 256 % t);
    return 1;
}

}  // namespace

int shade_pass(int32_t threads) {
    const int32_t t = settings.poly_step;
    if (settings.shade_valid_step <= t || settings.shades_from_file) return 1;
    for (int i = 0; i < 3; ++i) shading.light_vector[i] = trunc32(settings.light_direction[i] * 256.0f);
    shading.contrast = trunc32(shading.shading_contrast * 256.0f);
    make_mount_resident();
    make_brite_resident();
    settings.light_changed = 1;
    rng_seed(settings.landscape_number);
    // scratch for the pass, zeroed: the memo tables of the rows one after
    // another (on threads each has its own) and the preset shadow mask
    const size_t memo_bytes = threads > 1 ? 0 : BrightnessMemo::bytes;
    constexpr size_t mask_bytes = size_t{grid_side} * grid_side;
    uint8_t* scratch = static_cast<uint8_t*>(host_alloc(memo_bytes + mask_bytes, "shade_memo"));
    BrightnessMemo memo;
    uint8_t* mask = nullptr;
    if (scratch) {
        if (memo_bytes) memo.place(scratch);
        if (settings.shadows && sweep_preset_shadows(scratch + memo_bytes)) mask = scratch + memo_bytes;
    }
    CustomRays custom;
    const CustomRays* rays = settings.shadows && !mask && custom.lay_out() ? &custom : nullptr;
    // the custom light's march sets its steps on first use: it stays on one thread
    const bool marching = settings.shadows && !mask && !rays && settings.light_preset == light_custom;
    int done = threads > 1 && !marching ? shade_rows_shared(threads, mask, rays) : 0;
    if (done == 0) {
        void* const tables = memo.lit ? nullptr : host_alloc(BrightnessMemo::bytes, "shade_memo");
        if (tables) memo.place(tables);
        done = shade_rows(memo, mask, rays);
        host_free(tables);
    }
    host_free(scratch);
    if (done != 1) return done;
    shading.flat_brightness = facet_brightness({edge, 0, 0}, {0, edge, 0});
    // its display form, as the sky uses it: about 255 * sqrt(b / 255)
    shading.flat_brightness_display = trunc32(std::sqrt(shading.flat_brightness * 0.00392) * 255);
    settings.shade_valid_step = t;
    grids.swap.brite_changed = 1;
    return 1;
}
