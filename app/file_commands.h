// The file commands of the Load, Save and Script menus (Load DEM and Save
// DEM are in app/landscape_formats.h): each opens its
// requester, asks what must be asked, runs the operation and tells the
// person of a failure in the message of the operation.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "ui/file_requester.h"

struct ScriptView;

// What the commands remember between openings.
struct PcxState {
    FileChoice load;  // the last choices of "Load PCX" and "Save PCX"
    FileChoice save;
};
// The numbers the camera paths' number boxes offer.
struct PathState {
    int32_t between = 10;         // "Frames between keys?"
    int32_t turn_frames = 100;    // "Frames per turn?"
    int32_t turn_angle = 360;     // "Angle of turn?", degrees; negative turns clockwise
    int32_t flight_frames = 100;  // "Number of frames?" of a flight over the ground
    int32_t clearance = 100;      // "Clearance?", world units over the ground
};
struct ScriptState {
    FileChoice script;     // the script's directory, name ("ZELTA.SCR") and path
    FileChoice picture;    // the picture directory, base name ("PIC") and path
    int32_t frames = 100;  // asked for by "Generate"
};

// "Delete existing file?": true when nothing is at `path` or the person
// chose "Delete".
bool may_overwrite(const char* path);

// Each returns -1 when the person cancelled, else the operation's code.
int load_colour_map_dialog();
int save_colour_map_dialog();
int load_pcx_dialog();  // the picture shown as show_pcx shows it
int load_pcx_file(const char* path);  // as load_pcx_dialog with `path` chosen
int save_pcx_dialog();  // the kept picture

// A PCX file shown until Esc or a button: in the mode of its size when the
// person wants it and the adapter has it, the driver given back afterwards.
// read_pcx's result.
Result show_pcx(const char* path);

// The Script menu.
void script_create();
void script_open();
void script_open_file(const char* path);  // as Open with `path` chosen
void script_add();
int script_create_chosen();  // as "Create"; 1 when a new script was written (then the chosen one)
bool script_chosen();        // a script was created, opened or generated this run
// One "Add" line for each view appended to the chosen script in one write; a
// failure told, the script then as it was.
void script_add_views(const ScriptView* views, int count);
void script_generate();
void script_preview();
int script_execute();  // 1 done or cancelled, -1 aborted, -2 file problem, -3 format problem
// The camera paths (script/paths.h) written as the chosen script.
void script_smooth();  // the current script's frames as key views
void script_orbit();
void script_follow();

// The layer's record, which holds the state of this header.
#include "app/state.h"
