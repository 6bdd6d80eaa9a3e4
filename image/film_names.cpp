// The film settings and the names of films and their frames: what the
// program asks of films without FFmpeg's libraries, which only the film
// library (libzeltamar_film.so) links.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/film.h"

FilmKind film_kind(const char* path) {
    const size_t n = std::strlen(path);
    const size_t dot = std::string(path).rfind('.');
    if (dot == std::string::npos || n - dot > 5) return FilmKind::none;
    std::string ext(path + dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mp4") return FilmKind::mp4;
    if (ext == ".webm") return FilmKind::webm;
    if (ext == ".gif") return FilmKind::gif;
    if (ext == ".png") return FilmKind::png;
    return FilmKind::none;
}

std::string film_frame_path(const char* path, int32_t k) {
    const std::string p = path;
    const size_t dot = p.rfind('.');
    char number[16];
    std::snprintf(number, sizeof number, "%05d", static_cast<int>(k));
    return p.substr(0, dot) + number + p.substr(dot);
}
