// A fixture for the terrain passes: fresh grids, each in a block of exactly
// one grid, so that AddressSanitizer reports a read past any of them (in the
// one-block big_buf a read past `mount` would land unseen in slot B).
#pragma once

#include <cstdint>
#include <functional>

#include "core/landscape_grid.h"
#include "support/harness.h"

class TerrainGrids : public Headless {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every cell of `mount` (guard row and column included) from `height`,
    // then the height range scan.
    void fill_heights(const std::function<int(int row, int column)>& height);
    // A smooth, hilly relief with sea in its lower parts (heights 0..~2000).
    static int relief(int row, int column);

    // Resident views of the two slot-B grids.
    int16_t color_at(int row, int column);
    int16_t brite_at(int row, int column);

    // Scripted input that makes user_abort report an abort at its call
    // number `call` (0 = the first).
    static void abort_at_call(int call);

private:
    uint8_t* slot_b_block = nullptr;
};

inline int high_byte(int16_t c) { return static_cast<uint16_t>(c) >> 8; }
inline int low_byte(int16_t c) { return static_cast<uint16_t>(c) & 0xFF; }
