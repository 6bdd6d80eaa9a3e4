// The toolkit's process-wide state in one record: the screen, the gadget
// lists, the dialogs with their boxes' gadgets, the file requester with its
// gadgets and listing, and the colour editor. Each part keeps its name as a
// reference into it.
#pragma once

#include "ui/colour_editor.h"
#include "ui/dialog.h"
#include "ui/file_requester.h"
#include "ui/gadget.h"
#include "ui/screen.h"

struct UiState {
    ScreenState screen;
    GadgetState gadgets;
    DialogState dialogs;
    FileRequesterState requester;
    ColourEditorState colour_editor_state;
};
extern UiState ui_state;

constinit inline ScreenState& screen = ui_state.screen;
constinit inline GadgetState& gadgets = ui_state.gadgets;
constinit inline DialogState& dialogs = ui_state.dialogs;
constinit inline FileRequesterState& requester = ui_state.requester;
constinit inline ColourEditorState& colour_editor_state = ui_state.colour_editor_state;

// The record as before start-up; the requester's table is given back first.
void reset_ui_state();
