// The image layer's process-wide state in one record: the picture driver,
// the picture's palette, the palette build and lookup, the pixel colour of
// the renderer, the film settings and the PCX writer's buffer. Each part keeps its name as a
// reference into it.
#pragma once

#include "image/film.h"
#include "image/palette.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/pixel_colour.h"

struct ImageState {
    PictureDriver picture;
    PaletteTable picture_palette = preset_palette;  // entry 0 black
    PaletteState palette_state;
    PaletteOrder palette_order;
    PixelColourState pixel;
    FilmState films;
    PcxBuffer pcx_buffer;
};
extern ImageState image_state;

constinit inline PictureDriver& picture = image_state.picture;
constinit inline uint8_t (&picture_palette)[256][3] = image_state.picture_palette.entry;
constinit inline PaletteState& palette_state = image_state.palette_state;
constinit inline PixelColourState& pixel = image_state.pixel;
constinit inline FilmState& films = image_state.films;

void reset_image_state();  // the record as before start-up (the preset palette)
