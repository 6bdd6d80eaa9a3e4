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
    int32_t frames_kept = -1;  // whole frames a cut ZANIM run left in a new file, -1 none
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

// Runs a script into frame files without asking, for the batch command line.
// PCX frames: `base` is the whole prefix, not cut ("DIR/LANDSCAPE" gives
// DIR/LANDSCAPE00000.PCX...); old frames 0, 1, 2... are deleted once the
// script is checked. With `zanim`, `base` is the ZANIM file itself, an old
// one replaced when the run is whole. Results as script_execute.
int script_run(const char* script_path, const char* base, bool zanim);

// What the command loop and the batch line say for a result other than 1.
const char* script_failure_message(int result);
