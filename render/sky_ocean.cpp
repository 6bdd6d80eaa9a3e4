// The sky and the ocean: rings of 24 triangle pairs around the camera,
// coloured from one colour entry each and hazed by their distance, painted
// before the landscape so that no part of the picture stays empty.
#include "core/colour_table.h"
#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "core/trig.h"
#include "image/state.h"
#include "render/view.h"
#include "terrain/shading.h"

namespace {

constexpr int32_t outer_radius = 36000;

enum class Surface { sky, ocean };

bool is_black(const ColourEntry& e) { return e.red == 0 && e.green == 0 && e.blue == 0; }

int32_t ring_x(int32_t centre, int16_t angle, int32_t radius) {
    return add32(centre, mul10(cos_deg(angle), radius));
}
int32_t ring_y(int32_t centre, int16_t angle, int32_t radius) {
    return add32(centre, mul10(sin_deg(angle), radius));
}

void set_vertex(PolyVertex& v, int32_t x, int32_t y, int32_t z, PackedColour c) {
    v = PolyVertex{};
    v.x = x;
    v.y = y;
    v.depth = z;
    v.red = (c >> 16) & 0xFF;
    v.green = (c >> 8) & 0xFF;
    v.blue = c & 0xFF;
}

void draw_world_triangle(const PolyVertex& a, const PolyVertex& b, const PolyVertex& c) {
    Polygon p = closed_triangle(a, b, c);
    draw_world_polygon(p);
}

// The common ring loop around (cx, cy). The sky's rings slope from z0
// down to just below the lowest height; the ocean's are flat at z0.
int ring_loop(Surface surface, int32_t cx, int32_t cy, int32_t z0, int32_t rise, const ColourEntry& e,
              int32_t brightness) {
    const int32_t lowest = grids.range.lowest;
    int32_t r = 0, w = 0;
    int32_t z_out = z0;
    while (r < outer_radius) {
        if (render_abort_poll() == -1) return -1;
        w = add32(w, 1000);
        const int32_t z_in = z_out;
        if (surface == Surface::sky)
            z_out = sub32(sub32(add32(lowest, rise), div32(mul32(add32(r, w), rise), outer_radius)), 1);

        cell_haze(asr(add32(cx, r), 5), asr(cy, 5), asr(z_in, 5));
        shade_colour(e.red, e.green, e.blue, brightness);
        PackedColour inner = pixel.current_colour;
        cell_haze(asr(add32(add32(cx, r), w), 5), asr(cy, 5), asr(z_out, 5));
        shade_colour(e.red, e.green, e.blue, brightness);
        const PackedColour outer = pixel.current_colour;
        if (!settings.gshade && settings.poly_step >= 8) inner = outer;  // one flat colour a ring

        const int32_t r_out = add32(r, w);
        for (int16_t a = -180; a < 180; a = static_cast<int16_t>(a + 15)) {
            const int16_t b = static_cast<int16_t>(a + 15);
            PolyVertex p1, p2, p3, p4;
            set_vertex(p1, ring_x(cx, a, r), ring_y(cy, a, r), z_in, inner);
            set_vertex(p2, ring_x(cx, b, r), ring_y(cy, b, r), z_in, inner);
            set_vertex(p3, ring_x(cx, b, r_out), ring_y(cy, b, r_out), z_out, outer);
            set_vertex(p4, ring_x(cx, a, r_out), ring_y(cy, a, r_out), z_out, outer);
            draw_world_triangle(p1, p2, p4);
            draw_world_triangle(p2, p3, p4);
        }
        r = r_out;
    }
    return 1;
}

}  // namespace

int draw_sky() {
    const ColourEntry& e = colour_table.entry[class_sky];
    if (is_black(e) || settings.render_range != 0) return 1;
    const Point3& cam = settings.camera;
    if (cam.x < -15000 || cam.x > 25000 || cam.y < -15000 || cam.y > 25000 || cam.z > 30000) return 1;
    const int32_t lowest = grids.range.lowest;
    int32_t d = sub32(cam.z, lowest);
    if (d < 1000) d = 1000;
    const int32_t rise = div32(mul32(d, 3), 2);
    return ring_loop(Surface::sky, cam.x, cam.y, add32(lowest, rise), rise, e, shading.flat_brightness_display);
}

int draw_ocean() {
    const ColourEntry& e = colour_table.entry[class_ocean];
    if (is_black(e) || settings.render_range != 0) return 1;
    const int32_t cx = clamp_to<int32_t>(settings.camera.x, -15000, 25000);
    const int32_t cy = clamp_to<int32_t>(settings.camera.y, -15000, 25000);
    return ring_loop(Surface::ocean, cx, cy, grids.range.lowest, 0, e, shading.flat_brightness);
}
