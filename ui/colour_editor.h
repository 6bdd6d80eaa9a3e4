// "Edit Landscape Colors": the 28 colours of the colour table the user may
// change, edited with red, green and blue sliders, shown in borrowed panel
// palette registers, with copy, swap, spread, restore, accept and reject.
#pragma once

#include <cstdint>

struct ColourEditorState {
    int16_t current_class = 33;  // the selected entry, kept between openings
    int16_t edit_mode = 0;       // 0 none, 1 copy, 2 swap, 3 spread
};
extern ColourEditorState colour_editor_state;

int colour_editor();  // 1 "Accept", -2 "Reject"
// The editor's result without the person (the batch command line): its
// colours set to those of `colours`, then accepted.
struct ColourTable;
void colour_editor_take(const ColourTable& colours);
void spread_colours(int class_a, int class_b);
