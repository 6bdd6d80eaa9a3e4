// Films in a build without FFmpeg (the browser page): no name makes a film,
// so a script run writes PCX frames or an animation file as it always did.
#include <string>

#include "image/film.h"

struct Film {};

void FilmCloser::operator()(Film* film) const { delete film; }

FilmKind film_kind(const char*) { return FilmKind::none; }

std::string film_frame_path(const char* path, int32_t) { return path; }

int film_open(FilmHandle&, const char*, int, int, std::string& reason) {
    reason = "No films here!";
    return -2;
}

int film_add_frame(Film&, const uint8_t*, const uint8_t*, std::string& reason) {
    reason = "No films here!";
    return -2;
}

int film_add_picture(Film&, std::string& reason) {
    reason = "No films here!";
    return -2;
}

int film_finish(FilmHandle&, std::string&) { return 1; }

int32_t film_frames(const Film&) { return 0; }
