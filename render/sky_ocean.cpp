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

// The rings' 24 segments run from -180 degrees in steps of 15; their 25
// edges' cosines and sines, looked up once.
constexpr int segments = 24;
struct RingAngles {
    int16_t cos[segments + 1], sin[segments + 1];
};
const RingAngles& ring_angles() {
    static const RingAngles t = [] {
        RingAngles a{};
        for (int i = 0; i <= segments; ++i) {
            a.cos[i] = cos_deg(static_cast<int16_t>(-180 + 15 * i));
            a.sin[i] = sin_deg(static_cast<int16_t>(-180 + 15 * i));
        }
        return a;
    }();
    return t;
}

// The points of a ring of `radius` around (cx, cy) at its segments' edges.
void ring_points(int32_t cx, int32_t cy, int32_t radius, int32_t (&x)[segments + 1], int32_t (&y)[segments + 1]) {
    const RingAngles& t = ring_angles();
    for (int i = 0; i <= segments; ++i) {
        x[i] = add32(cx, mul10(t.cos[i], radius));
        y[i] = add32(cy, mul10(t.sin[i], radius));
    }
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
        int32_t x_in[segments + 1], y_in[segments + 1], x_out[segments + 1], y_out[segments + 1];
        ring_points(cx, cy, r, x_in, y_in);
        ring_points(cx, cy, r_out, x_out, y_out);
        for (int a = 0; a < segments; ++a) {
            const int b = a + 1;
            PolyVertex p1, p2, p3, p4;
            set_vertex(p1, x_in[a], y_in[a], z_in, inner);
            set_vertex(p2, x_in[b], y_in[b], z_in, inner);
            set_vertex(p3, x_out[b], y_out[b], z_out, outer);
            set_vertex(p4, x_out[a], y_out[a], z_out, outer);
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
