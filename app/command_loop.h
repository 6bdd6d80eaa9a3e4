// The command loop: poll, choose the pointer, dispatch the event code to its
// command, and bring the fields, the map and the validity marks up to date.
#pragma once

#include <cstdint>

// What a click on the map does: the tool chosen last.
enum ClickMode : int16_t {
    click_none = 0,
    click_target = 1,
    click_camera = 2,
    click_lake = 3,
    click_river = 4,
    click_tree = 5,  // the tree line at the height there
    click_snow = 6,  // the snow line
    click_sea = 7,   // the sea level
};

struct LoopState {
    ClickMode map_click_mode = click_target;
    int16_t readout_active = 0;
    int last_x = 0, last_y = 0;  // last idle pointer position
    bool project_written = false;  // the command loaded or saved the whole project
    // A render keeps its picture in ZELTA.TMP; the last step of a batch run,
    // after which the temporary files are deleted unread, need not.
    bool keep_picture = true;
};

[[noreturn]] void command_loop();
void dispatch_event(int code, int x, int y);  // one command, as the loop runs it
// The loop's next event: a file dropped on the window, else poll_event's.
// Drops wait while a dialog or requester polls on its own.
int next_event(int& x, int& y);

int render_picture(bool wait_after);  // 1 rendered completely, -1 otherwise
// The same, with `shown` run while a complete picture, kept in ZELTA.TMP, is
// still on the screen (before the panel comes back); its result is stored
// in `shown_result` (untouched when it is not run).
int render_picture(bool wait_after, int (*shown)(), int& shown_result);
void refresh_after_new_landscape();

// Recurring sequences of the commands.
void landscape_range_refresh();
void vertical_scale_entry();

// The colour editor's result on the colour table: the colours of `result`
// when given (the batch command line), else the person's edit; an accepted
// change of the contrast entry makes the shading contrast follow it.
struct ColourTable;
int edit_colours(const ColourTable* result);
void about_dem();  // "About DEM" of the landscape in memory

// Commands the batch command line runs as the panel does.
void after_landscape_load();              // a landscape file was loaded
float file_vertical_scale();              // the loaded file's scale; 1.0 when not stored or no number
void command_generate(int32_t number);    // the landscape number field's command
void command_fractalize();
void command_stretch();
void command_smooth();
void command_sea_level(int32_t level);    // the sea level field
void command_enlarge_at(int32_t column, int32_t row, bool interpolate);
// The Enlarg edit from the panel: the region's corner marked on the map, the
// fill type asked (enlarge_region), and all that follows it.
void command_enlarge();
void enlarge_region();
void command_clear_border();
void command_rescale(float scale);        // a vertical scale that differs from the applied one
void command_water(ClickMode tool, int32_t column, int32_t row);  // a lake or a river from a grid point

// Commands that ask a question or follow the pointer, with the answer given
// beforehand (the batch command line) or, for null, asked of the person.
struct TreeAnswer {
    int32_t type;  // 1 pine, 2 oak
    int32_t size;
};
struct PanelPoint {
    int x, y;
};
void command_colour_map(const ColourTable* result);      // CMap: the editor's colours when accepted
void command_draw_trees(const TreeAnswer* answer);       // DrwTre with its button's state
void command_pixel_dither(const int16_t* type);          // PDithr with its field's value; 1 ordered, 2 random
void command_custom_light(const PanelPoint* click);      // Custom: where the pointer clicked
void command_picture_to_altitude(const int* mode);       // key 8; 1 Intensity, 0 Color

// The layer's record, which holds the state of this header.
#include "app/state.h"
