// Message box, number box, status lines and the abort poll; the dialog and
// large panels the modal screens are drawn on.
#pragma once

#include <cstdint>
#include <string>

#include "ui/gadget.h"

struct DialogState {
    // What lies under the large panel, drawn again when it closes (the
    // owner of the screen sets it).
    void (*backdrop)() = nullptr;
    // The last status text of each text row (its column and length), so that
    // a shorter text drawn at the same place clears what the longer one left.
    struct StatusLine {
        int16_t column = -1, length = 0;
    };
    StatusLine status_lines[48];
    // The gadgets of the message and number boxes, linked when a box opens,
    // and their texts; the OK button of the about boxes.
    char label_a[64] = {};
    char label_b[64] = {};
    char number_text[17] = {};
    Gadget box_button_a{nullptr, gadget_button, 0, 16, 80, 85, 0, nullptr};
    Gadget box_button_b{nullptr, gadget_button, 0, 0, 80, 86, 0, nullptr};
    Gadget number_field{nullptr, gadget_numeric, 0, 168, 80, 99, 0, nullptr, 16, 0, 6};
    Gadget about_ok{nullptr, gadget_button, 0, 16, 48, 85, 0, nullptr};
    // A frame of the fly mode takes milliseconds and must leave the keys to
    // the fly loop: while set, the abort poll reads no input and says 1.
    bool abort_poll_off = false;
};

void draw_dialog_panel();    // face (8, 40)-(376, 104), arrow pointer
void erase_dialog_panel();   // background colour over (4, 36)-(379, 107)
void draw_large_panel();     // face (8, 40)-(376, 472), arrow pointer
void erase_large_panel();    // background, then the backdrop

// The message as the dialog panel shows it: at most 44 characters; a longer
// one loses the middle of its longest word (a path, as a rule) to "...", or
// its own middle when that word is too short to make room.
std::string fit_message(const std::string& message);

// 1 for the first (left) button, 0 for the second.
int message_box(const char* message, const char* first, const char* second);
// As message_box; `number` receives every value confirmed in the field.
int number_box(const char* message, const char* first, const char* second, int32_t& number);

void show_status(int row, int column, const char* text);       // colour 14 on 0
void show_status_bios(int row, int column, const char* text);  // picture modes
int user_abort();  // -1 when Esc is pressed or the right button is down, else 1

// The layer's record, which holds the state of this header.
#include "ui/state.h"
