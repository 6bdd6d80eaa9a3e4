// The renderer against a literal reading of its rules. Namespace `lit`
// holds every step written out the plain way: a division per chain row and
// per span pixel, an accumulator for the edge walk, window rows shifted by
// copying, polygons large enough never to drop a record. The program's
// renderer (stepped ramps, rotated row pointers, shared work polygons) must
// give the same records and the same pictures over many random cases.
//
// Shared with the program on purpose: the angle and distance arithmetic,
// the random generator and its jitters, the colour table, the grids and
// their swap files, and the span output into the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/program.h"
#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/trig.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/picture.h"
#include "render/polygon.h"
#include "render/view.h"
#include "support/harness.h"
#include "support/render_scene.h"
#include "terrain/shading.h"

namespace lit {

using i32 = int32_t;
using i64 = int64_t;

// Keeps the low 32 bits of a 64-bit result, passing through unsigned types so that nothing
// overflows in signed arithmetic. 2147483648 comes back as -2147483648.
i32 w32(i64 v) { return static_cast<i32>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// The same cut to 16 bits: 40000 comes back as -25536.
int16_t w16(i64 v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
// Dividing by zero yields 0 instead of trapping. The dividend is widened first so that the most
// negative value divided by -1 wraps. Truncation makes tdiv(-7, 2) equal -3, where a shift would
// give -4.
i32 tdiv(i32 a, i32 b) { return b == 0 ? 0 : w32(static_cast<i64>(a) / b); }  // toward zero
// A grid word carries two byte values, one for each triangle of its cell. Going through uint16_t
// stops a negative word from spreading its sign bit: for -1 both low and high are 255.
i32 low(int16_t v) { return static_cast<uint16_t>(v) & 0xFF; }
i32 high(int16_t v) { return static_cast<uint16_t>(v) >> 8; }
i32 at_most(i32 a, i32 b) { return a < b ? a : b; }
i32 at_least(i32 a, i32 b) { return a > b ? a : b; }
i32 limit(i32 v, i32 lo, i32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ---------------------------------------------------------------------------
// View projection

int16_t m[3][3];

// Fills m from the three angles. It has to run again after any change of heading, pitch or bank
// and before project_vertex, which only reads m. Column 0 of m multiplies the x offset, column 1
// the height offset and column 2 the y offset.
void setup_view() {
    const i32 sH = sin_deg(settings.heading), cH = cos_deg(settings.heading);
    const i32 sP = sin_deg(settings.pitch), cP = cos_deg(settings.pitch);
    const i32 sK = sin_deg(settings.bank), cK = cos_deg(settings.bank);
    // Each product is shifted on its own and rounds downward, so shifts must not be merged across
    // a sum: two products of 1000 give 0 + 0, while 2000 >> 10 is 1.
    auto p = [](i32 a, i32 b) { return w32(static_cast<i64>(a) * b) >> 10; };
    const i32 t1 = p(sH, sP);
    m[0][0] = w16(p(t1, sK) + p(cK, cH));
    // The minus sign goes in before the shift. Taking it outside would round the other way: -1 >>
    // 10 is -1, but -(1 >> 10) is 0.
    m[1][0] = w16(p(t1, cK) + p(-cH, sK));
    m[2][0] = w16(p(sH, cP));
    m[0][1] = w16(p(cP, sK));
    m[1][1] = w16(p(cP, cK));
    m[2][1] = w16(-sP);
    const i32 t3 = p(cH, sP);
    m[0][2] = w16(p(t3, sK) + p(-sH, cK));
    m[1][2] = w16(p(sH, sK) + p(t3, cK));
    m[2][2] = w16(p(cP, cH));
}

struct ViewXYZ {
    i32 x, y, depth;
};

// Turns a world point into view coordinates: offsets from the camera are multiplied by the rows of
// m. The result is not yet divided by depth; to_screen does that after the near plane has been
// clipped.
ViewXYZ project_vertex(i32 X, i32 Y, i32 Z) {
    const i32 dx = w32(static_cast<i64>(X) - settings.camera.x);
    const i32 dy = w32(static_cast<i64>(Y) - settings.camera.y);
    // Taken as camera minus point, the opposite sense to dx and dy, so points below the camera get
    // a positive value.
    const i32 dz = w32(static_cast<i64>(settings.camera.z) - Z);
    auto row = [&](int r) {
        const i32 a = w32(static_cast<i64>(m[r][0]) * dx), b = w32(static_cast<i64>(m[r][1]) * dz),
                  c = w32(static_cast<i64>(m[r][2]) * dy);
        return w32(static_cast<i64>(w32(static_cast<i64>(a) + b)) + c);
    };
    // Depth is shifted by 6 instead of 10 and then divided by the lens, so a lens of 16 leaves it
    // on the same scale as x and y: 102400 >> 6 is 1600, and 1600 / 16 is 100. A lens of 32 halves
    // the depth and so doubles the size in the picture.
    return {row(0) >> 10, row(1) >> 10, tdiv(row(2) >> 6, settings.lens[0])};
}

// ---------------------------------------------------------------------------
// Pixel colour

i32 current_colour = 0, cell_distance = 0, cell_haze_amount = 0, haze_colour_index = 26;

// Sets the distance and haze amount for one grid point. The arguments count in steps of 30 world
// units, also for the height, which callers pass as world height >> 5: a height of 320 arrives as
// 10 and is taken as 300.
void cell_haze(i32 a, i32 b, i32 c) {
    const i32 X = w32(30LL * a), Y = w32(30LL * b), Z = w32(30LL * c);
    auto absolute = [](i64 v) {
        const i32 d = w32(v);
        // Negation is done in 64 bits and wrapped, so the most negative value stays negative
        // instead of overflowing.
        return d < 0 ? w32(-static_cast<i64>(d)) : d;
    };
    const i32 dx = absolute(static_cast<i64>(settings.camera.x) - X);
    const i32 dy = absolute(static_cast<i64>(settings.camera.y) - Y);
    const i32 dz = absolute(static_cast<i64>(settings.camera.z) - Z);
    i32 d;
    // Offsets under 32000 fit the 16-bit arguments of dist3. If one axis reaches that size, all
    // three go through floating point.
    if (dx < 32000 && dy < 32000 && dz < 32000) {
        d = dist3(static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<int16_t>(dz));
    } else {
        const float fx = static_cast<float>(dx), fy = static_cast<float>(dy), fz = static_cast<float>(dz);
        // Squares and sum stay in single precision, the root is taken in double, and the result is
        // narrowed to float before it is truncated. Each rounding can move the last unit, so
        // widening a step could change the distance.
        const float sx = fx * fx, sy = fy * fy, sz = fz * fz;
        const float sum = sx + sy + sz;
        const double root = std::sqrt(static_cast<double>(sum));
        // Far distances stop at 32000, which still fits 16 bits.
        d = root > 32000.0 ? 32000 : static_cast<i32>(static_cast<float>(root));
    }
    // Stored before the haze test, because draw_cell and draw_tree need the distance even when
    // haze is off.
    cell_distance = d;
    if (settings.haze == 0) {
        cell_haze_amount = 0;
        return;
    }
    // The haze density follows the height halfway between camera and point, measured from the
    // lowest ground.
    const i32 alt = tdiv(w32(static_cast<i64>(settings.camera.z) + Z), 2) - grids.range.lowest;
    float a1 = static_cast<float>(alt);
    if (a1 < 0.0f) a1 = 0.0f;
    if (a1 > 1000.0f) a1 = 1000.0f;
    // Falls in a straight line with height: at 0 it is 1000 / 1250 + 0.2 = 1.0, and from 1000
    // upward it stays at 0.2.
    const double f = (1000.0 - a1) / 1250.0 + 0.2;
    // Grows with the square of the distance and shrinks with the height difference. With f = 1, d
    // = 3000 and dz = 500 it is 9000000 * 10 / 3000 = 30000. The leading double keeps the whole
    // product out of integer arithmetic.
    const double v = f * d * d * 10.0 / (dz + 2500.0);
    i32 amount = v >= 2147483647.0 ? 2147483647 : static_cast<i32>(v);
    // This cap can be reached: at d = 32000, dz = 0 and f = 1 the formula gives 4096000.
    if (amount > 1000000) amount = 1000000;
    cell_haze_amount = amount;
}

// The channels are added, not masked, so each must already lie in 0 to 255 or it would spill into
// its neighbour.
void pack_rgb(i32 r, i32 g, i32 b) { current_colour = (r << 16) + (g << 8) + b; }

// Works in three steps whose order matters: darken by brightness, mix with the haze colour, then
// apply exposure. Because haze comes after darkening, a black surface still fades into the haze
// colour.
void shade_colour(i32 r, i32 g, i32 b, i32 brightness) {
    // Inputs wrap to a byte instead of being clamped: 256 becomes 0, -1 becomes 255 and a
    // brightness of 511 counts as 255.
    r &= 255, g &= 255, b &= 255, brightness &= 255;
    // The amount taken off scales with the brightest channel, so dark colours lose less. For (200,
    // 100, 50) at brightness 128, mx is 256 and k is 127 * 256 >> 8 = 127, which leaves (73, 0,
    // 0). Brightness 255 leaves the colour unchanged.
    const i32 mx = at_most(at_least(at_least(r, g), b) + 64, 256);
    const i32 k = ((255 - brightness) * mx) >> 8;
    r = r > k ? r - k : 0;
    g = g > k ? g - k : 0;
    b = b > k ? b - k : 0;
    const i32 h = cell_haze_amount;
    if (h != 0) {
        // An amount under 256 gives w = 0, and mix then returns the channel as it was.
        const i32 w = w32(static_cast<i64>(h >> 8) * settings.haze) >> 8;
        const ColourEntry& e = colour_table.entry[haze_colour_index];
        // A weighted mean of 256 parts surface and w parts haze. With h = 25600 and haze 256, w is
        // 100; a channel of 100 against a haze of 200 becomes (25600 + 20000) / 356 = 128.
        auto mix = [w](i32 c, i32 hc) {
            return tdiv(w32(static_cast<i64>(c) * 256 + static_cast<i64>(w) * hc), w + 256);
        };
        r = mix(r, e.red);
        g = mix(g, e.green);
        b = mix(b, e.blue);
    }
    const i32 e = at_least(at_least(r, g), b);
    // Entry 23 carries the exposure in its red byte, with 128 as neutral. The same x goes to all
    // three channels: with a brightest channel of 200 and a red byte of 192, x is 200 * 64 >> 7 =
    // 100. Below 128 x is negative, so the limits are needed at both ends.
    const i32 x = (e * (colour_table.entry[23].red - 128)) >> 7;
    pack_rgb(limit(r + x, 0, 255), limit(g + x, 0, 255), limit(b + x, 0, 255));
}

// ---------------------------------------------------------------------------
// Scan conversion

i32 red_of(i32 c) { return (c >> 16) & 255; }
i32 green_of(i32 c) { return (c >> 8) & 255; }
i32 blue_of(i32 c) { return c & 255; }

// The colour k steps of n from c0 toward c1. It reaches c1 only at k = n: walk_edge runs that far,
// while draw_span passes a length one larger than its last k and stops a step short. Truncation
// holds falling channels back: from 10 to 8 with k = 1, n = 4 the channel is still 10.
i32 lerp_colour(i32 k, i32 n, i32 c0, i32 c1) {
    if (c0 == c1 || n == 0) return c0;
    auto ch = [k, n](i32 a, i32 b) { return a + tdiv(k * (b - a), n); };
    return (ch(red_of(c0), red_of(c1)) << 16) | (ch(green_of(c0), green_of(c1)) << 8) | ch(blue_of(c0), blue_of(c1));
}

// An edge always runs downward, with top_row less than bottom_row as scan_polygon builds it. The
// columns may run either way.
struct ScanEdge {
    i32 top_column, top_row, top_colour, bottom_column, bottom_row, bottom_colour;
};
// One side of a polygon, a column and colour for each row. Entry k belongs to the polygon's top
// row plus k, so the chain must be filled without gaps or doubled rows.
struct Chain {
    int16_t column[1024];
    i32 colour[1024];
    // Number of rows held. walk_edge keeps it below picture.extent_b, so the arrays are large
    // enough while that extent is at most 1024.
    i32 count = 0;
};
Chain chain_a, chain_b;
// Indexed from the span's first column, not from the left of the picture.
PackedColour span_buffer[1024];

// Appends an edge to a chain as dy + 1 records, both end rows included, with the column and colour
// worked out afresh on each row.
void walk_edge(const ScanEdge& e, Chain& c) {
    // The bottom row of the previous edge is the top row of this one, so its record is
    // overwritten. Without this, everything below the joint would sit one row too low: edges of 5
    // and 4 rows must give 6 - 1 + 5 = 10 records.
    if (c.count != 0) c.count = c.count - 1;
    const i32 dx = e.bottom_column - e.top_column, dy = e.bottom_row - e.top_row;
    i32 acc = 0;
    for (i32 k = 0; k <= dy; ++k) {
        // acc holds k * dx, and half of dy is added for rounding. Division truncates toward zero,
        // so leftward slopes round differently from rightward ones: from column 10 with dx = -3
        // and dy = 2 the rows get 10, 9 and 8, not 7 at the end.
        const i32 column = e.top_column + tdiv(acc + (dy >> 1), dy);
        const i32 colour = e.top_colour == e.bottom_colour ? e.top_colour
                                                           : lerp_colour(k, dy, e.top_colour, e.bottom_colour);
        c.column[c.count] = w16(column);
        c.colour[c.count] = colour;
        c.count = c.count + 1;
        // A full chain stays at its last slot, which later rows overwrite, so a long edge cannot
        // run past the frame's height.
        if (c.count == picture.extent_b) c.count = picture.extent_b - 1;
        acc = acc + dx;
    }
}

// Draws one row between two columns. The row comes in frame coordinates, and the frame can be
// taller than the picture.
void draw_span(i32 row, i32 first, i32 last, i32 c_first, i32 c_last) {
    row = row - tdiv(picture.extent_b - picture.height, 2);
    if (row < 0 || row >= picture.height) return;
    // Both ends are clamped, not tested, so a span wholly beside the picture becomes a single
    // pixel at its border: -20 to -5 turns into 0 to 0.
    first = limit(first, 0, picture.extent_a - 1);
    last = limit(last, 0, picture.extent_a - 1);
    if (c_first == c_last) {
        if (settings.pixel_dither == 0) {
            emit_solid_span(first, last, row, c_first);
        } else {
            // The dithered output takes one colour for each pixel, so even a flat span has to be
            // spread into the buffer.
            for (i32 i = first; i <= last; ++i) span_buffer[i - first] = c_first;
            emit_dithered_span(first, last, row, span_buffer);
        }
        return;
    }
    // The gradient runs over the clamped columns. A span cut by the border starts there with the
    // full c_first, not with the colour it would have reached by then.
    for (i32 i = first; i <= last; ++i) span_buffer[i - first] = lerp_colour(i - first, last - first + 1, c_first, c_last);
    if (settings.pixel_dither != 0) emit_dithered_span(first, last, row, span_buffer);
    else emit_span(first, last, row, span_buffer);
}

// A polygon that never runs out of records.
struct Poly {
    // Counts the closing record, which repeats the first one: a triangle has n = 4, and n - 1 is
    // the number of edges.
    int n = 0;
    // clip stores into this array without a bounds check, so the size has to cover the corners
    // added by five planes in turn and the closing record.
    PolyVertex v[64] = {};
};

// Turns the outline into downward edges, sorts them from the top, deals them out to two chains and
// fills between the chains row by row. It expects screen coordinates and ignores depth.
void scan_polygon(const Poly& p) {
    struct Entry {
        i32 row, column, colour;
    };
    std::vector<Entry> list;
    for (int i = 0; i < p.n; ++i)
        list.push_back({p.v[i].y, p.v[i].x, (p.v[i].red << 16) | (p.v[i].green << 8) | p.v[i].blue});
    std::vector<ScanEdge> edges;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        const Entry& a = list[i];
        const Entry& b = list[i + 1];
        // Level edges are left out, since they span no row steps. Their ends are still covered by
        // the edges that meet them.
        if (a.row == b.row) continue;
        const Entry& t = a.row < b.row ? a : b;
        const Entry& u = a.row < b.row ? b : a;
        edges.push_back({t.column, t.row, t.colour, u.column, u.row, u.colour});
    }
    // Orders by top row, then top column, then bottom column. Of two edges leaving the same apex,
    // the one that ends further left therefore comes first.
    auto before = [](const ScanEdge& j, const ScanEdge& i) {
        if (j.top_row != i.top_row) return j.top_row < i.top_row;
        if (j.top_column != i.top_column) return j.top_column < i.top_column;
        return j.bottom_column < i.bottom_column;
    };
    // Edges that tie on all three keys can still differ in length or colour, and this exchange
    // order decides which comes first. A different sort could hand them to the other chain.
    for (size_t i = 0; i + 1 < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size(); ++j)
            if (before(edges[j], edges[i])) std::swap(edges[i], edges[j]);
    chain_a.count = chain_b.count = 0;
    // With fewer than two edges there is nothing to fill between, so an outline lying on a single
    // row draws nothing.
    if (edges.size() < 2) return;
    const i32 top = edges[0].top_row;
    // The first two edges in sorted order each start a chain.
    walk_edge(edges[0], chain_b);
    walk_edge(edges[1], chain_a);
    // The shorter chain is the side that has ended, so the next edge continues it; a tie goes to
    // chain_b. With edges over rows 0-10, 0-4 and 4-10, the chains hold 11 and 5 records, and the
    // third edge brings the short one to 5 - 1 + 7 = 11.
    for (size_t i = 2; i < edges.size(); ++i) walk_edge(edges[i], chain_a.count < chain_b.count ? chain_a : chain_b);
    // Only rows held by both chains have two ends to draw between.
    const i32 n = at_most(chain_a.count, chain_b.count);
    for (i32 k = 0; k < n; ++k) {
        // The chains may cross or start on either side, so each row is put in left-to-right order,
        // and each colour stays with its column.
        const i32 ca = chain_a.column[k], cb = chain_b.column[k];
        if (ca <= cb) draw_span(top + k, ca, cb, chain_a.colour[k], chain_b.colour[k]);
        else draw_span(top + k, cb, ca, chain_b.colour[k], chain_a.colour[k]);
    }
}

// ---------------------------------------------------------------------------
// Clipping and screen projection

bool polygon_visible(const Poly& p) {
    // The side flags start true and a single corner can clear each of them, so a polygon is
    // rejected only when all its corners lie beyond the same side. One that passes a corner of the
    // view diagonally is accepted and left to the clipping.
    bool front = false, left = true, right = true, up = true, down = true;
    for (int i = 0; i < p.n; ++i) {
        const PolyVertex& v = p.v[i];
        front = front || v.depth > 0;
        left = left && v.x <= -v.depth;
        right = right && v.x >= v.depth;
        up = up && v.y <= -v.depth;
        down = down && v.y >= v.depth;
    }
    return front && !left && !right && !up && !down;
}

// Corners exactly on a side count as needing the clip. At x = depth the projection would land on
// column extent_a, one past the last.
bool polygon_needs_clip(const Poly& p) {
    for (int i = 0; i < p.n; ++i) {
        const PolyVertex& v = p.v[i];
        if (v.depth <= 0 || v.x <= -v.depth || v.x >= v.depth || v.y <= -v.depth || v.y >= v.depth) return true;
    }
    return false;
}

// Rewrites the records in place. On entry the depth field holds the world height and on return the
// view depth, so it must run exactly once on each polygon.
void project_polygon(Poly& p) {
    for (int i = 0; i < p.n; ++i) {
        const ViewXYZ q = project_vertex(p.v[i].x, p.v[i].y, p.v[i].depth);
        p.v[i].x = q.x;
        p.v[i].y = q.y;
        p.v[i].depth = q.depth;
    }
}

// Divides by depth and centres the result: with an extent of 320, x = 50 at depth 100 becomes 50 *
// 160 / 100 + 160 = 240. The product is cut to 32 bits before the division, so huge coordinates
// wrap.
void to_screen(Poly& from, Poly& to) {
    const i32 a2 = tdiv(picture.extent_a, 2), b2 = tdiv(picture.extent_b, 2);
    for (int i = 0; i < from.n; ++i) {
        PolyVertex& s = from.v[i];
        // Changes the source record too, so the copy made next carries depth 1 as well.
        if (s.depth == 0) s.depth = 1;
        to.v[i] = s;
        to.v[i].x = tdiv(w32(static_cast<i64>(s.x) * a2), s.depth) + a2;
        to.v[i].y = tdiv(w32(static_cast<i64>(s.y) * b2), s.depth) + b2;
    }
    to.n = from.n;
}

// The near plane is tested in view coordinates, before the division by depth. The other four are
// tested afterwards, against the edges of the frame.
enum class Plane { near, top, bottom, left, right };

bool inside(Plane plane, const PolyVertex& v) {
    switch (plane) {
        case Plane::near: return v.depth > 0;
        case Plane::top: return v.y >= 0;
        case Plane::bottom: return v.y < picture.extent_b;
        case Plane::left: return v.x >= 0;
        case Plane::right: return v.x < picture.extent_a;
    }
    return false;
}

PolyVertex crossing(Plane plane, const PolyVertex& I, const PolyVertex& O) {
    i32 k = 0, g = 0;
    switch (plane) {
        // The cut is placed at depth 1, not 0, so that the later division by depth stays defined.
        case Plane::near: k = I.depth - 1, g = I.depth - O.depth; break;
        case Plane::top: k = I.y, g = I.y - O.y; break;
        case Plane::bottom: k = picture.extent_b - 1 - I.y, g = O.y - I.y; break;
        case Plane::left: k = I.x, g = I.x - O.x; break;
        case Plane::right: k = picture.extent_a - 1 - I.x, g = O.x - I.x; break;
    }
    if (g == 0) g = 1;
    // Colours and seed are carried along in the same proportion as the position, so shading and
    // jitter stay continuous along a cut edge.
    auto f = [k, g](i32 i, i32 o) { return i + tdiv(w32(static_cast<i64>(o - i) * k), g); };
    PolyVertex c{};
    c.x = f(I.x, O.x);
    c.y = f(I.y, O.y);
    c.depth = f(I.depth, O.depth);
    c.red = f(I.red, O.red);
    c.green = f(I.green, O.green);
    c.blue = f(I.blue, O.blue);
    c.seed = f(I.seed, O.seed);
    // The coordinate across the plane is written outright, because rounding or wrapping in f could
    // leave it off the plane.
    switch (plane) {
        case Plane::near: c.depth = 1; break;
        case Plane::top: c.y = 0; break;
        case Plane::bottom: c.y = picture.extent_b - 1; break;
        case Plane::left: c.x = 0; break;
        case Plane::right: c.x = picture.extent_a - 1; break;
    }
    return c;
}

// Cuts a closed outline at one plane. Each edge adds its start corner if that is inside, and a
// crossing where it changes sides. from and to must be different polygons, since more records can
// be written than have been read.
void clip(Plane plane, const Poly& from, Poly& to) {
    int n = 0;
    for (int i = 0; i + 1 < from.n; ++i) {
        const PolyVertex& a = from.v[i];
        const PolyVertex& b = from.v[i + 1];
        const bool in_a = inside(plane, a), in_b = inside(plane, b);
        if (in_a && in_b) {
            to.v[n++] = a;
        } else if (in_a) {
            to.v[n++] = a;
            to.v[n++] = crossing(plane, a, b);
        } else if (in_b) {
            // The inside corner is passed first here too, so an edge gives the same cut point
            // whichever way it is walked. Two facets sharing the edge therefore meet without a
            // gap.
            to.v[n++] = crossing(plane, b, a);
        }
    }
    // The loop puts out no closing record, so the first one is repeated here. An outline wholly
    // outside stays at n = 0, which the later stages pass through without drawing.
    if (n > 0) {
        to.v[n] = to.v[0];
        ++n;
    }
    to.n = n;
}

// Draws a polygon given in view coordinates. One that lies wholly inside skips the clipping and
// goes straight to the screen.
void draw_view_polygon(Poly& p) {
    if (!polygon_needs_clip(p)) {
        Poly s;
        to_screen(p, s);
        scan_polygon(s);
        return;
    }
    // Two buffers take turns as source and target. The near plane has to come before to_screen;
    // the order of the other four decides how cut points round and which record comes first.
    Poly a, b;
    clip(Plane::near, p, a);
    to_screen(a, b);
    clip(Plane::top, b, a);
    clip(Plane::bottom, a, b);
    clip(Plane::left, b, a);
    clip(Plane::right, a, b);
    scan_polygon(b);
}

// The entry for polygons in world coordinates, used by the sky and ocean rings. It leaves p in
// view coordinates.
void draw_world_polygon(Poly& p) {
    project_polygon(p);
    if (!polygon_visible(p)) return;
    draw_view_polygon(p);
}

// ---------------------------------------------------------------------------
// Facets and texture

int texture_level = 0;

// Seeds the generator from the corner itself, so facets that share a corner and its seed shift it
// by the same amount. One offset goes to all three channels, which changes mainly the brightness.
// The generator is left in its new state.
void jitter_vertex(PolyVertex& v) {
    rng_seed_warm(v.seed);
    const i32 d = w16(jitter_rough(settings.roughness)) >> 5;
    v.red = limit(v.red + d, 0, 255);
    v.green = limit(v.green + d, 0, 255);
    v.blue = limit(v.blue + d, 0, 255);
}

void texture_subdivide(Poly& p);

// Draws a triangle in view coordinates. With texture on, a flat copy goes down first and the
// jittered pieces are painted over it, so pixels that the pieces miss show the mean colour.
void draw_facet(Poly& p) {
    if (!polygon_visible(p)) return;
    if (settings.texture[0] == 0) {
        draw_view_polygon(p);
        return;
    }
    Poly flat = p;
    i32 r = 0, g = 0, b = 0;
    // The closing record is summed too, so the first corner counts twice: reds of 100, 0 and 0
    // give (200 + 2) / 4 = 50.
    for (int i = 0; i < p.n; ++i) r += p.v[i].red, g += p.v[i].green, b += p.v[i].blue;
    for (int i = 0; i < p.n; ++i) {
        flat.v[i].red = (r + p.n / 2) / p.n;
        flat.v[i].green = (g + p.n / 2) / p.n;
        flat.v[i].blue = (b + p.n / 2) / p.n;
    }
    const i32 dither = settings.pixel_dither;
    // Dither is switched off for the flat layer only. The setting is shared with the program's
    // renderer, so it has to be put back.
    settings.pixel_dither = 0;
    draw_view_polygon(flat);
    settings.pixel_dither = dither;
    texture_subdivide(p);
}

// Halves every field, the seed included. The result does not depend on the order of a and b, so
// the triangles on both sides of an edge get the same middle point and the same jitter.
PolyVertex midpoint(const PolyVertex& a, const PolyVertex& b) {
    auto half = [](i32 u, i32 v) { return tdiv(w32(static_cast<i64>(u) + v), 2); };
    PolyVertex c{};
    c.x = half(a.x, b.x);
    c.y = half(a.y, b.y);
    c.depth = half(a.depth, b.depth);
    c.red = half(a.red, b.red);
    c.green = half(a.green, b.green);
    c.blue = half(a.blue, b.blue);
    c.seed = half(a.seed, b.seed);
    // Qualified because PolyVertex is declared outside this namespace, and argument-dependent
    // lookup could also bring in a function of that name from there.
    lit::jitter_vertex(c);
    return c;
}

// Splits a triangle into four until the pieces are small in the picture or the level limit is
// reached, then draws them. It changes p, and needs the three corners and the closing record.
void texture_subdivide(Poly& p) {
    // Leaves before the level is raised, so the count stays balanced with the decrement at the
    // end.
    if (!polygon_visible(p)) return;
    texture_level = texture_level + 1;
    i32 x0 = p.v[0].x, x1 = p.v[0].x, y0 = p.v[0].y, y1 = p.v[0].y, z = p.v[0].depth;
    for (int i = 0; i < p.n; ++i) {
        x0 = at_most(x0, p.v[i].x), x1 = at_least(x1, p.v[i].x);
        y0 = at_most(y0, p.v[i].y), y1 = at_least(y1, p.v[i].y);
        z = at_most(z, p.v[i].depth);
    }
    // The nearest corner sets the size estimate. A triangle reaching behind the camera is measured
    // as if at depth 1 and so splits to the full depth.
    if (z < 1) z = 1;
    const i32 extent = at_least(x1 - x0, y1 - y0);
    // Extent relative to depth, scaled up by the texture setting: an extent of 100 at depth 200
    // with setting 5 gives 3200 / 200 = 16.
    const i32 size = tdiv(w32(static_cast<i64>(extent) << settings.texture[0]), z);
    // The first call runs at level 1, so a limit of 5 splits on levels 1 to 4 and yields at most
    // 256 pieces.
    if (size <= 1 || !(texture_level < settings.texture[1])) {
        draw_view_polygon(p);
    } else {
        // Doubling x, y and depth together leaves the picture position unchanged and gives the
        // halving in midpoint a bit to work with. The pieces keep about the parent's extent at
        // twice the depth, so the size estimate halves with each level.
        for (int i = 0; i < p.n; ++i) {
            p.v[i].x = w32(2LL * p.v[i].x);
            p.v[i].y = w32(2LL * p.v[i].y);
            p.v[i].depth = w32(2LL * p.v[i].depth);
        }
        const PolyVertex P = p.v[0], Q = p.v[1], R = p.v[2];
        const PolyVertex PQ = midpoint(P, Q), QR = midpoint(Q, R), RP = midpoint(R, P);
        // Three corner pieces and then the middle one. Where neighbours overlap on a border, the
        // later piece stays on top, so this order shows in the picture.
        const PolyVertex kids[4][3] = {{P, PQ, RP}, {Q, QR, PQ}, {R, RP, QR}, {PQ, QR, RP}};
        for (const auto& k : kids) {
            Poly t;
            t.n = 4;
            t.v[0] = k[0], t.v[1] = k[1], t.v[2] = k[2], t.v[3] = k[0];
            texture_subdivide(t);
        }
    }
    texture_level = texture_level - 1;
}

// ---------------------------------------------------------------------------
// Trees

struct Point {
    i32 x, y, z;
};
struct Rgb {
    i32 r, g, b;
};

// Only an upper limit is needed, since the callers mask k to a value that is not negative.
Rgb vary_colour(Rgb c, i32 k) { return {at_most(c.r + k, 255), at_most(c.g + k, 255), at_most(c.b + k, 255)}; }

bool tree_along_y = true;  // the tree's plane is parallel to the Y axis

// Moves a point within the tree's upright plane, so that the branch code can work with just a
// horizontal and a vertical offset.
Point moved(Point p, i32 horizontal, i32 up) {
    if (tree_along_y) p.y = w32(static_cast<i64>(p.y) + horizontal);
    else p.x = w32(static_cast<i64>(p.x) + horizontal);
    p.z = w32(static_cast<i64>(p.z) + up);
    return p;
}

// Rounds toward zero on both sides: sign_shift(-7, 1) is -3, where a plain arithmetic shift gives
// -4. Widening first makes the negation of -32768 possible.
int16_t sign_shift(int16_t v, int n) {  // sign(v) * (|v| >> n)
    const i32 a = v < 0 ? -static_cast<i32>(v) : v;
    return w16((v < 0 ? -1 : (v > 0 ? 1 : 0)) * (a >> n));
}

// Draws one branch as a narrow triangle and calls itself for its children. d is the length, e the
// angle in degrees, b the brightness and l the levels still to come. m_, o and r are random values
// that change places on each level, so the levels vary without new draws.
void branch(bool five, Point base, int16_t d, int16_t e, Rgb trunk, Rgb leaf, i32 b, i32 l, i32 m_, i32 o,
            i32 r) {
    // Five children for each branch multiply quickly. Three levels below the first already give 1
    // + 5 + 25 + 125 = 156 triangles.
    if (five && l > 3) l = 3;
    const i32 k = (m_ >> 2) + (o >> 1) + r;
    Rgb own;
    // The outer levels take the leaf colour, the inner ones the trunk colour. The branch keeps the
    // colour it was given, and only the copy handed down is brightened.
    if (l < (five ? 2 : 4)) {
        own = leaf;
        leaf = vary_colour(leaf, k & 15);
    } else {
        own = trunk;
        trunk = vary_colour(trunk, k & 7);
    }
    shade_colour(own.r, own.g, own.b, b);
    // Copied out at once, because the recursive calls overwrite current_colour.
    const i32 colour = current_colour;
    // One correction is enough: a child turns at most 31 + 45 = 76 degrees from an angle already
    // in range.
    if (e < 0) e = w16(e + 360);
    else if (e > 360) e = w16(e - 360);
    const int16_t bx = w16(w32(static_cast<i64>(d) * cos_deg(e)) >> 10);
    const int16_t bz = w16(w32(static_cast<i64>(d) * sin_deg(e)) >> 10);
    if (d == 0) d = 1;  // "taken as 1" from here on (it shows nowhere: such a tree has no extent)
    i32 w;
    if (five) {
        // Half the width at the foot: a 32nd of the length here, a 24th in the other form, so a
        // length of 960 gives 30 or 40. The floor of 8 also catches negative lengths.
        const i32 a = d < 0 ? -static_cast<i32>(d) : d;
        w = (d < 0 ? -1 : 1) * (a >> 5);
    } else {
        w = d / 24;
    }
    if (w < 8) w = 8;
    const i32 H = tdiv(w32(static_cast<i64>(w) * bz), d), I = tdiv(w32(static_cast<i64>(w) * bx), d);
    const Point tips[3] = {moved(base, -H, I), moved(base, bx, bz), moved(base, H, -I)};
    // Each corner has its own seed, used only when draw_facet textures the triangle.
    const i32 seeds[3] = {m_, o, r};
    Poly p;
    p.n = 4;
    for (int i = 0; i < 3; ++i) {
        p.v[i] = PolyVertex{};
        p.v[i].x = tips[i].x, p.v[i].y = tips[i].y, p.v[i].depth = tips[i].z;
        p.v[i].red = red_of(colour), p.v[i].green = green_of(colour), p.v[i].blue = blue_of(colour);
        p.v[i].seed = seeds[i];
    }
    p.v[3] = p.v[0];
    project_polygon(p);
    draw_facet(p);
    if (l <= 0) return;
    const i32 l1 = l - 1;
    if (five) {
        // Children start 3/16, 1/2 and 5/8 of the way along: for bx = 160 the offsets are 30, 80
        // and 100. The products are cut to 16 bits before the shift.
        const Point p1 = moved(base, sign_shift(w16(3 * bx), 4), sign_shift(w16(3 * bz), 4));
        const Point p2 = moved(base, bx / 2, bz / 2);
        const int16_t half = w16(d / 2), three_eighths = sign_shift(w16(3 * d), 3);
        branch(true, p1, half, w16(e + (m_ & 31) + 45), trunk, leaf, b, l1, o, r, m_);
        branch(true, p2, three_eighths, w16(e + (o & 31) + 45), trunk, leaf, b, l1, o, r, m_);
        branch(true, p1, half, w16(e - (r & 31) - 45), trunk, leaf, b, l1, o, r, m_);
        branch(true, p2, three_eighths, w16(e - (d & 31) - 45), trunk, leaf, b, l1, o, r, m_);
        // The last child carries on in the parent's direction, while the other four lean 45 to 76
        // degrees to either side.
        branch(true, moved(base, sign_shift(w16(5 * bx), 3), sign_shift(w16(5 * bz), 3)), three_eighths, e, trunk,
               leaf, b, l1, o, r, m_);
    } else {
        // Both children leave from a third of the way along at three quarters of the length,
        // turned 30 to 61 degrees to either side.
        const Point q = moved(base, bx / 3, bz / 3);
        const int16_t len = sign_shift(w16(3 * d), 2);
        branch(false, q, len, w16(e + (m_ & 31) + 30), trunk, leaf, b, l1, o, r, m_);
        branch(false, q, len, w16(e - (o & 31) - 30), trunk, leaf, b, l1, o, r, m_);
    }
}

// Draws the tree at a world position; note that the height comes first. It relies on cell_distance
// and the haze amount left by the cell being drawn.
void draw_tree(int16_t z, int16_t y, int16_t x, int kind, i32 b) {
    // The seed comes from the position alone, so a tree keeps its shape from one render to the
    // next.
    rng_seed(w32(static_cast<i64>(w32(static_cast<i64>(x) * y)) * z));
    const i32 u = rng_next() + 128, o = rng_next() + 128, t = rng_next() + 128;
    // The base length is 12 to 19 units for a sum that is not negative, times the size setting. A
    // sum of 300 gives 75, then 75 % 8 + 12 = 15, and at size 40 a length of 600.
    const int16_t d = w16(static_cast<i64>((((u + o + t) >> 2) % 8) + 12) * settings.tree_size);
    const Rgb trunk{at_least(0, 64 - (u & 15)), at_least(0, 34 - (o & 15)), at_least(0, 10 - (t & 15))};
    const ColourEntry& e = colour_table.entry[kind];
    // The masked value less 6 runs from -6 to 9, so a leaf channel ends up at most 6 brighter or 9
    // darker than the table entry.
    const Rgb leaf{limit(e.red - ((u & 15) - 6), 0, 255), limit(e.green - ((o & 15) - 6), 0, 255),
                   limit(e.blue - ((t & 15) - 6), 0, 255)};
    // One level fewer for each 1000 units of distance, scaled by the lens: at lens 16 a distance
    // of 2500 leaves 4. The five-way form starts two levels lower because it branches more, and at
    // least one level always remains.
    i32 l = 6 - tdiv(tdiv(16 * cell_distance, settings.lens[1]), 1000);
    if (settings.tree_type == 1) l = l - 2;
    if (l < 1) l = 1;
    // Between 82 and 97 degrees, so the trunk stands nearly upright.
    const int16_t angle = w16(((u + o + t) & 15) + 82);
    const Point3& cam = settings.camera;
    // The foot is moved out to 16 times its offset from the camera, along the same line of sight:
    // with the camera at 100, an x of 110 becomes 260. It still lands in the same place in the
    // picture, while the branches are built in units 16 times finer.
    const Point base{w32(cam.x + 16LL * (x - static_cast<i64>(cam.x))), w32(cam.y + 16LL * (y - static_cast<i64>(cam.y))),
                     w32(cam.z + 16LL * (z - static_cast<i64>(cam.z)))};
    auto abs16 = [](i64 v) { return std::abs(static_cast<i32>(w16(v))); };
    // The tree's plane is set across the longer of the two horizontal offsets, so that it is not
    // seen edge-on.
    tree_along_y = abs16(static_cast<i64>(cam.x) - x) >= abs16(static_cast<i64>(cam.y) - y);
    branch(settings.tree_type == 1, base, d, angle, trunk, leaf, b, l, u, o, t);
}

// ---------------------------------------------------------------------------
// The row window, the terrain cells and the render driver

enum { prev = 0, cur = 1, next = 2 };
// A grid point in view coordinates. The height is the world height, which place_tree and cell_seed
// need after projection.
struct Projected {
    i32 x, y, depth, height;
};
// A row in the files is 516 bytes, which is 258 words. Columns 0 to 256 are used.
int16_t mount[3][258], color[3][258], brite[3][258];
Projected projected[3][258];
std::FILE* files[3];

// Rows outside the grid take the nearest border row, so row -s repeats row 0. Each file is sought
// afresh, so rows can be read in any order.
void read_rows(i32 row, int slot) {
    row = limit(row, 0, 256);
    int16_t* bufs[3] = {mount[slot], color[slot], brite[slot]};
    for (int g = 0; g < 3; ++g) {
        std::fseek(files[g], row * 516L, SEEK_SET);
        const size_t got = std::fread(bufs[g], 1, 516, files[g]);
        (void)got;
    }
}

// Unlike read_rows this keeps the row number as given, so a border row lies at its true place
// outside the grid with the border's heights. Only columns on the step are filled, and the others
// must not be read.
void project_row(i32 row, int slot) {
    for (i32 c = 0; c <= 256; c += settings.poly_step) {
        const i32 h = mount[slot][c];
        const ViewXYZ q = project_vertex(30 * c, 30 * row, h);
        projected[slot][c] = {q.x, q.y, q.depth, h};
    }
}

// All four tables move together, because the drawing code reads heights, colours and projected
// points through the same slot number.
void copy_row(int to, int from) {
    std::memcpy(mount[to], mount[from], sizeof mount[0]);
    std::memcpy(color[to], color[from], sizeof color[0]);
    std::memcpy(brite[to], brite[from], sizeof brite[0]);
    std::memcpy(projected[to], projected[from], sizeof projected[0]);
}

// Depends only on the grid point and its height, so neighbouring cells compute the same seed for a
// shared corner and the texture jitter matches across them. Zero is swapped for a fixed divisor so
// that it still contributes a value.
int16_t cell_seed(i32 column, i32 row, i32 height) {
    const i32 c = column == 0 ? 123 : column, r = row == 0 ? 234 : row, z = height == 0 ? 345 : height;
    return w16(static_cast<i64>(tdiv(123456789, c)) + tdiv(987654321, r) + tdiv(555555555, z));
}

// Column -s at j = 0 is read as column 0 (the program's choice).
i32 west(i32 j) { return j - settings.poly_step < 0 ? 0 : j - settings.poly_step; }

// Averages the four cells that meet at one corner of cell j, using the low byte of each. Corners
// are numbered 0 at (cur, j), 1 at (cur, j + s), 2 at (next, j) and 3 at (next, j + s), the order
// draw_cell uses.
void blend_vertex_colour(int corner, i32 j, i32 b) {
    const i32 s = settings.poly_step;
    struct Cell {
        int row;
        i32 col;
    };
    const Cell table[4][4] = {
        {{cur, j}, {prev, west(j)}, {prev, j}, {cur, west(j)}},
        {{cur, j}, {prev, j}, {prev, j + s}, {cur, j + s}},
        {{cur, j}, {cur, west(j)}, {next, west(j)}, {next, j}},
        {{cur, j}, {cur, j + s}, {next, j}, {next, j + s}},
    };
    i32 r = 0, g = 0, bl = 0;
    for (const Cell& c : table[corner]) {
        const ColourEntry& e = colour_table.entry[low(color[c.row][c.col])];
        r += e.red, g += e.green, bl += e.blue;
    }
    shade_colour(r >> 2, g >> 2, bl >> 2, b);
}

// Mixes five parts of the triangle's own colour with one part from each of three bordering
// triangles. An own channel of 200 among neighbours of 120 gives (1000 + 360) >> 3 = 170.
void blend_facet_colour(int which, i32 j, i32 b) {
    const i32 s = settings.poly_step;
    i32 own, n[3];
    // Triangle 0 owns the high byte and touches low-byte triangles: the other half of its cell,
    // the cell to the west and the next row. Triangle 1 is the mirror of that.
    if (which == 0) {
        own = high(color[cur][j]);
        n[0] = low(color[cur][j]), n[1] = low(color[cur][west(j)]), n[2] = low(color[next][j]);
    } else {
        own = low(color[cur][j]);
        n[0] = high(color[cur][j]), n[1] = high(color[prev][j]), n[2] = high(color[cur][j + s]);
    }
    const ColourEntry& o = colour_table.entry[own];
    i32 r = 5 * o.red, g = 5 * o.green, bl = 5 * o.blue;
    for (i32 k : n) r += colour_table.entry[k].red, g += colour_table.entry[k].green, bl += colour_table.entry[k].blue;
    shade_colour(r >> 3, g >> 3, bl >> 3, b);
}

void place_tree(i32 h, i32 j, int which) {
    if (!settings.draw_trees) return;
    const i32 k = which == 0 ? high(color[cur][j]) : low(color[cur][j]);
    // Colour indexes 56 to 59 carry trees. Subtracting 22 at the call turns them into leaf colour
    // entries 34 to 37.
    if (k < 56 || k > 59) return;
    const i32 s = settings.poly_step;
    int16_t x, y;
    i32 own;
    if (which == 0) {
        // The foot is set in from the triangle's own corner by 8 units for each step of the cell:
        // at step 4 and column 10, x is 300 + 32 = 332.
        x = w16(30 * j + 8 * s), y = w16(30 * (h + s) - 8 * s), own = projected[next][j].height;
    } else {
        x = w16(30 * (j + s) - 8 * s), y = w16(30 * h + 8 * s), own = projected[cur][j + s].height;
    }
    // The mean of the shared diagonal's ends, averaged again with the own corner: ends of 100 and
    // 200 and a corner of 50 give 150, then 100.
    const i32 z = (((projected[cur][j].height + projected[next][j + s].height) >> 1) + own) >> 1;
    const i32 b = which == 0 ? high(brite[cur][j]) : low(brite[cur][j]);
    draw_tree(w16(z), y, x, k - 22, b);
}

// Draws the two triangles of one cell and their trees. cell_haze must have run for this cell,
// because the range test and the shading use what it left.
void draw_cell(i32 h, i32 j) {
    // A positive range keeps only cells up to that distance, a negative one only cells at or
    // beyond it, and zero keeps them all.
    if (settings.render_range > 0 && cell_distance > settings.render_range) return;
    if (settings.render_range < 0 && cell_distance < -settings.render_range) return;
    const i32 s = settings.poly_step;
    const Projected V[4] = {projected[cur][j], projected[cur][j + s], projected[next][j], projected[next][j + s]};
    const int rows[4] = {cur, cur, next, next};
    const i32 grid_rows[4] = {h, h, h + s, h + s}, cols[4] = {j, j + s, j, j + s};
    i32 colours[4] = {};
    // With corner shading the four colours are worked out once, ahead of both triangles. Otherwise
    // each triangle fills them with its own flat colour further down.
    if (settings.gshade) {
        for (int c = 0; c < 4; ++c) {
            const i32 b = low(brite[rows[c]][cols[c]]), k = low(color[rows[c]][cols[c]]);
            if (settings.blend) {
                blend_vertex_colour(c, j, b);
            } else {
                const ColourEntry& e = colour_table.entry[k];
                shade_colour(e.red, e.green, e.blue, b);
            }
            colours[c] = current_colour;
        }
    }
    auto triangle = [&](int which) {  // 0 triangle_C (A, D, C), 1 triangle_B (A, D, B)
        const Projected& A = V[0];
        bool skip = false;
        // Triangles facing away are dropped only while the camera is above the ground. From below,
        // both sides are drawn.
        if (settings.camera_above_ground) {
            // P and Q are picked in opposite roles for the two triangles, so that both normals
            // point to the same side of the surface.
            const Projected& P = which == 0 ? V[3] : V[1];
            const Projected& Q = which == 0 ? V[2] : V[3];
            const i32 e1[3] = {P.x - A.x, P.y - A.y, P.depth - A.depth}, e2[3] = {Q.x - A.x, Q.y - A.y, Q.depth - A.depth};
            auto mul = [](i32 a, i32 b) { return w32(static_cast<i64>(a) * b); };
            // The cross product of two sides, then its product with corner A. The camera is at the
            // origin of view space, so the sign of t tells which side it sees, and zero still
            // draws. Every step wraps to 32 bits, which can decide the sign for distant cells.
            const i32 n0 = w32(static_cast<i64>(mul(e1[1], e2[2])) - mul(e1[2], e2[1]));
            const i32 n1 = w32(static_cast<i64>(mul(e1[2], e2[0])) - mul(e1[0], e2[2]));
            const i32 n2 = w32(static_cast<i64>(mul(e1[0], e2[1])) - mul(e1[1], e2[0]));
            const i32 t = w32(static_cast<i64>(w32(static_cast<i64>(mul(A.x, n0)) + mul(A.y, n1))) + mul(A.depth, n2));
            skip = t > 0;
        }
        if (!skip) {
            if (!settings.gshade) {
                const i32 b = which == 0 ? high(brite[cur][j]) : low(brite[cur][j]);
                const i32 k = which == 0 ? high(color[cur][j]) : low(color[cur][j]);
                if (settings.blend) {
                    blend_facet_colour(which, j, b);
                } else {
                    const ColourEntry& e = colour_table.entry[k];
                    shade_colour(e.red, e.green, e.blue, b);
                }
                // Equal corner colours make the triangle flat and let the scan use solid spans.
                for (i32& c : colours) c = current_colour;
            }
            const int order[2][3] = {{0, 3, 2}, {0, 3, 1}};
            Poly p;
            p.n = 4;
            for (int i = 0; i < 3; ++i) {
                const int c = order[which][i];
                PolyVertex& v = p.v[i];
                v = PolyVertex{};
                v.x = V[c].x, v.y = V[c].y, v.depth = V[c].depth;
                v.red = red_of(colours[c]), v.green = green_of(colours[c]), v.blue = blue_of(colours[c]);
                // Grid positions are used, not view coordinates, so the seed stays the same when
                // the camera moves.
                v.seed = cell_seed(cols[c], grid_rows[c], V[c].height);
            }
            p.v[3] = p.v[0];
            draw_facet(p);
        }
        // Reached even when the triangle itself was skipped, and after the facet, so the tree is
        // painted over its own ground.
        place_tree(h, j, which);
    };
    // Later paint covers earlier paint, so the triangle whose free corner lies deeper goes first.
    if (V[1].depth < V[2].depth) {
        triangle(0);
        triangle(1);
    } else {
        triangle(1);
        triangle(0);
    }
}

// True when all four corners lie beyond the same side of the view. Skipping a cell also skips its
// trees, so a tree that would reach into view from such a cell is not drawn.
bool cell_outside_view(i32 col) {
    const i32 s = settings.poly_step;
    const Projected c[4] = {projected[cur][col], projected[cur][col + s], projected[next][col], projected[next][col + s]};
    bool behind = true, left = true, up = true, right = true, down = true;
    for (const Projected& v : c) {
        behind = behind && v.depth <= 0;
        left = left && v.x <= -v.depth;
        up = up && v.y <= -v.depth;
        right = right && v.x >= v.depth;
        down = down && v.y >= v.depth;
    }
    return behind || left || up || right || down;
}

// Works from both ends toward the camera's column, so that nearer cells cover farther ones. With s
// = 8 and Q = 16 the order is 0, 8, then 248 down to 16. With Q = 256 the first loop alone covers
// the row.
void draw_row(i32 h, i32 Q) {
    const i32 s = settings.poly_step;
    std::vector<i32> columns;
    for (i32 j = 0; j < Q; j += s) columns.push_back(j);
    for (i32 j = 256 - s; j >= Q; j -= s) columns.push_back(j);
    for (i32 j : columns) {
        if (cell_outside_view(j)) continue;
        cell_haze(j, h, mount[cur][j] >> 5);
        draw_cell(h, j);
    }
}

// Sky and ocean rings.
void ring_loop(bool sky, i32 cx, i32 cy, i32 lowest, i32 rise, const ColourEntry& E, i32 b) {
    // Each ring is 1000 wider than the one before, so the radii run 0, 1000, 3000, 6000, 10000,
    // 15000, 21000, 28000 and 36000, which makes eight rings.
    i32 r = 0, w = 0, z_out = sky ? lowest + rise : lowest;
    while (r < 36000) {
        w = w + 1000;
        // The outer height of one ring is the inner height of the next, so the rings join.
        const i32 z_in = z_out;
        // The sky falls in a straight line from lowest + rise overhead to lowest - 1 at radius
        // 36000. For the ocean z_out stays at the lowest level.
        if (sky) z_out = lowest + rise - tdiv(w32(static_cast<i64>(r + w) * rise), 36000) - 1;
        // Haze is sampled at a single point on each radius, on the positive x side, and that
        // colour serves for the whole circle.
        cell_haze((cx + r) >> 5, cy >> 5, z_in >> 5);
        shade_colour(E.red, E.green, E.blue, b);
        i32 inner = current_colour;
        cell_haze((cx + r + w) >> 5, cy >> 5, z_out >> 5);
        shade_colour(E.red, E.green, E.blue, b);
        const i32 outer = current_colour;
        // A coarse flat render gives each ring one colour, which makes its triangles solid.
        if (!settings.gshade && settings.poly_step >= 8) inner = outer;
        // Sectors of 15 degrees; the last one runs from 165 to 180 and closes the circle.
        for (i32 a = -180; a <= 165; a += 15) {
            auto at = [&](i32 angle, i32 radius, i32 z, i32 colour) {
                PolyVertex v{};
                v.x = cx + (w32(static_cast<i64>(cos_deg(static_cast<int16_t>(angle))) * radius) >> 10);
                v.y = cy + (w32(static_cast<i64>(sin_deg(static_cast<int16_t>(angle))) * radius) >> 10);
                v.depth = z;
                v.red = red_of(colour), v.green = green_of(colour), v.blue = blue_of(colour);
                return v;
            };
            // In the innermost ring the radius is 0, so P1 and P2 coincide and only the second
            // triangle has an area.
            const PolyVertex P1 = at(a, r, z_in, inner), P2 = at(a + 15, r, z_in, inner);
            const PolyVertex P3 = at(a + 15, r + w, z_out, outer), P4 = at(a, r + w, z_out, outer);
            Poly t1, t2;
            t1.n = t2.n = 4;
            t1.v[0] = P1, t1.v[1] = P2, t1.v[2] = P4, t1.v[3] = P1;
            t2.v[0] = P2, t2.v[1] = P3, t2.v[2] = P4, t2.v[3] = P2;
            draw_world_polygon(t1);
            draw_world_polygon(t2);
        }
        r = r + w;
    }
}

// A black table entry switches the sky or the ocean off.
bool black(const ColourEntry& e) { return e.red == 0 && e.green == 0 && e.blue == 0; }

void draw_sky() {
    const ColourEntry& E = colour_table.entry[33];
    if (black(E) || settings.render_range != 0) return;
    const Point3& c = settings.camera;
    // Beyond these bounds the sky is left out altogether, while the ocean is kept by clamping its
    // centre to the same horizontal limits.
    if (c.x < -15000 || c.x > 25000 || c.y < -15000 || c.y > 25000 || c.z > 30000) return;
    const i32 lowest = grids.range.lowest;
    i32 d = c.z - lowest;
    if (d < 1000) d = 1000;
    // The dome stands one and a half times the camera's height above the lowest ground, so it
    // stays over the camera: a height of 2000 gives 3000.
    const i32 rise = d * 3 / 2;
    ring_loop(true, c.x, c.y, lowest, rise, E, shading.flat_brightness_display);
}

void draw_ocean() {
    const ColourEntry& E = colour_table.entry[32];
    if (black(E) || settings.render_range != 0) return;
    ring_loop(false, limit(settings.camera.x, -15000, 25000), limit(settings.camera.y, -15000, 25000),
              grids.range.lowest, 0, E, shading.flat_brightness);
}

// The whole render (without the abort polls).
void render_view() {
    // The grids go out to their swap files first, because the rows below are read from those files
    // and not from memory.
    park_mount();
    park_color();
    park_brite();
    files[0] = std::fopen(temp_paths.mount, "rb");
    files[1] = std::fopen(temp_paths.color, "rb");
    files[2] = std::fopen(temp_paths.brite, "rb");
    setup_view();
    // The sky fades into entry 25 and everything after it into entry 26, so the index has to
    // change between the two calls. Sky, ocean and land are painted in that order, from back to
    // front.
    haze_colour_index = 25;
    draw_sky();
    haze_colour_index = 26;
    draw_ocean();
    const i32 s = settings.poly_step;
    auto snap = [s](i32 world) { return limit(tdiv(world, 30), 0, 256) / s * s; };
    const i32 Q = snap(settings.camera.x), R = snap(settings.camera.y);
    // Loaded one place early: the first pass of the loop shifts row -s into prev and row 0 into
    // cur.
    read_rows(-s, cur);
    project_row(-s, cur);
    read_rows(0, next);
    project_row(0, next);
    for (i32 h = 0; h < R; h += s) {
        // prev has to be saved from cur before cur is overwritten.
        copy_row(prev, cur);
        copy_row(cur, next);
        read_rows(h + s, next);
        project_row(h + s, next);
        draw_row(h, Q);
    }
    // The second pass comes from the far border back to the camera's row, so the window is loaded
    // and shifted the other way round. Row R is painted last, over both passes.
    read_rows(256 - s, prev);
    project_row(256 - s, prev);
    read_rows(256, cur);
    project_row(256, cur);
    for (i32 h = 256 - s; h >= R; h -= s) {
        copy_row(next, cur);
        copy_row(cur, prev);
        read_rows(h - s, prev);
        project_row(h - s, prev);
        draw_row(h, Q);
    }
    for (std::FILE*& f : files) std::fclose(f), f = nullptr;
}

}  // namespace lit

// ---------------------------------------------------------------------------

namespace {

// A small generator of test cases (independent of the program's).
struct Cases {
    uint64_t state;
    explicit Cases(uint64_t seed) : state(seed) {}
    // Both ends are included, and lo must not exceed hi. The range is computed in 64 bits so that
    // wide limits do not overflow. Each call uses up one state step, so adding a draw to a test
    // changes all the cases after it.
    int32_t in(int32_t lo, int32_t hi) {  // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<int32_t>(lo + static_cast<int64_t>(z % static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1)));
    }
    // True about once in n calls, at the cost of one draw.
    bool one_in(int n) { return in(0, n - 1) == 0; }
};

lit::Poly to_lit(const Polygon& p) {
    lit::Poly q;
    q.n = p.count;
    for (int i = 0; i < p.count; ++i) q.v[i] = p.v[i];
    return q;
}

Polygon to_program(const lit::Poly& p) {
    Polygon q;
    q.count = static_cast<int16_t>(p.n);
    for (int i = 0; i < p.n && i < polygon_capacity; ++i) q.v[i] = p.v[i];
    return q;
}

// Records equal in every field a stage carries (the spare field is carried by none).
testing::AssertionResult same_records(const Polygon& got, const lit::Poly& want) {
    // The counts must agree before the loop may index both sides by the same number.
    if (got.count != want.n) return testing::AssertionFailure() << "count " << got.count << " want " << want.n;
    for (int i = 0; i < want.n; ++i) {
        const PolyVertex& a = got.v[i];
        const PolyVertex& b = want.v[i];
        if (a.x != b.x || a.y != b.y || a.depth != b.depth || a.red != b.red || a.green != b.green ||
            a.blue != b.blue || a.seed != b.seed)
            return testing::AssertionFailure() << "record " << i << ": (" << a.x << ", " << a.y << ", " << a.depth
                                               << ", " << a.red << ", " << a.green << ", " << a.blue << ", " << a.seed
                                               << ") want (" << b.x << ", " << b.y << ", " << b.depth << ", "
                                               << b.red << ", " << b.green << ", " << b.blue << ", " << b.seed << ")";
    }
    return testing::AssertionSuccess();
}

// Runs `program` and `literal` from the same generator state into a cleared
// picture each and compares the two pictures.
template <typename A, typename B>
testing::AssertionResult same_pictures(A&& program, B&& literal) {
    if (settings.pixel_dither != 0) {
        // The dither tables are made (with random draws) at the first dithered span.
        PackedColour one = 0;
        // Done ahead of saving the generator state. Otherwise the first run would spend random
        // draws on the tables and the second would not, and the two would no longer start alike.
        emit_dithered_span(0, 0, 0, &one);
    }
    const RngState start = rng;
    std::memset(host_video().linear, 0, static_cast<size_t>(picture.width) * picture.height);
    program();
    // Copied out now, because the second run clears and reuses the same picture memory. What stays
    // there afterwards is the literal picture, which later painted_pixels calls count.
    const std::vector<uint8_t> got = picture_pixels();
    rng = start;
    std::memset(host_video().linear, 0, static_cast<size_t>(picture.width) * picture.height);
    literal();
    const std::vector<uint8_t> want = picture_pixels();
    long differ = 0, first = -1;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            if (first < 0) first = static_cast<long>(i);
            ++differ;
        }
    if (differ == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differ << " pixels differ, the first at (" << first % picture.width << ", "
                                       << first / picture.width << ")";
}

PolyVertex corner(Cases& c, int32_t lo, int32_t hi, int32_t depth_lo, int32_t depth_hi) {
    PolyVertex v{};
    v.x = c.in(lo, hi);
    v.y = c.in(lo, hi);
    v.depth = c.in(depth_lo, depth_hi);
    v.red = c.in(0, 255);
    // Some channels are forced to 0 or 255 so that clamping and colour mixing are met at their
    // limits.
    v.green = c.one_in(4) ? 0 : c.in(0, 255);
    v.blue = c.one_in(4) ? 255 : c.in(0, 255);
    v.seed = c.in(-32768, 32767);
    return v;
}

// Adds the closing record that the polygon code expects, hence a count of 4.
Polygon triangle_of(const PolyVertex& a, const PolyVertex& b, const PolyVertex& c) {
    Polygon p;
    p.count = 4;
    p.v[0] = a, p.v[1] = b, p.v[2] = c, p.v[3] = a;
    return p;
}

}  // namespace

class Literal : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        allocate_big_buf();
        // The neutral exposure: shade_colour then adds nothing to the channels.
        colour_table.entry[class_exposure].red = 128;
    }
};

// The stepped edge walk against the accumulator and its division per row:
// slopes of both signs, steep and shallow, colour channels rising and
// falling, chains that already hold rows and chains that reach the frame's
// height.
TEST_F(Literal, EdgeWalkIsTheDivisionPerRow) {
    Cases c(1);
    // Counted to show that the random cases really contain many falling slopes and channels, where
    // truncation toward zero differs from rounding down.
    int falling_slopes = 0, falling_channels = 0;
    for (int driver : {0, 4}) {
        enter_picture(driver);
        for (int n = 0; n < 4000; ++n) {
            // One case in three may be as long as 1100 rows, enough to fill a chain and reach its
            // hold at the frame's height.
            const int32_t top_row = c.in(-300, 900), dy = c.in(1, c.one_in(3) ? 1100 : 20);
            const int32_t top_column = c.in(-1200, 1200);
            const int32_t bottom_column = c.one_in(5) ? top_column : c.in(-1200, 1200);
            const PackedColour top = c.in(0, 0xFFFFFF), bottom = c.one_in(6) ? top : c.in(0, 0xFFFFFF);
            falling_slopes += bottom_column < top_column;
            falling_channels += ((bottom >> 8) & 0xFF) < ((top >> 8) & 0xFF);
            const ScanEdge e{top_column, top_row, top, bottom_column, top_row + dy, bottom};
            const lit::ScanEdge le{top_column, top_row, top, bottom_column, top_row + dy, bottom};
            const int32_t before = c.one_in(2) ? 0 : c.in(1, picture.extent_b - 1);
            scan.chain_a.count = lit::chain_a.count = before;
            walk_edge(e, scan.chain_a);
            lit::walk_edge(le, lit::chain_a);
            ASSERT_EQ(scan.chain_a.count, lit::chain_a.count) << n;
            // Starts one record back, because the walk overwrites the last record already in the
            // chain.
            for (int32_t k = before == 0 ? 0 : before - 1; k < lit::chain_a.count; ++k) {
                ASSERT_EQ(scan.chain_a.column[k], lit::chain_a.column[k]) << n << " row " << k;
                ASSERT_EQ(scan.chain_a.colour[k], lit::chain_a.colour[k]) << n << " row " << k;
            }
        }
    }
    EXPECT_GT(falling_slopes, 2000);
    EXPECT_GT(falling_channels, 2000);
}

// Gouraud spans stepped per channel against lerp_colour at every pixel, and
// lerp_colour against its formula.
TEST_F(Literal, SpanColoursAreTheDivisionPerPixel) {
    Cases c(2);
    std::vector<PackedColour> out(span_capacity);
    for (int n = 0; n < 3000; ++n) {
        // A quarter of the spans are only 1 to 4 pixels long, where the colour step for each pixel
        // is largest.
        const int32_t length = c.one_in(4) ? c.in(1, 4) : c.in(1, span_capacity);
        const PackedColour a = c.in(0, 0xFFFFFF), b = c.one_in(8) ? a : c.in(0, 0xFFFFFF);
        lerp_span(out.data(), length, a, b);
        for (int32_t k = 0; k < length; ++k) {
            ASSERT_EQ(out[k], lit::lerp_colour(k, length, a, b)) << n << " pixel " << k;
            ASSERT_EQ(lerp_colour(k, length, a, b), lit::lerp_colour(k, length, a, b)) << n << " pixel " << k;
        }
    }
}

// Whole polygons in picture coordinates, inside and across the frame, in
// the 200-line mode (a 280-row frame) and at 1024 x 768, plain and dithered.
TEST_F(Literal, ScanConversionGivesTheSamePictures) {
    Cases c(3);
    for (int driver : {0, 4}) {
        for (int32_t dither : {0, 20}) {
            for (int16_t type : {1, 2}) {
                enter_picture(driver);
                settings.pixel_dither = dither;
                settings.pixel_dither_type = type;
                const int32_t w = picture.extent_a, h = picture.extent_b;
                for (int n = 0; n < (driver == 0 ? 40 : 5); ++n) {
                    lit::Poly p;
                    // Between one and eight corners and the closing record, so single points and
                    // two-corner outlines are met too. The corners are random, so outlines may
                    // cross themselves.
                    p.n = c.in(2, 9);
                    for (int i = 0; i + 1 < p.n; ++i) {
                        p.v[i] = corner(c, 0, 0, 1, 1);
                        p.v[i].x = c.in(-w / 4, w + w / 4);
                        p.v[i].y = c.in(-h / 4, h + h / 4);
                    }
                    if (c.one_in(4)) p.v[1].y = p.v[0].y;  // a horizontal edge
                    p.v[p.n - 1] = p.v[0];
                    const Polygon q = to_program(p);
                    ASSERT_TRUE(same_pictures([&] { scan_polygon(q); }, [&] { lit::scan_polygon(p); }))
                        << driver << " " << dither << " " << type << " " << n;
                }
            }
        }
    }
}

// Each clipping stage record for record, and the whole path picture for picture.
TEST_F(Literal, ClippingAndProjectionRecordForRecord) {
    Cases c(4);
    for (int driver : {0, 2}) {
        enter_picture(driver);
        int clipped = 0;
        for (int n = 0; n < 2000; ++n) {
            // The small size gives triangles mostly inside the view, the large one triangles that
            // cross its sides.
            const int32_t r = c.one_in(3) ? 100 : 3000;
            Polygon p = triangle_of(corner(c, -r, r, -300, 2000), corner(c, -r, r, -300, 2000),
                                    corner(c, -r, r, -300, 2000));
            lit::Poly q = to_lit(p);
            ASSERT_EQ(polygon_visible(p), lit::polygon_visible(q)) << n;
            ASSERT_EQ(polygon_needs_clip(p), lit::polygon_needs_clip(q)) << n;
            if (!lit::polygon_visible(q)) continue;
            // Each stage is fed the result of the one before, in the order draw_view_polygon uses,
            // so the first message to appear names the stage that differs.
            Polygon a, b;
            lit::Poly la, lb;
            clip_near(p, a);
            lit::clip(lit::Plane::near, q, la);
            ASSERT_TRUE(same_records(a, la)) << n << " near";
            to_screen(a, b);
            lit::to_screen(la, lb);
            ASSERT_TRUE(same_records(b, lb)) << n << " to_screen";
            clip_top(b, a);
            lit::clip(lit::Plane::top, lb, la);
            ASSERT_TRUE(same_records(a, la)) << n << " top";
            clip_bottom(a, b);
            lit::clip(lit::Plane::bottom, la, lb);
            ASSERT_TRUE(same_records(b, lb)) << n << " bottom";
            clip_left(b, a);
            lit::clip(lit::Plane::left, lb, la);
            ASSERT_TRUE(same_records(a, la)) << n << " left";
            clip_right(a, b);
            lit::clip(lit::Plane::right, la, lb);
            ASSERT_TRUE(same_records(b, lb)) << n << " right";
            clipped += lit::polygon_needs_clip(q);
            if (n % 25 == 0) {
                // Fresh copies, because drawing may change the polygon it is given.
                Polygon again = p;
                lit::Poly lagain = to_lit(p);
                ASSERT_TRUE(same_pictures([&] { draw_view_polygon(again); }, [&] { lit::draw_view_polygon(lagain); }))
                    << n;
            }
        }
        // Guards against a run in which hardly any triangle met a clipping plane.
        EXPECT_GT(clipped, 300);
    }
}

// Facets plain and textured L, M and H, with and without dither, for
// triangles near and far, inside and across the frame.
TEST_F(Literal, FacetsAndTextureGiveTheSamePictures) {
    Cases c(5);
    enter_picture(0);
    for (int32_t texture : {0, 5, 6, 7}) {
        for (int32_t roughness : {0, 50, 400, -90}) {
            settings.texture[0] = settings.texture[1] = texture;
            settings.roughness = roughness;
            settings.pixel_dither = c.one_in(2) ? 0 : 16;
            settings.pixel_dither_type = static_cast<int16_t>(c.in(1, 2));
            for (int n = 0; n < 6; ++n) {
                const int32_t r = c.one_in(2) ? 150 : 1500;
                const int32_t near = c.one_in(3) ? -300 : 80;  // some cross the near plane
                Polygon p = triangle_of(corner(c, -r, r, near, 1500), corner(c, -r, r, 80, 1500),
                                        corner(c, -r, r, 80, 1500));
                // With equal seeds the midpoints inherit the same seed at every level, so all
                // corners receive the same jitter.
                if (c.one_in(3)) p.v[1].seed = p.v[2].seed = p.v[3].seed = p.v[0].seed;
                lit::Poly q = to_lit(p);
                ASSERT_TRUE(same_pictures([&] { draw_facet(p); }, [&] { lit::draw_facet(q); }))
                    << texture << " " << roughness << " " << n;
                EXPECT_EQ(render.texture_level, 0);
            }
        }
    }
}

// Textured facets so large that, doubled down the levels, their pieces'
// picture positions wrap 32 bits (and some just short of it), at the widest
// frame: the same pictures, and the generator left by the same last seeding.
TEST_F(Literal, TextureOfHugeFacetsWrapsAsTheLiteralOne) {
    Cases c(11);
    enter_picture(4);
    settings.texture[0] = settings.texture[1] = 7;
    settings.roughness = 60;
    settings.pixel_dither = 0;
    for (int32_t scale : {1 << 16, 1 << 19, 1 << 20, 1 << 21, 1 << 22}) {
        for (int n = 0; n < 4; ++n) {
            const int32_t near = n % 3 == 0 ? -scale / 4 : scale / 16;  // some cross the near plane
            Polygon p = triangle_of(corner(c, -scale, scale, near, scale), corner(c, -scale, scale, scale / 16, scale),
                                    corner(c, -scale, scale, scale / 16, scale));
            lit::Poly q = to_lit(p);
            RngState after{};
            ASSERT_TRUE(same_pictures(
                [&] {
                    draw_facet(p);
                    // Saved inside the first run, since same_pictures resets the generator before
                    // the second. After the call rng holds the literal run's final state to
                    // compare with.
                    after = rng;
                },
                [&] { lit::draw_facet(q); }))
                << scale << " " << n;
            EXPECT_EQ(after.rng_state, rng.rng_state) << scale << " " << n;
            EXPECT_EQ(after.rng_step, rng.rng_step) << scale << " " << n;
        }
    }
}

// Both tree forms at many places, sizes, distances, lenses and cameras,
// plain and textured.
TEST_F(Literal, TreesGiveTheSamePictures) {
    Cases c(6);
    enter_picture(0);
    view_identity();
    std::memcpy(lit::m, view_matrix.m, sizeof lit::m);
    int drawn = 0;
    for (int n = 0; n < 160; ++n) {
        settings.tree_type = n % 2 ? 1 : 2;
        settings.tree_size = c.one_in(8) ? 0 : (c.one_in(8) ? c.in(-200, 2000) : c.in(10, 120));
        settings.lens[0] = settings.lens[1] = static_cast<int16_t>(c.one_in(3) ? 32 : 16);
        settings.texture[0] = settings.texture[1] = n % 7 == 0 ? 5 : 0;
        // No cell is processed here, so the distance and haze that draw_tree reads are set by
        // hand, equal on both sides.
        pixel.cell_distance = lit::cell_distance = c.in(0, 9000);
        pixel.cell_haze_amount = lit::cell_haze_amount = c.one_in(2) ? 0 : c.in(1, 300000);
        settings.haze = c.in(0, 300);
        const int16_t x = static_cast<int16_t>(c.in(0, 7680)), y = static_cast<int16_t>(c.in(0, 7680));
        const int16_t z = static_cast<int16_t>(c.in(-100, 2000));
        // a camera in front of the tree, off to one side, a little above
        const int32_t away = c.in(150, 900), side = c.in(-400, 400);
        const bool along_x = c.one_in(2);
        settings.camera = along_x ? Point3{x + side, y - away, z + c.in(-40, 200)} : Point3{x - away, y + side, z + c.in(-40, 200)};
        // Heading 0 looks along growing y and 90 along growing x, which matches the side on which
        // the camera was placed.
        settings.heading = static_cast<int16_t>(along_x ? 0 : 90);
        settings.pitch = static_cast<int16_t>(c.in(-10, 30));
        settings.bank = static_cast<int16_t>(c.in(-10, 10));
        setup_view();
        lit::setup_view();
        const int kind = c.in(34, 37), brightness = c.in(0, 255);
        ASSERT_TRUE(same_pictures([&] { draw_tree(z, y, x, kind, brightness); },
                                  [&] { lit::draw_tree(z, y, x, kind, brightness); }))
            << n;
        drawn += painted_pixels() > 0;
    }
    EXPECT_GT(drawn, 100);
}

// The sky and the ocean from cameras high and low, near and far, with the
// flat and the shaded rings.
TEST_F(Literal, SkyAndOceanGiveTheSamePictures) {
    Cases c(7);
    enter_picture(0);
    // No landscape is generated for this test, so the height and brightness that the rings read
    // are set directly.
    grids.range.lowest = 40;
    shading.flat_brightness = 150;
    shading.flat_brightness_display = 190;
    // The two haze colours differ, so using the wrong index would show in the picture.
    colour_table.entry[class_sky_haze] = ColourEntry{0, 230, 230, 250};
    colour_table.entry[class_haze] = ColourEntry{0, 200, 210, 220};
    for (int n = 0; n < 24; ++n) {
        // The ranges go past the limits in draw_sky, so cameras for which the sky is left out are
        // covered as well.
        settings.camera = Point3{c.in(-20000, 30000), c.in(-20000, 30000), c.one_in(5) ? c.in(20000, 40000) : c.in(0, 3000)};
        settings.heading = static_cast<int16_t>(c.in(-180, 180));
        settings.pitch = static_cast<int16_t>(c.in(-30, 30));
        settings.bank = static_cast<int16_t>(c.in(-20, 20));
        settings.gshade = c.in(0, 1);
        settings.poly_step = c.one_in(2) ? 8 : 4;
        settings.haze = c.one_in(4) ? 0 : c.in(1, 3000);
        setup_view();
        lit::setup_view();
        ASSERT_TRUE(same_pictures(
            [] {
                pixel.haze_colour_index = 25;
                draw_sky();
                pixel.haze_colour_index = 26;
                draw_ocean();
            },
            [] {
                lit::haze_colour_index = 25;
                lit::draw_sky();
                lit::haze_colour_index = 26;
                lit::draw_ocean();
            }))
            << n;
    }
}

// The matrix for whole angles all round, and projections of points near and far.
TEST_F(Literal, ViewTransformAndProjection) {
    Cases c(8);
    for (int n = 0; n < 20000; ++n) {
        // Angles beyond a full turn check that sine and cosine are used in the same way outside
        // the usual range.
        settings.heading = static_cast<int16_t>(c.in(-400, 400));
        settings.pitch = static_cast<int16_t>(c.in(-400, 400));
        settings.bank = static_cast<int16_t>(c.in(-400, 400));
        setup_view();
        lit::setup_view();
        ASSERT_EQ(std::memcmp(view_matrix.m, lit::m, sizeof lit::m), 0) << settings.heading << " " << settings.pitch << " " << settings.bank;
        settings.lens[0] = static_cast<int16_t>(c.in(1, 64));
        settings.camera = Point3{c.in(-50000, 50000), c.in(-50000, 50000), c.in(-5000, 40000)};
        const int32_t X = c.in(-1000000, 1000000), Y = c.in(-1000000, 1000000), Z = c.in(-40000, 40000);
        const ViewPoint got = project_vertex(X, Y, Z);
        const lit::ViewXYZ want = lit::project_vertex(X, Y, Z);
        ASSERT_EQ(got.x, want.x) << n;
        ASSERT_EQ(got.y, want.y) << n;
        ASSERT_EQ(got.depth, want.depth) << n;
    }
}

// Distances and haze amounts near and far, and the colour conversion.
TEST_F(Literal, PixelColourForManyPointsAndColours) {
    Cases c(9);
    for (int n = 0; n < 20000; ++n) {
        settings.camera = Point3{c.in(-40000, 60000), c.in(-40000, 60000), c.in(-2000, 40000)};
        settings.haze = c.one_in(5) ? 0 : c.in(1, 10000);
        grids.range.lowest = c.in(-500, 3000);
        const int32_t a = c.in(-1500, 2500), b = c.in(-1500, 2500), h = c.in(-100, 1200);
        cell_haze(a, b, h);
        lit::cell_haze(a, b, h);
        ASSERT_EQ(pixel.cell_distance, lit::cell_distance) << n;
        ASSERT_EQ(pixel.cell_haze_amount, lit::cell_haze_amount) << n;
        pixel.haze_colour_index = lit::haze_colour_index = c.one_in(2) ? 25 : 26;
        colour_table.entry[pixel.haze_colour_index] = ColourEntry{0, uint8_t(c.in(0, 255)), uint8_t(c.in(0, 255)), uint8_t(c.in(0, 255))};
        colour_table.entry[class_exposure].red = static_cast<uint8_t>(c.one_in(3) ? 128 : c.in(0, 255));
        // Red and brightness go beyond a byte to exercise the masking at the start of
        // shade_colour.
        const int32_t r = c.in(-300, 600), g = c.in(0, 255), bl = c.in(0, 255), br = c.in(0, 511);
        shade_colour(r, g, bl, br);
        lit::shade_colour(r, g, bl, br);
        ASSERT_EQ(pixel.current_colour, lit::current_colour) << n;
    }
}

// ---------------------------------------------------------------------------
// Whole renders of the relief landscape

int32_t limit_to_grid(int32_t v) { return v < 0 ? 0 : (v > 256 ? 256 : v); }

class LiteralRender : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        allocate_work_buffers();
        build_relief_scene();
        start_up_view();
        colour_table.entry[class_exposure].red = 128;
    }
};

TEST_F(LiteralRender, WholeRendersGiveTheSamePictures) {
    struct Case {
        int driver;
        // The trees column is 0 for none and otherwise the tree type.
        int32_t step, texture, gshade, blend, trees, dither;
        int16_t dither_type;
        int32_t dx, dy, dz;  // camera moved from the start-up view
        // A heading of 999 keeps all three start-up angles.
        int16_t heading, pitch, bank, lens;
        int32_t range;
    };
    const Case cases[] = {
        // drv step tex gs bl trees dith type   dx     dy    dz   head pitch bank lens range
        {0, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 999, 999, 999, 16, 0},
        {0, 4, 0, 1, 1, 1, 0, 1, 0, 0, 0, 999, 999, 999, 16, 0},
        {0, 2, 0, 0, 1, 2, 0, 1, 0, 0, 0, 999, 999, 999, 16, 0},
        {0, 4, 5, 1, 0, 0, 12, 1, 0, 0, 0, 999, 999, 999, 32, 0},
        {0, 8, 7, 0, 0, 1, 0, 1, -2500, -4000, -600, 40, -12, 8, 16, 0},
        {0, 2, 0, 1, 0, 0, 20, 2, 1500, -6000, 300, -130, -25, -5, 16, 0},
        {0, 4, 0, 0, 0, 2, 0, 1, -5000, -3000, -700, 70, -5, 0, 20, 5000},
        {0, 4, 0, 1, 1, 0, 0, 1, -1500, -2500, -200, 170, -10, 0, 16, -3000},
        {0, 8, 0, 0, 0, 0, 0, 1, 0, 0, -1500, 999, 999, 999, 16, 0},  // below the ground
        {2, 4, 0, 1, 0, 1, 0, 1, -1000, -2000, 0, 999, 999, 999, 16, 0},
        {1, 8, 6, 0, 1, 2, 0, 1, 0, -500, 0, 999, 999, 999, 16, 0},
        {4, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 999, 999, 999, 16, 0},
        {0, 4, 7, 1, 0, 2, 0, 1, 0, -1200, -300, 999, 999, 999, 16, 0},
    };
    for (const Case& k : cases) {
        // Puts the view back to its start, so the camera moves below do not add up from case to
        // case.
        start_up_view();
        settings.poly_step = k.step;
        settings.texture[0] = settings.texture[1] = k.texture;
        settings.gshade = k.gshade;
        settings.blend = k.blend;
        settings.draw_trees = k.trees != 0;
        settings.tree_type = k.trees ? k.trees : 1;
        settings.tree_size = 40;
        settings.pixel_dither = k.dither;
        settings.pixel_dither_type = k.dither_type;
        settings.render_range = k.range;
        settings.lens[0] = settings.lens[1] = k.lens;
        settings.camera.x += k.dx;
        settings.camera.y += k.dy;
        settings.camera.z += k.dz;
        if (k.heading != 999) settings.heading = k.heading, settings.pitch = k.pitch, settings.bank = k.bank;
        // The heights must be in memory for the cell lookup below, and are put away again
        // afterwards.
        make_mount_resident();
        const int32_t cx = settings.camera.x / 30, cy = settings.camera.y / 30;
        // A camera outside the grid counts as not above the ground, which turns off the dropping
        // of triangles that face away.
        settings.camera_above_ground =
            !(cx < 0 || cx > 256 || cy < 0 || cy > 256 || cell(grids.mount, cy, cx) >= settings.camera.z);
        park_mount();
        enter_picture(k.driver);
        setup_view();
        ASSERT_TRUE(same_pictures([] { EXPECT_EQ(render_view(), 1); }, [] { lit::render_view(); }))
            << "step " << k.step << " texture " << k.texture << " camera " << settings.camera.x << " "
            << settings.camera.y << " " << settings.camera.z;
        EXPECT_GT(painted_pixels(), 0);
    }
}

// Random cameras, angles, lenses and settings over the relief: low cameras
// whose cells cross the near plane, steep and rolled views, both tree forms,
// textures, haze and exposure.
TEST_F(LiteralRender, RandomViewsGiveTheSamePictures) {
    Cases c(10);
    long painted = 0;
    for (int n = 0; n < 24; ++n) {
        start_up_view();
        settings.poly_step = c.one_in(3) ? 8 : (c.one_in(2) ? 4 : 2);
        settings.texture[0] = settings.texture[1] = c.one_in(4) ? c.in(5, 7) : 0;
        settings.gshade = c.in(0, 1);
        settings.blend = c.in(0, 1);
        settings.draw_trees = c.in(0, 1);
        settings.tree_type = c.in(1, 2);
        settings.tree_size = c.in(5, 80);
        settings.pixel_dither = c.one_in(3) ? c.in(1, 30) : 0;
        settings.pixel_dither_type = static_cast<int16_t>(c.in(1, 2));
        settings.render_range = c.one_in(5) ? c.in(-6000, 6000) : 0;
        settings.lens[0] = settings.lens[1] = static_cast<int16_t>(c.one_in(3) ? c.in(8, 48) : 16);
        settings.haze = c.one_in(4) ? 0 : c.in(1, 1500);
        settings.roughness = c.in(0, 200);
        colour_table.entry[class_exposure].red = static_cast<uint8_t>(c.in(90, 170));
        const int32_t x = c.in(-1500, 9000), y = c.in(-1500, 9000);
        make_mount_resident();
        // The camera's height is taken from the nearest grid point when it stands outside the
        // landscape, while the flag below uses the unclamped position.
        const int32_t gx = limit_to_grid(x / 30), gy = limit_to_grid(y / 30);
        settings.camera = Point3{x, y, cell(grids.mount, gy, gx) + (c.one_in(4) ? c.in(-200, 40) : c.in(40, 2500))};
        settings.camera_above_ground =
            !(x / 30 < 0 || x / 30 > 256 || y / 30 < 0 || y / 30 > 256 || cell(grids.mount, y / 30, x / 30) >= settings.camera.z);
        park_mount();
        settings.heading = static_cast<int16_t>(c.in(-180, 180));
        settings.pitch = static_cast<int16_t>(c.one_in(6) ? c.in(-90, 90) : c.in(-40, 10));
        settings.bank = static_cast<int16_t>(c.one_in(6) ? c.in(-180, 180) : c.in(-15, 15));
        enter_picture(c.one_in(6) ? 1 : 0);
        setup_view();
        ASSERT_TRUE(same_pictures([] { EXPECT_EQ(render_view(), 1); }, [] { lit::render_view(); }))
            << n << ": camera " << settings.camera.x << " " << settings.camera.y << " " << settings.camera.z
            << " angles " << settings.heading << " " << settings.pitch << " " << settings.bank;
        // Counts views that show a real amount of picture. More than 16 of the 24 must do so,
        // since two empty pictures would also compare equal.
        painted += painted_pixels() > 1000;
    }
    EXPECT_GT(painted, 16);
}
