// The entry of the film library.
#include "image/film_module.h"

namespace {
void close_film(Film* film) { FilmCloser{}(film); }
}  // namespace

// C linkage keeps the name unmangled, so the lookup by the string film_library_entry can find it.
extern "C" __attribute__((visibility("default"))) const FilmLibrary* zeltamar_film_library(int version) {
    static const FilmLibrary library = {film_open, film_add_frame, film_add_picture, film_finish, film_frames,
                                        close_film};
    // On null the program's loader opens no film and gives another build as the reason.
    return version == film_library_version ? &library : nullptr;
}
