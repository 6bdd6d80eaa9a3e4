// Tests of the panel screen and its modal screens: the headless panel in
// mode 0x12, snapshots of the bit planes, the text shown in character cells,
// refusals counted by their flashes, and a way to stop a modal loop part way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "support/harness.h"

// The four bit planes of the panel.
using Planes = std::array<uint8_t, 4 * plane_bytes>;
Planes planes_now();
// Pixels that differ between two snapshots, and those outside a rectangle
// (inclusive corners) that differ.
int changed_pixels(const Planes& a, const Planes& b);
int changed_outside(const Planes& a, const Planes& b, int x1, int y1, int x2, int y2);
int pixel_of(const Planes& p, int x, int y);

// The characters shown in `cells` character cells from (x, y): the glyph
// whose set bits are exactly the pixels of colour `ink`; '?' for a cell that
// matches no glyph.
std::string text_at(int x, int y, int cells, int ink);

// Refused keys flash colour 0 for two clock ticks, reading the clock three
// times; this counts the flashes since the last call.
int flashes_since_last();

// Runs `body` until the scripted input given so far has been taken and the
// program keeps polling for more: the modal loop is stopped there (the
// screen shows what it showed at that moment). Returns true when it was
// stopped, false when `body` returned by itself.
bool run_until_input_ends(const std::function<void()>& body);

// Writes the panel as a PNG under the build directory (screens/NAME.png)
// and returns the path.
std::string save_screen(const char* name);

// The panel in mode 0x12 with its palette and the mouse reset, pointer shown.
class PanelScreen : public Headless {
protected:
    void SetUp() override;
};
