// The panel's commands: every code a poll can give (a gadget or menu item's
// id, a key, a click on the map, nothing) and the small command it runs.
#pragma once

// A poll's result: its code and, for a click or an idle poll, the pointer.
struct Event {
    int code;
    int x, y;
};

using Command = void (*)(const Event& e);

// The command of a poll code; null for a code without one (a menu title's id).
Command command_for(int code);
