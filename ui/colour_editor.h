// "Edit Landscape Colors": the 28 colours of the colour table the user may
// change, edited with red, green and blue sliders, shown in borrowed panel
// palette registers, with copy, swap, spread, restore, accept and reject.
#pragma once

#include <cstdint>

#include "core/colour_table.h"
#include "ui/gadget.h"

constexpr int editor_entry_count = 28;  // the entries the editor shows

// The editor's screen: its gadgets, built at the first opening, the
// sliders' knob labels, the table being edited and its copy, and the
// borrowed panel colours.
struct EditorScreen {
    bool built = false;
    Gadget list[9 + editor_entry_count];
    char knob[3][4] = {};
    ColourTable* table = nullptr;
    ColourTable backup;
    uint8_t preview[16][3] = {};
};

struct ColourEditorState {
    int16_t current_class = 33;  // the selected entry, kept between openings
    int16_t edit_mode = 0;       // 0 none, 1 copy, 2 swap, 3 spread
    EditorScreen editor;
};

// 1 "Accept"; -2 "Reject" (the table then as it was when the editor opened).
int colour_editor(ColourTable& table);
// The editor's result without the person (the batch command line): the
// entries it edits set to those of `colours`, as if accepted.
void colour_editor_take(ColourTable& table, const ColourTable& colours);

// The layer's record, which holds the state of this header.
#include "ui/state.h"
