// Facets and texture: a facet is drawn plainly, or flat in its average
// colour and then split recursively at its edge midpoints, each midpoint's
// colour shifted by a jitter that depends only on the seeds of its two end
// vertices, so neighbouring facets agree along their shared edges.
#include "core/exact.h"
#include "core/rng.h"
#include "core/settings.h"
#include "image/picture.h"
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

// Doubling about the camera keeps the picture and makes the midpoints exact.
void double_in_place(Polygon& p) {
    for (int i = 0; i < p.count; ++i) {
        p.v[i].x = mul32(p.v[i].x, 2);
        p.v[i].y = mul32(p.v[i].y, 2);
        p.v[i].depth = mul32(p.v[i].depth, 2);
    }
}

// The polygon doubled in place and its four children subdivided.
void split(Polygon& p) {
    double_in_place(p);
    const PolyVertex P = p.v[0], Q = p.v[1], R = p.v[2];
    const PolyVertex PQ = midpoint(P, Q), QR = midpoint(Q, R), RP = midpoint(R, P);
    subdivide_triangle(P, PQ, RP);
    subdivide_triangle(Q, QR, PQ);
    subdivide_triangle(R, RP, QR);
    subdivide_triangle(PQ, QR, RP);
}

// (extent << S) / z over the records: the piece's size against the threshold.
int32_t piece_size(const PolyVertex* v, int n) {
    int32_t min_x = v[0].x, max_x = v[0].x, min_y = v[0].y, max_y = v[0].y, z = v[0].depth;
    for (int i = 1; i < n; ++i) {
        min_x = v[i].x < min_x ? v[i].x : min_x;
        max_x = v[i].x > max_x ? v[i].x : max_x;
        min_y = v[i].y < min_y ? v[i].y : min_y;
        max_y = v[i].y > max_y ? v[i].y : max_y;
        z = v[i].depth < z ? v[i].depth : z;
    }
    if (z < 1) z = 1;
    const int32_t ex = sub32(max_x, min_x), ey = sub32(max_y, min_y);
    const int32_t extent = ex > ey ? ex : ey;
    const int32_t shift = settings.texture[0] & 31;
    return div32(wrap32(static_cast<int64_t>(static_cast<uint32_t>(extent) << shift)), z);
}

// The subdivision of a closed triangle, each vertex made once with what
// the frustum tests and to_screen find for it. While no coordinate can
// wrap, doubling changes none of that (2x <= -2d as x <= -d, and
// (2y * h) / (2d) is (y * h) / d), so it is kept down the levels; a triangle
// whose doubling could wrap goes the plain way.
enum : uint8_t { off_left = 1, off_right = 2, off_top = 4, off_bottom = 8, in_front = 16 };

struct TexVertex {
    PolyVertex v;
    ScanVertex screen;  // when in front
    uint8_t code;
};

TexVertex tex_vertex(const PolyVertex& v) {
    TexVertex t;
    t.v = v;
    const int32_t nd = neg32(v.depth);
    t.code = static_cast<uint8_t>((v.x <= nd ? off_left : 0) | (v.x >= v.depth ? off_right : 0) |
                                  (v.y <= nd ? off_top : 0) | (v.y >= v.depth ? off_bottom : 0) |
                                  (v.depth > 0 ? in_front : 0));
    t.screen = v.depth > 0 ? screen_record(v) : ScanVertex{};
    return t;
}

// The largest |coordinate| whose double, the sum of two such doubles and
// their products with half the frame's extent stay within 32 bits.
int32_t doubling_limit() {
    int64_t h = picture.extent_a / 2 > picture.extent_b / 2 ? picture.extent_a / 2 : picture.extent_b / 2;
    h = h < 0 ? -static_cast<int64_t>(h) : h;
    return static_cast<int32_t>(INT32_MAX / (4 * (h < 1 ? 1 : h)));
}

bool doubles_exactly(const TexVertex& t0, const TexVertex& t1, const TexVertex& t2, int32_t limit) {
    for (const TexVertex* t : {&t0, &t1, &t2}) {
        const PolyVertex& v = t->v;
        if (v.x >= limit || v.x <= -limit || v.y >= limit || v.y <= -limit || v.depth >= limit ||
            v.depth <= -limit)
            return false;
    }
    return true;
}

TexVertex doubled(const TexVertex& t) {
    TexVertex d = t;
    d.v.x = mul32(t.v.x, 2);
    d.v.y = mul32(t.v.y, 2);
    d.v.depth = mul32(t.v.depth, 2);
    return d;
}

// polygon_visible of the closed triangle (t0, t1, t2, t0): some corner in
// front, and not all beyond one plane.
bool corners_visible(const TexVertex& t0, const TexVertex& t1, const TexVertex& t2) {
    return ((t0.code | t1.code | t2.code) & in_front) && !(t0.code & t1.code & t2.code & ~in_front);
}

// band_misses_view_polygon of the closed triangle (t0, t1, t2, t0).
bool band_misses_corners(const TexVertex& t0, const TexVertex& t1, const TexVertex& t2) {
    if (band.count == 1 || band.dry || !(t0.code & t1.code & t2.code & in_front)) return false;
    int32_t low = t0.screen.row, high = low;
    for (const TexVertex* t : {&t1, &t2}) {
        low = t->screen.row < low ? t->screen.row : low;
        high = t->screen.row > high ? t->screen.row : high;
    }
    return band_misses(sub32(low, 2), add32(high, 2));
}

// Whether texture_subdivide draws the closed triangle (t0, t1, t2, t0)
// whole, at the level below this one: small enough, or deep enough.
bool drawn_whole(const TexVertex& t0, const TexVertex& t1, const TexVertex& t2) {
    const PolyVertex corners[3] = {t0.v, t1.v, t2.v};
    return piece_size(corners, 3) <= 1 || render.texture_level + 1 >= settings.texture[1];
}

bool subdivide_fast(const TexVertex& t0, const TexVertex& t1, const TexVertex& t2, int32_t limit);

// subdivide_fast of a triangle already found visible to this band, drawn
// whole or split as `whole` says.
bool subdivide_visible(const TexVertex& t0, const TexVertex& t1, const TexVertex& t2, int32_t limit, bool whole) {
    const uint8_t any = t0.code | t1.code | t2.code;
    ++render.texture_level;
    bool split_here = false;
    if (whole) {
        if (any == in_front) {  // wholly inside: no clip
            scan_triangle(t0.screen, t1.screen, t2.screen);
        } else {
            Polygon p = closed_triangle(t0.v, t1.v, t2.v);
            draw_view_polygon(p);
        }
    } else if (doubles_exactly(t0, t1, t2, limit)) {
        split_here = true;
        const TexVertex P = doubled(t0), Q = doubled(t1), R = doubled(t2);
        const TexVertex PQ = tex_vertex(midpoint(P.v, Q.v));
        const TexVertex QR = tex_vertex(midpoint(Q.v, R.v));
        const TexVertex RP = tex_vertex(midpoint(R.v, P.v));
        subdivide_fast(P, PQ, RP, limit);
        subdivide_fast(Q, QR, PQ, limit);
        subdivide_fast(R, RP, QR, limit);
        subdivide_fast(PQ, QR, RP, limit);
    } else {
        split_here = true;
        Polygon p = closed_triangle(t0.v, t1.v, t2.v);
        split(p);
    }
    --render.texture_level;
    return split_here;
}

// texture_subdivide of the closed triangle (t0, t1, t2, t0): true when it split.
bool subdivide_fast(const TexVertex& t0, const TexVertex& t1, const TexVertex& t2, int32_t limit) {
    if (!corners_visible(t0, t1, t2) || band_misses_corners(t0, t1, t2)) return false;
    return subdivide_visible(t0, t1, t2, limit, drawn_whole(t0, t1, t2));
}

// A facet's flat colour: the average of its n records (a closed triangle's
// first counts twice), rounded; packed as the scan records are. (n is given,
// so that a closed triangle's 4 divides without a division.)
[[gnu::always_inline]] inline PackedColour average_colour(const Polygon& p, int32_t n) {
    if (n <= 0) return 0;
    int32_t red = 0, green = 0, blue = 0;
    for (int32_t i = 0; i < n; ++i) {
        red = add32(red, p.v[i].red);
        green = add32(green, p.v[i].green);
        blue = add32(blue, p.v[i].blue);
    }
    const int32_t half = trunc_half(n);
    return (div32(add32(red, half), n) << 16) | (div32(add32(green, half), n) << 8) | div32(add32(blue, half), n);
}

// The flat copy of a facet: every record in its average colour.
Polygon flat_copy(const Polygon& p, PackedColour colour) {
    Polygon flat = p;
    for (int32_t i = 0; i < p.count; ++i) {
        flat.v[i].red = (colour >> 16) & 0xFF;
        flat.v[i].green = (colour >> 8) & 0xFF;
        flat.v[i].blue = colour & 0xFF;
    }
    return flat;
}

// tex_vertex of corner i of a facet, from its known place when it lies inside the view.
TexVertex corner_vertex(const PolyVertex& v, const KnownCorners* known, int i) {
    if (!known || !((known->inside >> i) & 1)) return tex_vertex(v);
    TexVertex t;
    t.v = v;
    t.code = in_front;
    t.screen = ScanVertex{known->row[i], known->column[i], packed_colour(v)};
    return t;
}

// draw_facet of a closed triangle with texture, its corners' records made once
// for the flat pass and the subdivision.
void draw_textured_triangle(Polygon& p, const KnownCorners* known) {
    const TexVertex t[3] = {corner_vertex(p.v[0], known, 0), corner_vertex(p.v[1], known, 1),
                            corner_vertex(p.v[2], known, 2)};
    if (!corners_visible(t[0], t[1], t[2]) || band_misses_corners(t[0], t[1], t[2])) return;
    // A facet the subdivision leaves whole is drawn again at once, from the
    // same corners: every pixel of its flat pass would be painted over.
    const bool whole = drawn_whole(t[0], t[1], t[2]);
    if (!whole) {
        const uint8_t any = t[0].code | t[1].code | t[2].code;
        const PackedColour colour = average_colour(p, 4);
        scan.undithered = true;
        if (any == in_front) {  // wholly inside: no clip
            scan_triangle(ScanVertex{t[0].screen.row, t[0].screen.column, colour},
                          ScanVertex{t[1].screen.row, t[1].screen.column, colour},
                          ScanVertex{t[2].screen.row, t[2].screen.column, colour});
        } else {
            Polygon flat = flat_copy(p, colour);
            draw_view_polygon(flat);
        }
        scan.undithered = false;
    }
    if (subdivide_visible(t[0], t[1], t[2], doubling_limit(), whole)) double_in_place(p);
}

}  // namespace

void jitter_vertex(PolyVertex& v) {
    rng_seed_warm(v.seed);
    const int32_t d = asr(wrap16(jitter_rough(settings.roughness)), 5);
    v.red = clamp_to<int32_t>(add32(v.red, d), 0, 255);
    v.green = clamp_to<int32_t>(add32(v.green, d), 0, 255);
    v.blue = clamp_to<int32_t>(add32(v.blue, d), 0, 255);
}

void draw_facet(Polygon& p, const KnownCorners* known) {
    if (settings.texture[0] != 0 && is_closed_triangle(p)) {
        draw_textured_triangle(p, known);
        return;
    }
    if (!polygon_visible(p)) return;
    if (band_misses_view_polygon(p)) return;  // none of this band's rows
    if (settings.texture[0] == 0) {
        draw_view_polygon(p);
        return;
    }
    Polygon flat = flat_copy(p, average_colour(p, p.count));
    scan.undithered = true;
    draw_view_polygon(flat);
    scan.undithered = false;
    texture_subdivide(p);
}

void texture_subdivide(Polygon& p) {
    if (is_closed_triangle(p)) {
        if (subdivide_fast(tex_vertex(p.v[0]), tex_vertex(p.v[1]), tex_vertex(p.v[2]), doubling_limit()))
            double_in_place(p);
        return;
    }
    if (!polygon_visible(p)) return;
    if (band_misses_view_polygon(p)) return;
    ++render.texture_level;
    if (piece_size(p.v, p.count) <= 1 || render.texture_level >= settings.texture[1])
        draw_view_polygon(p);
    else
        split(p);
    --render.texture_level;
}
