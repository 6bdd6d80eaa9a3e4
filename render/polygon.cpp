// Frustum tests, clipping against the near plane and the picture edges, and
// the division by depth into the projection frame.
#include "render/polygon.h"

#include "core/exact.h"
#include "image/picture.h"
#include "render/state.h"
#include "render/view.h"

namespace {

// The two working polygons of the pipeline.
constinit Polygon& work_a = renderer_state.work_a;
constinit Polygon& work_b = renderer_state.work_b;

// Sutherland-Hodgman over the closed list. `Plane` gives inside(v) and
// cross(I, O), the crossing point seen from the inside vertex I.
template <typename Plane>
void clip(const Polygon& from, Polygon& to, const Plane& plane) {
    // Records are written while later ones are still read, and one edge can append two, so `from`
    // and `to` must be different polygons.
    int n = 0;
    auto append = [&](const PolyVertex& v) {
        if (n < polygon_capacity - 1) to.v[n++] = v;  // room kept for the closing copy
    };
    // Edges are consecutive pairs, so a count of 4 gives three; a count of 0 or 1 gives none and
    // leaves `to` empty.
    for (int i = 0; i + 1 < from.count; ++i) {
        const PolyVertex& a = from.v[i];
        const PolyVertex& b = from.v[i + 1];
        const bool in_a = plane.inside(a), in_b = plane.inside(b);
        if (in_a && in_b) {
            // Only the start is appended: b is the start of the next edge, or the closing copy of
            // the first record.
            append(a);
        } else if (in_a) {
            append(a);
            append(plane.cross(a, b));
        } else if (in_b) {
            // The arguments are swapped so that interpolation starts at the inside vertex; an edge
            // walked either way gets the same rounded crossing.
            append(plane.cross(b, a));
        }
    }
    if (n > 0) to.v[n] = to.v[0], ++n;
    to.count = static_cast<int16_t>(n);
}

// I.f + ((O.f - I.f) * k) / g, a g of 0 taken as 1.
int32_t between(int32_t i, int32_t o, int32_t k, int32_t g) {
    // Multiplying before dividing keeps the fraction: from 10 to 20 with k = 3 and g = 4 gives 10
    // + 30 / 4 = 17.
    return add32(i, div32(mul32(sub32(o, i), k), g == 0 ? 1 : g));
}

// The crossing point: `fixed` names the coordinate the plane sets.
enum class Fixed { x, y, depth };

PolyVertex crossing(const PolyVertex& in, const PolyVertex& out, Fixed fixed, int32_t value, int32_t k,
                    int32_t g) {
    PolyVertex c;
    c.spare = 0;
    // The plane's own coordinate is set, not interpolated, so rounding cannot leave the crossing
    // on the wrong side.
    c.x = fixed == Fixed::x ? value : between(in.x, out.x, k, g);
    c.y = fixed == Fixed::y ? value : between(in.y, out.y, k, g);
    c.depth = fixed == Fixed::depth ? value : between(in.depth, out.depth, k, g);
    c.red = between(in.red, out.red, k, g);
    c.green = between(in.green, out.green, k, g);
    c.blue = between(in.blue, out.blue, k, g);
    c.seed = between(in.seed, out.seed, k, g);
    return c;
}

struct NearPlane {
    bool inside(const PolyVertex& v) const { return v.depth > 0; }
    PolyVertex cross(const PolyVertex& i, const PolyVertex& o) const {
        // From depth 5 to depth -3, k = 4 and g = 8: the cut at depth 1 lies half the way out. An
        // inside vertex already at depth 1 has k = 0 and is returned in place.
        return crossing(i, o, Fixed::depth, 1, sub32(i.depth, 1), sub32(i.depth, o.depth));
    }
};
struct TopEdge {
    bool inside(const PolyVertex& v) const { return v.y >= 0; }
    PolyVertex cross(const PolyVertex& i, const PolyVertex& o) const {
        return crossing(i, o, Fixed::y, 0, i.y, sub32(i.y, o.y));
    }
};
struct BottomEdge {
    int32_t limit;  // extent B
    bool inside(const PolyVertex& v) const { return v.y < limit; }
    PolyVertex cross(const PolyVertex& i, const PolyVertex& o) const {
        // The cut is at the last row inside, not at the limit: with a limit of 200, rows 190 and
        // 210 give k = 9, g = 20 and a crossing at row 199.
        return crossing(i, o, Fixed::y, limit - 1, sub32(limit - 1, i.y), sub32(o.y, i.y));
    }
};
struct LeftEdge {
    bool inside(const PolyVertex& v) const { return v.x >= 0; }
    PolyVertex cross(const PolyVertex& i, const PolyVertex& o) const {
        return crossing(i, o, Fixed::x, 0, i.x, sub32(i.x, o.x));
    }
};
struct RightEdge {
    int32_t limit;  // extent A
    bool inside(const PolyVertex& v) const { return v.x < limit; }
    PolyVertex cross(const PolyVertex& i, const PolyVertex& o) const {
        return crossing(i, o, Fixed::x, limit - 1, sub32(limit - 1, i.x), sub32(o.x, i.x));
    }
};

}  // namespace

bool polygon_visible(const Polygon& p) {
    // Each side's flag survives only while every vertex is outside that same plane. A polygon
    // outside two planes in different vertices still passes and is left to clipping; an empty one
    // is invisible.
    bool any_in_front = false, left = true, right = true, above = true, below = true;
    for (int i = 0; i < p.count; ++i) {
        const PolyVertex& v = p.v[i];
        const int32_t nd = neg32(v.depth);
        any_in_front = any_in_front || v.depth > 0;
        left = left && v.x <= nd;
        right = right && v.x >= v.depth;
        above = above && v.y <= nd;
        below = below && v.y >= v.depth;
    }
    return any_in_front && !left && !right && !above && !below;
}

bool polygon_needs_clip(const Polygon& p) {
    for (int i = 0; i < p.count; ++i) {
        const PolyVertex& v = p.v[i];
        const int32_t nd = neg32(v.depth);
        // A record exactly on a plane counts as outside, so false also promises a positive depth
        // to divide by.
        if (v.depth <= 0 || v.x <= nd || v.x >= v.depth || v.y <= nd || v.y >= v.depth) return true;
    }
    return false;
}

void project_polygon(Polygon& p) {
    for (int i = 0; i < p.count; ++i) {
        PolyVertex& v = p.v[i];
        const ViewPoint q = project_vertex(v.x, v.y, v.depth);
        v.x = q.x;
        v.y = q.y;
        v.depth = q.depth;
    }
}

void to_screen(Polygon& from, Polygon& to) {
    const int32_t half_a = trunc_half(picture.extent_a);
    const int32_t half_b = trunc_half(picture.extent_b);
    for (int i = 0; i < from.count; ++i) {
        PolyVertex& s = from.v[i];
        // This changes the caller's `from`, to keep the divisions below from dividing by 0.
        if (s.depth == 0) s.depth = 1;
        PolyVertex& d = to.v[i];
        // With an extent of 320, x = 50 at depth 100 gives 8000 / 100 + 160 = column 240; x equal
        // to the depth gives 320, one past the last column.
        d.x = add32(div32(mul32(s.x, half_a), s.depth), half_a);
        d.y = add32(div32(mul32(s.y, half_b), s.depth), half_b);
        d.depth = s.depth;
        d.red = s.red;
        d.green = s.green;
        d.blue = s.blue;
        d.seed = s.seed;
    }
    to.count = from.count;
}

void clip_near(const Polygon& from, Polygon& to) { clip(from, to, NearPlane{}); }
void clip_top(const Polygon& from, Polygon& to) { clip(from, to, TopEdge{}); }
void clip_bottom(const Polygon& from, Polygon& to) { clip(from, to, BottomEdge{picture.extent_b}); }
void clip_left(const Polygon& from, Polygon& to) { clip(from, to, LeftEdge{}); }
void clip_right(const Polygon& from, Polygon& to) { clip(from, to, RightEdge{picture.extent_a}); }

ScanVertex screen_record(const PolyVertex& v) {
    const int32_t half_a = trunc_half(picture.extent_a);
    const int32_t half_b = trunc_half(picture.extent_b);
    // Row comes before column here, and depth is not guarded against 0: the caller must have ruled
    // that out.
    return ScanVertex{add32(div32(mul32(v.y, half_b), v.depth), half_b),
                      add32(div32(mul32(v.x, half_a), v.depth), half_a), packed_colour(v)};
}

void draw_view_polygon(Polygon& p) {
    const bool needs_clip = polygon_needs_clip(p);
    if (!needs_clip && is_closed_triangle(p)) {
        // A closed triangle wholly inside: its corners straight to the scan converter.
        scan_triangle(screen_record(p.v[0]), screen_record(p.v[1]), screen_record(p.v[2]));
        return;
    }
    if (needs_clip) {
        // The near cut must precede the division by depth, and the edge cuts follow it because
        // they compare picture rows and columns. The two work polygons alternate as source and
        // target, ending in work_b; an emptied polygon passes through and yields no edges to fill.
        clip_near(p, work_a);
        to_screen(work_a, work_b);
        clip_top(work_b, work_a);
        clip_bottom(work_a, work_b);
        clip_left(work_b, work_a);
        clip_right(work_a, work_b);
        scan_polygon(work_b);
    } else {
        to_screen(p, work_a);
        scan_polygon(work_a);
    }
}

void draw_world_polygon(Polygon& p) {
    // The visibility test needs view coordinates, so projection comes first. Passing the same
    // polygon again would project points already projected.
    project_polygon(p);
    if (!polygon_visible(p)) return;
    draw_view_polygon(p);
}
