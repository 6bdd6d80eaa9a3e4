// Elevation rasters in, heightmaps, textures and meshes out: the conversion
// of samples to heights against a table, imports of rasters made here with
// GDAL, round trips through the program's own exports, the meshes read by
// an independent reader, and the render of an imported landscape.
//
// To record the reference picture again on purpose: ZELTAMAR_RECORD=1
// zeltamar_tests --gtest_filter='RasterFormats.ImportedIsland*'.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <numbers>
#include <tuple>
#include <vector>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/landscape_formats.h"
#include "app/program.h"
#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "formats/export.h"
#include "formats/ground.h"
#include "formats/raster_grid.h"
#include "formats/raster_import.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "support/harness.h"
#include "terrain/dem_file.h"
#include "ui/dialog.h"

namespace {

// ---------------------------------------------------------------------------
// Samples to heights

struct GridCase {
    // Becomes the last part of the test's name, so it must be unique and use only letters, digits
    // and underscores, as gtest requires.
    const char* name;
    double fill;           // every sample, unless `pattern` changes it
    int pattern;           // 0 none, 1 a NaN, 2 +inf, 3 -3.4e38, 4 a hole, 5 all holes, 6 a slope 0..1000 west to east
    // Heights are scaled by 30 / metres_per_step: 10 m at 3 m a step becomes 100, and 1000 m at
    // 300 m a step becomes 100 as well. Zero, negative, NaN and absurdly small steps count as
    // unknown ground, and the heights are then fitted to a peak of 2000, whatever their unit.
    double metres_per_step;
    // 1 means converted. -3 means refused, and a reason must then be given.
    int want;              // result
    int16_t want_corner;   // the south-west corner's height when converted
    // A hole takes the lowest real height when that is land, 100 in these rows, but 0 when the
    // lowest lies under the sea, as in the -50 row.
    int16_t want_fill;     // the height where the odd sample was
    // Stays 1 unless the heights had to be pressed to fit under 8191: 9000 m gives 8191 / 9000,
    // about 0.91.
    float want_scale;
};

// A positive sample must not round down into the sea, so 0.001 becomes 1 while an exact 0 stays 0.
// The slope row expects 391 at column 100, from 1000 * 100 / 256 = 390.6.
const GridCase grid_cases[] = {
    // name                fill    pattern step   want  corner fill  scale
    {"flat_land_30m", 100.0, 0, 30.0, 1, 100, 100, 1.0f},
    {"nan_is_a_hole", 100.0, 1, 30.0, 1, 100, 100, 1.0f},
    {"infinity_is_a_hole", 100.0, 2, 30.0, 1, 100, 100, 1.0f},
    {"huge_value_is_a_hole", 100.0, 3, 30.0, 1, 100, 100, 1.0f},
    {"declared_hole", 100.0, 4, 30.0, 1, 100, 100, 1.0f},
    {"bathymetry_hole_is_sea", -50.0, 4, 30.0, 1, -50, 0, 1.0f},
    {"only_holes", 100.0, 5, 30.0, -3, 0, 0, 1.0f},
    {"all_nan", std::nan(""), 0, 30.0, -3, 0, 0, 1.0f},
    {"tiny_positive_is_land", 0.001, 0, 30.0, 1, 1, 1, 1.0f},
    {"zero_is_sea", 0.0, 0, 30.0, 1, 0, 0, 1.0f},
    {"fine_cells_steepen", 10.0, 0, 3.0, 1, 100, 100, 1.0f},
    {"coarse_cells_flatten", 1000.0, 0, 300.0, 1, 100, 100, 1.0f},
    {"too_high_pressed_down", 9000.0, 0, 30.0, 1, 8191, 8191, 8191.0f / 9000.0f},
    {"ground_unknown_fitted", 17.0, 0, 0.0, 1, 2000, 2000, 1.0f},
    {"negative_step_unknown", 17.0, 0, -5.0, 1, 2000, 2000, 1.0f},
    {"nan_step_unknown", 17.0, 0, std::nan(""), 1, 2000, 2000, 1.0f},
    {"absurd_step_unknown", 17.0, 0, 1e-300, 1, 2000, 2000, 1.0f},
    {"slope_keeps_its_shape", 0.0, 6, 30.0, 1, 0, 391, 1.0f},
};

class SamplesToHeights : public testing::TestWithParam<GridCase> {};

TEST_P(SamplesToHeights, ChecksScalesAndFills) {
    const GridCase& k = GetParam();
    std::vector<double> values(sample_count, k.fill);
    std::vector<uint8_t> holes(sample_count, 0);
    const int odd = 100 * landscape_points + 100;  // row 100 from the north, column 100
    switch (k.pattern) {
        case 1: values[odd] = std::nan(""); break;
        case 2: values[odd] = INFINITY; break;
        // This is a finite number, so a NaN or infinity check would let it through; it must count
        // as a hole though the hole array does not mark it.
        case 3: values[odd] = -3.4e38; break;
        case 4: holes[odd] = 1; break;
        case 5: std::fill(holes.begin(), holes.end(), 1); break;
        case 6:
            // Column 0 gives 0 and column 256 gives 1000, the same in each row, so only the
            // east-west order shows.
            for (int i = 0; i < sample_count; ++i) values[i] = 1000.0 * (i % landscape_points) / 256.0;
            break;
        default: break;
    }
    RasterSamples in;
    in.width = in.height = landscape_points;
    in.values = values.data();
    in.holes = holes.data();
    in.metres_per_step = k.metres_per_step;
    // One static object serves all table rows run in the process, so a later conversion starts
    // with an earlier row's heights still in it.
    static GridHeights out;
    std::string reason;
    ASSERT_EQ(raster_to_grid(in, out, reason), k.want) << reason;
    if (k.want != 1) {
        // A refused raster must explain itself; the height checks below apply only to a converted
        // one.
        EXPECT_FALSE(reason.empty());
        return;
    }
    EXPECT_EQ(out.mount[0], k.want_corner);
    EXPECT_EQ(out.mount[(256 - 100) * grid_side + 100], k.want_fill);  // north row 100 is grid row 156
    EXPECT_FLOAT_EQ(out.vertical_scale, k.want_scale);
    // The grid has 258 cells a side for 257 points, so index 257 is the guard in both directions.
    for (int i = 0; i < grid_side; ++i) {  // the guard row and column stay 0
        EXPECT_EQ(out.mount[257 * grid_side + i], 0);
        EXPECT_EQ(out.mount[i * grid_side + 257], 0);
    }
    for (int i = 0; i < grid_cells; ++i) ASSERT_LE(std::abs(out.mount[i]), import_height_limit);
    if (k.pattern == 6) {
        // Row 0 is the south edge, and its column 256 holds 1000 * 256 / 256. No scaling applies,
        // since the step is 30 m.
        EXPECT_EQ(out.mount[256], 1000);            // east edge
        EXPECT_EQ(out.mount[128], 500);             // the middle
        EXPECT_EQ(out.mount[256 * grid_side + 1], 4);  // 3.9 m rounds to 4
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SamplesToHeights, testing::ValuesIn(grid_cases),
                         [](const testing::TestParamInfo<GridCase>& p) { return std::string(p.param.name); });

TEST(SamplesToHeightsShape, WrongSizesOrNoValuesAreRefused) {
    std::vector<double> values(sample_count, 1.0);
    static GridHeights out;
    std::string reason;
    // One column short, no rows, a negative width, and no values at all. The cast on the null
    // pointer is needed because the list's tuples must share one type, and a bare nullptr would
    // give another.
    for (const auto& [w, h, data] : {std::tuple{256, 257, values.data()}, std::tuple{257, 0, values.data()},
                                     std::tuple{-1, 257, values.data()}, std::tuple{257, 257, (double*)nullptr}}) {
        RasterSamples in;
        in.width = w;
        in.height = h;
        in.values = data;
        EXPECT_EQ(raster_to_grid(in, out, reason), -3) << w << " x " << h;
    }
}

TEST(SamplesToHeightsShape, OrientationAndExactMapping) {
    std::vector<double> values(sample_count);
    for (int i = 0; i < sample_count; ++i) values[i] = 16.0 * (i % 7);  // grey steps of 16
    RasterSamples in;
    in.width = in.height = landscape_points;
    in.values = values.data();
    // The exact mapping is height = value / 16 - 3, so the grey value 16 stands for 1 - 3 = -2.
    // The values run through multiples of 16 so that each one divides evenly.
    in.exact = {true, 16, -3};
    static GridHeights out;
    std::string reason;
    ASSERT_EQ(raster_to_grid(in, out, reason), 1);
    EXPECT_TRUE(out.exact);
    EXPECT_EQ(out.mount[256 * grid_side + 1], 1 - 3);  // the first sample row is the north edge
    // Both directions are turned at once: the first sample row becomes grid row 0, and its second
    // sample moves from column 1 to column 256 - 1 = 255.
    in.south_first = in.west_last = true;
    ASSERT_EQ(raster_to_grid(in, out, reason), 1);
    EXPECT_EQ(out.mount[255], 1 - 3);  // ... or the south edge, columns east to west
    // a value off the mapping: scaled as any raster instead
    values[5] = 17.0;
    // 17 is no multiple of 16. One such value is enough to drop the exact mapping for the whole
    // raster, yet the conversion still succeeds.
    ASSERT_EQ(raster_to_grid(in, out, reason), 1);
    EXPECT_FALSE(out.exact);
}

// ---------------------------------------------------------------------------
// Rasters made with GDAL

struct RasterSpec {
    // The order of the first three fields matters, since some tests fill them by position, as in
    // {100000, 3, GDT_Byte}.
    int width = 257, height = 257;
    GDALDataType type = GDT_Float32;
    // Six numbers in GDAL's order: west edge, cell width, a rotation term, north edge, a rotation
    // term, and cell height, which is negative when rows run southward.
    const double* transform = nullptr;  // null: none
    const char* srs = nullptr;
    // A separate flag is needed because 0 is itself a possible nodata value.
    bool has_nodata = false;
    double nodata = 0;
    const char* description = nullptr;
    const char* driver = "GTiff";
};

// Values row after row, the first row the top of the raster.
void write_raster(const std::string& path, const RasterSpec& s, const std::vector<double>& values) {
    GDALAllRegister();
    // The raster is put together in memory and then copied to the file, so that nodata, transform,
    // reference system and description are all set before the file driver sees them.
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", s.width, s.height, 1, s.type, nullptr);
    ASSERT_NE(mem, nullptr);
    GDALRasterBandH band = GDALGetRasterBand(mem, 1);
    if (s.has_nodata) GDALSetRasterNoDataValue(band, s.nodata);
    // The const_cast is needed because one GDAL call serves both directions; with GF_Write it only
    // reads the buffer. GDAL converts the doubles to the band's own type.
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, s.width, s.height, const_cast<double*>(values.data()), s.width,
                           s.height, GDT_Float64, 0, 0),
              CE_None);
    if (s.transform) GDALSetGeoTransform(mem, const_cast<double*>(s.transform));
    if (s.srs) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRSetFromUserInput(srs, s.srs), OGRERR_NONE);
        GDALSetSpatialRef(mem, srs);
        // The dataset keeps its own copy of the reference system, so this one can be released at
        // once.
        OSRDestroySpatialReference(srs);
    }
    if (s.description) GDALSetMetadataItem(mem, "TIFFTAG_IMAGEDESCRIPTION", s.description, nullptr);
    // FALSE asks for a copy that is not strict, so a driver that cannot keep some detail may still
    // write the file.
    GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(s.driver), path.c_str(), mem, FALSE, nullptr, nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    // Closing flushes the file to disk. Until then an import could find it incomplete.
    GDALClose(out);
    GDALClose(mem);
}

// A volcanic island in metres, its shore at 0 and the sea floor around it.
double island_height(double x, double y) {  // x, y in 0..1, y northward
    // The main peak lies slightly west and north of the middle, so a mirrored or turned import
    // would look different.
    const double dx = x - 0.48, dy = y - 0.52;
    const double r = std::sqrt(dx * dx + dy * dy);
    // Taking off 180 m puts the ground far from both hills below sea level, and so makes the
    // surrounding sea floor.
    double h = 1400.0 * std::exp(-r * r / 0.02) - 180.0 + 260.0 * std::exp(-((x - 0.7) * (x - 0.7) + (y - 0.3) * (y - 0.3)) / 0.01);
    h += 60.0 * std::sin(x * 37.0) * std::cos(y * 29.0) + 25.0 * std::sin((x + y) * 91.0);
    // This term is far narrower than the peak, so it hollows only the middle. Before the ripples
    // of up to 85 m, the centre stands near 1400 - 180 - 900 = 320 m, and the rim at r = 0.04 near
    // 1292 - 180 - 122 = 990 m.
    h -= 900.0 * std::exp(-r * r / 0.0008);  // the crater
    return h;
}

// The state a failed import must leave as it was.
struct Snapshot {
    // The whole grid is kept, guard row and column included.
    std::vector<int16_t> mount;
    DemHeader header;
    ColourTable colours;
    std::string path;
    float scale;
    int32_t sea;
    static Snapshot take() {
        // Has to run before the heights are read through grids.mount.
        make_mount_resident();
        // The values are matched to the fields by position, so this list and the declarations
        // above must keep the same order.
        return {std::vector<int16_t>(grids.mount, grids.mount + grid_cells), dem_header, colour_table,
                dem_choice.path, settings.vertical_scale, settings.sea_level};
    }
    bool operator==(const Snapshot& o) const {
        // Header and colours are compared byte by byte, so a change in any header field counts,
        // not only in those a test looks at.
        return mount == o.mount && std::memcmp(header.bytes, o.header.bytes, dem_header_bytes) == 0 &&
               std::memcmp(colours.entry, o.colours.entry, sizeof colours.entry) == 0 && path == o.path &&
               scale == o.scale && sea == o.sea;
    }
};

// Column 0 is west and row 0 is south. Rows are grid_side cells apart, not 257, because of the
// guard column.
int16_t height_at(int column, int row) { return grids.mount[row * grid_side + column]; }

std::string run_output(const std::string& command) {
    std::string out;
    // The parentheses run the whole command line in a subshell, so that 2>&1 covers each part of
    // something like "a && b; echo exit=$?". The status is not returned, so callers that need it
    // print it themselves. If the shell cannot be started the result is empty.
    if (std::FILE* p = popen(("(" + command + ") 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

}  // namespace

class RasterFormats : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        answer_at_once();
    }
    // The import as the panel does it: the file, then the refreshes of a load.
    // Its code; its message (a failure, or the scales) kept in `message`.
    int import(const std::string& file, const ImportWindow& w = {}) {
        // The message is stored before the code is looked at, so a test can check it after a
        // failure as well.
        const Result r = open_landscape_file(file.c_str(), w, true);
        message = r.message;
        // The refreshes run only after success; a failed import must leave the landscape and its
        // settings as they were.
        if (r.code == 1) after_landscape_load();
        // Done whatever the result, so that height_at can be used straight after.
        make_mount_resident();
        return r.code;
    }
    std::string message;
};

TEST_F(RasterFormats, MetresGeoTiffSlopingNorthWestHasItsHighCornerThere) {
    // 300 x 300 cells of 30 m in UTM 32N, rising toward the north-west
    const double gt[6] = {400000, 30, 0, 5200000, 0, -30};
    std::vector<double> v(300 * 300);
    // The top left cell holds 200 + 2 * 299 + 3 * 299 = 1695 m and the bottom right cell 200 m, so
    // each wrong flip of rows or columns puts the peak in another corner.
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 300; ++c) v[r * 300 + c] = 200.0 + 2.0 * (299 - c) + 3.0 * (299 - r);
    RasterSpec s;
    s.width = s.height = 300;
    s.transform = gt;
    s.srs = "EPSG:32632";
    s.description = "A slope to the north-west";
    write_raster(path("slope.tif"), s, v);

    ASSERT_EQ(import(path("slope.tif")), 1) << message;
    // Row 256 is the north edge, so the raster's first row ends up there.
    const int16_t nw = height_at(0, 256), se = height_at(256, 0);
    // The slope has no bumps, so no point sampled may lie above the north-west corner or below the
    // south-east one. Resampling that overshoots would show here.
    for (int r = 0; r <= 256; r += 16)
        for (int c = 0; c <= 256; c += 16) {
            EXPECT_LE(height_at(c, r), nw);
            EXPECT_GE(height_at(c, r), se);
        }
    // 9 km over 257 points: 35 m a step, so a metre is 30/35 of a unit
    const Ground g = ground_of(dem_header);
    EXPECT_NEAR(g.metres_per_step, 9000.0 / 257, 1e-3);
    // 1695 * 30 / 35.02 is about 1452 units. The tolerance of 12 leaves room for blending at the
    // corner, where one cell along both axes makes 5 m.
    EXPECT_NEAR(nw, (200.0 + 5 * 299) * 30 / (9000.0 / 257), 12);
    EXPECT_NEAR(se, 200.0 * 30 / (9000.0 / 257), 12);
    EXPECT_TRUE(g.georeferenced);
    EXPECT_EQ(g.srs, "EPSG:32632");
    // The name comes from the file name without its extension, and the comment from the TIFF
    // description.
    EXPECT_STREQ(reinterpret_cast<const char*>(dem_header.bytes + dem_name), "slope");
    EXPECT_STREQ(reinterpret_cast<const char*>(dem_header.bytes + dem_comment), "A slope to the north-west");
    // The unit is the step over 30: 35.02 / 30 = 1.167 m of height for each unit.
    EXPECT_EQ(message, "35.02 m a step, unit 1.167 m, VScale 1");
    EXPECT_STREQ(dem_choice.path, path("slope.tif").c_str());
    EXPECT_EQ(settings.vertical_scale, 1.0f);
}

TEST_F(RasterFormats, HolesBecomeTheLowestHeightOrTheSea) {
    const double gt[6] = {0, 30, 0, 7710, 0, -30};
    for (const bool bathymetry : {false, true}) {
        std::vector<double> v(sample_count);
        // Each value depends on its column alone: 100 to 356 for land, and -100 to 156 for the set
        // that crosses sea level.
        for (int i = 0; i < sample_count; ++i) v[i] = (bathymetry ? -100.0 : 100.0) + (i % landscape_points);
        // The hole covers rows 50 to 59 and columns 70 to 89. The checks look at row 55, inside it
        // at column 80 and just west of it at column 69.
        for (int r = 50; r < 60; ++r)
            for (int c = 70; c < 90; ++c) v[r * landscape_points + c] = -32768;
        RasterSpec s;
        s.type = GDT_Int16;
        s.transform = gt;
        s.srs = "EPSG:32633";
        s.has_nodata = true;
        s.nodata = -32768;
        write_raster(path("holes.tif"), s, v);
        ASSERT_EQ(import(path("holes.tif")), 1) << message;
        // 257 x 257 cells of 30 m: a metre is a unit, no resampling
        EXPECT_EQ(height_at(80, 256 - 55), bathymetry ? 0 : 100);
        // The neighbour must keep its own value, 169 or -31. Had the -32768 been blended into it,
        // the result would be far lower.
        EXPECT_EQ(height_at(69, 256 - 55), (bathymetry ? -100 : 100) + 69);
        EXPECT_EQ(settings.sea_level, 0);  // elevations at or below 0 are water
    }
}

TEST_F(RasterFormats, NonSquareRasterGivesItsCentralSquare) {
    // values: the column number, so the edges of the landscape show which columns were read
    const double gt[6] = {0, 10, 0, 2000, 0, -10};
    std::vector<double> v(400 * 200);
    // The values start at 100, so that all of them are land and a column number can be read back
    // by taking 100 off.
    for (int i = 0; i < 400 * 200; ++i) v[i] = 100 + i % 400;
    RasterSpec s;
    s.width = 400;
    s.height = 200;
    s.transform = gt;
    s.srs = "EPSG:32633";
    write_raster(path("wide.tif"), s, v);
    ASSERT_EQ(import(path("wide.tif")), 1) << message;
    // The central square is 200 cells of 10 m, so a step is 2000 / 257 = 7.78 m and a metre is
    // about 3.86 units. Dividing by k turns heights back into metres.
    const double k = 30.0 / (2000.0 / 257);  // units per metre
    EXPECT_NEAR(height_at(0, 128) / k, 200.4, 1.5);    // column 100 (its middle, 100.4)
    EXPECT_NEAR(height_at(256, 128) / k, 399.6, 1.5);  // column 299
    EXPECT_NEAR(ground_of(dem_header).metres_per_step, 2000.0 / 257, 1e-3);

    // a window in map coordinates instead: the west half, 2000 x 2000 m
    ASSERT_EQ(import(path("wide.tif"), {true, 0, 0, 2000, 2000}), 1) << message;
    // The window takes columns 0 to 199 instead of 100 to 299. It is also 2000 m wide, so the same
    // k applies.
    EXPECT_NEAR(height_at(0, 128) / k, 100.4, 1.5);
    EXPECT_NEAR(height_at(256, 128) / k, 299.6, 1.5);
}

TEST_F(RasterFormats, GeographicRasterFarNorthHasNarrowEastWestCells) {
    // 100 x 100 cells of 0.01 degree at 70 N: a cell is 380 m east-west, 1,117 m north-south
    const double gt[6] = {20.0, 0.01, 0, 70.5, 0, -0.01};
    std::vector<double> v(100 * 100);
    // The value grows by 10 for each row southward, so the heights at the north and south edges
    // tell which rows were read.
    for (int i = 0; i < 100 * 100; ++i) v[i] = 1000 + 10 * (i / 100);  // the row number
    RasterSpec s;
    s.width = s.height = 100;
    s.transform = gt;
    s.srs = "EPSG:4326";
    write_raster(path("north.tif"), s, v);
    ASSERT_EQ(import(path("north.tif")), 1) << message;
    const Ground g = ground_of(dem_header);
    // the central square is 100 cells wide (38.2 km) and 34.2 cells high, on WGS 84
    const double phi = 70 * std::numbers::pi / 180, e2 = 0.00669437999014, w = 1 - e2 * std::sin(phi) * std::sin(phi);
    const double radian = 0.01 * std::numbers::pi / 180;
    // Length of 0.01 degree along the parallel: the cosine narrows it to about 382 m.
    const double ew = radian * 6378137 / std::sqrt(w) * std::cos(phi);
    // Length of 0.01 degree along the meridian, which has a different radius of curvature on the
    // ellipsoid. A sphere would not give 1115.6.
    const double ns = radian * 6378137 * (1 - e2) / (w * std::sqrt(w));
    EXPECT_NEAR(g.metres_per_step, 100 * ew / 257, 0.5);
    EXPECT_LT(ew, 390);
    EXPECT_NEAR(ns, 1115.6, 0.1);
    // A square on the ground needs fewer rows than columns: 100 * 382 / 1115.6 is about 34.2 rows.
    // Reading 100 rows would stretch the land nearly threefold.
    const double rows_read = 100 * ew / ns;
    const double k = 30.0 / g.metres_per_step;
    // With 17.1 rows either side of the middle row 50, the edges should be near 1329 m in the
    // north and 1671 m in the south.
    EXPECT_NEAR(height_at(128, 256) / k, 1000 + 10 * (50 - rows_read / 2), 12);  // north edge
    EXPECT_NEAR(height_at(128, 0) / k, 1000 + 10 * (50 + rows_read / 2), 12);    // south edge
    EXPECT_TRUE(g.georeferenced);
    // The transform stays in degrees even though the step is in metres: 34.2 rows of 0.01 degree
    // shared among 257 points, negative because rows run southward.
    EXPECT_NEAR(g.transform[5], -rows_read * 0.01 / 257, 1e-6);
}

TEST_F(RasterFormats, UnusableFilesSayWhyAndChangeNothing) {
    // A generated landscape gives the snapshot real contents, so that an import which clears or
    // half fills the grid is noticed.
    command_generate(77);
    const Snapshot before = Snapshot::take();
    write_raster(path("one.tif"), {1, 1}, {5.0});
    // Wide enough as a whole, but the central square takes its side from the shorter edge and so
    // is only 3 cells.
    write_raster(path("strip.tif"), {100000, 3, GDT_Byte}, std::vector<double>(300000, 7.0));
    write_file(path("text.txt"), {'n', 'o', 't', ' ', 'a', ' ', 'r', 'a', 's', 't', 'e', 'r', '\n'});
    const double gt[6] = {0, 30, 0, 7710, 0, -30};
    RasterSpec far;
    far.transform = gt;
    write_raster(path("far.tif"), far, std::vector<double>(sample_count, 3.0));
    // far.tif covers 0 to 7710 in both directions. The window at 90000 misses it altogether, while
    // the one 60 m wide meets 60 / 30 = 2 columns and 7710 / 30 = 257 rows.
    struct Bad {
        std::string file;
        ImportWindow window;
        const char* message;
    } const cases[] = {
        {"one.tif", {}, "Raster too small: 1 x 1 cells."},
        {"strip.tif", {}, "Central square too small: 3 x 3 cells."},
        {"text.txt", {}, "Not a raster file."},
        {"missing.tif", {}, "Error opening file!"},
        {"far.tif", {true, 90000, 90000, 95000, 95000}, "Window outside the raster."},
        {"far.tif", {true, 0, 0, 60, 7710}, "Window too small: 2 x 257 cells."},
    };
    for (const Bad& b : cases) {
        EXPECT_LT(import(path(b.file.c_str()), b.window), 0) << b.file;
        EXPECT_EQ(message, b.message) << b.file;
        // Checked after each file, so that a failure names the file that disturbed the landscape.
        EXPECT_TRUE(Snapshot::take() == before) << b.file;
    }
}

TEST_F(RasterFormats, ImportEndsAsALoadOfTheSameLandscapeFileDoes) {
    std::vector<double> v(sample_count);
    // Rows run from north to south while island_height takes y northward, hence 1 minus the row
    // fraction.
    for (int i = 0; i < sample_count; ++i) v[i] = island_height((i % 257) / 256.0, 1 - (i / 257) / 256.0);
    const double gt[6] = {500000, 30, 0, 4000000, 0, -30};
    RasterSpec s;
    s.transform = gt;
    s.srs = "EPSG:32610";
    write_raster(path("isle.tif"), s, v);
    ASSERT_EQ(import(path("isle.tif")), 1);
    ASSERT_EQ(save_dem(path("isle.DEM").c_str()).code, 1);
    const Snapshot imported = Snapshot::take();
    // Copied now because the generation and the load below overwrite the live settings.
    const Settings after_import = settings;
    const SwapStore swap = grids.swap;

    // Another landscape comes in between, so the load cannot pass by finding the imported heights
    // still in place.
    command_generate(5);
    ASSERT_EQ(load_dem(path("isle.DEM").c_str()).code, 1);
    // The path is set to the raster's by hand, as the snapshot compares it and the two routes name
    // different files.
    std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", path("isle.tif").c_str());
    after_landscape_load();
    Snapshot loaded = Snapshot::take();
    // the saved file carries the header as the import made it, ground and all
    EXPECT_TRUE(loaded == imported);
    // From here on come the settings the snapshot leaves out: which derived data is valid, what is
    // stale, and where camera, target, tree line and snow line were put.
    EXPECT_EQ(settings.sea_level, after_import.sea_level);
    EXPECT_EQ(settings.shade_valid_step, after_import.shade_valid_step);
    EXPECT_EQ(settings.colour_valid_step, after_import.colour_valid_step);
    EXPECT_EQ(settings.cliff_valid_step, after_import.cliff_valid_step);
    EXPECT_EQ(settings.palette_stale, after_import.palette_stale);
    EXPECT_EQ(settings.map_stale, after_import.map_stale);
    EXPECT_EQ(settings.colours_from_file, after_import.colours_from_file);
    EXPECT_EQ(settings.camera.x, after_import.camera.x);
    EXPECT_EQ(settings.camera.z, after_import.camera.z);
    EXPECT_EQ(settings.target.z, after_import.target.z);
    EXPECT_EQ(settings.tree_line, after_import.tree_line);
    EXPECT_EQ(settings.snow_line, after_import.snow_line);
    EXPECT_EQ(grids.swap.mount_changed, swap.mount_changed);
    EXPECT_EQ(settings.sea_level, 0);
}

TEST_F(RasterFormats, ExportsComeBackCellForCell) {
    command_generate(12345);
    make_mount_resident();
    // An import leaves the guard row and column at 0, and the comparison below covers them, so the
    // original must have zeros there too.
    for (int i = 0; i < grid_side; ++i) grids.mount[257 * grid_side + i] = grids.mount[i * grid_side + 257] = 0;
    // The heights were edited directly, so the swap store's changed flag is set by hand.
    grids.swap.mount_changed = 1;
    const std::vector<int16_t> original(grids.mount, grids.mount + grid_cells);
    settings.vertical_scale = settings.applied_vertical_scale = 1.5f;
    // The capitals show that the format is chosen by extension whatever its case.
    for (const char* name : {"h.png", "h.tif", "h.raw", "h.PNG", "h.TIFF"}) {
        ASSERT_EQ(save_landscape_as(path(name).c_str()).code, 1) << name;
        // No file with the added .part ending may be left behind once the export has succeeded.
        EXPECT_FALSE(file_exists(path(name) + ".part"));
        // Replaces the heights before reading back, so that an import which did nothing could not
        // pass.
        command_generate(1);
        ASSERT_EQ(import(path(name)), 1) << name << ": " << message;
        EXPECT_EQ(std::vector<int16_t>(grids.mount, grids.mount + grid_cells), original) << name;
        // The raw file holds heights and nothing else, so the scale of 1.5 cannot come back from
        // it and falls to 1.
        if (std::string(name) != "h.raw") {
            EXPECT_EQ(message, "Heights read exactly, VScale 1.5.");
        }
        EXPECT_EQ(settings.applied_vertical_scale, std::string(name) == "h.raw" ? 1.0f : 1.5f) << name;
        // The raw import has set the scale to 1, so it is put back for the names that follow.
        settings.vertical_scale = settings.applied_vertical_scale = 1.5f;
    }
    // the raw grid is the whole grid, guard cells and all, as start-up reads it
    EXPECT_EQ(file_size(path("h.raw")), static_cast<long>(grid_bytes));
}

TEST_F(RasterFormats, GeoTiffKeepsTheGroundOfItsSource) {
    std::vector<double> v(600 * 600);
    for (int i = 0; i < 600 * 600; ++i) v[i] = island_height((i % 600) / 599.0, 1 - (i / 600) / 599.0);
    const double gt[6] = {300000, 20, 0, 6000000, 0, -20};
    RasterSpec s;
    s.width = s.height = 600;
    s.transform = gt;
    s.srs = "EPSG:32631";
    write_raster(path("src.tif"), s, v);
    // The window's y values are given north first here, whereas the wide raster's window went from
    // low to high: either order is accepted. It spans 6000 m, or 300 cells of 20 m.
    ASSERT_EQ(import(path("src.tif"), {true, 302000, 5994000, 308000, 5988000}), 1) << message;
    ASSERT_EQ(save_landscape_as(path("out.tif").c_str()).code, 1);

    GDALDatasetH ds = GDALOpen(path("out.tif").c_str(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    double t[6];
    ASSERT_EQ(GDALGetGeoTransform(ds, t), CE_None);
    EXPECT_DOUBLE_EQ(t[0], 302000);
    EXPECT_DOUBLE_EQ(t[3], 5994000);
    // The exported cells are the landscape's own 257 steps, 23.35 m each, and not the 20 m cells
    // of the source.
    EXPECT_DOUBLE_EQ(t[1], 6000.0 / 257);
    EXPECT_DOUBLE_EQ(t[5], -6000.0 / 257);
    OGRSpatialReferenceH srs = GDALGetSpatialRef(ds);
    ASSERT_NE(srs, nullptr);
    EXPECT_STREQ(OSRGetAuthorityCode(srs, nullptr), "32631");
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    EXPECT_EQ(GDALGetRasterDataType(band), GDT_Int16);
    // A unit is the step over 30: 23.35 / 30 is about 0.778 m. Multiplying the stored integers by
    // this scale gives metres again.
    EXPECT_NEAR(GDALGetRasterScale(band, nullptr), (6000.0 / 257) / 30, 1e-6);  // metres a height unit
    EXPECT_STREQ(GDALGetRasterUnitType(band), "m");
    GDALClose(ds);

    // a fractal landscape has no ground to refer to
    command_generate(3);
    ASSERT_EQ(save_landscape_as(path("fractal.tif").c_str()).code, 1);
    ds = GDALOpen(path("fractal.tif").c_str(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    // GDAL reports failure when a raster has no transform, so the ground of the earlier import
    // must not linger after a new landscape is generated.
    EXPECT_NE(GDALGetGeoTransform(ds, t), CE_None);
    GDALClose(ds);
}

TEST_F(RasterFormats, MeshesOpenInAnIndependentReader) {
    // The shell prints the tool's path if it finds one. Empty output means it is absent, and the
    // test is skipped rather than failed.
    if (run_output("command -v assimp").empty()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    command_generate(12345);
    make_mount_resident();
    // The scan stops at 256 on purpose: the zeros in the guard row and column could otherwise pass
    // for the lowest or highest point.
    int lo = INT16_MAX, hi = INT16_MIN;
    for (int r = 0; r <= 256; ++r)
        for (int c = 0; c <= 256; ++c) {
            lo = std::min<int>(lo, height_at(c, r));
            hi = std::max<int>(hi, height_at(c, r));
        }
    ASSERT_EQ(save_landscape_as(path("m.obj").c_str()).code, 1);
    ASSERT_EQ(save_landscape_as(path("m.glb").c_str()).code, 1);
    // One OBJ export writes three files: the mesh, its material file and the colour texture that
    // the material names.
    EXPECT_TRUE(file_exists(path("m.mtl")));
    EXPECT_TRUE(file_exists(path("m.colour.png")));
    char box[160];
    // Without known ground a square is 30 across, so 256 of them make 7680. Height is the second
    // axis, and north runs toward negative z.
    std::snprintf(box, sizeof box, "Minimum point      (0.000000 %d.000000 -7680.000000)\nMaximum point      (7680.000000 %d.000000 0.000000)",
                  lo, hi);
    // raw: the OBJ reader gives each face its own three corners
    const std::string obj = run_output("assimp info '" + path("m.obj") + "' -r");
    // 256 * 256 squares of two triangles are 131072 faces, and three corners for each make 393216
    // vertices. In the glb file the corners are shared, which leaves 257 * 257 = 66049.
    EXPECT_NE(obj.find("Faces:              131072"), std::string::npos) << obj;
    EXPECT_NE(obj.find("Vertices:           393216"), std::string::npos) << obj;
    EXPECT_NE(obj.find(box), std::string::npos) << obj;
    EXPECT_NE(obj.find("'m.colour.png'"), std::string::npos) << obj;
    const std::string glb = run_output("assimp info '" + path("m.glb") + "'");
    EXPECT_NE(glb.find("Vertices:           66049"), std::string::npos) << glb;
    EXPECT_NE(glb.find("Faces:              131072"), std::string::npos) << glb;
    EXPECT_NE(glb.find(box), std::string::npos) << glb;

    // on known ground the mesh is in metres
    std::vector<double> v(sample_count, 50.0);
    // At 10 m a step the 50 m plain is held as 150 units. The export must turn that back into 50,
    // and the side into 256 * 10 = 2560 m.
    const double gt[6] = {0, 10, 0, 2570, 0, -10};
    RasterSpec s;
    s.transform = gt;
    s.srs = "EPSG:32633";
    write_raster(path("flat.tif"), s, v);
    ASSERT_EQ(import(path("flat.tif")), 1);
    ASSERT_EQ(save_landscape_as(path("flat.glb").c_str()).code, 1);
    const std::string flat = run_output("assimp info '" + path("flat.glb") + "'");
    EXPECT_NE(flat.find("Minimum point      (0.000000 50.000000 -2560.000000)"), std::string::npos) << flat;
}

TEST_F(RasterFormats, TexturesAreOnePixelASquare) {
    command_generate(2024);
    ASSERT_EQ(save_landscape_as(path("t.colour.png").c_str()).code, 1);
    ASSERT_EQ(save_landscape_as(path("t.relief.png").c_str()).code, 1);
    for (const char* name : {"t.colour.png", "t.relief.png"}) {
        GDALDatasetH ds = GDALOpen(path(name).c_str(), GA_ReadOnly);
        ASSERT_NE(ds, nullptr) << name;
        // A pixel covers a square between points, so 257 points give 256 pixels a side.
        EXPECT_EQ(GDALGetRasterXSize(ds), 256);
        EXPECT_EQ(GDALGetRasterYSize(ds), 256);
        // Colour needs three bands, while the relief is a single grey one.
        EXPECT_EQ(GDALGetRasterCount(ds), std::string(name) == "t.colour.png" ? 3 : 1);
        GDALClose(ds);
    }
    // and the render still sees the landscape as before: the passes ran for every square
    EXPECT_EQ(settings.poly_step, 8);
    EXPECT_EQ(render_picture(false), 1);
}

TEST_F(RasterFormats, ImportedIslandRendersAsRecorded) {
    // the island, a GeoTIFF made once with GDAL and kept beside the reference pictures
    const std::string tif = std::string(ZELTAMAR_FIXTURES) + "/rasters/island.tif";
    // Recording rewrites the raster first and then imports it, so that the reference picture
    // always belongs to the raster stored beside it.
    if (std::getenv("ZELTAMAR_RECORD")) {
        std::vector<double> v(sample_count);
        // Rounded to whole metres for the Int16 band. At 30 m a step a unit is 1 m, so these
        // numbers become the heights unchanged.
        for (int i = 0; i < sample_count; ++i) v[i] = std::round(island_height((i % 257) / 256.0, 1 - (i / 257) / 256.0));
        const double gt[6] = {440000, 30, 0, 4410000, 0, -30};
        RasterSpec s;
        s.type = GDT_Int16;
        s.transform = gt;
        s.srs = "EPSG:32633";
        s.description = "A volcanic island with its sea floor";
        write_raster(tif, s, v);
    }
    ASSERT_EQ(import(tif), 1) << message;
    EXPECT_EQ(message, "30 m a step, unit 1 m, VScale 1");
    settings.poly_step = 2;
    ASSERT_EQ(render_picture(false), 1);
    // write_pcx saves the picture currently held, so the rendered file has to be shown first.
    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
    const std::string expected = std::string(ZELTAMAR_FIXTURES) + "/renders/imported_island.pcx";
    if (std::getenv("ZELTAMAR_RECORD")) {
        ASSERT_EQ(write_pcx(expected.c_str()).code, 1);
        // Ends as skipped, not passed, because nothing has been compared in a recording run.
        GTEST_SKIP() << "recorded " << expected;
    }
    const std::vector<uint8_t> want = read_file(expected);
    // An absent reference stops the test with its own message instead of being reported as a
    // difference in the render.
    ASSERT_FALSE(want.empty()) << "no reference picture " << expected;
    ASSERT_EQ(write_pcx(path("got.pcx").c_str()).code, 1);
    const std::vector<uint8_t> got = read_file(path("got.pcx"));
    // Whole files are compared, so a change in the palette or the PCX encoding fails the test just
    // as a changed pixel does.
    if (got != want) {
        // Written under a relative name, in the directory the tests run from, so it can be laid
        // beside the reference.
        write_pcx("imported_island.actual.pcx");
        ADD_FAILURE() << "the render differs; got imported_island.actual.pcx";
    }
}

TEST_F(RasterFormats, BatchImportsAWindowAndExportsByExtension) {
    std::vector<double> v(400 * 400);
    for (int i = 0; i < 400 * 400; ++i) v[i] = 100 + (i % 400);
    const double gt[6] = {1000, 25, 0, 11000, 0, -25};
    RasterSpec s;
    s.width = s.height = 400;
    s.transform = gt;
    s.srs = "EPSG:32633";
    write_raster(path("w.tif"), s, v);
    // Changing into the test's directory lets the arguments below be bare file names, and TMPDIR
    // sends temporary files there too. The quotes allow for spaces in paths.
    const std::string zeltamar = std::string("cd '") + dir + "' && env TMPDIR='" + dir + "' '" + ZELTAMAR_BINARY + "' --batch ";
    // the eastern half: 5 km over 257 points
    std::string out = run_output(zeltamar + "--import w.tif --window 6000,1000,11000,6000 --export w.glb --export w.obj; echo exit=$?");
    // 5000 / 257 = 19.46 m, and over 30 that is 0.6485 m. The exit line must follow directly, so
    // the two exports print nothing of their own.
    EXPECT_NE(out.find("19.46 m a step, unit 0.6485 m, VScale 1\nexit=0"), std::string::npos) << out;
    EXPECT_TRUE(file_exists(path("w.glb")));
    EXPECT_TRUE(file_exists(path("w.mtl")));
    out = run_output(zeltamar + "--import nothing.tif; echo exit=$?");
    // A file that cannot be opened ends with status 1; a command line that makes no sense, as
    // below, ends with 2.
    EXPECT_NE(out.find("Error opening file!\nexit=1"), std::string::npos) << out;
    // In turn: a window without an import, three numbers instead of four, letters for numbers, and
    // a window of no width, since both x values are 1.
    for (const char* bad : {"--window 1,2,3,4", "--import w.tif --window 1,2,3", "--import w.tif --window a,b,c,d",
                            "--import w.tif --window 1,2,1,4"}) {
        out = run_output(zeltamar + bad + "; echo exit=$?");
        EXPECT_NE(out.find("exit=2"), std::string::npos) << bad << ": " << out;
    }
    out = run_output(std::string("'") + ZELTAMAR_BINARY + "' --help");
    EXPECT_NE(out.find("--import FILE"), std::string::npos) << out;
    EXPECT_NE(out.find("--window X0,Y0,X1,Y1"), std::string::npos) << out;
    EXPECT_NE(out.find("--export FILE"), std::string::npos) << out;
}

TEST_F(RasterFormats, StartUpArgumentTakesARaster) {
    const std::string tif = std::string(ZELTAMAR_FIXTURES) + "/rasters/island.tif";
    // The fixture has already started the program once, so its state is reset and the host
    // configured again before a second start with the raster as argument.
    reset_program_state();
    host_reconfigure(config);
    start_program(tif.c_str());
    EXPECT_STREQ(reinterpret_cast<const char*>(dem_header.bytes + dem_name), "island");
    EXPECT_STREQ(dem_choice.path, tif.c_str());
    // The raster goes through the import also at start-up, and so gets the sea level of an import,
    // with shore at 0.
    EXPECT_EQ(settings.sea_level, 0);
    // The heights are brought in before the range is read.
    make_mount_resident();
    EXPECT_GT(grids.range.highest, 1000);
    // The origin records the GDAL driver and the size of the source, which shows that the header
    // was filled from the raster.
    EXPECT_EQ(ground_of(dem_header).origin, "GTiff raster of 257 x 257 cells");
}
