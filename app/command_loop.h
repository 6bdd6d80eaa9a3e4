// The command loop: poll, choose the pointer, dispatch the event code to its
// command, and bring the fields, the map and the validity marks up to date.
#pragma once

#include <cstdint>

struct LoopState {
    int16_t map_click_mode = 1;  // 0 none, 1 target, 2 camera, 3 lake, 4 river, 5 tree, 6 snow, 7 sea
    int16_t readout_active = 0;
    int last_x = 0, last_y = 0;  // last idle pointer position
};
extern LoopState loop;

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
int prepare_landscape();              // 1 or -1
void refresh_after_new_landscape();

// Recurring sequences of the commands.
void invalidate_all();
void landscape_range_refresh();
void vertical_scale_entry();

// Commands the batch command line runs as the panel does.
void after_landscape_load();              // a landscape file was loaded
float file_vertical_scale();              // the loaded file's scale; 1.0 when not stored or no number
void command_generate(int32_t number);    // the landscape number field's command
void command_fractalize();
void command_stretch();
void command_smooth();
void command_sea_level(int32_t level);    // the sea level field
void command_enlarge_at(int32_t column, int32_t row, bool interpolate);
void command_clear_border();
void command_rescale(float scale);        // a vertical scale that differs from the applied one
void command_water_click(int mode, int x, int y);  // 3 lake, 4 river, at a map point

// Commands that ask a question or follow the pointer, with the answer given
// beforehand (the batch command line) or, for null, asked of the person.
struct TreeAnswer {
    int32_t type;  // 1 pine, 2 oak
    int32_t size;
};
struct PanelPoint {
    int x, y;
};
struct ColourTable;
void command_colour_map(const ColourTable* result);      // CMap: the editor's colours when accepted
void command_draw_trees(const TreeAnswer* answer);       // DrwTre with its button's state
void command_pixel_dither(const int16_t* type);          // PDithr with its field's value; 1 ordered, 2 random
void command_custom_light(const PanelPoint* click);      // Custom: where the pointer clicked
void command_picture_to_altitude(const int* mode);       // key 8; 1 Intensity, 0 Color
