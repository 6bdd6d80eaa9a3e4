// Fractal trees: thin triangular branches in a vertical plane turned toward
// the camera, seeded by the tree's position so the same landscape always
// grows the same trees. Geometry lives in a space scaled by 16 about the
// camera, which projects identically and keeps more integer precision.
#include "core/colour_table.h"
#include "core/exact.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/trig.h"
#include "image/state.h"
#include "render/view.h"

namespace {

struct Point {
    int32_t x = 0, y = 0, z = 0;
};

// Each call of draw_branch works on its own copy, so the angle and colours that branch_triangle
// changes reach that branch's children but not its siblings.
struct Branch {
    Point base;                  // scaled space
    int16_t d = 0;               // length
    int16_t e = 0;               // angle, degrees
    PackedColour trunk = 0, leaf = 0;
    int32_t b = 0;               // brightness
    int32_t l = 0;               // remaining depth
    int32_t m = 0, o = 0, r = 0; // 0..255, rotate to (o, r, m) for the children
    bool along_y = true;         // the tree's plane is parallel to the Y axis (branches vary Y and Z)
};

// sign(v) * (|v| >> n) on a 16-bit value.
int16_t shrink(int16_t v, int n) { return wrap16(trunc_shift(v, n)); }

// A point of the tree's plane: p moved by dp horizontally and dz upward.
Point offset(const Branch& br, const Point& p, int32_t dp, int32_t dz) {
    Point q = p;
    if (br.along_y) q.y = add32(q.y, dp);
    else q.x = add32(q.x, dp);
    q.z = add32(q.z, dz);
    return q;
}

int channel(PackedColour c, int shift) { return (c >> shift) & 0xFF; }

// One branch: its colour (the next one varied for the children), its angle
// brought into 0..360, its triangle, drawn. Returns Bx and Bz.
void branch_triangle(Branch& br, bool five, int16_t& bx, int16_t& bz) {
    // Mixes the three numbers so that the colour step differs between branches. Its low bits give
    // 0..15 for leaves and 0..7 for trunk, and vary_colour adds them, so colours can only get
    // lighter toward the twigs.
    const int32_t k = (br.m >> 2) + (br.o >> 1) + br.r;
    const int32_t leaf_threshold = five ? 2 : 4;
    PackedColour own;
    if (br.l < leaf_threshold) {
        own = br.leaf;
        br.leaf = vary_colour(br.leaf, k & 15);
    } else {
        own = br.trunk;
        br.trunk = vary_colour(br.trunk, k & 7);
    }
    shade_colour(channel(own, 16), channel(own, 8), channel(own, 0), br.b);
    const PackedColour colour = pixel.current_colour;

    // One correction is enough: a child's angle differs from its parent's by at most 31 + 45 = 76
    // degrees, so it arrives within -76..436.
    if (br.e < 0) br.e = add16(br.e, 360);
    else if (br.e > 360) br.e = sub16(br.e, 360);

    bx = wrap16(mul10(br.d, cos_deg(br.e)));
    bz = wrap16(mul10(br.d, sin_deg(br.e)));
    // A zero length would divide by zero below; bx and bz are then 0 too, so the triangle shrinks
    // to a point.
    const int32_t d = br.d == 0 ? 1 : br.d;
    int32_t w;
    if (five)
        w = trunc_shift(br.d, 5);
    else
        w = br.d / 24;
    // w is half the width at the foot, at least 8 scaled units (half a world unit). (-hh, ii) is
    // (bx, bz) turned a right angle and brought to length w: an upright branch with d = 960 and w
    // = 40 gets foot corners 40 to either side and its tip 960 up.
    if (w < 8) w = 8;
    const int32_t hh = div32(mul32(w, bz), d);
    const int32_t ii = div32(mul32(w, bx), d);

    const Point tip[3] = {offset(br, br.base, -hh, ii), offset(br, br.base, bx, bz), offset(br, br.base, hh, -ii)};
    const int32_t seeds[3] = {br.m, br.o, br.r};
    PolyVertex corners[3];
    for (int i = 0; i < 3; ++i) {
        PolyVertex& v = corners[i];
        v.spare = 0;
        v.x = tip[i].x;
        v.y = tip[i].y;
        v.depth = tip[i].z;
        v.red = channel(colour, 16);
        v.green = channel(colour, 8);
        v.blue = channel(colour, 0);
        v.seed = seeds[i];
    }
    Polygon p = closed_triangle(corners[0], corners[1], corners[2]);
    project_polygon(p);
    draw_facet(p);
}

void draw_branch(Branch br, bool five) {
    // With five children a level, depth 3 already makes 1 + 5 + 25 + 125 = 156 triangles.
    if (five && br.l > 3) br.l = 3;
    int16_t bx = 0, bz = 0;
    branch_triangle(br, five, bx, bz);
    if (br.l <= 0) return;

    // Copied only after branch_triangle has run, so the children inherit the varied colour and the
    // corrected angle.
    Branch child = br;
    child.l = br.l - 1;
    child.m = br.o;
    child.o = br.r;
    child.r = br.m;
    const int16_t d = br.d, e = br.e;
    if (five) {
        const Point p1 = offset(br, br.base, shrink(mul16(3, bx), 4), shrink(mul16(3, bz), 4));
        const Point p2 = offset(br, br.base, bx / 2, bz / 2);
        const int16_t three_eighths = shrink(mul16(3, d), 3);
        const int16_t half = wrap16(d / 2);
        struct Child { Point base; int16_t d; int16_t e; };
        // Side branches leave in pairs at 3/16 and 1/2 of the parent, turned 45..76 degrees to
        // either side; the fifth carries straight on from 5/8.
        const Child kids[5] = {
            {p1, half, wrap16(e + (br.m & 31) + 45)},
            {p2, three_eighths, wrap16(e + (br.o & 31) + 45)},
            {p1, half, wrap16(e - (br.r & 31) - 45)},
            {p2, three_eighths, wrap16(e - (d & 31) - 45)},
            {offset(br, br.base, shrink(mul16(5, bx), 3), shrink(mul16(5, bz), 3)), three_eighths, e},
        };
        for (const Child& kid : kids) {
            child.base = kid.base;
            child.d = kid.d;
            child.e = kid.e;
            draw_branch(child, true);
        }
    } else {
        // Both children fork from a third of the way up at 3/4 of the length, turned 30..61
        // degrees. With e = 90, m = 200 and o = 100 they get 90 + 8 + 30 = 128 and 90 - 4 - 30 =
        // 56.
        const Point p = offset(br, br.base, bx / 3, bz / 3);
        const int16_t len = shrink(mul16(3, d), 2);
        child.base = p;
        child.d = len;
        child.e = wrap16(e + (br.m & 31) + 30);
        draw_branch(child, false);
        child.base = p;
        child.d = len;
        child.e = wrap16(e - (br.o & 31) - 30);
        draw_branch(child, false);
    }
}

}  // namespace

// Only the upper end is capped, so k must not take a channel below 0, or its sign bits would spill
// into the others.
PackedColour vary_colour(PackedColour c, int32_t k) {
    auto ch = [k](int v) { return v + k > 255 ? 255 : v + k; };
    return (ch(channel(c, 16)) << 16) | (ch(channel(c, 8)) << 8) | ch(channel(c, 0));
}

int32_t tree_depth() {
    const int32_t lens = settings.lens[1] < 1 ? 1 : settings.lens[1];
    // Farther trees get fewer levels: distance 50000 with lens 400 gives 800000 / 400 / 1000 = 2,
    // so depth 4, or 2 for tree type 1. The distance comes from the pixel state, so it must be
    // that of the cell being drawn.
    int32_t l = 6 - div32(div32(mul32(16, pixel.cell_distance), lens), 1000);
    if (settings.tree_type == 1) l -= 2;
    return l < 1 ? 1 : l;
}

void place_tree(int32_t h, int32_t j, int which) {
    if (!settings.draw_trees) return;
    const RowWindow& w = render.window;
    const int16_t col = w.color[row_current][j];
    const int16_t bri = w.brite[row_current][j];
    const uint16_t ucol = static_cast<uint16_t>(col), ubri = static_cast<uint16_t>(bri);
    const int k = which == triangle_C ? ucol >> 8 : ucol & 0xFF;
    // may_carry_tree in view.cpp tests the same range to decide which bands draw a cell; change
    // both together, or bands would leave out parts of trees.
    if (k < 56 || k > 59) return;

    const int32_t s = settings.poly_step;
    const ProjectedVertex* cur = w.projected[row_current];
    const ProjectedVertex* nxt = w.projected[row_next];
    // a and d are the ends of the diagonal that the cell's two triangles share; own is the height
    // of the remaining corner.
    const int32_t a = cur[j].height, d = nxt[j + s].height;
    int16_t x, y;
    int32_t own;
    if (which == triangle_C) {
        x = add16(mul16(30, j), mul16(8, s));
        y = sub16(mul16(30, h + s), mul16(8, s));
        own = nxt[j].height;
    } else {
        x = sub16(mul16(30, j + s), mul16(8, s));
        y = add16(mul16(30, h), mul16(8, s));
        own = cur[j + s].height;
    }
    // The diagonal's midpoint averaged with the own corner: heights 100, 200 and 50 give (150 +
    // 50) / 2 = 100.
    const int16_t z = wrap16(asr(asr(a + d, 1) + own, 1));
    const int brightness = which == triangle_C ? ubri >> 8 : ubri & 0xFF;
    draw_tree(z, y, x, k - 22, brightness);
}

void draw_tree(int16_t z, int16_t y, int16_t x, int kind, int32_t brightness) {
    // Must come before the three draws: it makes them depend on the position alone, not on what
    // was drawn earlier.
    rng_seed(mul32(mul32(x, y), z));
    const int32_t u = rng_next() + 128, o = rng_next() + 128, t = rng_next() + 128;
    // The factor is 12..19: draws summing to 280 give 70 % 8 + 12 = 18. The length is already in
    // scaled units, so it is not multiplied by 16 as the base is.
    const int16_t d = mul16(((u + o + t) >> 2) % 8 + 12, settings.tree_size);

    auto at_least_0 = [](int32_t v) { return v < 0 ? 0 : v; };
    // Only the blue channel can fall below 0 here (10 - 15), which would corrupt the packed colour
    // without the floor.
    const PackedColour trunk = (at_least_0(64 - (u & 15)) << 16) | (at_least_0(34 - (o & 15)) << 8) |
                               at_least_0(10 - (t & 15));
    const ColourEntry& e = colour_table.entry[kind & 0xFF];
    auto leaf_ch = [](int32_t base, int32_t r) { return clamp_to<int32_t>(base - ((r & 15) - 6), 0, 255); };
    const PackedColour leaf = (leaf_ch(e.red, u) << 16) | (leaf_ch(e.green, o) << 8) | leaf_ch(e.blue, t);

    // Nearly upright, 82..97 degrees; a sum of 280 gives 8 + 82 = 90.
    const int16_t angle = wrap16(((u + o + t) & 15) + 82);

    const Point3& cam = settings.camera;
    auto scaled = [](int32_t c, int32_t p) { return add32(c, mul32(16, sub32(p, c))); };
    Branch br;
    br.base = Point{scaled(cam.x, x), scaled(cam.y, y), scaled(cam.z, z)};
    br.d = d;
    br.e = angle;
    br.trunk = trunk;
    br.leaf = leaf;
    br.b = brightness;
    br.l = tree_depth();
    br.m = u;
    br.o = o;
    br.r = t;

    // The plane runs across the larger horizontal distance: a camera 500 away in x and 100 in y
    // sees branches spread along Y, not edge-on.
    br.along_y = iabs16(sub16(cam.x, x)) >= iabs16(sub16(cam.y, y));

    draw_branch(br, settings.tree_type == 1);
}
