// Animation scripts: text files of camera positions and view angles, one
// line per frame, and their run frame by frame into numbered PCX files or
// one ZANIM file. The Script menu's commands that make, extend, preview and
// execute them are the application's; this is the format and the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/result.h"

extern const char script_signature[];  // "Zelta Script File\n"
extern const char script_heading[];    // " CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n"

// What the last run left behind.
struct ScriptRunState {
    int32_t frames_kept = -1;  // whole frames a cut ZANIM run left in a new file, -1 none
};
extern ScriptRunState last_script_run;

// --- the file
// A new script with its signature and column heading, open for its frame
// lines; it is written beside an old one, which it replaces only at
// finish_script. Null when it cannot be made.
std::FILE* new_script(const char* path);
bool finish_script(std::FILE* f);  // false: "Error writing file!", the old file kept
// One frame line: the camera position and the bank, heading and pitch.
void write_script_frame(std::FILE* f, int32_t x, int32_t y, int32_t z, int bank, int heading, int pitch);
// Opens a script in `mode` ("r" or "r+") and reads its signature: done with
// `f` open after the signature line; -2 "Error opening file!"; -3 when the
// first line is not the signature ("\"PATH\" is not a script file"), `f`
// then closed.
Result open_script(const char* path, const char* mode, std::FILE*& f);
void read_script_heading(std::FILE* f);  // the column heading after the signature
// The next frame line's six numbers: 1 a frame, 0 the end of the file, -3 a
// line that is not a frame.
int read_script_frame(std::FILE* f, float v[6]);
// The camera and the three angles of a frame into the settings.
void camera_from_frame(const float v[6]);
// The script at `path` written again whole with one more frame line.
Result append_script_frame(const char* path, int32_t x, int32_t y, int32_t z, int bank, int heading, int pitch);

// --- frame files
// The frame file of frame k: the base, five digits, ".PCX".
void frame_path(const char* base, int k, char* out, size_t size);
// The ZANIM path of a picture path: the file name cut at its first "." and
// ".ZAN" appended (dots in the directory part are kept).
std::string zanim_path(const char* path);
void delete_frames(const char* base);  // frames 0, 1, 2... up to the first missing one

// --- the run
// Renders every frame of the script at `script_path`, preparing the
// landscape once: into base00000.PCX, base00001.PCX... (the old frames
// deleted first when `delete_old`, once the script is checked) or, when
// `zanim` is not empty, into that ZANIM file, which an old one gives way to
// only when the run is whole. Done; -1 aborted; -2 a file problem; -3 a
// line that is no frame. The failures of opening the script carry
// open_script's messages; the others have none (script_failure_message).
Result run_script(const char* script_path, const char* base, const std::string& zanim, bool delete_old);
// The run of the batch command line, asking nothing: the old frames 0, 1,
// 2... deleted once the script is checked. PCX frames: `base` is the whole
// prefix, not cut ("DIR/LANDSCAPE" gives DIR/LANDSCAPE00000.PCX...); with
// `zanim`, `base` is the ZANIM file itself.
Result script_run(const char* script_path, const char* base, bool zanim);

// What the command loop and the batch line say for a result other than 1
// (with the frames a cut animation kept).
const char* script_failure_message(int result);
