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

struct ColourTable;

// 1 "Accept"; -2 "Reject" (the table then as it was when the editor opened).
int colour_editor(ColourTable& table);
// The editor's result without the person (the batch command line): the
// entries it edits set to those of `colours`, as if accepted.
void colour_editor_take(ColourTable& table, const ColourTable& colours);
