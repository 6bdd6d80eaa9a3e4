// Films: the frames of a script run as one video file (H.264 in MP4, VP9 in
// WebM, GIF) through FFmpeg's libraries, or as numbered PNG files.
//
// A frame is a 256-colour picture: width x height palette indices and the
// palette as the display holds it (6-bit components, spread over eight bits
// as the PNG writer does). Nothing is resampled: the film has the picture's
// size. A video film is written whole or not at all (host_atomic.h): a
// failed or abandoned film leaves no partial file, and an old file of that
// name stays until a whole new one takes its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class FilmKind { none, mp4, webm, gif, png };

// From the name's extension, in any case: ".mp4", ".webm", ".gif", ".png".
FilmKind film_kind(const char* path);

struct FilmState {
    int32_t fps = 25;     // frames a second of the next film (the batch --fps)
    int32_t threads = 0;  // encoder threads; 0 lets the encoder choose
};

constexpr int32_t film_fps_lo = 1, film_fps_hi = 100;  // GIF delays are whole hundredths

struct Film;
struct FilmCloser {
    void operator()(Film* film) const;  // an unfinished film is abandoned
};
using FilmHandle = std::unique_ptr<Film, FilmCloser>;

// Numbered PNG frames: "DIR/FLY.png" gives DIR/FLY00000.png, DIR/FLY00001.png ...
std::string film_frame_path(const char* path, int32_t k);

// Starts a film of the kind its name gives. 1 started; -2 failed with the
// reason in `reason` (nothing is left on disk).
int film_open(FilmHandle& film, const char* path, int width, int height, std::string& reason);
// Adds one frame (`indices` row after row, `palette` 768 bytes of 6-bit
// components). 1 added; -2 failed: the film is abandoned and `reason` says why.
int film_add_frame(Film& film, const uint8_t* indices, const uint8_t* palette, std::string& reason);
// The picture screen of the current driver as the next frame.
int film_add_picture(Film& film, std::string& reason);
// Ends the film: flushes the encoder and gives the file its name. 1 done
// (a film of no frames writes nothing); -2 failed with the reason, the
// temporary file removed.
int film_finish(FilmHandle& film, std::string& reason);
int32_t film_frames(const Film& film);

// The layer's record, which holds the state of this header.
#include "image/state.h"
