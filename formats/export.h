// The landscape written for other programs, chosen by the file's extension:
// heights as a 16-bit greyscale PNG, an Int16 GeoTIFF or the raw grid; the
// colour map and a shaded relief as PNG textures; the terrain as a Wavefront
// OBJ mesh (with its MTL and colour texture) or a binary glTF with vertex
// colours. Each file is written beside its final name and renamed into
// place, so a failure leaves no part of a file and no old file destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "core/colour_table.h"
#include "terrain/dem_file.h"

enum class ExportFormat {
    landscape_file,  // .DEM and every extension not listed here
    heights_png,     // .png
    geotiff,         // .tif, .tiff
    raw,             // .raw: the 258 x 258 grid, 16-bit little-endian, as the program reads raw grids
    colour_png,      // .colour.png, .color.png: the colour classes as their colours, a pixel a cell
    relief_png,      // .relief.png: the shading of each cell, grey
    obj,             // .obj, with NAME.mtl and NAME.colour.png
    glb,             // .glb
};
ExportFormat export_format(const char* path);  // by the end of the name, case ignored
bool export_needs_colours(ExportFormat f);     // the colour grid must be current
bool export_needs_shades(ExportFormat f);      // the brightness grid must be current

struct ExportInput {
    const int16_t* mount = nullptr;  // 258 x 258 heights
    const int16_t* color = nullptr;  // 258 x 258 colour classes, when needed
    const int16_t* brite = nullptr;  // 258 x 258 brightness, when needed
    const ColourTable* colours = nullptr;
    const DemHeader* header = nullptr;  // name, comment, ground
    float vertical_scale = 1.0f;        // the scale the heights were made with
};

// 1 written; -2 a file could not be written (`reason` says so, at most 44
// characters; nothing of it is left). Never for landscape_file.
int export_landscape(const char* path, ExportFormat format, const ExportInput& in, std::string& reason);

// Bytes into `path` through a file beside it that is renamed over it: true
// when the whole file arrived.
bool write_file_replacing(const std::string& path, const std::string& bytes);
