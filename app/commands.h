// The panel's commands: every code a poll can give (a gadget or menu item's
// id, a key, a click on the map, nothing) and the small command it runs.
#pragma once

#include <string>

#include "app/landscape_formats.h"

// A poll's result: its code and, for a click or an idle poll, the pointer.
struct Event {
    int code;
    int x, y;
};

using Command = void (*)(const Event& e);

// The command of a poll code; null for a code without one (a menu title's id).
Command command_for(int code);

// The undo step a poll's command makes, by the name the status line gives
// it (a click's is its tool's, asked before the click); null for a command
// that does not change the project.
const char* undo_step(const Event& e);

// A file dropped on the window, opened as the menu of its kind opens it,
// and the undo step that makes.
void open_dropped(const std::string& path, FileKind kind);
const char* dropped_step(FileKind kind);
