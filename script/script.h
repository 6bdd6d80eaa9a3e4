// Animation scripts: text files of camera positions and view angles, one
// line per frame, made by "Create", "Add" and "Generate", previewed on the
// map and executed into numbered PCX files or one ZANIM file.
#pragma once

#include <cstdint>

#include "ui/file_requester.h"

struct ScriptState {
    FileChoice script;   // the script's directory, name ("ZELTA.SCR") and path
    FileChoice picture;  // the picture directory, base name ("PIC") and path
    int32_t frames = 100;  // asked for by "Generate"
};
extern ScriptState scripts;

extern const char script_signature[];  // "Zelta Script File\n"
extern const char script_heading[];    // " CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n"

void script_create();
void script_open();
void script_add();
void script_generate();
void script_preview();
int script_execute();  // 1 done or cancelled, -1 aborted, -2 file problem, -3 format problem

// Runs a script into frame files without asking: `base` is the picture path
// ("DIR/PIC" gives DIR/PIC00000.PCX...; one ending in ".ZAN" gives one ZANIM
// file). Old frames are deleted first. The batch command line uses it.
int script_run(const char* script_path, const char* base, bool zanim);
