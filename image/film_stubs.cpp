// The film operations of the program, done by the film library, which is
// loaded the first time a film is opened: FFmpeg's libraries are loaded only
// by a process that makes a film.
#include <string>

#include "host/host.h"
#include "image/film.h"
#include "image/film_module.h"

namespace {

const FilmLibrary* library(std::string& reason) {
    static const FilmLibrary* loaded = nullptr;
    static std::string why;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const auto entry = reinterpret_cast<FilmLibraryEntry>(host_module_entry(film_library, film_library_entry, why));
        loaded = entry ? entry(film_library_version) : nullptr;
        if (entry && !loaded) why = std::string(film_library) + " is of another build of the program";
    }
    if (!loaded) reason = "Films need FFmpeg's libraries: " + why;
    return loaded;
}

}  // namespace

void FilmCloser::operator()(Film* film) const {
    std::string unused;
    if (film) library(unused)->close(film);  // a film exists only where the library was loaded
}

int film_open(FilmHandle& film, const char* path, int width, int height, std::string& reason) {
    const FilmLibrary* l = library(reason);
    return l ? l->open(film, path, width, height, reason) : -2;
}

int film_add_frame(Film& film, const uint8_t* indices, const uint8_t* palette, std::string& reason) {
    return library(reason)->add_frame(film, indices, palette, reason);
}

int film_add_picture(Film& film, std::string& reason) { return library(reason)->add_picture(film, reason); }

int film_finish(FilmHandle& film, std::string& reason) {
    if (!film) {  // nothing opened: nothing to finish
        reason.clear();
        return 1;
    }
    return library(reason)->finish(film, reason);
}

int32_t film_frames(const Film& film) {
    std::string unused;
    return library(unused)->frames(film);
}
