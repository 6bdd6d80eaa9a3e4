// Terrain cells: two triangles per cell, farther one first, back faces
// dropped while the camera is above the ground, flat or Gouraud colours,
// optionally blended with the neighbouring cells' classes.
#include "core/colour_table.h"
#include "core/exact.h"
#include "core/settings.h"
#include "image/state.h"
#include "render/view.h"

namespace {

// The cast to unsigned comes first, so a negative value brings no sign bits down: for -2, stored
// as 0xFFFE, the high byte is 255 and the low byte 254.
int high_byte(int16_t v) { return (static_cast<uint16_t>(v) >> 8) & 0xFF; }
int low_byte(int16_t v) { return static_cast<uint16_t>(v) & 0xFF; }

// The mask keeps the index within 0 to 255 whatever class is passed in.
const ColourEntry& entry_of(int k) { return colour_table.entry[k & 0xFF]; }

// Column j - s lies outside the row at j = 0: the cell at column 0 stands in.
int32_t west(int32_t j, int32_t s) { return j - s < 0 ? 0 : j - s; }

// One cell's corners, in the order draw_cell fills them: A and B on the current row at columns j
// and j + s, C and D below them on the next row. The screen pointers are null where the window has
// no screen row, so they need a test before use.
struct Corners {
    const ProjectedVertex* v[4];  // A, B, C, D
    ScreenVertex* screen[4];
    int32_t column[4];
    int32_t row[4];
};

// The triangles' corner lists and edge vectors.
constexpr int triangle_corners[2][3] = {
    {0, 3, 2},  // triangle_C: A, D, C
    {0, 3, 1},  // triangle_B: A, D, B
};

// Takes the normal as the cross product e1 x e2 and dots it with corner A, the camera being the
// origin of the projected coordinates. The edge order differs between the two triangles so that
// both normals of a flat cell point the same way; swapping e1 and e2 for one of them would flip
// its test. An edge-on triangle gives t = 0 and is kept.
bool faces_away(const Corners& c, int which) {
    const ProjectedVertex& a = *c.v[0];
    // triangle_C: e1 = D - A, e2 = C - A; triangle_B: e1 = B - A, e2 = D - A
    const ProjectedVertex& p = which == triangle_C ? *c.v[3] : *c.v[1];
    const ProjectedVertex& q = which == triangle_C ? *c.v[2] : *c.v[3];
    const int32_t e1x = sub32(p.x, a.x), e1y = sub32(p.y, a.y), e1d = sub32(p.depth, a.depth);
    const int32_t e2x = sub32(q.x, a.x), e2y = sub32(q.y, a.y), e2d = sub32(q.depth, a.depth);
    const int32_t nx = sub32(mul32(e1y, e2d), mul32(e1d, e2y));
    const int32_t ny = sub32(mul32(e1d, e2x), mul32(e1x, e2d));
    const int32_t nd = sub32(mul32(e1x, e2y), mul32(e1y, e2x));
    const int32_t t = add32(add32(mul32(a.x, nx), mul32(a.y, ny)), mul32(a.depth, nd));
    return t > 0;
}

// draw_facet of a textured triangle, with the picture positions of its
// corners inside the view, found once for the six facets at each. (Apart
// from the plain triangles' path, which keeps its registers.)
[[gnu::noinline]] void draw_textured_facet(Polygon& p, const Corners& c, int which) {
    KnownCorners known;
    for (int i = 0; i < 3; ++i) {
        const int k = triangle_corners[which][i];
        if (!c.screen[k]) continue;
        const ScreenVertex& sv = screen_vertex(*c.screen[k], *c.v[k]);
        if (!sv.inside) continue;
        known.row[i] = sv.row;
        known.column[i] = sv.column;
        // Bit i counts within the triangle, not the cell: for triangle_C, bit 2 stands for corner
        // C. A corner without a screen row or outside the view leaves its bit unset.
        known.inside = static_cast<uint8_t>(known.inside | 1 << i);
    }
    draw_facet(p, &known);
}

void draw_triangle(int32_t h, int32_t j, const Corners& c, int which, PackedColour (&colours)[4]) {
    const RowWindow& w = render.window;
    if (!settings.camera_above_ground || !faces_away(c, which)) {
        if (!settings.gshade) {
            const int16_t col = w.color[row_current][j];
            const int16_t bri = w.brite[row_current][j];
            // Each cell packs two values in a word: triangle_C reads the high byte, triangle_B the
            // low one.
            const int b = which == triangle_C ? high_byte(bri) : low_byte(bri);
            const int k = which == triangle_C ? high_byte(col) : low_byte(col);
            if (settings.blend) {
                blend_facet_colour(which, j, b);
            } else {
                const ColourEntry& e = entry_of(k);
                shade_colour(e.red, e.green, e.blue, b);
            }
            // Flat shading overwrites all four colours, including those left by the cell's other
            // triangle, so the code below can treat flat and Gouraud alike.
            for (PackedColour& pc : colours) pc = pixel.current_colour;
        }
        const bool textured = settings.texture[0] != 0;  // seeds are read by the texture only
        // Testing A and C is enough, since B shares A's screen row and D shares C's.
        if (!textured && c.screen[0] && c.screen[2]) {
            // Wholly inside the view: visible, no clipping, and the picture
            // positions of its corners are already known.
            const ScreenVertex* sv[3];
            bool inside = true;
            // Stops at the first corner outside, leaving later sv entries unset; they are read
            // below only if all three were inside.
            for (int i = 0; i < 3 && inside; ++i) {
                const int k = triangle_corners[which][i];
                sv[i] = &screen_vertex(*c.screen[k], *c.v[k]);
                inside = sv[i]->inside;
            }
            if (inside) {
                ScanVertex s[3];
                for (int i = 0; i < 3; ++i) {
                    const PackedColour pc = colours[triangle_corners[which][i]];
                    s[i] = ScanVertex{sv[i]->row, sv[i]->column, pc & 0xFFFFFF};
                }
                scan_triangle(s[0], s[1], s[2]);
                // The early return skips the call at the end of the function, so the tree has to
                // be placed here.
                place_tree(h, j, which);
                return;
            }
        }
        PolyVertex corners[3];
        for (int i = 0; i < 3; ++i) {
            const int k = triangle_corners[which][i];
            const ProjectedVertex& pv = *c.v[k];
            PolyVertex& v = corners[i];
            v.x = pv.x;
            v.y = pv.y;
            v.depth = pv.depth;
            v.spare = 0;
            v.red = (colours[k] >> 16) & 0xFF;
            v.green = (colours[k] >> 8) & 0xFF;
            v.blue = colours[k] & 0xFF;
            // The seed depends on the corner's grid position and height, not on the triangle, so
            // facets meeting at a corner agree on it.
            v.seed = textured ? cell_seed(c.column[k], c.row[k], pv.height) : 0;
        }
        Polygon p = closed_triangle(corners[0], corners[1], corners[2]);
        if (textured)
            draw_textured_facet(p, c, which);
        else
            draw_facet(p);
    }
    place_tree(h, j, which);  // also for a back face
}

}  // namespace

namespace {

// Zero would be a division by zero, so 123 stands in for column 0 and 234 for row 0.
constexpr int32_t column_term(int32_t column) { return div32(123456789, column == 0 ? 123 : column); }
constexpr int32_t row_term(int32_t row) { return div32(987654321, row == 0 ? 234 : row); }

// The first two terms for the grid's columns and rows, made once: a
// textured facet asks for three seeds, and the divisions were its dearest part.
struct SeedTerms {
    // Indices run from 0 to 256 inclusive, hence 257 entries.
    int32_t column[257] = {}, row[257] = {};
    constexpr SeedTerms() {
        for (int32_t i = 0; i <= 256; ++i) {
            column[i] = column_term(i);
            row[i] = row_term(i);
        }
    }
};
constexpr SeedTerms seed_terms{};

}  // namespace

// Sums three quotients and keeps 16 bits. Column, row and height all 100 give 1234567 + 9876543 +
// 5555555 = 16666665, which wraps to 20521. Positions off the grid go through the same formulas
// directly, so the table changes the cost and not the result.
int16_t cell_seed(int32_t column, int32_t row, int32_t height) {
    const bool on_grid = column >= 0 && column <= 256 && row >= 0 && row <= 256;
    const int32_t c = on_grid ? seed_terms.column[column] : column_term(column);
    const int32_t r = on_grid ? seed_terms.row[row] : row_term(row);
    const int32_t z = height == 0 ? 345 : height;
    return wrap16(add32(add32(c, r), div32(555555555, z)));
}

// Averages the low-byte classes of the four cells around a corner. Corner D of one cell and corner
// C of its eastern neighbour pick the same four cells, so the colour runs on across the shared
// edge. The row must be readable at j + s; at column 0 the western cells are replaced by those of
// column 0, which then count twice.
void blend_vertex_colour(int corner, int32_t j, int32_t brightness) {
    const RowWindow& w = render.window;
    const int32_t s = settings.poly_step;
    const int16_t* prev = w.color[row_previous];
    const int16_t* cur = w.color[row_current];
    const int16_t* next = w.color[row_next];
    const int32_t jw = west(j, s), je = j + s;
    int16_t cells[4];
    switch (corner) {
        case 0: cells[0] = cur[j]; cells[1] = prev[jw]; cells[2] = prev[j]; cells[3] = cur[jw]; break;
        case 1: cells[0] = cur[j]; cells[1] = prev[j]; cells[2] = prev[je]; cells[3] = cur[je]; break;
        case 2: cells[0] = cur[j]; cells[1] = cur[jw]; cells[2] = next[jw]; cells[3] = next[j]; break;
        default: cells[0] = cur[j]; cells[1] = cur[je]; cells[2] = next[j]; cells[3] = next[je]; break;
    }
    int32_t red = 0, green = 0, blue = 0;
    for (int16_t v : cells) {
        const ColourEntry& e = entry_of(low_byte(v));
        red += e.red;
        green += e.green;
        blue += e.blue;
    }
    shade_colour(red >> 2, green >> 2, blue >> 2, brightness);
}

// Mixes the triangle's own class, weighted 5, with the three triangles sharing its edges, weighted
// 1 each; the total of 8 is why the sums are shifted by 3. An own red of 200 among neighbours of
// 40 gives (1000 + 120) >> 3 = 140.
void blend_facet_colour(int which, int32_t j, int32_t brightness) {
    const RowWindow& w = render.window;
    const int32_t s = settings.poly_step;
    const int16_t here = w.color[row_current][j];
    int own, n[3];
    if (which == triangle_C) {
        own = high_byte(here);
        // The diagonal borders this cell's other triangle; the west and next-row edges border
        // triangle_B of those cells, hence low bytes throughout.
        n[0] = low_byte(here);
        n[1] = low_byte(w.color[row_current][west(j, s)]);
        n[2] = low_byte(w.color[row_next][j]);
    } else {
        own = low_byte(here);
        n[0] = high_byte(here);
        n[1] = high_byte(w.color[row_previous][j]);
        n[2] = high_byte(w.color[row_current][j + s]);
    }
    const ColourEntry& o = entry_of(own);
    int32_t red = 5 * o.red, green = 5 * o.green, blue = 5 * o.blue;
    for (int k : n) {
        const ColourEntry& e = entry_of(k);
        red += e.red;
        green += e.green;
        blue += e.blue;
    }
    shade_colour(red >> 3, green >> 3, blue >> 3, brightness);
}

// Expects the row window and pixel.cell_distance to be set for this cell. A render range of 0
// means no limit, and 50 drops cells farther than 50.
void draw_cell(int32_t h, int32_t j) {
    const int32_t range = settings.render_range;
    if (range > 0 && pixel.cell_distance > range) return;
    // A negative range inverts the test: -50 keeps cells at distance 50 or more. Widening before
    // the negation avoids overflow for the smallest 32-bit value.
    if (range < 0 && pixel.cell_distance < -static_cast<int64_t>(range)) return;

    const RowWindow& w = render.window;
    const int32_t s = settings.poly_step;
    const ProjectedVertex* cur = w.projected[row_current];
    const ProjectedVertex* nxt = w.projected[row_next];
    ScreenVertex* scur = w.screen[row_current];
    ScreenVertex* snxt = w.screen[row_next];
    const Corners c{{&cur[j], &cur[j + s], &nxt[j], &nxt[j + s]},
                    {scur ? &scur[j] : nullptr, scur ? &scur[j + s] : nullptr, snxt ? &snxt[j] : nullptr,
                     snxt ? &snxt[j + s] : nullptr},
                    {j, j + s, j, j + s},
                    {h, h, h + s, h + s}};

    PackedColour colours[4] = {};
    if (settings.gshade) {
        for (int k = 0; k < 4; ++k) {
            const int16_t* color_row = k < 2 ? w.color[row_current] : w.color[row_next];
            const int16_t* brite_row = k < 2 ? w.brite[row_current] : w.brite[row_next];
            const int b = low_byte(brite_row[c.column[k]]);
            if (settings.blend) {
                blend_vertex_colour(k, j, b);
            } else {
                const ColourEntry& e = entry_of(low_byte(color_row[c.column[k]]));
                shade_colour(e.red, e.green, e.blue, b);
            }
            // Copied at once, because the next corner's shading overwrites current_colour.
            colours[k] = pixel.current_colour;
        }
    }

    // The farther triangle first.
    if (c.v[1]->depth < c.v[2]->depth) {
        // Both triangles contain A and D, so comparing B with C decides the order. With B at depth
        // 100 and C at 140, triangle_C goes first; equal depths start with triangle_B.
        draw_triangle(h, j, c, triangle_C, colours);
        draw_triangle(h, j, c, triangle_B, colours);
    } else {
        draw_triangle(h, j, c, triangle_B, colours);
        draw_triangle(h, j, c, triangle_C, colours);
    }
}
