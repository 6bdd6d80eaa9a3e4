/*
 * Gives each terrain test a height grid in one block and a second block that colour and brightness
 * share, then fills and reads them through calls that first make the wanted grid resident. Set-up
 * resets the swap record before the new grids are made; tear-down frees the second block here and
 * leaves the first to the harness.
 */
#include "support/terrain_grids.h"

#include <cmath>

#include "host/host.h"
#include "ui/screen.h"

void TerrainGrids::SetUp() {
    Headless::SetUp();
    // slot A keeps the name big_buf (freed by the harness), slot B is ours
    grids.big_buf = static_cast<uint8_t*>(host_alloc(grid_bytes, "mount block"));
    slot_b_block = static_cast<uint8_t*>(host_alloc(grid_bytes, "slot b block"));
    ASSERT_NE(grids.big_buf, nullptr);
    ASSERT_NE(slot_b_block, nullptr);
    grids.mount = reinterpret_cast<LandscapeGrid>(grids.big_buf);
    grids.color = grids.brite = reinterpret_cast<LandscapeGrid>(slot_b_block);
    grids.swap = SwapStore{};
    new_mount();
    new_color();
    new_brite();
}

void TerrainGrids::TearDown() {
    host_free(slot_b_block);
    slot_b_block = nullptr;
    grids.color = grids.brite = nullptr;
    Headless::TearDown();
}

void TerrainGrids::fill_heights(const std::function<int(int, int)>& height) {
    make_mount_resident();
    for (int y = 0; y < grid_side; ++y)
        for (int x = 0; x < grid_side; ++x) cell(grids.mount, y, x) = static_cast<int16_t>(height(y, x));
    grids.swap.mount_changed = 1;
    scan_height_range();
}

int TerrainGrids::relief(int row, int column) {
    const double x = column / 256.0, y = row / 256.0;
    const double h = 900 + 700 * std::sin(6.1 * x + 1.3) * std::cos(4.7 * y - 0.4) +
                     350 * std::sin(17.0 * x * y + 2.0) + 120 * std::cos(31.0 * x - 23.0 * y);
    // h lies between -270 and 2070; anything under 300 is sea, and subtracting 300 lets land rise
    // from 0 without a step, up to 1770.
    return h < 300 ? 0 : static_cast<int>(h) - 300;
}

int16_t TerrainGrids::color_at(int row, int column) {
    make_color_resident();
    return cell(grids.color, row, column);
}

int16_t TerrainGrids::brite_at(int row, int column) {
    make_brite_resident();
    return cell(grids.brite, row, column);
}

// With call 2, two harmless keys answer polls 0 and 1, and poll 2 finds Esc.
void TerrainGrids::abort_at_call(int call) {
    // each poll reads one key: harmless ones first, then Esc
    for (int i = 0; i < call; ++i) input_key(0x1E61);
    input_key(key_esc);
}
