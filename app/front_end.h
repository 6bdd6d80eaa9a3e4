// The two front ends of the application: the panel (boxes on its screen,
// progress on its status line) and the batch command line (progress on a
// terminal's standard error, no questions, failures printed). Each installs
// the hooks of the layers below and the large panel's backdrop; the
// application's commands ask and tell through the one in use.
#pragma once

#include <cstdint>
#include <string>

struct FrontEnd {
    // A question or a message with two buttons: 1 the first, 0 the second.
    int (*ask)(const char* message, const char* first, const char* second);
    // As ask, with a number field; `number` receives every value confirmed in it.
    int (*ask_number)(const char* message, const char* first, const char* second, int32_t& number);
    // The picture on the screen looked at until Esc or a mouse button.
    void (*look)();
    // A resource failure told to the person; the process ends after it.
    void (*tell_fatal)(const char* message);
    // A closed window or a quitting signal: the way out (never returns).
    void (*quit)();
    // The commands kept for Undo (the panel; a batch line has no undo).
    bool keeps_history;
};
extern FrontEnd front_end;

void use_panel();
// Answers every question with its first choice, showing nothing, keeps the
// last message it was told, and looks at no picture.
void use_batch();
const std::string& last_told();  // what the batch line was told since forget_told
void forget_told();

int ask(const char* message, const char* first, const char* second);
int ask_number(const char* message, const char* first, const char* second, int32_t& number);
void tell(const char* message);  // a message with "OK" on both buttons
void look_at_picture();
