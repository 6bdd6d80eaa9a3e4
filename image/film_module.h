// The seam between the program and its film library (libzeltamar_film.so,
// the part linked with FFmpeg's libraries): the library's operations, the
// ones image/film.h declares.
#pragma once

#include <cstdint>
#include <string>

#include "image/film.h"

constexpr const char* film_library = "libzeltamar_film.so";
constexpr const char* film_library_entry = "zeltamar_film_library";
constexpr int film_library_version = 1;  // both sides built from the same sources

struct FilmLibrary {
    int (*open)(FilmHandle& film, const char* path, int width, int height, std::string& reason);
    int (*add_frame)(Film& film, const uint8_t* indices, const uint8_t* palette, std::string& reason);
    int (*add_picture)(Film& film, std::string& reason);
    int (*finish)(FilmHandle& film, std::string& reason);
    int32_t (*frames)(const Film& film);
    void (*close)(Film* film);
};
using FilmLibraryEntry = const FilmLibrary* (*)(int version);
