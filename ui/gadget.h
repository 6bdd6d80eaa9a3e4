// Gadgets: the buttons, radio buttons, string and numeric fields, pull-down
// menus and sliders of every screen, linked into static lists, and the one
// non-blocking event poll that every screen's loop calls.
#pragma once

#include <cstdint>

enum : int16_t {
    gadget_button = 1,
    gadget_string = 2,
    gadget_numeric = 3,
    gadget_menu = 5,
    gadget_slider = 6,
};

enum : int16_t { menu_end = 0, menu_command = 1, menu_check = 2 };

struct MenuItem {
    int16_t kind = menu_end;  // 0 ends the list, 1 command, 2 check item
    int16_t group = 0;        // check items: mask of mutually exclusive items
    int16_t id = 0;
    const char* text = nullptr;
    int16_t state = 0;        // check items: 1 = marked
};

struct Gadget {
    Gadget* next = nullptr;
    int16_t kind = gadget_button;
    int16_t group = 0;        // buttons: 0 toggle, else radio group mask
    int16_t x = 0, y = 0;     // top left of the label or text area
    int16_t id = 0;
    int16_t state = 0;        // 1 on (button), open (menu), dragged (slider)
    char* text = nullptr;     // label, field buffer (capacity + 1), or knob label (3 bytes)
    int16_t capacity = 0;     // fields: characters the buffer holds
    int32_t value = 0;        // numeric field: number; slider: 0..255; button: owner's
    int16_t width = 0;        // fields: width in character cells
    MenuItem* items = nullptr;
    int16_t x2 = 0, y2 = 0;   // hit area, one past the last pixel; set when drawn
    int16_t box[4] = {0, 0, 0, 0};  // menu: drop-down box, set when opened
};

struct GadgetState {
    Gadget* primary = nullptr;    // a dialog, or the panel's permanent part
    Gadget* secondary = nullptr;  // a panel page
    int16_t lock_count = 0;       // while positive, presses do not reach gadgets
    int16_t release_latch = 0;
    // A scratch button that draws slider knobs, and its label.
    Gadget knob{nullptr, gadget_button, 0, 0, 0, 0, 0, nullptr};
    char knob_label[4] = {};
};
// `gadgets` is a part of the layer's record (ui/state.h).

// poll_event results besides gadget and menu item ids.
enum : int {
    event_none = 0,          // the pointer position comes with it
    event_click = 1,         // a left press outside every gadget (or locked)
    event_menu_closed = 2,   // a menu was released without a choice
    event_redraw = 25,       // F10
    event_quit = 19,         // Alt+Q
    event_clear_border = 81, // main-keyboard 0
    event_picture_to_altitude = 135,  // main-keyboard 8
    event_undo = 136,        // Ctrl-Z, and the Project menu's "Undo"
    event_redo = 137,        // Ctrl-Y or Ctrl-Shift-Z, and "Redo"
    event_drop = 138,        // a file was dropped on the window (the command loop's own)
    event_fly = 150,         // F, as the Script menu's "Fly"
};

// The bevels of the gadgets around an area whose right and bottom are
// exclusive: four rings raised (or pressed) for buttons, menus and panels,
// two sunken for fields and slider tracks.
void raised_rings(int x, int y, int x2, int y2, bool pressed);
void sunken_rings(int x, int y, int x2, int y2);

// Lists.
void clear_gadget_lists();               // both heads empty (a mode set)
void activate_gadgets(Gadget* list);     // primary, secondary empty, unlocked, drawn
void add_gadgets(Gadget* list);          // secondary, drawn
void draw_gadget_list(Gadget* list);
void draw_gadget(Gadget* g);             // by kind; sets x2 and y2
Gadget* gadget_at(int x, int y);
int32_t gadget_value(int16_t id);
char* gadget_text(int16_t id);
int16_t gadget_state(int16_t id);
void set_gadget_value(int16_t id, int32_t value);  // and redraw
void redraw_gadget(int16_t id);
void release_button(int16_t id);         // every button with the id off, redrawn
void lock_gadgets();
void unlock_gadgets();

// Input.
int poll_event(int& x, int& y);
int operate_gadget(Gadget* g, int press_x, int press_y);
int operate_button(Gadget* g);
// A press and release inside a button without the mouse (the batch command
// line): the state change operate_button makes and the code it reports.
int click_button(Gadget* g);
int operate_menu(Gadget* g);
int operate_slider(Gadget* g, int press_x, int press_y);
int edit_string_field(Gadget* g, int press_x);
int edit_numeric_field(Gadget* g, int press_x);
void wait_buttons_up();
void wait_any_input();                   // Esc or any button, then all buttons up
