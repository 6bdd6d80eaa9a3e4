// Camera, target, light and the topographic map.
#include "app/map_view.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/panel.h"
#include "app/program.h"
#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/trig.h"
#include "core/view_geometry.h"
#include "host/host.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {
constexpr double degrees_per_radian = 57.29577951308232;

// Offsets from the marker's centre. The target is a plus of five pixels and the camera a ring of
// eight with an open centre, so a target on the same cell still shows through the middle.
constexpr int target_shape[5][2] = {{0, -1}, {0, 0}, {0, 1}, {-1, 0}, {1, 0}};
constexpr int camera_shape[8][2] = {{1, -1}, {1, 0}, {1, 1}, {0, -1}, {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}};

template <size_t N>
void draw_marker(Marker& m, int32_t wx, int32_t wy, const int (&shape)[N][2]) {
    // Positions count 30 units to a map cell: 3000 falls in column 100. A marker off the map is
    // not drawn and its `drawn` stays as it was, so there is nothing to erase later.
    const int x = map_x(wx / 30), y = map_y(wy / 30);
    if (x < 0 || x > 384 || y < 0 || y > 480) return;
    for (size_t i = 0; i < N; ++i)
        m.saved[i] = static_cast<uint8_t>(read_pixel(static_cast<int16_t>(x + shape[i][0]),
                                                     static_cast<int16_t>(y + shape[i][1])));
    for (size_t i = 0; i < N; ++i)
        plot_pixel(static_cast<int16_t>(x + shape[i][0]), static_cast<int16_t>(y + shape[i][1]), 0);
    m.drawn = true;
    m.x = x;
    m.y = y;
}

template <size_t N>
void erase_marker(Marker& m, const int (&shape)[N][2]) {
    if (!m.drawn) return;
    for (size_t i = N; i-- > 0;)
        plot_pixel(static_cast<int16_t>(m.x + shape[i][0]), static_cast<int16_t>(m.y + shape[i][1]),
                   m.saved[i]);
    m.drawn = false;
}

void light_line_to(int x, int y) {
    mouse_hide();
    if (view_state.line_drawn)
        draw_line(dial_x, dial_y, static_cast<int16_t>(view_state.line_x), static_cast<int16_t>(view_state.line_y), -1);
    draw_line(dial_x, dial_y, static_cast<int16_t>(x), static_cast<int16_t>(y), -1);
    mouse_show();
    view_state.line_drawn = true;
    view_state.line_x = x;
    view_state.line_y = y;
}

}  // namespace

// ---------------------------------------------------------------------------
// The map

void draw_map() {
    clear_status();
    erase_markers();
    if (settings.map_stale) {
        make_mount_resident();
        make_color_resident();
        const HeightRange& range = grids.range;
        const int32_t quotient = (range.highest - range.lowest) / 14;
        // The range is spread over colours 2 to 15. Heights from 0 to 1400 give a quotient of 100
        // and a step of 101, so the highest point gets 1400 / 101 + 2 = 15. On flat ground the
        // step is 1, and a quotient of -1 also gives 1, so the division below never meets a 0.
        const int32_t step = quotient == -1 ? 1 : quotient + 1;
        uint8_t row[257];
        mouse_hide();
        for (int r = 0; r <= 256 && !screen.unseen; ++r) {  // a batch run draws nothing
            for (int c = 0; c <= 256; ++c) {
                const int32_t h = cell(grids.mount, r, c);
                const int cls = cell(grids.color, r, c) & 0xFF;
                int colour;
                if ((cls >= 51 && cls <= 55) || h <= settings.sea_level) {
                    colour = 1;
                } else {
                    colour = div32(h - range.lowest, step) + 2;
                    if (colour == 6) colour = 7;  // value 6 would show the DAC register of 4
                }
                row[c] = static_cast<uint8_t>(colour);
            }
            draw_pixel_row(map_left, 257, static_cast<int16_t>(map_y(r)), row);
        }
        mouse_show();
        // Saved before the markers are drawn, so that restore_map brings back a bare map.
        save_map();
        settings.map_stale = 0;
    } else {
        restore_map();
    }
    // The pixels saved under the markers belong to the picture just replaced. With the flags
    // cleared, the erase inside redraw_markers does not put them back onto the new map.
    view_state.target.drawn = view_state.camera.drawn = false;
    view_state.line_drawn = false;  // the light direction line lay on the old map
    redraw_markers();
}

void mark_map_cell(int32_t column, int32_t row) {
    plot_pixel(static_cast<int16_t>(map_x(column)), static_cast<int16_t>(map_y(row)), 0);
}

void erase_markers() {
    mouse_hide();
    // The camera is drawn last and so must be erased first: where the two overlap, its saved
    // pixels are those of the target. The other order would leave bits of the target behind.
    erase_marker(view_state.camera, camera_shape);
    erase_marker(view_state.target, target_shape);
    mouse_show();
}

void redraw_markers() {
    erase_markers();
    mouse_hide();
    draw_marker(view_state.target, settings.target.x, settings.target.y, target_shape);
    draw_marker(view_state.camera, settings.camera.x, settings.camera.y, camera_shape);
    mouse_show();
}

void map_readout(int x, int y) {
    const int32_t c = map_column(x), r = map_row(y);
    int32_t z = 0;
    // Outside the landscape the height shown stays 0. The column and row are multiplied by 30 to
    // give the units of the camera and target positions.
    if (is_landscape_point(c, r)) height_at(c, r, z);
    char text[64];
    std::snprintf(text, sizeof text, "%5ld %5ld %5ld ", static_cast<long>(30 * c),
                  static_cast<long>(30 * r), static_cast<long>(z));
    show_status(4, 15, "    X     Y     Z ");
    show_status(5, 15, text);
}

// ---------------------------------------------------------------------------
// Light

void draw_light_dial() {
    // The inner radii stand to the rim nearly as the cosines of 30, 45, 60 and 75 degrees, so each
    // circle lies where draw_light_line ends the line for the declination written at it.
    for (int16_t radius : {dial_radius, 110, 90, 64, 33}) draw_circle(dial_x, dial_y, radius, 0);
    show_status(18, 39, "0");
    show_status(18, 36, "30");
    show_status(18, 33, "45");
    show_status(18, 30, "60");
    show_status(18, 26, "75");
    view_state.line_drawn = false;  // the map below was just redrawn
}

void draw_light_line() {
    const double a = settings.light_azimuth / degrees_per_radian;
    const double d = settings.light_declination / degrees_per_radian;
    // A low light gives a long line and one overhead none: at 60 degrees it has about half the
    // radius. Azimuth 0 points down the screen and 90 to the left.
    const int32_t length = trunc32(std::cos(d) * dial_radius);
    const int32_t dx = trunc32(-std::sin(a) * length);
    const int32_t dy = trunc32(std::cos(a) * length);
    light_line_to(dial_x + dx, dial_y + dy);
}

namespace {
// The line's end for the pointer at (x, y): at most the radius right and
// down of the centre, and no farther than the rim.
void dial_point(int x, int y, int& a, int& b) {
    a = x - dial_x > dial_radius ? dial_radius : x - dial_x;
    b = y - dial_y > dial_radius ? dial_radius : y - dial_y;
    const int distance = dist2(static_cast<int16_t>(a), static_cast<int16_t>(b));
    if (distance > dial_radius) {
        // Both parts shrink by the same factor, which keeps the direction: a pointer two radii to
        // the left of the centre ends at minus one radius.
        a = a * dial_radius / distance;
        b = b * dial_radius / distance;
    }
}

// The click: the direction from the line's end (a, b) over the dial.
void custom_direction(int a, int b) {
    const double h2 = static_cast<double>(dial_radius) * dial_radius - static_cast<double>(a) * a - static_cast<double>(b) * b;
    // The point is lifted onto a half sphere over the dial: the centre gives (0, 0, 1), the rim a
    // level light. Whole-number distances can leave a point just outside the rim, where h2 is
    // negative and its root would be no number.
    const double h = h2 > 0 ? std::sqrt(h2) : 0.0;
    const double length = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b + h * h);
    if (length > 0) {
        settings.light_direction[0] = static_cast<float>(a / length);
        settings.light_direction[1] = static_cast<float>(b / length);
        settings.light_direction[2] = static_cast<float>(h / length);
    }
    settings.light_changed = 1;
    // Ends the lock both callers set before coming here. The angles are worked out last, from the
    // direction just stored.
    unlock_gadgets();
    light_angles_from_direction();
}
}  // namespace

void choose_custom_light() {
    settings.light_preset = 6;
    invalidate(pass_shade);
    lock_gadgets();
    pointer_arrow();
    int a = 0, b = 0;
    int last_x = -1, last_y = -1;
    for (;;) {
        int x = 0, y = 0;
        const int e = poll_event(x, y);
        // The click ends the loop before its own position is used; what counts is the last
        // position the line was drawn to. A click before any movement leaves (0, 0), the light
        // straight overhead.
        if (e == event_click) break;
        if (e != event_none || (x == last_x && y == last_y)) continue;
        last_x = x;
        last_y = y;
        dial_point(x, y, a, b);
        light_line_to(dial_x + a, dial_y + b);
    }
    custom_direction(a, b);
}

void custom_light_at(int x, int y) {
    settings.light_preset = 6;
    invalidate(pass_shade);
    lock_gadgets();
    int a = 0, b = 0;
    dial_point(x, y, a, b);
    light_line_to(dial_x + a, dial_y + b);
    custom_direction(a, b);
}

void pick_region(int32_t& column, int32_t& row) {
    int last_x = -1, last_y = -1;
    int x = 0, y = 0;
    for (;;) {
        // x and y live outside the loop, so the click's own position is what the column and row
        // are taken from after it. That point is the corner from which the square reaches 128
        // pixels right and up.
        const int e = poll_event(x, y);
        if (x != last_x || y != last_y) {
            xor_rectangle(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + 128),
                          static_cast<int16_t>(y - 128));
            last_x = x;
            last_y = y;
        }
        if (e == event_click) break;
    }
    xor_rectangle(-1, -1, -1, -1);
    column = map_column(x);
    row = map_row(y);
}

// ---------------------------------------------------------------------------
// TOPO.TMP

namespace {

constexpr int64_t topo_file_bytes = 4 * topo_plane_bytes;

// TOPO.TMP is still the blank map this program wrote there: it need not be
// written again with the same zeros, nor read back for them.
bool topo_file_blank() {
    // The path is compared as well as remembered, because the blank map may have been written
    // under another temporary path; the size check notices a file that is gone or cut short.
    return !view_state.blank_topo.empty() && view_state.blank_topo == temp_paths.topo &&
           host_file_size(temp_paths.topo) == topo_file_bytes;
}

}  // namespace

void save_map() {
    if (!view_state.topo_buf) {
        view_state.topo_buf = static_cast<uint8_t*>(host_alloc(topo_plane_bytes, "topo"));
        if (!view_state.topo_buf) fatal_error("Out of memory at alloc_topo()");
    }
    const bool blank = screen_blank();
    if (blank && topo_file_blank()) return;
    // Forgotten before the first write and set again only after the file was closed without error,
    // so that a half-written file is not taken for the blank map.
    view_state.blank_topo.clear();
    // An existing file is overwritten in place, and created only when it cannot be opened so. The
    // four planes follow one another in the order restore_map reads them.
    std::FILE* f = std::fopen(temp_paths.topo, "r+b");
    if (!f) f = std::fopen(temp_paths.topo, "wb");
    if (!f) fatal_error("Unable to create topo temp file!");
    for (int p = 0; p < 4; ++p) {
        for (int j = 0; j < 258; ++j)
            read_plane_bytes(map_left, static_cast<int16_t>(map_y(j)), p, topo_row_bytes,
                             view_state.topo_buf + j * topo_row_bytes);
        if (std::fwrite(view_state.topo_buf, 1, topo_plane_bytes, f) != topo_plane_bytes) {
            std::fclose(f);
            fatal_error("Error writing topo temp file!");
        }
    }
    // Buffered bytes may reach the disk only here, so a full disk can show itself first at the
    // close.
    if (std::fclose(f) != 0) fatal_error("Error writing topo temp file!");
    if (blank) view_state.blank_topo = temp_paths.topo;
}

namespace {

// One plane of the map, from topo_buf onto the screen.
void show_map_plane(int p) {
    for (int j = 0; j < 258; ++j)
        write_plane_bytes(map_left, static_cast<int16_t>(map_y(j)), p, topo_row_bytes,
                          view_state.topo_buf + j * topo_row_bytes);
}

}  // namespace

void restore_map() {
    if (!view_state.topo_buf) {
        view_state.topo_buf = static_cast<uint8_t*>(host_alloc(topo_plane_bytes, "topo"));
        if (!view_state.topo_buf) fatal_error("Out of memory at alloc_topo()");
    }
    if (topo_file_blank()) {  // the zeros the file would give
        if (screen_blank()) return;  // what they would show already
        std::memset(view_state.topo_buf, 0, topo_plane_bytes);
        for (int p = 0; p < 4; ++p) show_map_plane(p);
        return;
    }
    std::FILE* f = std::fopen(temp_paths.topo, "rb");
    if (!f) fatal_error("Unable to open topo temp file!");
    for (int p = 0; p < 4; ++p) {
        if (std::fread(view_state.topo_buf, 1, topo_plane_bytes, f) != topo_plane_bytes) {
            std::fclose(f);
            fatal_error("Error reading topo temp file!");
        }
        // The buffer holds a single plane, so each one has to be put on the screen before the next
        // is read over it.
        show_map_plane(p);
    }
    std::fclose(f);
}
