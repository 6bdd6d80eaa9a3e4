// Rivers and lakes: the walk downhill and its tie-breaks, the edge band,
// lake basins, the nesting limit, the water classes, and an aborted lake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "host/host.h"
#include "support/harness.h"
#include "support/terrain_grids.h"
#include "terrain/colouring.h"
#include "terrain/water.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

int16_t& m(int row, int column) { return cell(grids.mount, row, column); }
int16_t& col(int row, int column) { return cell(grids.color, row, column); }

void fill(const std::function<int(int, int)>& f) {
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) m(r, c) = static_cast<int16_t>(f(r, c));
}

std::vector<int16_t> copy_of(LandscapeGrid g) { return std::vector<int16_t>(g, g + grid_cells); }

bool marked(int r, int c) { return static_cast<uint16_t>(col(r, c)) == water_mark; }

bool any_mark() {
    for (int i = 0; i < grid_cells; ++i)
        if (static_cast<uint16_t>(grids.color[i]) == water_mark) return true;
    return false;
}

bool is_water_cell(int r, int c) {
    const uint16_t v = static_cast<uint16_t>(col(r, c));
    return is_water_class(v >> 8) && is_water_class(v & 0xFF);
}

using Cells = std::vector<std::pair<int, int>>;

Cells water_cells() {
    Cells out;
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c)
            if (is_water_cell(r, c)) out.emplace_back(r, c);
    return out;
}

Cells marked_cells() {
    Cells out;
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c)
            if (marked(r, c)) out.emplace_back(r, c);
    return out;
}

// The abort poll answers "go on" `steps` times, then reports Esc.
void abort_after(int steps) {
    for (int i = 0; i < steps; ++i) input_key(0x1E61);
    input_key(key_esc);
}

// The span fill as the recursion reads, without abort polls: the reference
// the explicit stack must match cell for cell, nesting limit included.
int reference_depth = 0;
void reference_flood(int16_t a, int r, int c) {
    if (reference_depth > 200) return;
    ++reference_depth;
    int w = c, e = c;
    while (w - 1 >= 0 && m(r, w - 1) <= a) --w;
    while (e + 1 <= 256 && m(r, e + 1) <= a) ++e;
    for (int k = w; k <= e; ++k) {
        m(r, k) = static_cast<int16_t>(a + 1);
        col(r, k) = static_cast<int16_t>(water_mark);
    }
    if (r > 0)
        for (int k = w; k <= e; ++k)
            if (m(r - 1, k) <= a) reference_flood(a, r - 1, k);
    if (r < 256)
        for (int k = w; k <= e; ++k)
            if (m(r + 1, k) <= a) reference_flood(a, r + 1, k);
    --reference_depth;
}

// The walk downhill as its rule reads, written out again on its own: the
// reference trace_river must match cell for cell. Stops after `steps` abort
// polls; returns the polls made.
int reference_trace(int r, int c, int steps) {
    int polls = 0;
    for (;;) {
        if (is_water_class(static_cast<uint16_t>(col(r, c)) & 0xFF)) return polls;
        col(r, c) = static_cast<int16_t>(water_mark);
        if (polls++ == steps) return polls;
        if (r <= 1 || r >= 255 || c <= 1 || c >= 255 || m(r, c) <= 0) return polls;
        m(r, c) = static_cast<int16_t>(m(r, c) + 1);
        const int u = m(r, c);
        const int n[4] = {m(r + 1, c), m(r - 1, c), m(r, c + 1), m(r, c - 1)};  // N S E W
        if (u < n[0] && u < n[1] && u < n[2] && u < n[3]) continue;
        const int least = std::min({u, n[0], n[1], n[2], n[3]});
        bool running[4];
        int count = 0;
        for (int d = 0; d < 4; ++d) count += running[d] = n[d] == least;
        for (int i = 1; count > 1 && i < 256; ++i) {
            int value[4];
            for (int d = 0; d < 4; ++d) {
                value[d] = 32767;
                const bool vertical = d < 2;
                const int line = d == 0 ? r + i : d == 1 ? r - i : d == 2 ? c + i : c - i;
                if (!running[d] || line < 0 || line >= 256) continue;
                const int centre = vertical ? c : r;
                int16_t sum = 0;
                int cells = 0;
                for (int j = std::max(centre - i, 0); j < std::min(centre + i, 256); ++j, ++cells)
                    sum = static_cast<int16_t>(sum + (vertical ? m(line, j) : m(j, line)));
                value[d] = static_cast<int16_t>(sum / cells);
            }
            const int k = std::min({value[0], value[1], value[2], value[3]});
            int equal = 0;
            for (int d = 0; d < 4; ++d) {
                if (value[d] != k) running[d] = false;
                equal += value[d] == k;
            }
            if (equal <= 1) break;
        }
        const int d = running[0] ? 0 : running[1] ? 1 : running[2] ? 2 : 3;
        r += d == 0 ? 1 : d == 1 ? -1 : 0;
        c += d == 2 ? 1 : d == 3 ? -1 : 0;
    }
}

}  // namespace

class Water : public TerrainGrids {
protected:
    void SetUp() override {
        TerrainGrids::SetUp();
        make_mount_resident();
        new_color();
    }
};

// ---------------------------------------------------------------------------
// Rivers

TEST_F(Water, RiverRunsDownTheSlopeAndStopsAtTheEdgeBand) {
    fill([](int, int c) { return 2000 - 5 * c; });
    river_at(50, 100);
    Cells want;
    for (int c = 50; c <= 255; ++c) want.emplace_back(100, c);
    EXPECT_EQ(water_cells(), want);
    EXPECT_FALSE(any_mark());
    // each cell was visited once; its north bank took its height
    EXPECT_EQ(m(100, 80), 2000 - 400 + 1);
    EXPECT_EQ(m(101, 80), 2000 - 400 + 1);
    EXPECT_EQ(m(99, 80), 2000 - 400);
    // 5 per step of fall: class 53 on both triangles
    EXPECT_EQ(static_cast<uint16_t>(col(100, 120)), 53 * 256 + 53);
    EXPECT_EQ(settings.shade_valid_step, 256);
    EXPECT_EQ(grids.swap.color_changed, 1);
    EXPECT_EQ(grids.swap.mount_changed, 1);
}

TEST_F(Water, WaterClassesFollowTheFall) {
    struct Case { int fall; int cls; };
    const Case cases[] = {{11, 54}, {30, 54}, {31, 55}, {4, 53}};
    for (const Case& k : cases) {
        new_color();
        fill([&k](int, int c) { return 9000 - k.fall * c; });
        river_at(10, 60);
        EXPECT_EQ(static_cast<uint16_t>(col(60, 100)), k.cls * 256 + k.cls) << k.fall;
    }
    // level water draws one number per triangle: 51 or 52
    new_color();
    fill([](int, int c) { return 9000 - 3 * c; });
    river_at(10, 60);
    for (int c = 10; c < 250; ++c) {
        const uint16_t v = static_cast<uint16_t>(col(60, c));
        ASSERT_TRUE((v >> 8) == 51 || (v >> 8) == 52) << c;
        ASSERT_TRUE((v & 0xFF) == 51 || (v & 0xFF) == 52) << c;
    }
}

TEST_F(Water, RiverStopsAtWaterOrSeaLevel) {
    fill([](int, int c) { return 2000 - 5 * c; });
    col(100, 150) = 0x2233;  // low byte 51: water
    river_at(50, 100);
    EXPECT_EQ(water_cells().back(), std::make_pair(100, 149));
    EXPECT_EQ(static_cast<uint16_t>(col(100, 150)), 0x2233);  // the water reached is not marked

    // down to sea level: the first cell at 0 or below is the last
    new_color();
    fill([](int, int c) { return 300 - 5 * c; });
    river_at(10, 100);
    EXPECT_EQ(water_cells().back(), std::make_pair(100, 60));
}

TEST_F(Water, RiverStartedOnWaterDoesNotStopAtWater) {
    fill([](int, int c) { return 2000 - 5 * c; });
    for (int i = 0; i < grid_cells; ++i) grids.color[i] = 0x0033;  // low byte 51 everywhere
    river_at(50, 100);
    // every cell of row 100 from 50 to 255 now carries the river's classes
    for (int c = 50; c <= 255; ++c) ASSERT_TRUE(is_water_cell(100, c)) << c;
    EXPECT_TRUE(is_water_class(static_cast<uint16_t>(col(100, 49)) & 0xFF));
    EXPECT_EQ(static_cast<uint16_t>(col(100, 49)), 0x0033);
}

TEST_F(Water, PitRiverClimbsOut) {
    fill([](int, int) { return 50; });
    m(100, 100) = 10;
    // 40 visits raise the pit to 50; the 41st poll is at the next cell
    abort_after(40);
    trace_river(100, 100, true);
    EXPECT_EQ(m(100, 100), 50);
    const Cells cells = marked_cells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], std::make_pair(100, 100));
    EXPECT_EQ(cells[1], std::make_pair(101, 100));  // level around it: north wins the ties
}

TEST_F(Water, LevelLandscapeTiesGoNorth) {
    // all four bands stay level until south and west leave the grid at 101
    // and north and east together at 156: the order decides
    fill([](int, int) { return 100; });
    abort_after(1);
    trace_river(100, 100, true);
    EXPECT_EQ(marked_cells(), (Cells{{100, 100}, {101, 100}}));
    EXPECT_EQ(m(100, 100), 101);
}

TEST_F(Water, BandsReachRowAndColumnZeroButNot256) {
    // A level landscape with one lower outer row or column: a band on row or
    // column 0 counts and wins the tie there; one on row or column 256 is
    // outside and drops out, so that side never wins.
    struct Case {
        const char* what;
        std::function<int(int, int)> land;
        int r, c;
        std::pair<int, int> step;
    };
    const Case cases[] = {
        {"row 0", [](int r, int) { return r == 0 ? 50 : 100; }, 50, 128, {49, 128}},
        {"column 0", [](int, int c) { return c == 0 ? 50 : 100; }, 128, 50, {128, 49}},
        {"row 256", [](int r, int) { return r == 256 ? 50 : 100; }, 200, 128, {199, 128}},
        {"column 256", [](int, int c) { return c == 256 ? 50 : 100; }, 128, 200, {128, 199}},
    };
    for (const Case& k : cases) {
        fill(k.land);
        new_color();
        abort_after(1);
        trace_river(k.r, k.c, true);
        Cells want{{k.r, k.c}, k.step};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(marked_cells(), want) << k.what;
    }
}

TEST_F(Water, LevelLandscapeWalksTowardTheFarthestEdge) {
    // From row 50, column 60 the north edge is farthest, so the river walks
    // north; from row 61 on the east edge is farther and it turns east, then
    // north again on the diagonal.
    fill([](int, int) { return 100; });
    abort_after(13);
    trace_river(50, 60, true);
    Cells want;
    for (int r = 50; r <= 61; ++r) want.emplace_back(r, 60);
    want.emplace_back(61, 61);
    want.emplace_back(62, 61);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(marked_cells(), want);
}

TEST_F(Water, RiverMatchesItsRuleOnLandscapesFullOfTies) {
    // terraced and noisy landscapes, some with water to stop at and heights
    // whose band sums wrap at 16 bits
    uint32_t seed = 99;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int trial = 0; trial < 24; ++trial) {
        const int base = trial % 3 == 0 ? 30000 : 500;
        fill([&](int r, int c) {
            return base + static_cast<int>(next() % 3) * (trial % 4) - (trial % 4 == 1 ? r : 0) +
                   (trial % 5 == 2 ? (r / 9 + c / 13) % 4 * 3 : 0);
        });
        for (int i = 0; i < grid_cells; ++i) grids.color[i] = next() % 40 == 0 ? 0x0033 : 0;
        const std::vector<int16_t> start_mount = copy_of(grids.mount), start_color = copy_of(grids.color);
        const int r = 2 + static_cast<int>(next() % 253), c = 2 + static_cast<int>(next() % 253);
        const int steps = 300 + static_cast<int>(next() % 600);
        const int polls = reference_trace(r, c, steps);
        const std::vector<int16_t> want_mount = copy_of(grids.mount), want_color = copy_of(grids.color);
        std::memcpy(grids.mount, start_mount.data(), grid_bytes);
        std::memcpy(grids.color, start_color.data(), grid_bytes);
        abort_after(steps);
        trace_river(r, c, true);
        for (int i = polls; i <= steps; ++i) user_abort();  // the polls the walk left over
        ASSERT_TRUE(want_mount == copy_of(grids.mount)) << trial;
        ASSERT_TRUE(want_color == copy_of(grids.color)) << trial;
    }
}

TEST_F(Water, RiverNeverEntersTheOuterRowsAndColumns) {
    // downhill toward each edge: the river ends on row or column 1 or 255
    struct Case {
        std::function<int(int, int)> land;
        int r, c;
        std::pair<int, int> last;
    };
    const Case cases[] = {
        {[](int r, int) { return 3000 - 5 * r; }, 10, 100, {255, 100}},
        {[](int r, int) { return 300 + 5 * r; }, 200, 100, {1, 100}},
        {[](int, int c) { return 300 + 5 * c; }, 100, 200, {100, 1}},
        {[](int, int c) { return 3000 - 5 * c; }, 100, 10, {100, 255}},
    };
    for (const Case& k : cases) {
        new_color();
        fill(k.land);
        river_at(k.c, k.r);
        const Cells cells = water_cells();
        for (auto [r, c] : cells) ASSERT_TRUE(r >= 1 && r <= 255 && c >= 1 && c <= 255) << r << "," << c;
        EXPECT_TRUE(std::find(cells.begin(), cells.end(), k.last) != cells.end()) << k.last.first;
        EXPECT_EQ(cells.size(), static_cast<size_t>(std::abs(k.last.first - k.r) + std::abs(k.last.second - k.c) + 1));
    }
    // started on the edge itself it marks only that cell
    new_color();
    fill([](int, int) { return 50; });
    river_at(100, 256);
    EXPECT_EQ(water_cells(), (Cells{{256, 100}}));
}

TEST_F(Water, RiverClickOutsideTheGridOnlyMarksShadingStale) {
    fill([](int r, int c) { return r + c; });
    const std::vector<int16_t> heights = copy_of(grids.mount);
    settings.shade_valid_step = 2;
    settings.shades_from_file = 1;
    river_at(257, 10);
    river_at(10, -1);
    EXPECT_TRUE(heights == copy_of(grids.mount));
    EXPECT_TRUE(water_cells().empty());
    EXPECT_EQ(settings.shade_valid_step, 256);
    EXPECT_EQ(settings.shades_from_file, 0);
}

TEST_F(Water, AbortedRiverKeepsWhatWasTraced) {
    fill([](int, int c) { return 2000 - 5 * c; });
    abort_after(10);
    river_at(50, 100);
    Cells want;
    for (int c = 50; c <= 60; ++c) want.emplace_back(100, c);
    EXPECT_EQ(water_cells(), want);
    EXPECT_FALSE(any_mark());
}

// ---------------------------------------------------------------------------
// Lakes

TEST_F(Water, LakeFillsExactlyTheBasin) {
    fill([](int r, int c) {
        if (r >= 40 && r < 60 && c >= 70 && c < 100) return (r * 3 + c) % 5 == 0 ? 35 : 40;  // the basin
        if (r == 50 && c >= 100 && c < 110) return 45;  // a channel above the click height
        return 100;
    });
    std::vector<int16_t> before = copy_of(grids.mount);
    ASSERT_EQ(m(45, 81), 40);
    ASSERT_EQ(flood_lake(40, 45, 81), 1);
    EXPECT_EQ(water.lake_depth, 0);
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c) {
            const bool basin = r >= 40 && r < 60 && c >= 70 && c < 100;
            ASSERT_EQ(marked(r, c), basin) << r << "," << c;
            ASSERT_EQ(m(r, c), basin ? 41 : before[r * grid_side + c]) << r << "," << c;
        }

    // the whole operation: banks to the north and east take the lake's height
    fill([](int r, int c) { return r >= 40 && r < 60 && c >= 70 && c < 100 ? 40 : 100; });
    new_color();
    lake_at(80, 45);
    EXPECT_FALSE(any_mark());
    for (int r = 40; r < 60; ++r)
        for (int c = 70; c < 100; ++c) ASSERT_TRUE(is_water_cell(r, c));
    EXPECT_EQ(water_cells().size(), 20u * 30u);
    EXPECT_EQ(m(60, 80), 41);  // north bank
    EXPECT_EQ(m(50, 100), 41);  // east bank
    EXPECT_EQ(m(60, 100), 41);  // north-east corner
    EXPECT_EQ(m(39, 80), 100);  // south and west banks stay
    EXPECT_EQ(m(50, 69), 100);
    EXPECT_EQ(settings.shade_valid_step, 256);
    EXPECT_EQ(grids.swap.mount_changed, 1);
    EXPECT_EQ(grids.swap.color_changed, 1);
}

TEST_F(Water, LakeOnASlopeFillsOnlyWhatLiesAtOrBelowTheClick) {
    fill([](int r, int c) { return 10 * c + (r % 3); });
    const std::vector<int16_t> before = copy_of(grids.mount);
    const int16_t level = m(100, 50);
    ASSERT_EQ(flood_lake(level, 100, 50), 1);
    for (int r = 0; r <= 256; ++r)
        for (int c = 0; c <= 256; ++c) {
            const int16_t was = before[r * grid_side + c];
            // connected through rows and columns 0..256
            if (was <= level) {
                ASSERT_TRUE(marked(r, c)) << r << "," << c;
                ASSERT_EQ(m(r, c), level + 1);
            } else {
                ASSERT_FALSE(marked(r, c)) << r << "," << c;
                ASSERT_EQ(m(r, c), was);
            }
        }
}

TEST_F(Water, LakeFillMatchesTheRecursionAlsoAtTheNestingLimit) {
    struct Case {
        const char* what;
        std::function<int(int, int)> land;
        int r, c;
    };
    const Case cases[] = {
        {"one long corridor", [](int, int c) { return c == 5 ? 0 : 100; }, 0, 5},
        {"two corridors joined at the bottom and the top",
         [](int r, int c) { return c == 5 || c == 10 || ((r == 0 || r == 256) && c > 5 && c < 10) ? 0 : 100; },
         150, 5},
        {"a serpent",
         [](int r, int c) {
             if (r % 2 == 0) return 0;                 // even rows open
             if (r % 4 == 1 && c == 250) return 0;     // linked at the east end
             if (r % 4 == 3 && c == 3) return 0;       // and at the west end
             return 100;
         },
         128, 128},
        {"a comb", [](int r, int c) { return r == 0 || c % 2 == 0 ? (r * 7 + c) % 3 : 100; }, 0, 0},
        {"random basins", [](int r, int c) { return ((r * 131 + c * 71) ^ (r * c)) % 23; }, 100, 100},
    };
    for (const Case& k : cases) {
        fill(k.land);
        new_color();
        const int16_t level = m(k.r, k.c);
        reference_depth = 0;
        reference_flood(level, k.r, k.c);
        const std::vector<int16_t> want_mount = copy_of(grids.mount), want_color = copy_of(grids.color);
        fill(k.land);
        new_color();
        water.lake_depth = 0;
        EXPECT_EQ(flood_lake(level, k.r, k.c), 1) << k.what;
        EXPECT_EQ(water.lake_depth, 0) << k.what;
        EXPECT_TRUE(want_mount == copy_of(grids.mount)) << k.what;
        EXPECT_TRUE(want_color == copy_of(grids.color)) << k.what;
    }
    // the corridor: rows 0..200 filled, the deeper rows cut off
    fill([](int, int c) { return c == 5 ? 0 : 100; });
    new_color();
    flood_lake(0, 0, 5);
    for (int r = 0; r <= 256; ++r) EXPECT_EQ(marked(r, 5), r <= 200) << r;
}

TEST_F(Water, AbortedLakeGivesBackExactlyThePreviousGrids) {
    fill([](int r, int c) { return r % 3 == 0 && c % 5 == 0 ? 100 : 20; });
    for (int i = 0; i < grid_cells; ++i) grids.color[i] = static_cast<int16_t>(i % 1000);
    // unsaved edits in both grids: the swap files hold something else
    grids.swap.mount_changed = 1;
    grids.swap.color_changed = 1;
    const std::vector<int16_t> mount_before = copy_of(grids.mount), color_before = copy_of(grids.color);
    const SwapStore swap_before = grids.swap;
    abort_after(30);
    lake_at(10, 10);
    EXPECT_TRUE(water.lake_abort);
    EXPECT_EQ(water.lake_depth, 0);
    EXPECT_TRUE(mount_before == copy_of(grids.mount));
    EXPECT_TRUE(color_before == copy_of(grids.color));
    EXPECT_EQ(grids.swap.slot_a, swap_before.slot_a);
    EXPECT_EQ(grids.swap.slot_b, swap_before.slot_b);
    EXPECT_EQ(grids.swap.mount_changed, 1);
    EXPECT_EQ(grids.swap.color_changed, 1);
    EXPECT_FALSE(any_mark());
}

TEST_F(Water, LakeAtTheHighestHeightFillsNothingAndEnds) {
    // Its surface would stand at 32768, which wraps to -32768: filled cells
    // would count as unfilled again and the fill would run until aborted.
    fill([](int r, int c) { return r >= 40 && r < 60 && c >= 70 && c < 100 ? 32767 : 100; });
    const std::vector<int16_t> heights = copy_of(grids.mount), colours = copy_of(grids.color);
    abort_after(3000);  // a runaway fill would meet the Esc and report -1
    EXPECT_EQ(flood_lake(32767, 50, 80), 1);
    EXPECT_EQ(host_pending_input(), 3001u);  // not even polled
    EXPECT_EQ(water.lake_depth, 0);
    EXPECT_TRUE(heights == copy_of(grids.mount));
    EXPECT_TRUE(colours == copy_of(grids.color));
    lake_at(80, 50);
    EXPECT_TRUE(heights == copy_of(grids.mount));
    EXPECT_TRUE(colours == copy_of(grids.color));
    // one unit lower there is room: the plateau and everything below it fill
    for (int i = 0; i < 3001; ++i) user_abort();
    fill([](int r, int c) { return r >= 40 && r < 60 && c >= 70 && c < 100 ? 32767 : 32766; });
    EXPECT_EQ(flood_lake(32766, 0, 0), 1);
    EXPECT_EQ(m(0, 0), 32767);
    EXPECT_EQ(m(50, 80), 32767);
    EXPECT_FALSE(marked(50, 80));
}

TEST_F(Water, LakeClickOutsideTheGridChangesNothing) {
    fill([](int r, int c) { return r * c; });
    const std::vector<int16_t> heights = copy_of(grids.mount);
    settings.shade_valid_step = 2;
    lake_at(-1, 20);
    lake_at(20, 257);
    EXPECT_TRUE(heights == copy_of(grids.mount));
    EXPECT_EQ(settings.shade_valid_step, 2);
}

TEST_F(Water, FinishWaterLevelsBanksInScanOrder) {
    fill([](int, int) { return 0; });
    m(10, 10) = 5;
    m(11, 9) = 7;
    col(10, 10) = static_cast<int16_t>(water_mark);
    col(11, 9) = static_cast<int16_t>(water_mark);
    finish_water();
    // (11, 10) is the north bank of (10, 10) and the east bank of (11, 9),
    // which comes later in the scan and wins
    EXPECT_EQ(m(11, 10), 7);
    EXPECT_EQ(m(11, 11), 5);
    EXPECT_EQ(m(10, 11), 5);
    EXPECT_EQ(m(12, 9), 7);
    EXPECT_FALSE(any_mark());
    EXPECT_TRUE(is_water_cell(10, 10));
    EXPECT_TRUE(is_water_cell(11, 9));

    // marked cells on row 255 and column 255 level no banks
    fill([](int, int) { return 9; });
    new_color();
    m(255, 100) = 3;
    m(100, 255) = 4;
    col(255, 100) = static_cast<int16_t>(water_mark);
    col(100, 255) = static_cast<int16_t>(water_mark);
    finish_water();
    EXPECT_EQ(m(256, 100), 9);
    EXPECT_EQ(m(255, 101), 9);
    EXPECT_EQ(m(101, 255), 9);
    EXPECT_EQ(m(100, 256), 9);
}

TEST_F(Water, FinishWaterClassesEachTriangleByItsOwnFall) {
    // Marked (10, 10), (10, 11) and (11, 11); after the banks (10, 11) alone
    // stands at 40. The north-west triangle of (10, 10) is level (one draw:
    // 51 or 52), its south-east triangle falls 40 + 40 (55).
    fill([](int, int) { return 0; });
    m(10, 11) = 40;
    for (auto [r, c] : Cells{{10, 10}, {10, 11}, {11, 11}}) col(r, c) = static_cast<int16_t>(water_mark);
    rng_seed(87);  // draws -42, -109, 101: classes 51, 52, 51
    const RngState start = rng;
    finish_water();
    EXPECT_EQ(m(10, 11), 40);
    EXPECT_EQ(m(11, 10), 0);
    EXPECT_EQ(m(11, 11), 0);
    EXPECT_EQ(m(11, 12), 0);  // levelled by (10, 11), then by (11, 11) later in the scan
    EXPECT_EQ(m(10, 12), 40);
    // the draws in scan order, the high byte before the low: (10, 10) high,
    // then (11, 11) high and low; (10, 11) falls on both sides
    rng = start;
    const int hi_10_10 = water_class(0);
    const int hi_11_11 = water_class(0);
    const int lo_11_11 = water_class(0);
    ASSERT_NE(hi_11_11, lo_11_11);  // so that the order shows
    EXPECT_EQ(static_cast<uint16_t>(col(10, 10)), hi_10_10 * 256 + 55);
    EXPECT_EQ(static_cast<uint16_t>(col(10, 11)), 55 * 256 + 55);
    EXPECT_EQ(static_cast<uint16_t>(col(11, 11)), hi_11_11 * 256 + lo_11_11);
}
