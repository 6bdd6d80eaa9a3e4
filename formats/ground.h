// The ground a landscape stands for, kept in the landscape header so that
// it travels with every saved landscape file and is dropped with the header
// by fractal generation (which clears the header behind the name).
//
// Two places of the header: the first reserved number (offset 144) holds the
// metres of ground per grid step as an IEEE single (0 = not known), byte
// order converted like the other numbers; the unused block from offset 272
// holds, behind the tag "ZGND", where the landscape came from and, for
// georeferenced data, the georeferencing of its 257 x 257 points, all
// big-endian.
#pragma once

#include <cstdint>
#include <string>

struct DemHeader;

constexpr int dem_ground_step = 144;   // metres per grid step, IEEE single
constexpr int dem_ground_block = 272;  // tag, flags, geotransform, origin, reference system
constexpr int ground_origin_bytes = 48;   // NUL-terminated, at most 44 characters shown
constexpr int ground_srs_bytes = 1024 - (dem_ground_block + 56 + ground_origin_bytes);  // 648

struct Ground {
    float metres_per_step = 0.0f;  // 0: the size of the ground is not known
    bool georeferenced = false;    // `transform` and `srs` below hold
    // GDAL's affine transform of the 257 x 257 points as a raster whose top
    // row is the north edge: x = t[0] + column * t[1] + row * t[2], y = t[3]
    // + column * t[4] + row * t[5], to the outer edges of the cells.
    double transform[6] = {0, 1, 0, 0, 0, 1};
    std::string srs;     // the reference system as GDAL takes it ("EPSG:32632", WKT, PROJ), may be empty
    std::string origin;  // where the landscape came from, for About DEM
};

// Reads the ground from `header`; a header without the tag (every file of
// other origin) has none: no step, no origin, no georeferencing.
Ground ground_of(const DemHeader& header);
// Writes `g` into `header`; an origin or reference system text too long for
// its place is cut (the reference system then left out as unusable).
void set_ground(DemHeader& header, const Ground& g);
// The landscape no longer matches the ground it came from (a region was
// enlarged, a picture became heights): step, tag and block cleared, when
// the block is one this program wrote.
void forget_ground(DemHeader& header);
