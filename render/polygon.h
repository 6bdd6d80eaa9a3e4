// The polygon pipeline: polygons in view (or world) coordinates are tested
// against the view frustum, clipped against the near plane and the four
// picture edges, divided by depth into picture coordinates, optionally
// textured by recursive subdivision, and scan converted into coloured spans
// that go straight to the picture through the palette mapping.
//
// Picture coordinates are those of the projection frame: extent A columns by
// extent B rows of the current picture driver. Frame rows outside the picture
// (the 200- and 400-line modes show only the middle band) are dropped when a
// span is drawn.
#pragma once

#include <cstdint>

#include "image/pixel_colour.h"

// ---------------------------------------------------------------------------
// Types

// One vertex; x, y, depth are world X, Y, Z, view x, y, depth, or picture
// column, row and the view depth kept, depending on the stage. A plain
// record without start values, so that working polygons cost nothing to
// make: `PolyVertex{}` is all zeros.
struct PolyVertex {
    int32_t x, y, depth;
    int32_t spare;  // not carried by any stage
    int32_t red, green, blue;  // 0..255
    int32_t seed;   // texture seed, interpolated by clipping like the rest
};
static_assert(sizeof(PolyVertex) == 32);

// A triangle clipped by the near plane and the four picture edges reaches
// 8 vertices, 9 records with the closing copy. Clipping appends at most two
// records per edge, so rounding that leaves a clipped piece slightly
// non-convex could ask for more: appends past the capacity are dropped.
constexpr int polygon_capacity = 16;

// A closed vertex list: the last record repeats the first (a triangle has
// count 4; its edges are (0,1), (1,2), (2,3)). Records past the count are
// not read.
struct Polygon {
    int16_t count = 0;
    PolyVertex v[polygon_capacity];
};

// The closed triangle (a, b, c, a).
inline Polygon closed_triangle(const PolyVertex& a, const PolyVertex& b, const PolyVertex& c) {
    Polygon p;
    p.count = 4;
    p.v[0] = a;
    p.v[1] = b;
    p.v[2] = c;
    p.v[3] = a;
    return p;
}

// Whether p is such a closed triangle: four records, the last the first's.
inline bool is_closed_triangle(const Polygon& p) {
    const PolyVertex &a = p.v[0], &b = p.v[3];
    return p.count == 4 && a.x == b.x && a.y == b.y && a.depth == b.depth && a.red == b.red &&
           a.green == b.green && a.blue == b.blue && a.seed == b.seed;
}

// Scan conversion records.
struct ScanVertex {
    int32_t row = 0, column = 0;
    PackedColour colour = 0;
};
// A record's colour packed as the scan converter takes it.
inline PackedColour packed_colour(const PolyVertex& v) { return (v.red << 16) | (v.green << 8) | v.blue; }
struct ScanEdge {
    int32_t top_column = 0, top_row = 0;
    PackedColour top_colour = 0;
    int32_t bottom_column = 0, bottom_row = 0;  // top_row < bottom_row
    PackedColour bottom_colour = 0;
};
constexpr int scan_edge_capacity = 16;
constexpr int chain_capacity = 1024;  // rows of the tallest frame
constexpr int span_capacity = 1024;   // pixels of the widest frame

// One boundary of the polygon; entry k belongs to picture row top + k.
struct EdgeChain {
    int16_t column[chain_capacity] = {};
    PackedColour colour[chain_capacity] = {};
    int32_t count = 0;
};

// The scan converter's work areas, reused by every polygon.
struct ScanState {
    ScanVertex list[polygon_capacity];
    int32_t list_length = -1;  // -1 between polygons
    ScanEdge edge[scan_edge_capacity];
    int32_t edge_count = 0;
    EdgeChain chain_a, chain_b;
    int32_t top = 0;                  // the polygon's topmost row
    PackedColour span[span_capacity];  // colours of one span, then its palette indices
    bool undithered = false;           // the flat pass under a texture: no dithering
};
// `scan` is a part of the layer's record (render/state.h).

// A render shared out over processes gives each a band of picture rows, one
// after another down the picture, as much work in each as a rough look at
// the view foresees. Every band draws every cell in the same order and keeps
// only its own rows, so that the picture is the one a single process draws.
// A dry band draws nothing and skips nothing (it finds the generator's and
// the pixel colour's state at the end of a row).
struct BandState {
    int32_t count = 1;  // bands of the render; 1: all rows, the picture's own way
    int32_t index = 0;  // the band whose cells it draws
    int32_t first_row = 0;  // the band's picture rows: first_row to end_row - 1
    int32_t end_row = INT32_MAX;
    bool dry = false;
    bool polls = true;   // asks whether the person stops the render
    int32_t piece = -1;  // a shared render's: its piece of the rows (BandPiece)
};
// `band` is a part of the layer's record (render/state.h), with band_owns,
// whether this band draws a picture row.
// No row of this band lies in frame rows first..last (or the band is dry).
bool band_misses(int32_t first_frame_row, int32_t last_frame_row);
// The same for a polygon in view coordinates and whatever its subdivision
// draws; false when some vertex is not in front of the camera.
bool band_misses_view_polygon(const Polygon& p);

// ---------------------------------------------------------------------------
// Frustum tests (view coordinates: inside when depth > 0, |x| < depth, |y| < depth)

bool polygon_visible(const Polygon& p);     // false when wholly outside one frustum plane
bool polygon_needs_clip(const Polygon& p);  // true when some record is not strictly inside

// ---------------------------------------------------------------------------
// Projection and clipping

void project_polygon(Polygon& p);  // world points to view coordinates, in place
// Picture coordinates; a depth of 0 in `from` is first made 1.
void to_screen(Polygon& from, Polygon& to);
// One Sutherland-Hodgman pass each; a polygon wholly outside gets count <= 1.
void clip_near(const Polygon& from, Polygon& to);    // view: depth > 0, cut at depth 1
void clip_top(const Polygon& from, Polygon& to);     // picture: row >= 0
void clip_bottom(const Polygon& from, Polygon& to);  // row < extent B
void clip_left(const Polygon& from, Polygon& to);    // column >= 0
void clip_right(const Polygon& from, Polygon& to);   // column < extent A

// The scan record to_screen and scan_polygon make of a vertex in front of the camera (depth > 0).
ScanVertex screen_record(const PolyVertex& v);
// A visible polygon in view coordinates: clipped when needed, projected, filled.
void draw_view_polygon(Polygon& p);
// A polygon of world points: projected in place (the caller's polygon is
// overwritten), dropped when invisible, else drawn as above.
void draw_world_polygon(Polygon& p);

// ---------------------------------------------------------------------------
// Facets and texture

// A triangle in view coordinates: plain, or flat in its average colour and
// then subdivided with jittered midpoint colours (texture L, M, H). Corners
// whose picture positions are known already may be given: bit i of
// `inside` for corner i inside the view, at row[i] and column[i].
struct KnownCorners {
    int32_t row[3] = {}, column[3] = {};
    uint8_t inside = 0;
};
void draw_facet(Polygon& p, const KnownCorners* known = nullptr);
void texture_subdivide(Polygon& p);  // recursive; doubles p's coordinates when it splits
void jitter_vertex(PolyVertex& v);   // colour shifted by a roughness jitter seeded by v.seed

// ---------------------------------------------------------------------------
// Scan conversion and spans

void scan_polygon(const Polygon& p);  // picture coordinates, convex, closed
// What scan_polygon gives for the closed triangle (a, b, c, a), from its
// scan records.
void scan_triangle(const ScanVertex& a, const ScanVertex& b, const ScanVertex& c);
void build_edges();                   // scan list to edge table, horizontal edges dropped
void sort_edges();                    // by top row, top column, bottom column
void walk_edge(const ScanEdge& e, EdgeChain& chain);
void fill_spans();
// One row of the frame, ends limited to the frame; rows off the picture are dropped.
void draw_span(int32_t row, int32_t first, int32_t last, PackedColour c_first, PackedColour c_last);
// c0 + k/n of the way to c1, per channel, truncating; c0 when n is 0.
PackedColour lerp_colour(int32_t k, int32_t n, PackedColour c0, PackedColour c1);
// out[k] = lerp_colour(k, n, c0, c1) for k = 0..n - 1, stepped without a division per pixel.
void lerp_span(PackedColour* out, int32_t n, PackedColour c0, PackedColour c1);
