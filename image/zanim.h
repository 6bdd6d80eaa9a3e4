// The ZANIM animation file: a 256-byte header, one palette taken when the
// file is made, then raw 320 x 200 frames appended one by one. The header
// holds no frame count: it is (file length - 1,024) / 64,000.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int zanim_header_bytes = 256;
constexpr int zanim_frame_bytes = 320 * 200;
constexpr int zanim_first_frame = zanim_header_bytes + 768;

// An animation being made. The frames go to a new file beside the named
// one, which takes that name when the run ends: a whole run replaces an old
// file; a run cut short keeps its whole frames only where no file stood.
struct ZanimWriter {
    std::FILE* file = nullptr;
    int32_t frames = 0;     // whole frames in the new file
    bool replaces = false;  // a file of that name stood there at the start
};

// Starts the animation for `path`: 1, or -2 when no file can be made there
// (a path that is not a regular file is refused).
int zanim_begin(ZanimWriter& w, const char* path);
// Appends the picture screen (VGA 320 x 200) as the next frame, the header
// and the display's palette first for the first one. 1 appended; -2 failed.
int zanim_append_frame(ZanimWriter& w);
// Ends the animation; `whole` when every frame of the run is in. The count
// of frames now in the file at the path, or -1 when the run left it as it
// was (the old file, or none).
int zanim_finish(ZanimWriter& w, bool whole);
