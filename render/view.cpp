// View transform, row projection and the render driver.
#include "render/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/exact.h"
#include "core/hooks.h"
#include "core/paths.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/trig.h"
#include "host/host.h"
#include "image/picture.h"
#include "image/state.h"

namespace {

constexpr int row_bytes = grid_side * 2;  // 516

// The lens divides the depth; a lens below 1 is taken as 1.
int32_t lens_factor() { return settings.lens[0] < 1 ? 1 : settings.lens[0]; }

void close_files(RowFiles& f) {
    for (std::FILE** p : {&f.mount, &f.color, &f.brite}) {
        if (*p) std::fclose(*p);
        *p = nullptr;
    }
}

void read_grid_row(std::FILE* f, int32_t row, int16_t* out) {
    // Short reads leave the buffer as the read delivered it.
    if (std::fseek(f, static_cast<long>(row) * row_bytes, SEEK_SET) != 0) return;
    const size_t got = std::fread(out, 1, row_bytes, f);
    (void)got;
}

template <typename T>
void rotate_forward(T* (&rows)[3]) {
    T* const freed = rows[row_previous];
    rows[row_previous] = rows[row_current];
    rows[row_current] = rows[row_next];
    rows[row_next] = freed;
}

template <typename T>
void rotate_backward(T* (&rows)[3]) {
    T* const freed = rows[row_next];
    rows[row_next] = rows[row_current];
    rows[row_current] = rows[row_previous];
    rows[row_previous] = freed;
}

constinit SwapCopy& swap_copy = renderer_state.swap_copy;

void copy_swap_files(const RowFiles& f) {
    SwapCopy& c = swap_copy;
    const std::string paths[3] = {temp_paths.mount, temp_paths.color, temp_paths.brite};
    if (c.valid && c.generation == swap_files_generation() && c.paths[0] == paths[0] && c.paths[1] == paths[1] &&
        c.paths[2] == paths[2])
        return;
    std::FILE* files[3] = {f.mount, f.color, f.brite};
    for (int g = 0; g < 3; ++g) {
        c.length[g] = std::fseek(files[g], 0, SEEK_SET) == 0 ? std::fread(c.cells[g], 1, sizeof c.cells[g], files[g]) : 0;
        c.paths[g] = paths[g];
    }
    c.generation = swap_files_generation();
    c.valid = true;
}

void copied_row(int g, int32_t row, int16_t* out) {
    const size_t at = static_cast<size_t>(row) * row_bytes;
    const size_t n = swap_copy.length[g] > at ? std::min<size_t>(swap_copy.length[g] - at, row_bytes) : 0;
    std::memcpy(out, reinterpret_cast<const uint8_t*>(swap_copy.cells[g]) + at, n);
}

constinit SharedRows& shared_rows = renderer_state.shared_rows;

void read_and_project(int32_t row, int slot) {
    const int32_t r = clamp_to<int32_t>(row, 0, 256);
    RowWindow& w = render.window;
    copied_row(0, r, w.mount[slot]);
    copied_row(1, r, w.color[slot]);
    copied_row(2, r, w.brite[slot]);
    if (band.count > 1) {  // made before the bands started
        const size_t k = static_cast<size_t>((row + shared_rows.step) / shared_rows.step);
        w.projected[slot] = &shared_rows.projected[k * grid_side];
        w.needed[slot] = &shared_rows.needed[k];
        w.cell_bands[slot] = &shared_rows.cell_bands[k * grid_side];
        return;
    }
    project_row(row, w.mount[slot], w.projected[slot]);
}

}  // namespace

// ---------------------------------------------------------------------------
// View transform

void setup_view() {
    const int32_t sH = sin_deg(settings.heading), cH = cos_deg(settings.heading);
    const int32_t sP = sin_deg(settings.pitch), cP = cos_deg(settings.pitch);
    const int32_t sK = sin_deg(settings.bank), cK = cos_deg(settings.bank);
    int16_t (&m)[3][3] = view_matrix.m;
    const int32_t t1 = mul10(sH, sP);
    m[0][0] = wrap16(mul10(t1, sK) + mul10(cK, cH));
    m[1][0] = wrap16(mul10(t1, cK) + mul10(-cH, sK));
    m[2][0] = wrap16(mul10(sH, cP));
    m[0][1] = wrap16(mul10(cP, sK));
    m[1][1] = wrap16(mul10(cP, cK));
    m[2][1] = wrap16(-sP);
    const int32_t t3 = mul10(cH, sP);
    m[0][2] = wrap16(mul10(t3, sK) + mul10(-sH, cK));
    m[1][2] = wrap16(mul10(sH, sK) + mul10(t3, cK));
    m[2][2] = wrap16(mul10(cP, cH));
}

void setup_view_float(float bank, float heading, float pitch) {
    auto s = [](float a) { return static_cast<float>(std::sin(a / 57.29577951308232)); };
    auto c = [](float a) { return static_cast<float>(std::cos(a / 57.29577951308232)); };
    const float sH = s(heading), cH = c(heading);
    const float sP = s(pitch), cP = c(pitch);
    const float sK = s(bank), cK = c(bank);
    auto entry = [](float v) { return wrap16(trunc32(1024.0f * v)); };
    int16_t (&m)[3][3] = view_matrix.m;
    m[0][0] = entry(cK * cH + sK * sH * sP);
    m[1][0] = entry(cK * sH * sP - sK * cH);
    m[2][0] = entry(sH * cP);
    m[0][1] = entry(sK * cP);
    m[1][1] = entry(cK * cP);
    m[2][1] = entry(-sP);
    m[0][2] = entry(sK * cH * sP - cK * sH);
    m[1][2] = entry(sH * sK + cK * cH * sP);
    m[2][2] = entry(cH * cP);
}

void view_identity() {
    view_matrix = ViewMatrix{};
    view_matrix.m[0][0] = view_matrix.m[1][1] = view_matrix.m[2][2] = 1024;
}

ViewPoint project_vertex(int32_t x, int32_t y, int32_t z) {
    const int16_t (&m)[3][3] = view_matrix.m;
    const int32_t dx = sub32(x, settings.camera.x);
    const int32_t dy = sub32(y, settings.camera.y);
    const int32_t dz = sub32(settings.camera.z, z);  // points below the camera appear lower
    auto row = [&](int r) {
        return add32(add32(mul32(m[r][0], dx), mul32(m[r][1], dz)), mul32(m[r][2], dy));
    };
    ViewPoint p;
    p.x = asr(row(0), 10);
    p.y = asr(row(1), 10);
    p.depth = div32(asr(row(2), 6), lens_factor());
    return p;
}

// ---------------------------------------------------------------------------
// Terrain rows

void attach_row_window() {
    RowWindow& w = render.window;
    for (int r = 0; r < 3; ++r) {
        w.mount[r] = w.storage[0][r];
        w.color[r] = w.storage[1][r];
        w.brite[r] = w.storage[2][r];
    }
    for (int r = 0; r < 3; ++r) w.screen[r] = w.screen_storage[r];
    for (int r = 0; r < 3; ++r) {
        w.needed[r] = nullptr;
        w.cell_bands[r] = nullptr;
    }
    w.projected[0] = reinterpret_cast<ProjectedVertex*>(render.p0);
    w.projected[1] = reinterpret_cast<ProjectedVertex*>(render.p1);
    w.projected[2] = reinterpret_cast<ProjectedVertex*>(render.p2);
}

void read_rows(int32_t row, const RowFiles& files, int slot) {
    row = clamp_to<int32_t>(row, 0, 256);
    read_grid_row(files.mount, row, render.window.mount[slot]);
    read_grid_row(files.color, row, render.window.color[slot]);
    read_grid_row(files.brite, row, render.window.brite[slot]);
}

void project_row(int32_t row, const int16_t* mount_row, ProjectedVertex* out) {
    const int32_t s = settings.poly_step;
    const int32_t y = mul32(30, row);
    for (int32_t c = 0; c <= 256; c += s) {
        const int32_t h = mount_row[c];
        const ViewPoint p = project_vertex(30 * c, y, h);
        out[c] = ProjectedVertex{p.x, p.y, p.depth, h};
    }
}

void shift_window_forward() {
    RowWindow& w = render.window;
    rotate_forward(w.mount);
    rotate_forward(w.color);
    rotate_forward(w.brite);
    rotate_forward(w.projected);
    rotate_forward(w.screen);
    rotate_forward(w.needed);
    rotate_forward(w.cell_bands);
}

void shift_window_backward() {
    RowWindow& w = render.window;
    rotate_backward(w.mount);
    rotate_backward(w.color);
    rotate_backward(w.brite);
    rotate_backward(w.projected);
    rotate_backward(w.screen);
    rotate_backward(w.needed);
    rotate_backward(w.cell_bands);
}

bool inside_view(const ProjectedVertex& v) {
    const int32_t d = v.depth, nd = wrap32(-static_cast<int64_t>(d));
    return !(d <= 0 || v.x <= nd || v.x >= d || v.y <= nd || v.y >= d);
}

// as to_screen divides
int32_t screen_row(const ProjectedVertex& v) {
    const int32_t half_b = trunc_half(picture.extent_b);
    return add32(div32(mul32(v.y, half_b), v.depth), half_b);
}

const ScreenVertex& screen_vertex(ScreenVertex& c, const ProjectedVertex& v) {
    const int32_t a = picture.extent_a, b = picture.extent_b;
    if (c.x == v.x && c.y == v.y && c.depth == v.depth && c.extent_a == a && c.extent_b == b) return c;
    c.x = v.x;
    c.y = v.y;
    c.depth = v.depth;
    c.extent_a = a;
    c.extent_b = b;
    c.inside = inside_view(v);
    if (c.inside) {
        const int32_t half_a = trunc_half(a);
        c.column = add32(div32(mul32(v.x, half_a), v.depth), half_a);
        c.row = screen_row(v);
    }
    return c;
}

bool cell_outside_view(int32_t col) {
    return corners_outside_view(render.window.projected[row_current], render.window.projected[row_next], col);
}

bool corners_outside_view(const ProjectedVertex* cur, const ProjectedVertex* nxt, int32_t col) {
    const int32_t s = settings.poly_step;
    const ProjectedVertex* corner[4] = {&cur[col], &cur[col + s], &nxt[col], &nxt[col + s]};
    bool behind = true, left = true, above = true, right = true, below = true;
    for (const ProjectedVertex* v : corner) {
        const int32_t d = v->depth;
        const int32_t nd = neg32(d);
        behind = behind && d <= 0;
        left = left && v->x <= nd;
        above = above && v->y <= nd;
        right = right && v->x >= d;
        below = below && v->y >= d;
    }
    return behind || left || above || right || below;
}

void camera_cell() {
    const int32_t s = settings.poly_step;
    auto snap = [s](int32_t world) {
        const int32_t v = clamp_to<int32_t>(div32(world, 30), 0, 256);
        return mul32(div32(v, s), s);
    };
    render.camera_column = snap(settings.camera.x);
    render.camera_row = snap(settings.camera.y);
    int32_t n = 0;
    for (int32_t j = 0; j < render.camera_column; j += s) render.column_order[n++] = j;
    for (int32_t j = 256 - s; j >= render.camera_column; j -= s) render.column_order[n++] = j;
    render.column_count = n;
}

// ---------------------------------------------------------------------------
// Render driver

namespace {

bool may_carry_tree(int16_t colour) {
    const uint16_t c = static_cast<uint16_t>(colour);
    const int high = c >> 8, low = c & 0xFF;
    return (high >= 56 && high <= 59) || (low >= 56 && low <= 59);
}

}  // namespace

void draw_terrain_row(int32_t h) {
    RowWindow& w = render.window;
    const bool shared = band.count > 1;
    // A band of a shared render passes over a row with no cell it draws at
    // once, and over the cells it does not draw (needed_bands).
    if (shared && ((*w.needed[row_current] >> band.index) & 1) == 0) return;
    // The cells' distances first, all of them: a distance is a chain of
    // dependent divisions, and those of neighbouring cells can then overlap.
    int32_t drawn[257];
    CellHaze haze[257];
    int32_t n = 0;
    if (shared) {
        const CellBands* const bands = w.cell_bands[row_current];
        const int32_t index = band.index;
        for (int32_t i = 0; i < render.column_count; ++i) {
            const int32_t j = render.column_order[i];
            if (index >= bands[j].low && index <= bands[j].high) drawn[n++] = j;
        }
    } else {
        for (int32_t i = 0; i < render.column_count; ++i) {
            const int32_t j = render.column_order[i];
            if (!cell_outside_view(j)) drawn[n++] = j;
        }
    }
    for (int32_t i = 0; i < n; ++i) haze[i] = haze_at(drawn[i], h, asr(w.mount[row_current][drawn[i]], 5));
    for (int32_t i = 0; i < n; ++i) {
        use_haze(haze[i]);
        draw_cell(h, drawn[i]);
    }
}

namespace {

// The terrain rows in drawing order: those in front of the camera's row far
// to near from row 0, then from the far edge back to the camera's row.
struct TerrainOrder {
    int32_t s, front, count;
    TerrainOrder() : s(settings.poly_step), front(render.camera_row / s) {
        const int32_t back = 256 - s >= render.camera_row ? (256 - s - render.camera_row) / s + 1 : 0;
        count = front + back;
    }
    int32_t row(int32_t i) const { return i < front ? i * s : 256 - s - (i - front) * s; }
};

void answer_asker(int32_t next);
void window_for_row(int32_t h);

// The terrain rows from the i-th in drawing order: 1, or -1 aborted.
int draw_terrain_from(int32_t first) {
    const TerrainOrder order;
    const int32_t s = order.s;
    for (int32_t i = first; i < order.count; ++i) {
        if (render_abort_poll() == -1) return -1;
        if (band.piece >= 0) answer_asker(i);
        const int32_t h = order.row(i);
        // the window read whole where a walk begins (row 0, the far edge, or
        // the row a piece is taken over at); else shifted on by one row
        if (i == first || i == order.front) {
            window_for_row(h);
        } else if (i < order.front) {
            shift_window_forward();
            read_and_project(h + s, row_next);
        } else {
            shift_window_backward();
            read_and_project(h - s, row_previous);
        }
        draw_terrain_row(h);
    }
    return 1;
}

// The sky, the ocean and the terrain rows far to near: 1, or -1 aborted.
int draw_picture() {
    pixel.haze_colour_index = 25;
    if (draw_sky() == -1) return -1;
    pixel.haze_colour_index = 26;
    if (draw_ocean() == -1) return -1;
    camera_cell();
    return draw_terrain_from(0);
}

// The bands of a shared render: band i draws picture rows first[i] to
// first[i + 1] - 1.
struct BandRows {
    int32_t count = 1;
    int32_t first[64 + 1] = {};
};

// The work a render will do on each picture row, foreseen from every fourth
// vertex: each block of cells costs its cells, their spans and their pixels
// (in about the instructions they take), spread over the rows its corners
// project to. It only shares the render out: the picture does not depend on it.
void foresee_row_work(std::vector<double>& work) {
    const int32_t rows = static_cast<int32_t>(work.size());
    const int32_t s = settings.poly_step < 1 ? 1 : settings.poly_step;
    const int32_t k = s < 4 ? 4 / s : 1;  // cells a side of a block
    const int32_t q = k * s;
    const int32_t half_a = trunc_half(picture.extent_a), half_b = trunc_half(picture.extent_b);
    const double shift = div32(picture.extent_b - picture.height, 2);
    const double width = picture.width;
    // a cell's projection and triangles (a textured one's first levels), a
    // span, a pixel (texture pieces cost by area, at about the size of a few
    // pixels); found by timing the bands of a few views
    const bool textured = settings.texture[0] != 0;
    const double per_cell = textured ? 2000 : 600, per_span = 60;
    const double per_pixel = textured ? 240 : (settings.gshade != 0 ? 4 : 1);
    std::fill(work.begin(), work.end(), 100.0);  // the sky's or ocean's ring
    std::vector<double> step(work.size() + 1, 0.0);
    const size_t heights = swap_copy.length[0] / sizeof(int16_t);
    auto project_at = [&](int32_t row, int32_t column) {
        const size_t at = static_cast<size_t>(row) * grid_side + static_cast<size_t>(column);
        return project_vertex(30 * column, 30 * row, at < heights ? swap_copy.cells[0][at] : 0);
    };
    std::vector<int32_t> columns;
    for (int32_t c = 0; c < 256; c += q) columns.push_back(c);
    columns.push_back(256);
    const size_t n = columns.size();
    std::vector<ViewPoint> south(n), north(n);
    for (size_t i = 0; i < n; ++i) south[i] = project_at(0, columns[i]);
    for (int32_t r = 0; r < 256; r += q) {
        const int32_t r1 = r + q < 256 ? r + q : 256;
        for (size_t i = 0; i < n; ++i) north[i] = project_at(r1, columns[i]);
        for (size_t i = 0; i + 1 < n; ++i) {
            const ViewPoint* corner[4] = {&south[i], &south[i + 1], &north[i], &north[i + 1]};
            bool behind = true, left = true, right = true, above = true, below = true, any_behind = false;
            double low = 1e18, high = -1e18, west = 1e18, east = -1e18;
            for (const ViewPoint* p : corner) {
                const int64_t d = p->depth;
                behind = behind && d <= 0;
                left = left && p->x <= -d;
                right = right && p->x >= d;
                above = above && p->y <= -d;
                below = below && p->y >= d;
                if (d <= 0) {
                    any_behind = true;
                    continue;
                }
                const double row = static_cast<double>(p->y) * half_b / static_cast<double>(d) + half_b - shift;
                const double column = static_cast<double>(p->x) * half_a / static_cast<double>(d) + half_a;
                low = std::min(low, row);
                high = std::max(high, row);
                west = std::min(west, column);
                east = std::max(east, column);
            }
            if (behind || left || right || above || below) continue;
            if (any_behind) {  // reaches past the picture's foot and sides
                high = rows;
                west = 0;
                east = width;
            }
            if (high < 0 || low >= rows) continue;
            const int32_t first = static_cast<int32_t>(std::clamp(low, 0.0, rows - 1.0));
            const int32_t last = static_cast<int32_t>(std::clamp(high, 0.0, rows - 1.0));
            const double across = std::clamp(east, 0.0, width) - std::clamp(west, 0.0, width);
            const double cells = static_cast<double>((r1 - r + s - 1) / s) * ((columns[i + 1] - columns[i] + s - 1) / s);
            const double each = cells * per_cell / (last - first + 1) + 2 * k * per_span + across * per_pixel;
            step[static_cast<size_t>(first)] += each;
            step[static_cast<size_t>(last) + 1] -= each;
        }
        south.swap(north);
    }
    double running = 0;
    for (int32_t r = 0; r < rows; ++r) {
        running += step[static_cast<size_t>(r)];
        work[static_cast<size_t>(r)] += running;
    }
}

// At most `most` bands of about equal foreseen work, one after another down
// the picture; fewer for a small render, one for a tiny one.
BandRows share_rows(int32_t most) {
    const int32_t rows = picture.height > 0 ? picture.height : 0;
    std::vector<double> work(static_cast<size_t>(rows), 0.0);
    if (rows > 0) foresee_row_work(work);
    double total = 0;
    for (double w : work) total += w;
    BandRows b;
    // below render_options.least_band_work a band costs more in making its
    // copy of the process and walking every cell than it saves
    const double least = render_options.least_band_work;
    b.count = least > 0 ? static_cast<int32_t>(std::clamp(total / least, 1.0, static_cast<double>(most))) : most;
    double done = 0;
    int32_t r = 0;
    for (int32_t i = 1; i < b.count; ++i) {
        const double until = total * i / b.count;
        while (r < rows && done + work[static_cast<size_t>(r)] / 2 < until) done += work[static_cast<size_t>(r++)];
        b.first[i] = r;
    }
    b.first[0] = 0;
    b.first[b.count] = INT32_MAX;  // the last band takes every row below
    return b;
}

// Row k of the shared rows, grid row -s + k s (its heights those of the
// nearest row of the grid, as a window reads them), into `out` and
// `picture_row`.
void make_shared_row(int32_t k, ProjectedVertex* out, int32_t* picture_row) {
    const int32_t s = shared_rows.step;
    const int32_t row = (k - 1) * s;
    project_row(row, swap_copy.cells[0] + static_cast<size_t>(clamp_to<int32_t>(row, 0, 256)) * grid_side, out);
    const int32_t shift = div32(picture.extent_b - picture.height, 2);
    for (int32_t c = 0; c <= 256; c += s)
        picture_row[c] = inside_view(out[c]) ? clamp_to<int32_t>(sub32(screen_row(out[c]), shift), -1, picture.height)
                                             : not_in_view;
}

// The bands that draw each cell of terrain row (k - 1) s, between shared
// rows k and k + 1, into `cells`; returns them all as bits. No band draws a
// cell wholly outside the view. Every band draws one with a corner not
// inside the view, or that may carry a tree (which can reach above its
// corners); the others draw nothing in a band whose rows their four corners
// all lie above, or all below, so the bands from that of their highest
// corner to that of their lowest draw them. `band_of` gives the band of
// each picture row: a row above the picture is above every band, one below
// it below every band.
uint64_t needed_bands(int32_t k, const ProjectedVertex* current, const int32_t* rows_current,
                      const ProjectedVertex* next, const int32_t* rows_next, const BandRows& bands,
                      const int8_t* band_of, CellBands* cells) {
    const int32_t s = shared_rows.step;
    const int32_t last = bands.count - 1;
    const int16_t* const colour = swap_copy.cells[1] + static_cast<size_t>(clamp_to<int32_t>((k - 1) * s, 0, 256)) * grid_side;
    const auto band_at = [&](int32_t row) { return row < 0 ? -1 : row >= picture.height ? bands.count : band_of[row]; };
    uint64_t needed = 0;
    for (int32_t j = 0; j < 256; j += s) {
        CellBands& c = cells[j];
        c = CellBands{};
        if (corners_outside_view(current, next, j)) continue;
        const int32_t corner[4] = {rows_current[j], rows_current[j + s], rows_next[j], rows_next[j + s]};
        int32_t low = 0, high = last;
        if (!(settings.draw_trees && may_carry_tree(colour[j])) &&
            std::find(corner, corner + 4, not_in_view) == corner + 4) {
            low = std::max(band_at(*std::min_element(corner, corner + 4)), 0);
            high = std::min(band_at(*std::max_element(corner, corner + 4)), last);
            if (low > high) continue;
        }
        c = CellBands{static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
        needed |= (high >= 63 ? ~uint64_t{0} : (uint64_t{2} << high) - 1) & ~((uint64_t{1} << low) - 1);
    }
    return needed;
}

// The shared rows for `bands`, made on a thread for each band. Only from
// swap files read whole: a short one leaves a window's rows as earlier
// reads left them.
bool make_shared_rows(const BandRows& bands) {
    const int32_t s = settings.poly_step;
    for (size_t length : swap_copy.length)
        if (length != sizeof swap_copy.cells[0]) return false;
    if (s < 1 || s > 256 || 256 % s != 0 || picture.height < 0) return false;
    SharedRows& t = shared_rows;
    const int32_t rows = 256 / s + 2;
    if (rows > t.capacity) {
        const size_t vertices = static_cast<size_t>(rows) * grid_side;
        const size_t bytes = most_pieces * sizeof(BandPiece) + 4 * sizeof(int32_t) +
                             vertices * (sizeof(ProjectedVertex) + sizeof(int32_t) + sizeof(CellBands)) +
                             static_cast<size_t>(rows) * sizeof(uint64_t);
        void* const block = host_alloc_shared(bytes, "shared rows");
        if (!block) return false;
        host_free_shared(t.block, t.block_bytes);
        t.block = block;
        t.block_bytes = bytes;
        t.capacity = rows;
        t.pieces = static_cast<BandPiece*>(block);
        t.piece_count = reinterpret_cast<int32_t*>(t.pieces + most_pieces);
        t.projected = reinterpret_cast<ProjectedVertex*>(t.piece_count + 4);
        t.needed = reinterpret_cast<uint64_t*>(t.projected + vertices);
        t.picture_row = reinterpret_cast<int32_t*>(t.needed + rows);
        t.cell_bands = reinterpret_cast<CellBands*>(t.picture_row + vertices);
    }
    t.step = s;
    // every band a piece of its own (open_piece), open to askers once it is
    // being drawn
    for (int32_t i = 0; i < most_pieces; ++i) t.pieces[i] = BandPiece{};
    *t.piece_count = bands.count;
    std::vector<int8_t> band_of(static_cast<size_t>(picture.height));
    for (int32_t i = 0; i < bands.count; ++i)
        for (int32_t r = bands.first[i]; r < bands.first[i + 1] && r < picture.height; ++r)
            band_of[static_cast<size_t>(r)] = static_cast<int8_t>(i);
    struct Share {
        int32_t rows;
        const BandRows& bands;
        const int8_t* band_of;
    } share{rows, bands, band_of.data()};
    // Each thread makes a run of rows, and the row after it once more for
    // the last terrain row of the run.
    host_run_parallel(
        bands.count,
        [](int index, void* context) {
            const Share& h = *static_cast<const Share*>(context);
            const int32_t threads = h.bands.count;
            const auto [from, to] = host_share_of(h.rows, index, threads);
            SharedRows& made = shared_rows;
            const auto at = [](int32_t k) { return static_cast<size_t>(k) * grid_side; };
            for (int32_t k = from; k < to; ++k) make_shared_row(k, &made.projected[at(k)], &made.picture_row[at(k)]);
            ProjectedVertex after[grid_side];
            int32_t after_rows[grid_side];
            if (to < h.rows) make_shared_row(to, after, after_rows);
            for (int32_t k = std::max(from, 1); k < to && k < h.rows - 1; ++k) {
                const bool inside = k + 1 < to;
                made.needed[k] = needed_bands(k, &made.projected[at(k)], &made.picture_row[at(k)],
                                           inside ? &made.projected[at(k + 1)] : after,
                                           inside ? &made.picture_row[at(k + 1)] : after_rows, h.bands, h.band_of,
                                           &made.cell_bands[at(k)]);
            }
        },
        &share);
    return true;
}

// The pieces' words and fields, read and written atomically: other copies
// of the process read and write them at the same time.
int32_t load(int32_t& field) { return __atomic_load_n(&field, __ATOMIC_ACQUIRE); }
void store(int32_t& field, int32_t value) { __atomic_store_n(&field, value, __ATOMIC_RELEASE); }
bool exchange(int32_t& field, int32_t from, int32_t to) {
    return __atomic_compare_exchange_n(&field, &from, to, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// Before terrain row `next` of this process's piece: an asker is given the
// rows from its split down, from this terrain row on, while rows remain on
// both sides of it; this piece keeps the rows above.
void answer_asker(int32_t next) {
    BandPiece& p = shared_rows.pieces[band.piece];
    store(p.next, next);
    const int32_t word = load(p.word);
    if ((word & 7) != piece_asked) return;
    const int32_t split = word >> 3;
    if (split > band.first_row && split < band.end_row) {
        store(p.granted_next, next);
        store(p.granted_end, band.end_row);
        band.end_row = split;
        store(p.end, split);
        store(p.word, piece_granted);
    } else {
        store(p.word, piece_refused);
    }
}

// This process's piece, its rows and where its band's cells come from,
// open to askers.
void open_piece() {
    BandPiece& p = shared_rows.pieces[band.piece];
    store(p.origin, band.index);
    store(p.first, band.first_row);
    store(p.end, std::min(band.end_row, static_cast<int32_t>(picture.height)));
    store(p.next, 0);
    store(p.word, piece_running);
}

// This process's piece drawn: no one may ask for it any more.
void close_piece() {
    BandPiece& p = shared_rows.pieces[band.piece];
    for (;;) {
        const int32_t word = load(p.word);
        if (word == piece_running && exchange(p.word, piece_running, piece_done)) return;
        if ((word & 7) == piece_asked) store(p.word, piece_refused);
        else std::this_thread::yield();  // an answer not yet read
    }
}

// The lower rows of another process's piece asked for and, when given,
// drawn: true then; false when no piece has enough left to be worth it.
bool take_over_rows() {
    SharedRows& t = shared_rows;
    const TerrainOrder order;
    // at least this many rows each side, and terrain rows left
    constexpr int32_t least_rows = 8, least_terrain_rows = 4;
    int32_t best = -1;
    int64_t most = 0;
    const int32_t count = std::min(load(*t.piece_count), most_pieces);
    for (int32_t k = 0; k < count; ++k) {
        BandPiece& p = t.pieces[k];
        if (load(p.word) != piece_running) continue;
        const int32_t rows = load(p.end) - load(p.first), left = order.count - load(p.next);
        if (rows < 2 * least_rows || left < least_terrain_rows) continue;
        const int64_t work = static_cast<int64_t>(rows) * left;
        if (work > most) {
            most = work;
            best = k;
        }
    }
    if (best < 0) return false;
    BandPiece& p = t.pieces[best];
    const int32_t first = load(p.first);
    const int32_t split = first + (load(p.end) - first) / 2;
    const int32_t asked = split << 3 | piece_asked;
    if (!exchange(p.word, piece_running, asked)) return true;  // (another asked first: look again)
    int32_t answer;
    while ((answer = load(p.word)) == asked) std::this_thread::yield();
    const int32_t next = load(p.granted_next), end = load(p.granted_end);
    store(p.word, piece_running);  // the answer read
    if (answer != piece_granted) return true;
    // the rows taken are a piece that others may ask for in turn, while there is room
    const int32_t mine = __atomic_fetch_add(t.piece_count, 1, __ATOMIC_ACQ_REL);
    band.index = load(p.origin);
    band.first_row = split;
    band.end_row = end;
    band.piece = mine < most_pieces ? mine : -1;
    band.polls = false;  // only the first band asks the person (the count of its asks stays)
    if (band.piece >= 0) open_piece();
    draw_terrain_from(next);
    if (band.piece >= 0) close_piece();
    return true;
}

// A band of a shared render, in a copy of the process made as the render
// began (its records as they were then): 1, or -1 aborted (the first band).
// Done, a process takes over rows of others until none are worth it.
int draw_band(int index, void* context) {
    const BandRows& rows = *static_cast<const BandRows*>(context);
    band = BandState{rows.count, index, rows.first[index], rows.first[index + 1], false, index == 0, index};
    open_piece();
    const int result = draw_picture();
    if (result == 1) {
        close_piece();
        while (take_over_rows()) {
        }
    }
    band = BandState{};
    return result;
}

// The window of terrain row h read afresh: rows h - s, h and h + s.
void window_for_row(int32_t h) {
    const int32_t s = settings.poly_step;
    read_and_project(h - s, row_previous);
    read_and_project(h, row_current);
    read_and_project(h + s, row_next);
}

// Cells of terrain row h drawn dry from the last in drawing order back
// toward the first until one seeds the generator: true then, the
// generator as that cell left it. The pixel colour is the one the last
// drawn cell left, as the row's end leaves it.
bool dry_row_back(int32_t h, bool& want_pixel, PixelColourState& last_pixel) {
    window_for_row(h);
    for (int32_t i = render.column_count - 1; i >= 0; --i) {
        const int32_t j = render.column_order[i];
        if (cell_outside_view(j)) continue;
        const uint64_t seedings = rng.seedings;
        cell_haze(j, h, asr(render.window.mount[row_current][j], 5));
        draw_cell(h, j);
        if (want_pixel) {
            last_pixel = pixel;
            want_pixel = false;
        }
        if (rng.seedings != seedings) return true;
    }
    return false;
}

// After a shared render the bands have skipped what lay outside their rows,
// and with it some seedings of the generator (each subdivision midpoint and
// each tree seeds it afresh). The generator and the pixel colour are left as
// one process leaves them: cells are drawn dry again from the last one back
// until one seeds the generator (each seeding sets its whole state, so the
// last seeding is all that counts); none: as it was before the render.
void settle_after_bands(const RngState& before) {
    const TerrainOrder order;
    const int32_t n = order.count;
    if (n == 0) return;
    band = BandState{1, 0, 0, INT32_MAX, true};
    const bool seeds = settings.texture[0] != 0 || settings.draw_trees;
    PixelColourState last = pixel;
    bool found = false, want_pixel = true;
    // (without texture and trees nothing seeds it: the pixel colour alone)
    for (int32_t k = n - 1; k >= 0 && !found && (want_pixel || seeds); --k)
        found = dry_row_back(order.row(k), want_pixel, last) && seeds;
    if (!found) {
        rng.rng_state = before.rng_state;
        rng.rng_step = before.rng_step;
    }
    pixel = last;
    window_for_row(order.row(n - 1));  // the window as the last row left it
    band = BandState{};
}

}  // namespace

int render_abort_poll() {
    // The other bands run to their end unless the first one, which polls,
    // ends them.
    return band.polls && abort_requested() ? -1 : 1;
}

int render_view() {
    park_mount();
    park_color();
    park_brite();
    attach_row_window();

    RowFiles& f = render.files;
    close_files(f);
    f.mount = std::fopen(temp_paths.mount, "rb");
    if (f.mount) f.color = std::fopen(temp_paths.color, "rb");
    if (f.color) f.brite = std::fopen(temp_paths.brite, "rb");
    if (!f.brite) {
        close_files(f);
        return -1;
    }
    copy_swap_files(f);

    // Dithered spans draw from the generator one after another: alone.
    // Shared out, the bands run in copies of this process, each drawing
    // its rows into the picture memory they share.
    const int32_t threads = clamp_to<int32_t>(render_options.threads, 1, 64);
    BandRows rows;
    if (threads > 1 && settings.pixel_dither == 0) rows = share_rows(threads);
    if (rows.count > 1 && !make_shared_rows(rows)) rows = BandRows{};
    if (rows.count == 1) {
        const int result = draw_picture();
        close_files(f);
        return result;
    }
    const RngState before = rng;
    const int result = host_share_out(rows.count, draw_band, &rows);
    attach_row_window();  // the first band pointed the window at the shared rows
    picture_changed();
    if (result == 1) settle_after_bands(before);
    close_files(f);
    return result;
}
