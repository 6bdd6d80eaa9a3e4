/*
 * Makes a repeatable landscape out of formulas, puts it into the shared grids and copies out what
 * the renderer then paints. Heights come first, and colour classes and brightness are both
 * computed from the same height function, so the three grids agree. The view step reads the
 * finished heights. A picture has to be entered before its pixels are read, because entering
 * selects the driver and clears the memory that the pixel helpers copy.
 */
#include "support/render_scene.h"

#include <cstring>

#include "app/map_view.h"
#include "app/program.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "core/trig.h"
#include "core/view_geometry.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/picture.h"
#include "render/view.h"
#include "terrain/shading.h"

namespace {

int32_t relief_height(int32_t row, int32_t col) {
    // The waves swing by at most 300, 260 and 90 and the roughness by 11, so h stays within -241
    // and 1081 before negative heights become sea at 0.
    int32_t h = 420;
    h += (sin_deg(static_cast<int16_t>(3 * col)) * 300) >> 10;
    h += (cos_deg(static_cast<int16_t>(2 * row + col)) * 260) >> 10;
    h += (sin_deg(static_cast<int16_t>(7 * row - 5 * col)) * 90) >> 10;
    h += ((row * 37 + col * 91) % 23) - 11;  // a little roughness
    return h < 0 ? 0 : h;
}

// The argument which is 0 for a cell's high byte and 1 for its low byte. With h 300, row 1, col 1
// and which 1, band is 9 & 3 = 1 and (1 + 2 + 1) % 4 is 0, giving 57.
int class_for(int32_t h, int32_t row, int32_t col, int which) {
    if (h == 0) return 51 + ((row + col) & 1);
    if (h < 150) return 50;
    const int band = (row * 3 + col * 5 + which) & 3;
    if (h < 550) return ((row + 2 * col + which) % 4 == 0) ? 56 + band : 34 + band;
    if (h < 800) return 38 + band;
    return 42 + band;
}

}  // namespace

void allocate_work_buffers() {
    render.p0 = static_cast<int32_t*>(host_alloc(work_buffer_bytes, "p0"));
    render.p1 = static_cast<int32_t*>(host_alloc(work_buffer_bytes, "p1"));
    render.p2 = static_cast<int32_t*>(host_alloc(work_buffer_bytes, "p2"));
    std::memset(render.p0, 0, work_buffer_bytes);
    std::memset(render.p1, 0, work_buffer_bytes);
    std::memset(render.p2, 0, work_buffer_bytes);
}

void build_relief_scene() {
    if (!grids.big_buf) allocate_big_buf();
    new_mount();
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) cell(grids.mount, r, c) = static_cast<int16_t>(relief_height(r, c));
    grids.swap.mount_changed = 1;
    scan_height_range();

    new_color();
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) {
            const int32_t h = relief_height(r, c);
            const int hi = class_for(h, r, c, 0), lo = class_for(h, r, c, 1);
            cell(grids.color, r, c) = static_cast<int16_t>(hi << 8 | lo);
        }
    grids.swap.color_changed = 1;
    // Colour and brightness take turns in one slot, so the classes are parked before new_brite
    // uses it.
    park_color();

    new_brite();
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) {
            const int32_t h = relief_height(r, c);
            const int32_t east = relief_height(r, c + 1 > 256 ? 256 : c + 1);
            const int32_t north = relief_height(r + 1 > 256 ? 256 : r + 1, c);
            auto limit = [](int32_t v) { return v < 24 ? 24 : (v > 255 ? 255 : v); };
            // The limits keep each value in one byte: a cell 10 above its north neighbour gets
            // 180, one 42 or more below it gets 24.
            const int32_t hi = limit(150 + (h - north) * 3), lo = limit(150 + (h - east) * 3);
            cell(grids.brite, r, c) = static_cast<int16_t>(hi << 8 | lo);
        }
    grids.swap.brite_changed = 1;
    park_all_grids();
    shading.flat_brightness = 150;
    shading.flat_brightness_display = 190;
}

void start_up_view() {
    view_for_landscape();
    haze_from_distance();
    settings.bank = 0;
    // As the render preparation decides it.
    make_mount_resident();
    const int32_t cx = settings.camera.x / 30, cy = settings.camera.y / 30;
    settings.camera_above_ground = 1;
    // The range tests come first so that no cell outside the grid is read; a camera y of 7680
    // gives row 256, still inside.
    if (cx < 0 || cx > 256 || cy < 0 || cy > 256 || cell(grids.mount, cy, cx) >= settings.camera.z)
        settings.camera_above_ground = 0;
    park_mount();
}

void enter_picture(int index) {
    select_driver(index);
    set_picture_mode();
    std::memset(host_video().linear, 0, static_cast<size_t>(picture.width) * picture.height);
    load_picture_palette();
}

std::vector<uint8_t> picture_pixels() {
    const uint8_t* p = host_video().linear;
    return std::vector<uint8_t>(p, p + static_cast<size_t>(picture.width) * picture.height);
}

long painted_pixels() {
    long n = 0;
    for (uint8_t v : picture_pixels()) n += v != 0;
    return n;
}
