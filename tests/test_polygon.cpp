// Frustum tests, the five clips and the projection into the frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/settings.h"
#include "image/picture.h"
#include "render/polygon.h"
#include "render/view.h"
#include "support/harness.h"
#include "support/render_scene.h"

namespace {

// One red argument sets all three channels: red 100 gives green 50 and blue 155, and the jitter
// checks below count on those starting values.
PolyVertex vertex(int32_t x, int32_t y, int32_t depth, int32_t red = 0, int32_t seed = 0) {
    PolyVertex v{};
    v.x = x;
    v.y = y;
    v.depth = depth;
    v.red = red;
    v.green = red / 2;
    v.blue = 255 - red;
    v.seed = seed;
    return v;
}

// Three corners make four records, since the list closes by repeating the first. The count is
// therefore 4, and an unclipped triangle has no spare corner.
Polygon triangle(const PolyVertex& a, const PolyVertex& b, const PolyVertex& c) {
    Polygon p;
    p.count = 4;
    p.v[0] = a;
    p.v[1] = b;
    p.v[2] = c;
    p.v[3] = a;
    return p;
}

// Closed list: the last record repeats the first.
void expect_closed(const Polygon& p) {
    // The last record is read at count - 1, so an empty list would index before the array; the
    // helper returns here instead.
    ASSERT_GE(p.count, 2);
    const PolyVertex& a = p.v[0];
    const PolyVertex& z = p.v[p.count - 1];
    EXPECT_EQ(a.x, z.x);
    EXPECT_EQ(a.y, z.y);
    EXPECT_EQ(a.depth, z.depth);
    EXPECT_EQ(a.red, z.red);
    EXPECT_EQ(a.seed, z.seed);
}

}  // namespace

// Driver 0 fixes the numbers used by the tests: columns 0 to 319, rows 0 to 279, with the view
// axis landing at column 160, row 140.
class PolygonClip : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        select_driver(0);  // 320 x 200 in a 320 x 280 frame
    }
};

TEST_F(PolygonClip, VisibilityAgainstEachFrustumPlane) {
    // The two flags are separate answers: inside is visible without clipping, wholly outside is
    // invisible but still reports a clip, and straddling is both. The text in what names the row
    // on failure.
    struct Case { Polygon p; bool visible; bool clip; const char* what; };
    // A point is in view while x and y stay within plus or minus its depth. The left and right
    // rows start at exactly 100 for depth 100, which already counts as outside, while 99 makes the
    // triangle partly visible. The last row has no corner in view yet surrounds the frustum, so
    // testing corners alone would miss it.
    const Case cases[] = {
        {triangle(vertex(0, 0, 100), vertex(10, 0, 100), vertex(0, 10, 100)), true, false, "inside"},
        {triangle(vertex(0, 0, -1), vertex(10, 0, -100), vertex(0, 10, 0)), false, true, "behind"},
        {triangle(vertex(-100, 0, 100), vertex(-200, 0, 100), vertex(-150, 10, 100)), false, true, "left"},
        {triangle(vertex(100, 0, 100), vertex(200, 0, 100), vertex(150, 10, 100)), false, true, "right"},
        {triangle(vertex(0, -100, 100), vertex(10, -300, 100), vertex(0, -101, 100)), false, true, "above"},
        {triangle(vertex(0, 100, 100), vertex(10, 300, 100), vertex(0, 101, 100)), false, true, "below"},
        {triangle(vertex(0, 0, -10), vertex(-50, 0, 100), vertex(50, 0, 100)), true, true, "one behind"},
        {triangle(vertex(99, 0, 100), vertex(200, 0, 100), vertex(150, 10, 100)), true, true, "one inside"},
        {triangle(vertex(-500, -500, 100), vertex(500, -500, 100), vertex(0, 500, 100)), true, true, "around"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(polygon_visible(k.p), k.visible) << k.what;
        EXPECT_EQ(polygon_needs_clip(k.p), k.clip) << k.what;
    }
}

TEST_F(PolygonClip, NearClipMakesAQuadrilateralAtDepthOne) {
    // Only the first corner lies behind the plane at depth 1. Its two edges are cut, so the result
    // runs crossing, second corner, third corner, crossing, closing record: five records.
    const Polygon p = triangle(vertex(0, 0, -10, 200, 1000), vertex(-50, 0, 100, 0, 0), vertex(50, 0, 100, 100, 0));
    Polygon q;
    clip_near(p, q);
    ASSERT_EQ(q.count, 5);
    expect_closed(q);
    // the crossing from the inside vertex: f = I.f + ((O.f - I.f) * 99) / 110
    EXPECT_EQ(q.v[0].x, -5);
    EXPECT_EQ(q.v[0].depth, 1);
    EXPECT_EQ(q.v[0].red, 180);
    // Seeds are interpolated like coordinates: 0 + (1000 * 99) / 110 = 900.
    EXPECT_EQ(q.v[0].seed, 900);
    EXPECT_EQ(q.v[1].x, -50);
    EXPECT_EQ(q.v[2].x, 50);
    EXPECT_EQ(q.v[3].x, 5);
    EXPECT_EQ(q.v[3].depth, 1);
    EXPECT_EQ(q.v[3].red, 190);  // 100 + (100 * 99) / 110
    EXPECT_EQ(q.v[3].seed, 900);
}

TEST_F(PolygonClip, ADepthOfZeroIsOutsideTheNearPlane) {
    const Polygon p = triangle(vertex(0, 0, 0), vertex(-50, 0, 100), vertex(50, 0, 100));
    Polygon q;
    clip_near(p, q);
    ASSERT_EQ(q.count, 5);
    EXPECT_EQ(q.v[0].depth, 1);
    // 4950 / 100 is 49 in integer arithmetic, so the half is lost and x becomes -1.
    EXPECT_EQ(q.v[0].x, -1);  // -50 + (50 * 99) / 100
}

TEST_F(PolygonClip, WhollyOutsideLeavesNothingToDraw) {
    const Polygon p = triangle(vertex(0, 0, -1), vertex(10, 0, -100), vertex(0, 10, 0));
    Polygon q;
    clip_near(p, q);
    // Either an empty list or a single record is accepted, as neither has an edge to draw.
    EXPECT_LE(q.count, 1);
}

TEST_F(PolygonClip, ToScreenAndTheRightEdge) {
    Polygon p = triangle(vertex(100, 0, 100, 255, 64), vertex(0, 0, 100, 0, 0), vertex(0, 50, 100, 0, 0));
    Polygon s, c;
    // The expected values follow 160 + 160 * x / depth across and 140 + 140 * y / depth down, so x
    // = 100 at depth 100 gives 320.
    to_screen(p, s);
    ASSERT_EQ(s.count, 4);
    EXPECT_EQ(s.v[0].x, 320);  // x = depth lands one past the last column
    EXPECT_EQ(s.v[0].y, 140);
    EXPECT_EQ(s.v[2].y, 210);  // y = depth / 2 in the 280-row frame
    EXPECT_EQ(s.v[0].depth, 100);
    EXPECT_EQ(s.v[0].red, 255);
    EXPECT_EQ(s.v[0].seed, 64);
    // Column 320 is outside the picture, so the first corner is cut back to 319. The fraction kept
    // from the corner at 160 is (319 - 160) / (320 - 160) = 159 / 160.
    clip_right(s, c);
    ASSERT_EQ(c.count, 5);
    expect_closed(c);
    EXPECT_EQ(c.v[0].x, 319);
    EXPECT_EQ(c.v[0].y, 140);
    EXPECT_EQ(c.v[0].red, 253);  // 0 + (255 * 159) / 160
    // 64 * 159 / 160 is 63.6, truncated to 63.
    EXPECT_EQ(c.v[0].seed, 63);
    EXPECT_EQ(c.v[3].x, 319);
    EXPECT_EQ(c.v[3].y, 141);  // 210 + (-70 * 159) / 160 truncates toward zero

    // The two sides differ: x = -depth lands on column 0, inside the picture, whereas x = depth
    // lands on 320 and still needs the right clip.
    Polygon left = triangle(vertex(-100, 0, 100), vertex(0, 0, 100), vertex(0, 10, 100));
    to_screen(left, s);
    EXPECT_EQ(s.v[0].x, 0);
}

TEST_F(PolygonClip, ToScreenTakesDepthZeroAsOne) {
    // With depth 0 replaced by 1 the division is defined: x = 160 + 160 * 1 / 1 = 320 and y = 140
    // + 140 = 280.
    Polygon p = triangle(vertex(1, 1, 0), vertex(0, 0, 100), vertex(0, 50, 100));
    Polygon s;
    to_screen(p, s);
    EXPECT_EQ(p.v[0].depth, 1);  // changed in the source
    EXPECT_EQ(s.v[0].x, 320);
    EXPECT_EQ(s.v[0].y, 280);
}

TEST_F(PolygonClip, PictureEdgeClipsInterpolateEveryOtherField) {
    // A screen-space triangle sticking out of all four edges.
    Polygon s = triangle(vertex(-40, 100, 10, 0, 0), vertex(400, -60, 10, 240, 480), vertex(200, 360, 90, 120, 240));
    // Two polygons take turns as source and target, since each clip reads one list and writes
    // another. After four clips the result is in b.
    Polygon a, b;
    clip_top(s, a);
    clip_bottom(a, b);
    clip_left(b, a);
    clip_right(a, b);
    ASSERT_GE(b.count, 4);
    ASSERT_LE(b.count, 9);
    expect_closed(b);
    for (int i = 0; i < b.count; ++i) {
        EXPECT_GE(b.v[i].x, 0);
        EXPECT_LE(b.v[i].x, 319);
        EXPECT_GE(b.v[i].y, 0);
        EXPECT_LE(b.v[i].y, 279);
        // A crossing lies between two corners, so each field must stay within the range of the
        // three inputs: depth 10 to 90, red 0 to 240, seed 0 to 480. A value beyond that would
        // mean extrapolation.
        EXPECT_GE(b.v[i].depth, 10);
        EXPECT_LE(b.v[i].depth, 90);
        EXPECT_GE(b.v[i].red, 0);
        EXPECT_LE(b.v[i].red, 240);
        EXPECT_GE(b.v[i].seed, 0);
        EXPECT_LE(b.v[i].seed, 480);
    }
}

// Every stage of the clipped path over many triangles: the lists stay
// closed and within the working polygons, and a triangle reaches at most
// 9 records.
TEST_F(PolygonClip, RandomTrianglesStayWithinTheWorkingPolygons) {
    // A fixed start gives the same run of numbers each time, so a failure can be repeated.
    // Unsigned arithmetic wraps by definition.
    uint32_t state = 12345;
    auto next = [&state](int32_t lo, int32_t hi) {
        state = state * 1664525u + 1013904223u;
        // Both ends are included: next(-200, 2000) picks among 2201 values. The shift drops the
        // low bits, which repeat soonest in such a generator.
        return lo + static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    int most = 0;
    for (int n = 0; n < 6000; ++n) {
        Polygon p = triangle(vertex(next(-3000, 3000), next(-3000, 3000), next(-200, 2000)),
                             vertex(next(-3000, 3000), next(-3000, 3000), next(-200, 2000)),
                             vertex(next(-3000, 3000), next(-3000, 3000), next(-200, 2000)));
        if (!polygon_visible(p)) continue;
        Polygon a, b;
        // The near clip has to come before the projection, which divides by depth; the four
        // picture edges follow in screen coordinates.
        clip_near(p, a);
        to_screen(a, b);
        clip_top(b, a);
        clip_bottom(a, b);
        clip_left(b, a);
        clip_right(a, b);
        ASSERT_LE(b.count, polygon_capacity);
        most = b.count > most ? b.count : most;
        for (int i = 0; i < b.count; ++i) {
            ASSERT_GE(b.v[i].x, 0);
            ASSERT_LT(b.v[i].x, 320);
            ASSERT_GE(b.v[i].y, 0);
            ASSERT_LT(b.v[i].y, 280);
        }
        // The clips above wrote to a and b, so p still holds the original view coordinates that
        // this call takes.
        if (n % 8 == 0) draw_view_polygon(p);  // and the whole path, through the scan converter
    }
    // Cutting a convex polygon with one plane adds at most one corner: 3 corners and 5 planes give
    // 8, plus the closing record.
    EXPECT_LE(most, 9);
    // The lower bound shows that the random triangles reach the long lists; otherwise the capacity
    // check would prove little.
    EXPECT_GE(most, 8);
}

TEST_F(PolygonClip, WorldPolygonIsProjectedInPlace) {
    view_identity();
    settings.camera = Point3{0, 0, 0};
    // With the identity view, world y becomes depth and world z becomes screen-ward y with its
    // sign turned: z = -10 gives y = 10. The third argument is world height here.
    Polygon p = triangle(vertex(0, 100, 0), vertex(10, 100, 0), vertex(0, 100, -10));
    draw_world_polygon(p);
    EXPECT_EQ(p.v[0].depth, 100);
    EXPECT_EQ(p.v[1].x, 10);
    EXPECT_EQ(p.v[2].y, 10);
    // The closing record must be projected too, or the list would no longer be closed.
    EXPECT_EQ(p.v[3].depth, 100);
}

// ---------------------------------------------------------------------------
// Facets and texture

class Facet : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        allocate_big_buf();
        enter_picture(0);
        // Roughness must be non-zero for the seeds to matter, because jitter_vertex leaves colours
        // alone at 0.
        settings.roughness = 50;
    }
    static Polygon big() {
        return triangle(vertex(-80, -60, 100, 40, 1111), vertex(90, -40, 100, 200, 2222), vertex(0, 70, 100, 120, 3333));
    }
    static Polygon tiny() {
        // eight pixels across at width 320: (extent << 5) / depth = 1 for texture L
        return triangle(vertex(0, 0, 2000, 40, 1), vertex(100, 0, 2000, 200, 2), vertex(0, 100, 2000, 120, 3));
    }
};

TEST_F(Facet, JitterDependsOnTheSeedAndRoughness) {
    PolyVertex a = vertex(0, 0, 0, 100, 4242), b = vertex(5, 5, 5, 30, 4242);
    jitter_vertex(a);
    jitter_vertex(b);
    // Subtracting each starting channel leaves the jitter itself. Position and colour differ
    // between a and b, so equality shows that neither enters it, as long as no channel is held at
    // 0 or 255.
    EXPECT_EQ(a.red - 100, b.red - 30);  // one seed, one jitter
    EXPECT_EQ(a.green - 50, b.green - 15);
    PolyVertex c = vertex(0, 0, 0, 100, 4243);
    jitter_vertex(c);
    EXPECT_NE(c.red, 0);
    settings.roughness = 0;
    PolyVertex d = vertex(0, 0, 0, 100, 4242);
    jitter_vertex(d);
    EXPECT_EQ(d.red, 100);
    EXPECT_EQ(d.blue, 155);
    settings.roughness = 100000;  // channels stay within 0..255
    for (int32_t seed = 0; seed < 200; ++seed) {
        PolyVertex e = vertex(0, 0, 0, 128, seed);
        jitter_vertex(e);
        EXPECT_GE(e.red, 0);
        EXPECT_LE(e.red, 255);
    }
}

TEST_F(Facet, TextureOffDrawsThePlainPolygon) {
    Polygon p = big(), q = big();
    // The reference is drawn first and copied out, then the picture is entered again so that
    // draw_facet starts from the same state.
    draw_view_polygon(q);
    const std::vector<uint8_t> plain = picture_pixels();
    enter_picture(0);
    draw_facet(p);
    EXPECT_TRUE(picture_pixels() == plain);
    EXPECT_EQ(p.v[1].x, 90);  // untouched
}

TEST_F(Facet, ASmallFacetIsDrawnFlatThenWithItsOwnColours) {
    Polygon q = tiny();
    draw_view_polygon(q);
    const std::vector<uint8_t> plain = picture_pixels();
    // Without this, two blank pictures would compare as equal and the test would pass on nothing.
    EXPECT_GT(painted_pixels(), 20);
    settings.texture[0] = settings.texture[1] = 5;
    settings.pixel_dither = 9;
    settings.pixel_dither_type = 1;
    enter_picture(0);
    Polygon p = tiny();
    settings.pixel_dither = 0;  // the comparison is without dither
    draw_facet(p);
    EXPECT_TRUE(picture_pixels() == plain);
    EXPECT_EQ(p.v[1].x, 100);  // not split
    EXPECT_EQ(render.texture_level, 0);
    settings.pixel_dither = 9;
    draw_facet(p);
    EXPECT_EQ(settings.pixel_dither, 9);  // restored after the flat copy
}

TEST_F(Facet, SubdivisionIsRepeatableAndDeeperForFinerTextures) {
    std::vector<uint8_t> pictures[3];
    int32_t i = 0;
    for (int32_t t : {5, 6, 7}) {
        settings.texture[0] = settings.texture[1] = t;
        enter_picture(0);
        Polygon p = big();
        draw_facet(p);
        // The caller's polygon comes back changed, 90 doubled to 180, so each draw needs a fresh
        // big().
        EXPECT_EQ(p.v[1].x, 180);  // split: coordinates doubled in place
        // The level lives in shared render state, so it has to be 0 again after a split or it
        // would carry over into the next facet.
        EXPECT_EQ(render.texture_level, 0);
        pictures[i] = picture_pixels();
        enter_picture(0);
        Polygon again = big();
        draw_facet(again);
        // Drawing the same facet twice must give the same pixels, so the split may depend only on
        // the polygon and the settings, not on anything that moves on between calls.
        EXPECT_TRUE(picture_pixels() == pictures[i]) << t;
        ++i;
    }
    EXPECT_FALSE(pictures[0] == pictures[2]);
    // Pieces off the screen are dropped: a facet half out of view still works.
    Polygon edge = triangle(vertex(-300, -60, 100, 40, 1), vertex(90, -40, 100, 200, 2), vertex(0, 70, 100, 120, 3));
    draw_facet(edge);
    EXPECT_EQ(render.texture_level, 0);
}
