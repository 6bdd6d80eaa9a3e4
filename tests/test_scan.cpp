// Scan conversion: edges, chains, spans and the rows of the frame that the
// picture shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/picture.h"
#include "render/polygon.h"
#include "render/ramp.h"
#include "render/state.h"
#include "support/harness.h"
#include "support/render_scene.h"

namespace {

// Equal to the ends that the midpoint checks expect: a channel halfway from 0x00 to 0xFF truncates
// 127.5 to 0x7F.
constexpr PackedColour black = 0x000000, white = 0xFFFFFF;

std::vector<int> chain_columns(const EdgeChain& c) { return std::vector<int>(c.column, c.column + c.count); }

// Makes a closed ring: count is 4 for three corners because the last record repeats the first.
// Green and blue are the same at every corner, so with one red the triangle is flat-coloured;
// tests that want Gouraud shading overwrite the corner colours afterwards.
Polygon screen_triangle(int32_t c0, int32_t r0, int32_t c1, int32_t r1, int32_t c2, int32_t r2, int32_t red = 200) {
    Polygon p;
    p.count = 4;
    const int32_t xy[3][2] = {{c0, r0}, {c1, r1}, {c2, r2}};
    for (int i = 0; i < 3; ++i) {
        p.v[i] = PolyVertex{};
        p.v[i].x = xy[i][0];
        p.v[i].y = xy[i][1];
        p.v[i].depth = 100;
        p.v[i].red = red;
        p.v[i].green = 100;
        p.v[i].blue = 50;
    }
    p.v[3] = p.v[0];
    return p;
}

// Columns painted in one display row: first and last, or -1 when none.
std::pair<int, int> painted_range(int row) {
    // Rows lie picture.width bytes apart, one byte per pixel, and any non-zero byte counts as
    // painted. Gaps between the first and last painted columns go unnoticed, which is why callers
    // often check painted_pixels() as well.
    const uint8_t* px = host_video().linear + row * picture.width;
    int first = -1, last = -1;
    for (int x = 0; x < picture.width; ++x)
        if (px[x]) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

}  // namespace

class Scan : public Headless {
protected:
    // The frame has 80 rows more than the picture. The tests below rely on 40 of them being hidden
    // above and 40 below, so frame row 40 is display row 0 and frame row 239 is display row 199.
    void SetUp() override {
        Headless::SetUp();
        allocate_big_buf();
        enter_picture(0);  // 320 x 200, frame 320 x 280
    }
};

TEST_F(Scan, LerpColourPerChannelTruncating) {
    EXPECT_EQ(lerp_colour(1, 2, black, white), 0x7F7F7F);
    EXPECT_EQ(lerp_colour(1, 3, white, black), 0xAAAAAA);  // 255 + (-255) / 3
    // A length of zero must give the first colour instead of dividing by zero.
    EXPECT_EQ(lerp_colour(5, 0, 0x123456, white), 0x123456);
    EXPECT_EQ(lerp_colour(2, 2, 0x102030, 0x302010), 0x302010);
    EXPECT_EQ(lerp_colour(1, 4, 0x00FF00, 0x0000FF), 0x00C03F);  // 255 - 255/4 = 192 (255 * -1 / 4 = -63)
}

TEST_F(Scan, SteppedSpanEqualsLerpColourAtEveryPixel) {
    // A fixed seed gives the same colours on every run. The shift drops the low bits, which repeat
    // quickly in a generator of this kind.
    uint32_t state = 99;
    auto draw = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<PackedColour>((state >> 4) & 0xFFFFFF);
    };
    // The longest span tried, 1024 pixels, has to fit in span_capacity.
    std::vector<PackedColour> out(span_capacity);
    for (int n : {1, 2, 3, 7, 64, 255, 256, 319, 1024}) {
        for (int t = 0; t < 40; ++t) {
            // Every fifth pair has equal ends, so spans of one constant colour are covered along
            // with the shaded ones.
            const PackedColour a = draw(), b = t % 5 == 0 ? a : draw();
            lerp_span(out.data(), n, a, b);
            // A span of n pixels uses steps 0 to n - 1, so its last pixel stops one step short of
            // b; with n = 1 only a is written.
            for (int k = 0; k < n; ++k) ASSERT_EQ(out[k], lerp_colour(k, n, a, b)) << n << " " << k;
        }
    }
}

// The three channels stepped in one word: every size it takes, every
// difference a channel can have, rising and falling, at every step.
TEST_F(Scan, ColourRampEqualsLerpColourAtEveryStep) {
    for (int32_t n = 1; n <= colour_ramp_most; ++n)
        for (int32_t a = 0; a <= 255; ++a) {
            // Red and blue rise by a while green falls by a, each from a different start. With a =
            // 10, red goes from 0 to 10, green from 255 to 245 and blue from 245 to 255, so a
            // carry or borrow leaking between channels would show.
            const PackedColour c0 = (0 << 16) | (255 << 8) | (255 - a);
            const PackedColour c1 = (a << 16) | ((255 - a) << 8) | 255;
            ColourRamp ramp(c0, c1, n);
            // k includes n, so the ramp must land exactly on c1. The step taken after the last
            // check is never read.
            for (int32_t k = 0; k <= n; ++k, ramp.step()) {
                const PackedColour want = lerp_colour(k, n, c0, c1);
                ASSERT_EQ(ramp.colour(), want) << n << " " << a << " " << k;
                ASSERT_EQ(ramp.colour15(), rgb15_of(want));
            }
        }
    // and the two-pixel span's second pixel, from every pair of ends
    for (int32_t from = 0; from <= 255; ++from)
        for (int32_t to = 0; to <= 255; ++to) {
            // Red runs through all 65536 pairs of ends and green through the same pairs reversed,
            // so one channel can rise while its neighbour falls.
            const PackedColour c0 = (from << 16) | (to << 8) | from, c1 = (to << 16) | (from << 8) | 255;
            ASSERT_EQ(packed_of(halfway(channels_of(c0), channels_of(c1))), lerp_colour(1, 2, c0, c1))
                << from << " " << to;
        }
}

TEST_F(Scan, EdgeWalksRoundByTruncatingDivision) {
    // Column k of an edge is top + (k * dx + dy / 2) / dy, truncated towards zero. With dy = 2 and
    // dx = -1 the last row gives (-2 + 1) / 2 = 0, so the walk ends at 0 and not at -1; with dx =
    // 5 the rows give 0, 6 / 2 = 3 and 11 / 2 = 5.
    struct Case { int32_t bottom_column; std::vector<int> columns; };
    for (const Case& k : {Case{-1, {0, 0, 0}}, Case{1, {0, 1, 1}}, Case{-3, {0, -1, -2}}, Case{5, {0, 3, 5}}}) {
        EdgeChain chain;
        walk_edge(ScanEdge{0, 0, black, k.bottom_column, 2, white}, chain);
        EXPECT_EQ(chain_columns(chain), k.columns) << k.bottom_column;
        EXPECT_EQ(chain.colour[1], 0x7F7F7F);
        EXPECT_EQ(chain.colour[2], white);
    }
}

// The walk steps a quotient and remainder instead of dividing per row; it
// must give what the division gives on every row.
TEST_F(Scan, SteppedEdgeWalkEqualsTheDivisionPerRow) {
    uint32_t state = 7;
    // Both limits are included. The division works on an unsigned value, so the remainder cannot
    // be negative.
    auto next = [&state](int32_t lo, int32_t hi) {
        state = state * 1664525u + 1013904223u;
        return lo + static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int n = 0; n < 3000; ++n) {
        // One edge in three may be up to 279 rows tall, to reach the limit of the chain; the
        // others stay short, where the slopes are steepest.
        const int32_t top_row = next(0, 200), dy = next(1, n % 3 == 0 ? 279 : 12);
        const ScanEdge e{next(-400, 700), top_row, next(0, 0xFFFFFF), next(-400, 700), top_row + dy,
                         n % 4 == 0 ? 0x123456 : next(0, 0xFFFFFF)};
        // Every fourth edge gets the same colour at both ends, so a constant-colour walk is
        // compared too.
        const PackedColour bottom = n % 4 == 0 ? e.top_colour : e.bottom_colour;
        const ScanEdge edge{e.top_column, e.top_row, e.top_colour, e.bottom_column, e.bottom_row, bottom};
        EdgeChain chain;
        walk_edge(edge, chain);
        const int32_t dx = edge.bottom_column - edge.top_column;
        int32_t rows = 0;
        // An edge covers dy + 1 rows, both ends included, but only 279 are kept. With dy = 279 the
        // 280th row is therefore neither expected nor compared.
        for (int32_t k = 0; k <= dy && k < 279; ++k, ++rows) {
            // The reference formula: half of dy is added before a division that truncates towards
            // zero, so falling edges do not mirror rising ones.
            const int32_t column = edge.top_column + (k * dx + (dy >> 1)) / dy;
            ASSERT_EQ(chain.column[k], column) << n << " " << k;
            ASSERT_EQ(chain.colour[k], lerp_colour(k, dy, edge.top_colour, bottom)) << n << " " << k;
        }
        EXPECT_EQ(chain.count, rows == 279 ? 279 : dy + 1);
    }
}

TEST_F(Scan, AChainOverwritesTheLastRowOfTheEdgeBefore) {
    EdgeChain chain;
    // The first edge gives five rows and the second three, sharing row 4, hence seven columns. In
    // the second, dx = -20 and dy = 2, so its rows are 20, 20 + (-20 + 1) / 2 = 11 and 20 + (-40 +
    // 1) / 2 = 1.
    walk_edge(ScanEdge{10, 0, black, 20, 4, black}, chain);
    walk_edge(ScanEdge{20, 4, black, 0, 6, black}, chain);
    EXPECT_EQ(chain_columns(chain), (std::vector<int>{10, 13, 15, 18, 20, 11, 1}));
}

TEST_F(Scan, AChainNeverHoldsMoreRowsThanTheFrame) {
    EdgeChain chain;
    // The edge would need 901 rows; the count stops at 279, one less than the frame's 280.
    walk_edge(ScanEdge{0, 0, black, 0, 900, white}, chain);
    EXPECT_EQ(chain.count, 279);
}

TEST_F(Scan, EdgesDropHorizontalsAndSortByTopRowThenColumns) {
    // Each record is row, column, colour, and the last repeats the first to close the ring. Of the
    // six neighbouring pairs, (5,10)-(5,40) and the doubled (20,12) have no height and are
    // dropped, leaving four edges.
    const ScanVertex list[] = {{5, 10, 1}, {5, 40, 2}, {20, 30, 3}, {0, 25, 4}, {20, 12, 5}, {20, 12, 6}, {5, 10, 1}};
    for (int i = 0; i < 7; ++i) scan.list[i] = list[i];
    scan.list_length = 7;
    build_edges();
    ASSERT_EQ(scan.edge_count, 4);
    EXPECT_EQ(scan.edge[0].top_row, 5);  // (5,40)-(20,30) with the smaller row on top
    EXPECT_EQ(scan.edge[0].top_column, 40);
    EXPECT_EQ(scan.edge[1].top_row, 0);  // (20,30)-(0,25)
    EXPECT_EQ(scan.edge[1].bottom_colour, 3);
    sort_edges();
    struct Key { int32_t top_row, top_column, bottom_column; };
    // Two edges start at row 0, column 25, so the bottom column decides: 12 comes before 30. The
    // two that start at row 5 are ordered by top column, 10 before 40.
    const Key want[] = {{0, 25, 12}, {0, 25, 30}, {5, 10, 12}, {5, 40, 30}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scan.edge[i].top_row, want[i].top_row) << i;
        EXPECT_EQ(scan.edge[i].top_column, want[i].top_column) << i;
        EXPECT_EQ(scan.edge[i].bottom_column, want[i].bottom_column) << i;
    }
}

TEST_F(Scan, FrameRowsOutsideThePictureAreDropped) {
    const PackedColour c = 0x406080;
    struct Case { int32_t frame_row; int display_row; };
    for (const Case k : {Case{39, -1}, Case{40, 0}, Case{239, 199}, Case{240, -1}}) {
        // The picture is entered afresh for each case, because the pixel counts must cover that
        // case's span alone.
        enter_picture(0);
        draw_span(k.frame_row, 10, 20, c, c);
        if (k.display_row < 0) {
            EXPECT_EQ(painted_pixels(), 0) << k.frame_row;
        } else {
            EXPECT_EQ(painted_range(k.display_row), std::make_pair(10, 20)) << k.frame_row;
            EXPECT_EQ(painted_pixels(), 11) << k.frame_row;
        }
    }
}

TEST_F(Scan, SpanEndsAreLimitedToTheFrame) {
    for (PackedColour far_end : {0x406080, 0x80A0C0}) {  // solid and Gouraud
        for (int32_t dither : {0, 8}) {
            settings.pixel_dither = dither;
            enter_picture(0);
            // Frame row 100 is display row 60. Both ends lie outside the frame, at -5 and 400, and
            // must be cut to 0 and 319 on the solid and the shaded path, with dithering off and
            // on.
            draw_span(100, -5, 400, 0x406080, far_end);
            EXPECT_EQ(painted_range(60), std::make_pair(0, 319));
            EXPECT_EQ(painted_pixels(), 320);
        }
    }
}

TEST_F(Scan, TriangleFillsRowsBetweenItsChains) {
    // The right-hand chain has dx = -10 and dy = 10, giving columns 10, 10, 9 and so on down to 1.
    // Both ends are painted, so the rows hold 11, 11, 10, ... 2 pixels, 76 in all.
    scan_polygon(screen_triangle(0, 40, 10, 40, 0, 50));
    // The polygon leaves the shared scan list at -1 when it is done.
    EXPECT_EQ(scan.list_length, -1);
    EXPECT_EQ(painted_range(0), std::make_pair(0, 10));
    EXPECT_EQ(painted_range(1), std::make_pair(0, 10));
    EXPECT_EQ(painted_range(2), std::make_pair(0, 9));
    EXPECT_EQ(painted_range(10), std::make_pair(0, 1));
    EXPECT_EQ(painted_range(11), std::make_pair(-1, -1));
    EXPECT_EQ(painted_pixels(), 76);
}

TEST_F(Scan, FlatAndDegenerateTrianglesDrawNothing) {
    // Frame row 60 is display row 20, well inside the picture, so a count of zero means no span
    // was drawn and not that the row was hidden.
    scan_polygon(screen_triangle(0, 60, 100, 60, 200, 60));  // one row
    scan_polygon(screen_triangle(5, 60, 5, 60, 5, 60));      // one point
    Polygon empty;
    scan_polygon(empty);
    EXPECT_EQ(painted_pixels(), 0);
}

TEST_F(Scan, QuadrilateralFromTheClipsFillsCompletely) {
    // A clipped square: 5 records, two chains of two edges each.
    Polygon p = screen_triangle(0, 40, 319, 40, 319, 239);
    p.count = 5;
    // The triangle's closing record becomes the fourth corner; copying v[0] first keeps its colour
    // and depth. The fifth record then closes the ring. Rows 40 to 239 are exactly the visible
    // ones.
    p.v[3] = p.v[0];
    p.v[3].x = 0;
    p.v[3].y = 239;
    p.v[4] = p.v[0];
    scan_polygon(p);
    EXPECT_EQ(painted_pixels(), 320 * 200);
}

// A triangle handed over as scan records draws what scan_polygon draws for
// it: flat and Gouraud, rows hidden by the 200- and 400-line frames, rows
// across a bank boundary, triangles as tall as the frame, small ones whose
// corners share rows and columns, with and without dithering (which draws from the random generator span by span).
TEST_F(Scan, TrianglesFromScanRecordsDrawWhatPolygonsDraw) {
    for (int driver : {0, 1, 4}) {
        enter_picture(driver);
        for (int16_t dither : {0, 17}) {
            settings.pixel_dither = dither;
            settings.pixel_dither_type = 2;
            // Each pairing of driver and dither gets its own seed, and so its own set of
            // triangles.
            rng_seed(driver * 10 + dither);
            std::vector<Polygon> polygons;
            for (int i = 0; i < 200; ++i) {
                // around a random point, some of them past the frame's edges
                auto channel = [] { return rng_next() + 128; };
                auto around = [](int32_t centre, int32_t reach) { return centre + rng_next() * reach / 128; };
                // With rng_next() between -128 and 127, the centre runs from 20 before the frame
                // to just under 20 past it: for an extent of 320, from -20 to 338.
                const int32_t cx = (rng_next() + 128) * (picture.extent_a + 40) / 256 - 20;
                const int32_t cy = (rng_next() + 128) * (picture.extent_b + 40) / 256 - 20;
                const bool tall = i % 40 == 0;
                // A reach of 3 moves corners by -3 to 2, so they often coincide in a row or
                // column. The tall triangles, at every fortieth i, keep the reach of 60.
                const int32_t reach = i % 4 == 1 ? 3 : 60;  // small ones share rows and columns
                // C++ leaves the order of the random draws in these arguments open, so the shapes
                // may differ between compilers. The comparison still holds, because both runs draw
                // the same stored polygons.
                Polygon p = screen_triangle(around(cx, reach), tall ? 0 : around(cy, reach), around(cx, reach),
                                            around(cy, reach), around(cx, reach),
                                            tall ? picture.extent_b - 1 : around(cy, reach));
                if (i % 3 != 0)  // Gouraud corners
                    for (int k = 0; k < 3; ++k) {
                        p.v[k].red = channel();
                        p.v[k].green = channel();
                        p.v[k].blue = channel();
                    }
                // The closing record has to be copied again, since the corner colours changed
                // after screen_triangle made it.
                p.v[3] = p.v[0];
                polygons.push_back(p);
            }
            const uint32_t bytes = static_cast<uint32_t>(picture.width) * picture.height;
            auto draw_all = [&](bool as_records) {
                // Both runs need the same start: blank memory and the same generator state, since
                // dithering takes random numbers.
                std::memset(host_video().linear, 0, bytes);
                rng_seed(99);
                for (const Polygon& p : polygons) {
                    if (!as_records) {
                        scan_polygon(p);
                        continue;
                    }
                    ScanVertex s[3];
                    for (int k = 0; k < 3; ++k)
                        s[k] = ScanVertex{p.v[k].y, p.v[k].x, (p.v[k].red << 16) | (p.v[k].green << 8) | p.v[k].blue};
                    scan_triangle(s[0], s[1], s[2]);
                }
                return std::vector<uint8_t>(host_video().linear, host_video().linear + bytes);
            };
            draw_all(false);  // the dither tables made (from the generator) before both
            const std::vector<uint8_t> want = draw_all(false);
            const uint32_t state = rng.rng_state;
            EXPECT_EQ(draw_all(true), want) << "driver " << driver << ", dither " << dither;
            // Equal pixels are not enough: both ways must also take the same amount from the
            // generator, or whatever draws next would be dithered differently.
            EXPECT_EQ(rng.rng_state, state);
        }
    }
}
