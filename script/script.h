// Animation scripts: text files of camera positions and view angles, one
// line per frame, and their run frame by frame into numbered PCX files, one
// ZANIM file or a film. The Script menu's commands that make, extend,
// preview and execute them are the application's; this is the format and
// the run (the camera paths that write scripts are in script/paths.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/result.h"

extern const char script_signature[];  // "Zelta Script File\n"
extern const char script_heading[];    // " CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n"

// What the last run left behind.
struct ScriptRunState {
    int32_t frames_kept = -1;  // whole frames a cut ZANIM run left in a new file, -1 none
    int64_t error_line = 0;    // the line of the last run's format error, 0 for none
};
extern ScriptRunState last_script_run;

// --- writing
// A new script with its signature and column heading, open for its frame
// lines; it is written beside an old one, which it replaces only at
// finish_script. Null when it cannot be made.
std::FILE* new_script(const char* path);
bool finish_script(std::FILE* f);  // false: the old file kept
// One frame line: the camera position and the bank, heading and pitch.
void write_script_frame(std::FILE* f, int32_t x, int32_t y, int32_t z, int bank, int heading, int pitch);
// The script at `path` written again whole with one more frame line.
Result append_script_frame(const char* path, int32_t x, int32_t y, int32_t z, int bank, int heading, int pitch);
// A camera position and view angles, one frame line.
struct ScriptView {
    int32_t x = 0, y = 0, z = 0;
    int16_t bank = 0, heading = 0, pitch = 0;
};
// The same with a frame line for each view, all in one write.
Result append_script_frames(const char* path, const ScriptView* views, int count);

// --- reading
// An open script after its signature line; its lines are counted from 1 as
// an editor counts them, so that a message can name the line at fault.
struct ScriptLines {
    std::FILE* f = nullptr;
    int64_t number = 1;  // the signature line has been read
};
// Opens a script in `mode` ("r" or "r+") and reads its signature: done with
// `f` open after the signature line; -2 "Error opening file!"; -3 when the
// first line is not the signature ("\"PATH\" is not a script file"), `f`
// then closed.
Result open_script(const char* path, const char* mode, std::FILE*& f);
void read_script_heading(ScriptLines& lines);  // the column heading after the signature
// The next frame line, empty and blank lines passed over: 1 with its six
// numbers, 0 at the end of the file, -3 when the line is not a frame (its
// number stays in `lines`).
int read_script_frame(ScriptLines& lines, float v[6]);
// The camera and the three angles of a frame into the settings.
void camera_from_frame(const float v[6]);

// One frame line as read: the six numbers and the line itself without its
// line end.
struct ScriptFrame {
    float v[6];  // camera X, Y, Z, bank, heading, pitch
    std::string line;
};
// Every frame line of a script file: 1; -2 not opened; -3 not a script or a
// line without six numbers. `message` holds the text to show.
int read_script_frames(const char* path, std::vector<ScriptFrame>& frames, std::string& message);

// --- where the frames go
// Numbered PCX files (`base` is the prefix), one ZANIM file, or a film (a
// video file or numbered PNG files).
struct FrameOutput {
    enum Kind { pcx, zanim, film } kind = pcx;
    std::string base;  // PCX: directory and base name
    std::string file;  // ZANIM or film: the name
};
// The film a picture name chooses (a film name, whole, in either mode);
// false when it is none.
bool film_output(const char* name, const char* path, FrameOutput& out);
bool numbered(const FrameOutput& out);  // PCX frames, or the PNG frames of a film
std::string numbered_frame(const FrameOutput& out, int k);
// The ZANIM path of a picture path: the file name cut at its first "." and
// ".ZAN" appended (dots in the directory part are kept).
std::string zanim_path(const char* path);

// --- the run
// Renders every frame of the script at `script_path`, its frame lines all
// checked first, the landscape prepared once. Old numbered frames are
// deleted (when `delete_old`) once the script is checked; a ZANIM file or a
// film is made beside an old one and takes its place only when the run is
// whole. Done; -1 aborted; -2 a file problem; -3 a line that is no frame.
// The failures of opening the script and of a film carry their messages;
// the others have none (script_failure_message).
Result run_script(const char* script_path, const FrameOutput& out, bool delete_old);
// The run of the batch command line, asking nothing, the old frames deleted.
// PCX frames: `base` is the whole prefix, not cut ("DIR/LANDSCAPE" gives
// DIR/LANDSCAPE00000.PCX...); with `zanim`, `base` is the ZANIM file itself.
// A base ending in .mp4, .webm, .gif or .png is a film of that name, made
// whole or not at all (PNG: numbered frames, old ones deleted like PCX frames).
Result script_run(const char* script_path, const char* base, bool zanim);

// The message for a run's format problem: "Format error in script, line N!"
// with the frame line at fault, or "Format error in script!" without one.
std::string script_format_message();
// What the command loop and the batch line say for a result other than 1
// (with the frames a cut animation kept).
std::string script_failure_message(int result);
