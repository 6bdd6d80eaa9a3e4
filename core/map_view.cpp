// Camera, target, light and the topographic map.
#include "core/map_view.h"

#include <cmath>
#include <cstdio>

#include "core/exact.h"
#include "core/landscape_grid.h"
#include "core/panel.h"
#include "core/settings.h"
#include "core/trig.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

// Keeps the viewpoint, the light and their angles in step, and draws the topographic map with its
// markers and light dial. Setting a point passes through the axis locks and then recomputes
// heading and pitch; setting an angle moves the target instead. Map pixels and grid cells are tied
// by column = x - 64 and row = 416 - y, at 30 world units a cell. The record below must match what
// currently lies drawn over the map.
MapViewState view_state;

namespace {

constexpr double degrees_per_radian = 57.29577951308232;

constexpr int target_shape[5][2] = {{0, -1}, {0, 0}, {0, 1}, {-1, 0}, {1, 0}};
constexpr int camera_shape[8][2] = {{1, -1}, {1, 0}, {1, 1}, {0, -1}, {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}};

// Angles into -180..180 (the remainder takes the sign of the angle).
int32_t normalise(int32_t a) {
    a = mod32(a, 360);
    // 270 becomes -90 and -270 becomes 90; 180 and -180 both stay as they are.
    if (a > 180) a -= 360;
    else if (a < -180) a += 360;
    return a;
}

// b - a as a 32-bit float; the difference of two typed coordinates may
// not fit in 32 bits.
float difference(int32_t b, int32_t a) { return static_cast<float>(static_cast<int64_t>(b) - a); }

// Heading 0 looks along +y and 90 along +x. A camera at (3840, 7680) with its target at (3840, 0)
// has dx 0 and dy -7680, so 90 - 270 gives -180. Coinciding points give heading 0 and pitch 90.
void compute_angles() {
    const float dx = difference(settings.target.x, settings.camera.x);
    const float dy = difference(settings.target.y, settings.camera.y);
    const float dz = difference(settings.target.z, settings.camera.z);
    int32_t heading = trunc32(90.0f - atan2_degrees(dx, dy));
    int32_t pitch = trunc32(atan2_degrees(std::sqrt(dx * dx + dy * dy), dz));
    if (heading > 180) heading -= 360;
    else if (heading < -180) heading += 360;
    // A target below the camera comes out of atan2_degrees between 270 and 360; 315 becomes -45.
    if (pitch > 180) pitch -= 360;
    else if (pitch < -180) pitch += 360;
    settings.heading = static_cast<int16_t>(heading);
    settings.pitch = static_cast<int16_t>(pitch);
}

void store_unlocked(Point3& p, int32_t x, int32_t y, int32_t z) {
    if (!settings.lock[0]) p.x = x;
    if (!settings.lock[1]) p.y = y;
    if (!settings.lock[2]) p.z = z;
}

bool on_landscape(int c, int r) { return c >= 0 && c <= 256 && r >= 0 && r <= 256; }

// World position (3840, 7680) lands on pixel (192, 160). That pixel is kept for erasing, since the
// setting may have changed by then.
template <size_t N>
void draw_marker(Marker& m, int32_t wx, int32_t wy, const int (&shape)[N][2]) {
    const int x = wx / 30 + 64, y = 416 - wy / 30;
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
    // The old line is drawn a second time with the same ends and colour value before the new one,
    // so line_drawn must be cleared once the map beneath has been redrawn.
    if (view_state.line_drawn)
        draw_line(192, 288, static_cast<int16_t>(view_state.line_x), static_cast<int16_t>(view_state.line_y), -1);
    draw_line(192, 288, static_cast<int16_t>(x), static_cast<int16_t>(y), -1);
    mouse_show();
    view_state.line_drawn = true;
    view_state.line_x = x;
    view_state.line_y = y;
}

}  // namespace

// The horizontal part comes first, unlike std::atan2, and the result runs from 0 to 360: (-1, 1)
// gives -45 + 180 = 135, (1, -1) gives -45 + 360 = 315. A zero first argument, which would be the
// divisor, is answered apart; (0, 0) gives 90.
float atan2_degrees(float a, float b) {
    if (a == 0.0f) return b >= 0.0f ? 90.0f : 270.0f;
    const float t = b / a;
    double angle = std::atan(static_cast<double>(t)) * degrees_per_radian;
    if (a < 0.0f) angle += 180.0;
    if (angle < 0.0) angle += 360.0;
    return static_cast<float>(angle);
}

void set_target(int32_t x, int32_t y, int32_t z) {
    store_unlocked(settings.target, x, y, z);
    compute_angles();
}

void set_camera(int32_t x, int32_t y, int32_t z) {
    store_unlocked(settings.camera, x, y, z);
    compute_angles();
}

// On the map the camera stands 30 units above the cell's height; off it there is no cell to read,
// and the highest height of the last scan serves.
void camera_from_map(int x, int y) {
    make_mount_resident();
    const int c = x - 64, r = 416 - y;
    const int32_t z = on_landscape(c, r) ? cell(grids.mount, r, c) + 30 : grids.range.highest;
    set_camera(30 * c, 30 * r, z);
}

void target_from_map(int x, int y) {
    make_mount_resident();
    const int c = x - 64, r = 416 - y;
    const int32_t z = on_landscape(c, r) ? cell(grids.mount, r, c) : 0;
    set_target(30 * c, 30 * r, z);
}

bool height_at_map_point(int x, int y, int32_t& height) {
    make_mount_resident();
    const int c = x - 64, r = 416 - y;
    if (!on_landscape(c, r)) return false;
    height = cell(grids.mount, r, c);
    return true;
}

// Slides the camera along its line to the target: from 300 units away, r = 600 gives f = 2. A
// locked axis stays, so the distance reached may differ from r.
void set_distance(int32_t r) {
    const float dx = difference(settings.target.x, settings.camera.x);
    const float dy = difference(settings.target.y, settings.camera.y);
    const float dz = difference(settings.target.z, settings.camera.z);
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d == 0.0f) d = 0.01f;
    const float f = static_cast<float>(r) / d;
    set_camera(trunc32(settings.target.x - dx * f), trunc32(settings.target.y - dy * f),
               trunc32(settings.target.z - dz * f));
}

// Swings the target round the camera at its present horizontal distance; its height and the pitch
// setting stay. The sine serves x because heading 0 lies along +y, and 1024 takes out the scale of
// sin_deg and cos_deg.
void set_heading(int32_t h) {
    h = normalise(h);
    settings.heading = static_cast<int16_t>(h);
    const double dx = static_cast<double>(settings.target.x) - settings.camera.x;
    const double dy = static_cast<double>(settings.target.y) - settings.camera.y;
    const double s = std::sqrt(dx * dx + dy * dy);
    const int16_t a = static_cast<int16_t>(h);
    settings.target.x = trunc32(settings.camera.x + sin_deg(a) * s / 1024.0);
    settings.target.y = trunc32(settings.camera.y + cos_deg(a) * s / 1024.0);
}

// Keeps the horizontal distance s and changes only the target's height, by s times the tangent: at
// 45 degrees it lies s above the camera. The scale of 1024 cancels in the quotient.
void set_pitch(int32_t p) {
    p = normalise(p);
    settings.pitch = static_cast<int16_t>(p);
    const double dx = static_cast<double>(settings.target.x) - settings.camera.x;
    const double dy = static_cast<double>(settings.target.y) - settings.camera.y;
    const double s = std::sqrt(dx * dx + dy * dy);
    const int16_t a = static_cast<int16_t>(p);
    int32_t c = cos_deg(a);
    if (c == 0) c = 1;  // straight up: the tangent is taken as sin / 1
    settings.target.z = trunc32(settings.camera.z + s * sin_deg(a) / c);
}

void initial_view() {
    settings.lock[0] = settings.lock[1] = settings.lock[2] = 0;
    set_camera(3840, 7680, grids.range.highest);
    set_target(3840, 0, grids.range.lowest);
    haze_from_distance();
    settings.bank = 0;
    settings.fractal_dimension = 100;
    settings.color_dither = 100;
    settings.poly_step = 8;
}

// Looks from the middle of the north edge to the middle of the south edge, with the locks
// respected. Where all heights are equal, the extra 1000 makes the camera look down instead of
// level.
void view_for_landscape() {
    const HeightRange& r = grids.range;
    set_camera(3840, 7680, r.highest == r.lowest ? r.highest + 1000 : r.highest);
    set_target(3840, 0, r.lowest);
}

// Haze falls with distance: 7680 units give 130, anything up to 100 units gives the cap of 10000,
// and beyond 1000000 it is 0.
void haze_from_distance() {
    const double dx = static_cast<double>(settings.camera.x) - settings.target.x;
    const double dy = static_cast<double>(settings.camera.y) - settings.target.y;
    const double dz = static_cast<double>(settings.camera.z) - settings.target.z;
    int32_t d = trunc32(std::sqrt(dx * dx + dy * dy + dz * dz));
    if (d < 1) d = 1;
    const int32_t haze = 1000000 / d;
    settings.haze = haze > 10000 ? 10000 : haze;
}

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
        // The + 1 keeps heights within the range on colours 2 to 15: a range of 1400 gives step
        // 101, and its top cell 1400 / 101 + 2 = 15. A quotient of -1 would make the step 0.
        const int32_t step = quotient == -1 ? 1 : quotient + 1;
        uint8_t row[257];
        mouse_hide();
        for (int r = 0; r <= 256; ++r) {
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
            draw_pixel_row(64, 257, static_cast<int16_t>(416 - r), row);
        }
        mouse_show();
        // Saved before the markers go on, so that the copy restored later does not contain them.
        save_map();
        settings.map_stale = 0;
    } else {
        restore_map();
    }
    view_state.target.drawn = view_state.camera.drawn = false;
    view_state.line_drawn = false;  // the light direction line lay on the old map
    redraw_markers();
}

// The camera was drawn last and may have saved pixels of the target's cross; taking the target off
// first would let those come back.
void erase_markers() {
    mouse_hide();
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
    const int c = x - 64, r = 416 - y;
    int32_t z = 0;
    if (on_landscape(c, r)) {
        make_mount_resident();
        z = cell(grids.mount, r, c);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%5ld %5ld %5ld ", static_cast<long>(30 * c),
                  static_cast<long>(30 * r), static_cast<long>(z));
    show_status(4, 15, "    X     Y     Z ");
    show_status(5, 15, text);
}

// ---------------------------------------------------------------------------
// Light

void light_angles_from_direction() {
    const float x = settings.light_direction[0], y = settings.light_direction[1],
                z = settings.light_direction[2];
    settings.light_declination = trunc32(atan2_degrees(std::sqrt(x * x + y * y), z));
    // Azimuth 0 is +y as for the heading, but +x is -90 here: preset 1, (0, -0.7, 0.71), gives 270
    // - 90 = 180.
    int32_t azimuth = trunc32(atan2_degrees(x, y)) - 90;
    if (azimuth > 180) azimuth -= 360;
    settings.light_azimuth = azimuth;
}

void light_from_preset(int preset) {
    static const float directions[4][3] = {
        {0.0f, -0.7f, 0.71f}, {0.0f, 0.7f, 0.71f}, {0.7f, 0.0f, 0.71f}, {-0.7f, 0.0f, 0.71f}};
    if (preset < 1 || preset > 4) return;
    settings.light_preset = static_cast<int16_t>(preset);
    for (int i = 0; i < 3; ++i) settings.light_direction[i] = directions[preset - 1][i];
    settings.shade_valid_step = 256;
    light_angles_from_direction();
}

void light_direction_from_angles() {
    settings.light_preset = 6;
    const double a = settings.light_azimuth / degrees_per_radian;
    const double d = settings.light_declination / degrees_per_radian;
    settings.light_direction[0] = static_cast<float>(-std::sin(a) * std::cos(d));
    settings.light_direction[1] = static_cast<float>(std::cos(d) * std::cos(a));
    settings.light_direction[2] = static_cast<float>(std::sin(d));
}

void draw_light_dial() {
    // Each radius is 128 times the cosine of a declination labelled below, cut to a whole number:
    // 45 gives 90, 75 gives 33.
    for (int16_t radius : {128, 110, 90, 64, 33}) draw_circle(192, 288, radius, 0);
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
    const int32_t length = trunc32(std::cos(d) * 128.0);
    const int32_t dx = trunc32(-std::sin(a) * length);
    const int32_t dy = trunc32(std::cos(a) * length);
    light_line_to(192 + dx, 288 + dy);
}

namespace {
// The line's end for the pointer at (x, y): at most 128 right and down of
// the centre, and no farther than the rim.
void dial_point(int x, int y, int& a, int& b) {
    a = x - 192 > 128 ? 128 : x - 192;
    b = y - 288 > 128 ? 128 : y - 288;
    const int distance = dist2(static_cast<int16_t>(a), static_cast<int16_t>(b));
    // Only right and down are limited above; this brings any direction back to the rim: (128, 128)
    // at distance 181 becomes (90, 90).
    if (distance > 128) {
        a = a * 128 / distance;
        b = b * 128 / distance;
    }
}

// The click: the direction from the line's end (a, b) over the dial.
void custom_direction(int a, int b) {
    // The point is lifted onto a half sphere of radius 128 over the dial: (0, 90) has height 91
    // and gives about (0, 0.70, 0.71). Just past the rim h2 would be negative, so the height is
    // then 0.
    const double h2 = 128.0 * 128.0 - static_cast<double>(a) * a - static_cast<double>(b) * b;
    const double h = h2 > 0 ? std::sqrt(h2) : 0.0;
    const double length = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b + h * h);
    if (length > 0) {
        settings.light_direction[0] = static_cast<float>(a / length);
        settings.light_direction[1] = static_cast<float>(b / length);
        settings.light_direction[2] = static_cast<float>(h / length);
    }
    settings.light_changed = 1;
    // Ends the lock that both callers take before they come here.
    unlock_gadgets();
    light_angles_from_direction();
}
}  // namespace

void choose_custom_light() {
    settings.light_preset = 6;
    settings.shade_valid_step = 256;
    lock_gadgets();
    pointer_arrow();
    int a = 0, b = 0;
    int last_x = -1, last_y = -1;
    for (;;) {
        int x = 0, y = 0;
        const int e = poll_event(x, y);
        // The click's own position is not used: the line's last end counts, or (0, 0), light from
        // straight above, when no position came before.
        if (e == event_click) break;
        if (e != event_none || (x == last_x && y == last_y)) continue;
        last_x = x;
        last_y = y;
        dial_point(x, y, a, b);
        light_line_to(192 + a, 288 + b);
    }
    custom_direction(a, b);
}

void custom_light_at(int x, int y) {
    settings.light_preset = 6;
    settings.shade_valid_step = 256;
    lock_gadgets();
    int a = 0, b = 0;
    dial_point(x, y, a, b);
    light_line_to(192 + a, 288 + b);
    custom_direction(a, b);
}
