// Heightmaps, textures and meshes of the landscape.
#include "formats/export.h"
#include "host/host_atomic.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <tiny_gltf.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "core/landscape_grid.h"
#include "formats/ground.h"
#include "formats/raster_grid.h"
#include "formats/raster_import.h"

namespace {

// Turns one landscape, passed in as an ExportInput, into a file of the requested format.
// export_landscape picks a writer, which returns 1, or -2 with the reason filled in. The picture
// writers build a raster in memory and let copy_to_file put it in place, while the raw grid and
// the meshes are assembled as bytes for write_file_replacing. Grid row 0 is the south edge, so
// pictures are flipped and meshes use negative z for north. Both mesh writers share the same
// scale, normals and triangle order, which keeps their geometry alike.
constexpr int points = landscape_points;  // 257 heights on a side
constexpr int cells = points - 1;         // 256 squares on a side

const char* const write_error = "Error writing file!";

// The path without its extension (".colour.png" counts as one).
std::string stem_of(const std::string& path) {
    // A dot counts only after the last slash: maps.v2/land has no extension and stays whole, while
    // maps.v2/land.obj becomes maps.v2/land.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}
std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary name stays in the target's directory, so the final rename does not have to cross
// file systems.
std::string part_path(const std::string& path) { return path + ".part"; }

// Reads a fixed-width header field that ends at its first zero byte or, when the text fills it, at
// its full width without a terminator.
std::string header_text(const DemHeader& h, int offset, int bytes) {
    int n = 0;
    while (n < bytes && h.bytes[offset + n]) ++n;
    return std::string(reinterpret_cast<const char*>(h.bytes + offset), static_cast<size_t>(n));
}

// Rows are grid_side entries apart, not points: the stored grid has one more row and column than
// the 257 heights on a side that pictures and meshes use.
int16_t height_at(const ExportInput& in, int column, int row) { return in.mount[row * grid_side + column]; }

// World units to the mesh's units: metres where the ground is known.
double metres_per_unit_across(const ExportInput& in) {
    // A step of 60 metres gives 60 / 30 = 2 metres per unit. Without a known step the factor is 1
    // and world units pass through.
    const double step = ground_of(*in.header).metres_per_step;
    return step > 0.0 ? step / grid_step_units : 1.0;
}

// The colour of a grid square: the mean of its two triangles' classes.
void square_colour(const ExportInput& in, int column, int row, uint8_t rgb[3]) {
    // The two classes share one 16-bit value, a byte each. The unsigned cast matters: a negative
    // value shifted right would give a negative table index. The mean rounds halves up, so 10 and
    // 13 give 12.
    const uint16_t c = static_cast<uint16_t>(in.color[row * grid_side + column]);
    const ColourEntry& a = in.colours->entry[c >> 8];
    const ColourEntry& b = in.colours->entry[c & 0xFF];
    rgb[0] = static_cast<uint8_t>((a.red + b.red + 1) / 2);
    rgb[1] = static_cast<uint8_t>((a.green + b.green + 1) / 2);
    rgb[2] = static_cast<uint8_t>((a.blue + b.blue + 1) / 2);
}

// ---------------------------------------------------------------------------
// Rasters through GDAL: built in memory, copied by the format's driver to
// the file beside the final name, renamed when complete.

struct MemRaster {
    // Null when the raster could not be created, so callers test it before use; the destructor
    // closes it.
    GDALDatasetH h = nullptr;
    MemRaster(int width, int height, int bands, GDALDataType type) {
        h = GDALCreate(GDALGetDriverByName("MEM"), "", width, height, bands, type, nullptr);
    }
    ~MemRaster() {
        if (h) GDALClose(h);
    }
    // A copy would close the same handle twice.
    MemRaster(const MemRaster&) = delete;
    MemRaster& operator=(const MemRaster&) = delete;
};

// Bands count from 1. The buffer must hold width * height tightly packed values of the given type,
// which is what the two zero spacings mean.
bool write_band(GDALDatasetH ds, int band, GDALDataType type, void* data, int width, int height) {
    return GDALRasterIO(GDALGetRasterBand(ds, band), GF_Write, 0, 0, width, height, data, width, height, type, 0,
                        0) == CE_None;
}

bool copy_to_file(GDALDatasetH source, const char* driver, const std::string& path, char** options) {
    const std::string part = part_path(path);
    // GDAL keeps the last error until it is reset, so an old failure would otherwise condemn this
    // copy.
    CPLErrorReset();
    GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(driver), part.c_str(), source, FALSE, options, nullptr, nullptr);
    bool ok = out != nullptr;
    // Closing flushes what is still buffered, and a full disk may show up only then. The error
    // state is therefore read after the close, and the part file takes the final name only if both
    // steps went well.
    if (out) GDALClose(out);
    ok = ok && CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
    if (ok && std::rename(part.c_str(), path.c_str()) == 0) return true;
    std::remove(part.c_str());
    return false;
}

struct Options {
    char** list = nullptr;
    ~Options() { CSLDestroy(list); }
    // CSLSetNameValue may move the list, so its return value has to replace the old pointer.
    void set(const char* key, const char* value) { list = CSLSetNameValue(list, key, value); }
};

std::string format_number(const char* format, double v) {
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Name, comment, scales and the exact mapping on a raster about to be written.
void describe(GDALDatasetH ds, const ExportInput& in, int32_t divisor, int32_t base, bool png) {
    // Has to run before copy_to_file, since the driver takes the metadata from the source raster.
    // A divisor of 65 and a base of -100 are recorded as "height = value / 65 + -100", which lets
    // a reader recover the heights.
    char mapping[64];
    std::snprintf(mapping, sizeof mapping, "height = value / %d + %d", static_cast<int>(divisor), static_cast<int>(base));
    GDALSetMetadataItem(ds, key_heights, mapping, nullptr);
    GDALSetMetadataItem(ds, key_vertical_scale, format_number("%.9g", in.vertical_scale).c_str(), nullptr);
    const Ground g = ground_of(*in.header);
    if (g.metres_per_step > 0.0f)
        GDALSetMetadataItem(ds, key_step_metres, format_number("%.9g", g.metres_per_step).c_str(), nullptr);
    const std::string name = header_text(*in.header, dem_name, 32);
    const std::string comment = header_text(*in.header, dem_comment, 64);
    // Each driver has its own names for these items: the TIFFTAG_ ones become real TIFF tags.
    GDALSetMetadataItem(ds, png ? "Title" : "TIFFTAG_DOCUMENTNAME", name.c_str(), nullptr);
    GDALSetMetadataItem(ds, png ? "Description" : "TIFFTAG_IMAGEDESCRIPTION", comment.c_str(), nullptr);
    GDALSetMetadataItem(ds, png ? "Software" : "TIFFTAG_SOFTWARE", "Zeltamar", nullptr);
}

int heights_png(const std::string& path, const ExportInput& in, std::string& reason) {
    // Starting from the opposite extremes lets the first height replace both bounds.
    int32_t lo = INT16_MAX, hi = INT16_MIN;
    for (int r = 0; r < points; ++r)
        for (int c = 0; c < points; ++c) {
            lo = std::min<int32_t>(lo, height_at(in, c, r));
            hi = std::max<int32_t>(hi, height_at(in, c, r));
        }
    // grey = (height - lowest) * divisor spreads the relief over the greys
    const int32_t divisor = hi > lo ? 65535 / (hi - lo) : 1;
    // Heights from -100 to 900 give a divisor of 65535 / 1000 = 65, so 900 becomes 65000. Rounding
    // the divisor down keeps the top grey within 16 bits, and a whole divisor makes the mapping
    // exactly reversible. A flat landscape uses 1 and comes out as grey 0.
    std::vector<uint16_t> grey(static_cast<size_t>(points) * points);
    for (int r = 0; r < points; ++r)  // the image's top row is the north edge
        for (int c = 0; c < points; ++c)
            grey[static_cast<size_t>(r) * points + c] =
                static_cast<uint16_t>((height_at(in, c, cells - r) - lo) * divisor);
    MemRaster mem(points, points, 1, GDT_UInt16);
    // The comma expression stores the message and then returns -2; the other writers use the same
    // form.
    if (!mem.h || !write_band(mem.h, 1, GDT_UInt16, grey.data(), points, points)) return reason = write_error, -2;
    describe(mem.h, in, divisor, lo, true);
    Options o;
    // Puts the metadata into the PNG itself as text chunks.
    o.set("WRITE_METADATA_AS_TEXT", "YES");
    if (!copy_to_file(mem.h, "PNG", path, o.list)) return reason = write_error, -2;
    return 1;
}

int geotiff(const std::string& path, const ExportInput& in, std::string& reason) {
    // Heights go in unscaled and signed, hence divisor 1 and base 0 in describe. Image row 0 takes
    // grid row 256, the north edge.
    std::vector<int16_t> heights(static_cast<size_t>(points) * points);
    for (int r = 0; r < points; ++r)
        for (int c = 0; c < points; ++c) heights[static_cast<size_t>(r) * points + c] = height_at(in, c, cells - r);
    MemRaster mem(points, points, 1, GDT_Int16);
    if (!mem.h || !write_band(mem.h, 1, GDT_Int16, heights.data(), points, points)) return reason = write_error, -2;
    describe(mem.h, in, 1, 0, false);
    const Ground g = ground_of(*in.header);
    GDALRasterBandH band = GDALGetRasterBand(mem.h, 1);
    // With a 30 metre step and a vertical scale of 2 the band scale is 30 / 30 / 2 = 0.5, so a
    // stored 100 reads as 50 metres. The second test keeps a zero scale out of the division.
    if (g.metres_per_step > 0.0f && in.vertical_scale != 0.0f) {
        // a height unit in metres: the step's share of 30 units, undone by the scale
        GDALSetRasterScale(band, g.metres_per_step / grid_step_units / in.vertical_scale);
        GDALSetRasterOffset(band, 0.0);
        GDALSetRasterUnitType(band, "m");
    }
    if (g.georeferenced) {
        GDALSetGeoTransform(mem.h, const_cast<double*>(g.transform));
        // The transform is written even without a reference system, and one that GDAL cannot parse
        // is left out without failing the export.
        if (!g.srs.empty()) {
            OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
            if (OSRSetFromUserInput(srs, g.srs.c_str()) == OGRERR_NONE) GDALSetSpatialRef(mem.h, srs);
            // The dataset keeps its own copy of the reference system, so this one must be released
            // here.
            OSRDestroySpatialReference(srs);
        }
    }
    Options o;
    o.set("COMPRESS", "DEFLATE");
    // Stores differences between horizontal neighbours, which are small on smooth ground and
    // deflate better; no height is altered.
    o.set("PREDICTOR", "2");
    if (!copy_to_file(mem.h, "GTiff", path, o.list)) return reason = write_error, -2;
    return 1;
}

// A 256 x 256 picture of the squares, north at the top.
template <typename Pixel>
int square_png(const std::string& path, int bands, Pixel pixel, std::string& reason) {
    // Bands lie one after another, each a full 256 x 256 plane, so a plane can be handed to
    // write_band as it is. Band 1, row 2, column 3 is at (256 + 2) * 256 + 3 = 66051.
    std::vector<uint8_t> planes(static_cast<size_t>(bands) * cells * cells);
    for (int r = 0; r < cells; ++r)
        for (int c = 0; c < cells; ++c) {
            // The pixel callback fills the first `bands` entries, so `bands` may be at most 3.
            uint8_t v[3];
            pixel(c, cells - 1 - r, v);
            for (int b = 0; b < bands; ++b) planes[(static_cast<size_t>(b) * cells + r) * cells + c] = v[b];
        }
    MemRaster mem(cells, cells, bands, GDT_Byte);
    if (!mem.h) return reason = write_error, -2;
    for (int b = 0; b < bands; ++b)
        if (!write_band(mem.h, b + 1, GDT_Byte, &planes[static_cast<size_t>(b) * cells * cells], cells, cells))
            return reason = write_error, -2;
    if (!copy_to_file(mem.h, "PNG", path, nullptr)) return reason = write_error, -2;
    return 1;
}

int colour_png(const std::string& path, const ExportInput& in, std::string& reason) {
    return square_png(path, 3, [&](int c, int r, uint8_t v[3]) { square_colour(in, c, r, v); }, reason);
}

int relief_png(const std::string& path, const ExportInput& in, std::string& reason) {
    return square_png(
        path, 1,
        [&](int c, int r, uint8_t v[3]) {
            // As in square_colour, the two bytes belong to the square's two triangles and are
            // averaged with halves rounded up.
            const uint16_t b = static_cast<uint16_t>(in.brite[r * grid_side + c]);
            v[0] = static_cast<uint8_t>(((b >> 8) + (b & 0xFF) + 1) / 2);
        },
        reason);
}

// Writes the whole stored grid, including the extra row and column, in its own row order without
// the flip. Splitting the bytes by hand makes the file little-endian on any host: -2 is FFFE and
// is written as FE FF.
int raw_grid(const std::string& path, const ExportInput& in, std::string& reason) {
    std::string bytes(grid_bytes, '\0');
    for (int i = 0; i < grid_cells; ++i) {
        const uint16_t v = static_cast<uint16_t>(in.mount[i]);
        bytes[2 * static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
        bytes[2 * static_cast<size_t>(i) + 1] = static_cast<char>(v >> 8);
    }
    if (!write_file_replacing(path, bytes)) return reason = write_error, -2;
    return 1;
}

// ---------------------------------------------------------------------------
// Meshes: 257 x 257 vertices, two triangles a square split from its
// south-west to its north-east corner as the landscape's colours are. The
// mesh is y-up: x east, y the height, z south; units are metres where the
// ground is known, else the landscape's own (30 a step).

struct MeshScale {
    double across = 30.0;  // per grid step
    double up = 1.0;       // per height unit
};
MeshScale mesh_scale(const ExportInput& in) {
    // One factor serves both directions, so the relief keeps its proportions: a 60 metre step
    // gives 60 across and 2 per height unit.
    const double f = metres_per_unit_across(in);
    return {grid_step_units * f, f};
}

// Zero-based and 257 to a row, matching the south-to-north, west-to-east order in which both mesh
// writers list their vertices. Changing either order alone would scramble the triangles.
int vertex_index(int column, int row) { return row * points + column; }

// The unit normal at a vertex from the slopes to its neighbours (one-sided
// at the edges), in the mesh's axes.
void vertex_normal(const ExportInput& in, const MeshScale& s, int c, int r, float n[3]) {
    // Inner vertices span two steps and edge vertices one, so neither slope divides by zero.
    const int c0 = c > 0 ? c - 1 : c, c1 = c < cells ? c + 1 : c;
    const int r0 = r > 0 ? r - 1 : r, r1 = r < cells ? r + 1 : r;
    const double east = (height_at(in, c1, r) - height_at(in, c0, r)) * s.up / ((c1 - c0) * s.across);
    const double north = (height_at(in, c, r1) - height_at(in, c, r0)) * s.up / ((r1 - r0) * s.across);
    // The normal of a height field is (-slope along x, 1, -slope along z); z runs against north,
    // which turns the last sign positive. Ground rising east at 45 degrees gives (-0.71, 0.71, 0).
    // The fixed 1 keeps the length above zero.
    const double v[3] = {-east, 1.0, north};  // z points south
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(v[k] / length);
}

template <typename Emit>
void for_each_triangle(Emit emit) {
    for (int r = 0; r < cells; ++r)
        for (int c = 0; c < cells; ++c) {
            // Both triangles contain sw and ne, which makes that diagonal their common edge.
            const int sw = vertex_index(c, r), se = vertex_index(c + 1, r);
            const int nw = vertex_index(c, r + 1), ne = vertex_index(c + 1, r + 1);
            emit(sw, ne, nw);  // north-west triangle, counter-clockwise seen from above
            emit(sw, se, ne);  // south-east triangle
        }
}

int obj_mesh(const std::string& path, const ExportInput& in, std::string& reason) {
    // For dir/land.obj the companions are dir/land.mtl and dir/land.colour.png. Inside the files
    // only base names appear, so the set can be moved together.
    const std::string stem = stem_of(path);
    const std::string mtl = stem + ".mtl", texture = stem + ".colour.png";
    const MeshScale s = mesh_scale(in);
    std::string obj;
    obj.reserve(8u << 20);
    char line[128];
    obj += "# " + header_text(*in.header, dem_name, 32) + "\n";
    obj += "mtllib " + base_name(mtl) + "\n";
    for (int r = 0; r < points; ++r)
        for (int c = 0; c < points; ++c) {
            std::snprintf(line, sizeof line, "v %.7g %.7g %.7g\n", c * s.across, height_at(in, c, r) * s.up, -r * s.across);
            obj += line;
        }
    for (int r = 0; r < points; ++r)
        for (int c = 0; c < points; ++c) {
            // Texture v grows upward from the south edge, and the picture has north at its top, so
            // no flip is needed here.
            std::snprintf(line, sizeof line, "vt %.7g %.7g\n", c / double(cells), r / double(cells));
            obj += line;
        }
    for (int r = 0; r < points; ++r)
        for (int c = 0; c < points; ++c) {
            float n[3];
            vertex_normal(in, s, c, r, n);
            std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", n[0], n[1], n[2]);
            obj += line;
        }
    obj += "usemtl terrain\n";
    for_each_triangle([&](int a, int b, int c) {
        // OBJ indices start at 1. One index serves position, texture and normal because the three
        // lists are written in the same vertex order.
        std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a + 1, a + 1, a + 1, b + 1, b + 1, b + 1,
                      c + 1, c + 1, c + 1);
        obj += line;
    });
    const std::string material = "newmtl terrain\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\nmap_Kd " +
                                 base_name(texture) + "\n";
    // The mesh goes last, so a new OBJ takes its place only after the files it refers to were
    // written. colour_png has already set the reason when it fails.
    if (colour_png(texture, in, reason) != 1) return -2;
    if (!write_file_replacing(mtl, material) || !write_file_replacing(path, obj)) return reason = write_error, -2;
    return 1;
}

// sRGB byte to the linear light glTF's vertex colours are.
float linear_light(uint8_t v) {
    // Bytes up to 10 fall on the straight part of the curve, the others on the power part: 128
    // becomes about 0.216.
    const double c = v / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

template <typename T>
void append_bytes(std::vector<unsigned char>& to, const std::vector<T>& from) {
    // Copies the elements' memory as it lies, so T has to be a plain number type.
    const auto* p = reinterpret_cast<const unsigned char*>(from.data());
    to.insert(to.end(), p, p + from.size() * sizeof(T));
}

int glb_mesh(const std::string& path, const ExportInput& in, std::string& reason) {
    const MeshScale s = mesh_scale(in);
    std::vector<float> positions, normals, colours;
    positions.reserve(static_cast<size_t>(points) * points * 3);
    normals.reserve(static_cast<size_t>(points) * points * 3);
    colours.reserve(static_cast<size_t>(points) * points * 3);
    // glTF requires bounds on the position accessor. They are taken from the values after
    // conversion to float, so they match the stored data exactly.
    std::vector<double> lo(3, 1e300), hi(3, -1e300);
    for (int r = 0; r < points; ++r)
        for (int c = 0; c < points; ++c) {
            const float p[3] = {static_cast<float>(c * s.across), static_cast<float>(height_at(in, c, r) * s.up),
                                static_cast<float>(-r * s.across)};
            for (int k = 0; k < 3; ++k) {
                positions.push_back(p[k]);
                lo[k] = std::min(lo[k], static_cast<double>(p[k]));
                hi[k] = std::max(hi[k], static_cast<double>(p[k]));
            }
            float normal[3];
            vertex_normal(in, s, c, r, normal);
            normals.insert(normals.end(), normal, normal + 3);
            // the mean colour of the squares that meet at the vertex
            int sum[3] = {0, 0, 0}, n = 0;
            // Offsets -1 and 0 reach the four squares around an inner vertex; edges have two and
            // corners one, so n is never 0. The mean is taken on the sRGB bytes and converted to
            // linear light afterwards.
            for (int dr = -1; dr <= 0; ++dr)
                for (int dc = -1; dc <= 0; ++dc) {
                    const int sr = r + dr, sc = c + dc;
                    if (sr < 0 || sc < 0 || sr >= cells || sc >= cells) continue;
                    uint8_t rgb[3];
                    square_colour(in, sc, sr, rgb);
                    for (int k = 0; k < 3; ++k) sum[k] += rgb[k];
                    ++n;
                }
            for (int k = 0; k < 3; ++k) colours.push_back(linear_light(static_cast<uint8_t>(sum[k] / n)));
        }
    std::vector<uint32_t> indices;
    indices.reserve(static_cast<size_t>(cells) * cells * 6);
    for_each_triangle([&](int a, int b, int c) {
        // The 257 * 257 = 66049 vertices do not fit 16-bit indices.
        indices.push_back(static_cast<uint32_t>(a));
        indices.push_back(static_cast<uint32_t>(b));
        indices.push_back(static_cast<uint32_t>(c));
    });

    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "Zeltamar";
    tinygltf::Buffer buffer;
    // This order fixes the byte offsets of the views below: three float arrays of equal length,
    // then the indices. Every element is four bytes wide, so each view starts aligned.
    append_bytes(buffer.data, positions);
    append_bytes(buffer.data, normals);
    append_bytes(buffer.data, colours);
    append_bytes(buffer.data, indices);
    model.buffers.push_back(buffer);
    const size_t vertex_bytes = positions.size() * sizeof(float);
    // Appends the view and returns its index, since glTF objects refer to each other by position
    // in their lists; accessor works the same way.
    auto view = [&](size_t offset, size_t length, int target) {
        tinygltf::BufferView v;
        v.buffer = 0;
        v.byteOffset = offset;
        v.byteLength = length;
        v.target = target;
        model.bufferViews.push_back(v);
        return static_cast<int>(model.bufferViews.size() - 1);
    };
    auto accessor = [&](int view_index, int component, size_t count, int type) {
        tinygltf::Accessor a;
        a.bufferView = view_index;
        a.componentType = component;
        a.count = count;
        a.type = type;
        model.accessors.push_back(a);
        return static_cast<int>(model.accessors.size() - 1);
    };
    const int position_accessor = accessor(view(0, vertex_bytes, TINYGLTF_TARGET_ARRAY_BUFFER),
                                           TINYGLTF_COMPONENT_TYPE_FLOAT, positions.size() / 3, TINYGLTF_TYPE_VEC3);
    model.accessors[static_cast<size_t>(position_accessor)].minValues = lo;
    model.accessors[static_cast<size_t>(position_accessor)].maxValues = hi;
    const int normal_accessor = accessor(view(vertex_bytes, vertex_bytes, TINYGLTF_TARGET_ARRAY_BUFFER),
                                         TINYGLTF_COMPONENT_TYPE_FLOAT, normals.size() / 3, TINYGLTF_TYPE_VEC3);
    const int colour_accessor = accessor(view(2 * vertex_bytes, vertex_bytes, TINYGLTF_TARGET_ARRAY_BUFFER),
                                         TINYGLTF_COMPONENT_TYPE_FLOAT, colours.size() / 3, TINYGLTF_TYPE_VEC3);
    const int index_accessor =
        accessor(view(3 * vertex_bytes, indices.size() * sizeof(uint32_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                 TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size(), TINYGLTF_TYPE_SCALAR);

    tinygltf::Material material;
    material.name = "terrain";
    // The metallic factor defaults to 1 in glTF and would make the ground look like metal. The
    // base colour stays at its default white, so the vertex colours show unchanged.
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 1.0;
    model.materials.push_back(material);
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = position_accessor;
    primitive.attributes["NORMAL"] = normal_accessor;
    primitive.attributes["COLOR_0"] = colour_accessor;
    primitive.indices = index_accessor;
    primitive.material = 0;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    tinygltf::Mesh mesh;
    mesh.name = header_text(*in.header, dem_name, 32);
    mesh.primitives.push_back(primitive);
    model.meshes.push_back(mesh);
    tinygltf::Node node;
    // Scene, node, mesh and material are each the first of their list, hence the zeros that link
    // them.
    node.mesh = 0;
    node.name = mesh.name;
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes.push_back(0);
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    std::ostringstream stream;
    tinygltf::TinyGLTF writer;
    // The last two arguments turn pretty printing off and the binary form on. Writing to memory
    // first means a failure here touches no file.
    if (!writer.WriteGltfSceneToStream(&model, stream, false, true)) return reason = write_error, -2;
    if (!write_file_replacing(path, stream.str())) return reason = write_error, -2;
    return 1;
}

}  // namespace

int export_landscape(const char* path, ExportFormat format, const ExportInput& in, std::string& reason) {
    gdal_init();
    const std::string p = path;
    switch (format) {
        case ExportFormat::heights_png: return heights_png(p, in, reason);
        case ExportFormat::geotiff: return geotiff(p, in, reason);
        case ExportFormat::raw: return raw_grid(p, in, reason);
        case ExportFormat::colour_png: return colour_png(p, in, reason);
        case ExportFormat::relief_png: return relief_png(p, in, reason);
        case ExportFormat::obj: return obj_mesh(p, in, reason);
        case ExportFormat::glb: return glb_mesh(p, in, reason);
        case ExportFormat::landscape_file: break;
    }
    reason = write_error;
    return -2;
}

bool write_file_replacing(const std::string& path, const std::string& bytes) {
    std::FILE* f = host_atomic_open(path.c_str());
    if (!f) return false;
    // A short write drops the new file through the abort. Empty input is no error: zero bytes are
    // written and committed. Either way the handle is given up, so it must not be used afterwards.
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        host_atomic_abort(f);
        return false;
    }
    return host_atomic_commit(f);
}
