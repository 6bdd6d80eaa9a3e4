// Animation scripts: text files of camera positions and view angles, one
// line per frame, made by "Create", "Add" and "Generate" (and by the paths of
// script/paths.h), previewed on the map and executed into numbered PCX
// files, one ZANIM file or a film.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/file_requester.h"

struct ScriptState {
    FileChoice script;   // the script's directory, name ("ZELTA.SCR") and path
    FileChoice picture;  // the picture directory, base name ("PIC") and path
    int32_t frames = 100;  // asked for by "Generate"
    int32_t frames_kept = -1;  // whole frames a cut ZANIM run left in a new file, -1 none
    int64_t error_line = 0;  // the line of the last run's format error, 0 for none
};
extern ScriptState scripts;

// What a run tells its caller frame by frame (the batch progress bar). While
// it is set, the frame number is not written over the picture.
struct ScriptHooks {
    void (*frame_done)(int32_t done, int32_t total) = nullptr;  // total: the frame lines found
};
extern ScriptHooks script_hooks;

extern const char script_signature[];  // "Zelta Script File\n"
extern const char script_heading[];    // " CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n"

// The script requester for a new script: ".SCR" added, the delete question
// for an existing file, the directories made. 1 when it may be written.
int script_new_file();

void script_create();
void script_open();
void script_open_file(const char* path);  // as Open with `path` chosen
void script_add();
void script_generate();
void script_preview();
int script_execute();  // 1 done or cancelled, -1 aborted, -2 file problem, -3 format problem
// The message for a run's format problem: "Format error in script, line N!"
// with the frame line at fault, or "Format error in script!" without one.
std::string script_format_message();

// One frame line as read: the six numbers and the line itself without its
// line end.
struct ScriptFrame {
    float v[6];  // camera X, Y, Z, bank, heading, pitch
    std::string line;
};
// Every frame line of a script file: 1; -2 not opened; -3 not a script or a
// line without six numbers. `message` holds the text to show.
int read_script_frames(const char* path, std::vector<ScriptFrame>& frames, std::string& message);

// Runs a script into frame files without asking, for the batch command line.
// PCX frames: `base` is the whole prefix, not cut ("DIR/LANDSCAPE" gives
// DIR/LANDSCAPE00000.PCX...); old frames 0, 1, 2... are deleted once the
// script is checked. With `zanim`, `base` is the ZANIM file itself, an old
// one replaced when the run is whole. A base ending in .mp4, .webm, .gif or
// .png is a film of that name, made whole or not at all (PNG: numbered
// frames, old ones deleted like PCX frames). Results as script_execute.
int script_run(const char* script_path, const char* base, bool zanim);

// What the command loop and the batch line say for a result other than 1.
const char* script_failure_message(int result);
