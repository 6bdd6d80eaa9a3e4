// Facets and texture: a facet is drawn plainly, or flat in its average
// colour and then split recursively at its edge midpoints, each midpoint's
// colour shifted by a jitter that depends only on the seeds of its two end
// vertices, so neighbouring facets agree along their shared edges.
#include "core/exact.h"
#include "core/rng.h"
#include "core/settings.h"
#include "render/polygon.h"
#include "render/view.h"

namespace {

PolyVertex midpoint(const PolyVertex& a, const PolyVertex& b) {
    auto mid = [](int32_t u, int32_t v) { return trunc_half(add32(u, v)); };
    PolyVertex m;
    m.spare = 0;
    m.x = mid(a.x, b.x);
    m.y = mid(a.y, b.y);
    m.depth = mid(a.depth, b.depth);
    m.red = mid(a.red, b.red);
    m.green = mid(a.green, b.green);
    m.blue = mid(a.blue, b.blue);
    m.seed = mid(a.seed, b.seed);
    jitter_vertex(m);
    return m;
}

void subdivide_triangle(const PolyVertex& a, const PolyVertex& b, const PolyVertex& c) {
    Polygon t = closed_triangle(a, b, c);
    texture_subdivide(t);
}

}  // namespace

void jitter_vertex(PolyVertex& v) {
    rng_seed_warm(v.seed);
    const int32_t d = asr(wrap16(jitter_rough(settings.roughness)), 5);
    v.red = clamp_to<int32_t>(add32(v.red, d), 0, 255);
    v.green = clamp_to<int32_t>(add32(v.green, d), 0, 255);
    v.blue = clamp_to<int32_t>(add32(v.blue, d), 0, 255);
}

void draw_facet(Polygon& p) {
    if (!polygon_visible(p)) return;
    if (band_misses_view_polygon(p)) return;  // none of this band's rows
    if (settings.texture[0] == 0) {
        draw_view_polygon(p);
        return;
    }
    const int32_t n = p.count;
    Polygon flat = p;
    if (n > 0) {
        int32_t red = 0, green = 0, blue = 0;
        for (int32_t i = 0; i < n; ++i) {
            red = add32(red, p.v[i].red);
            green = add32(green, p.v[i].green);
            blue = add32(blue, p.v[i].blue);
        }
        const int32_t half = trunc_half(n);
        for (int32_t i = 0; i < n; ++i) {
            flat.v[i].red = div32(add32(red, half), n);
            flat.v[i].green = div32(add32(green, half), n);
            flat.v[i].blue = div32(add32(blue, half), n);
        }
    }
    scan.undithered = true;
    draw_view_polygon(flat);
    scan.undithered = false;
    texture_subdivide(p);
}

void texture_subdivide(Polygon& p) {
    if (!polygon_visible(p)) return;
    if (band_misses_view_polygon(p)) return;
    ++render.texture_level;

    int32_t min_x = p.v[0].x, max_x = p.v[0].x, min_y = p.v[0].y, max_y = p.v[0].y, z = p.v[0].depth;
    for (int i = 1; i < p.count; ++i) {
        const PolyVertex& v = p.v[i];
        min_x = v.x < min_x ? v.x : min_x;
        max_x = v.x > max_x ? v.x : max_x;
        min_y = v.y < min_y ? v.y : min_y;
        max_y = v.y > max_y ? v.y : max_y;
        z = v.depth < z ? v.depth : z;
    }
    if (z < 1) z = 1;
    const int32_t ex = sub32(max_x, min_x), ey = sub32(max_y, min_y);
    const int32_t extent = ex > ey ? ex : ey;
    const int32_t shift = settings.texture[0] & 31;
    const int32_t size = div32(wrap32(static_cast<int64_t>(static_cast<uint32_t>(extent) << shift)), z);

    if (size <= 1 || render.texture_level >= settings.texture[1]) {
        draw_view_polygon(p);
    } else {
        // Doubling about the camera keeps the picture and makes the midpoints exact.
        for (int i = 0; i < p.count; ++i) {
            p.v[i].x = mul32(p.v[i].x, 2);
            p.v[i].y = mul32(p.v[i].y, 2);
            p.v[i].depth = mul32(p.v[i].depth, 2);
        }
        const PolyVertex P = p.v[0], Q = p.v[1], R = p.v[2];
        const PolyVertex PQ = midpoint(P, Q), QR = midpoint(Q, R), RP = midpoint(R, P);
        subdivide_triangle(P, PQ, RP);
        subdivide_triangle(Q, QR, PQ);
        subdivide_triangle(R, RP, QR);
        subdivide_triangle(PQ, QR, RP);
    }
    --render.texture_level;
}
