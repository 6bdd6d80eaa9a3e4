// Rasters through GDAL into a landscape.
#include "formats/raster_import.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "formats/ground.h"

namespace {

// GDAL's messages go nowhere while this lives; ours say what went wrong.
struct QuietGdal {
    QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

struct Dataset {
    GDALDatasetH h = nullptr;
    explicit Dataset(const char* path)
        : h(GDALOpenEx(path, GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)) {}
    ~Dataset() {
        if (h) GDALClose(h);
    }
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;
};

// How many metres of ground one unit of the raster's coordinates is, along
// x and along y, at the latitude of a point (geographic rasters only).
struct GroundUnits {
    bool known = false;      // the georeferencing tells the ground size
    bool geographic = false;
    double linear = 1.0;     // metres per unit of a projected system
    double angular = std::numbers::pi / 180.0;  // radians per unit of a geographic one
    double a = 6378137.0, e2 = 0.00669437999014;  // the ellipsoid (WGS 84 unless told)

    // Metres per unit east-west and north-south at `latitude` (in units).
    void at(double latitude, double& mx, double& my) const {
        if (!geographic) {
            mx = my = linear;
            return;
        }
        const double phi = std::fmax(-89.9, std::fmin(89.9, latitude * angular * 180.0 / std::numbers::pi)) * std::numbers::pi / 180.0;
        const double s = std::sin(phi), w = 1.0 - e2 * s * s;
        mx = a / std::sqrt(w) * std::cos(phi) * angular;    // along the parallel
        my = a * (1.0 - e2) / (w * std::sqrt(w)) * angular; // along the meridian
    }
};

GroundUnits ground_units(OGRSpatialReferenceH srs, bool georeferenced) {
    GroundUnits u;
    u.known = georeferenced;  // no reference system: the coordinates are taken as metres
    if (!srs) return u;
    if (OSRIsGeographic(srs)) {
        u.geographic = true;
        const double angular = OSRGetAngularUnits(srs, nullptr);
        if (std::isfinite(angular) && angular > 0.0) u.angular = angular;
        OGRErr err = OGRERR_NONE;
        const double a = OSRGetSemiMajor(srs, &err);
        if (err == OGRERR_NONE && std::isfinite(a) && a > 1.0) u.a = a;
        const double inv_f = OSRGetInvFlattening(srs, &err);
        if (err == OGRERR_NONE && std::isfinite(inv_f)) u.e2 = inv_f > 1.0 ? (2.0 - 1.0 / inv_f) / inv_f : 0.0;
    } else {
        const double linear = OSRGetLinearUnits(srs, nullptr);
        if (std::isfinite(linear) && linear > 0.0) u.linear = linear;
    }
    return u;
}

// The reference system as the shortest text that gives it back.
std::string srs_text(OGRSpatialReferenceH srs) {
    if (!srs) return "";
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* code = OSRGetAuthorityCode(srs, nullptr);
    if (authority && code) return std::string(authority) + ":" + code;
    std::string text;
    char* wkt = nullptr;
    if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) text = wkt;
    CPLFree(wkt);
    if (text.size() < static_cast<size_t>(ground_srs_bytes)) return text;
    char* proj = nullptr;
    text.clear();
    if (OSRExportToProj4(srs, &proj) == OGRERR_NONE && proj) text = proj;
    CPLFree(proj);
    return text.size() < static_cast<size_t>(ground_srs_bytes) ? text : "";
}

// What one unit of the band's values is in metres.
double metres_per_value(const char* unit) {
    std::string u = unit ? unit : "";
    for (char& c : u) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (u == "ft" || u == "foot" || u == "feet" || u == "international foot") return 0.3048;
    if (u == "us-ft" || u == "ftus" || u == "us survey foot") return 1200.0 / 3937.0;
    if (u == "cm") return 0.01;
    if (u == "km") return 1000.0;
    return 1.0;
}

// Printable text of at most `cells` characters.
std::string clean_text(const char* text, size_t cells) {
    std::string out;
    for (const char* p = text; p && *p && out.size() < cells; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        out += c >= 32 && c < 127 ? static_cast<char>(c) : ' ';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    size_t lead = 0;
    while (lead < out.size() && out[lead] == ' ') ++lead;
    return out.substr(lead);
}

// The file name without its directories and its last extension.
std::string name_of(const char* path) {
    std::string n = path;
    const size_t slash = n.find_last_of('/');
    if (slash != std::string::npos) n = n.substr(slash + 1);
    const size_t dot = n.find_last_of('.');
    if (dot != std::string::npos && dot > 0) n = n.substr(0, dot);
    return clean_text(n.c_str(), 31);
}

// The raster's own description, in the places formats keep one.
std::string description_of(GDALDatasetH ds, GDALRasterBandH band) {
    for (const char* key : {"TIFFTAG_IMAGEDESCRIPTION", "Description", "DESCRIPTION", "Comment", "Title"}) {
        const std::string t = clean_text(GDALGetMetadataItem(ds, key, nullptr), 63);
        if (!t.empty()) return t;
    }
    return clean_text(GDALGetDescription(band), 63);
}

bool parse_exact(const char* text, ExactMapping& m) {
    if (!text) return false;
    int divisor = 0, base = 0;
    char tail = 0;
    if (std::sscanf(text, "height = value / %d + %d%c", &divisor, &base, &tail) != 2) return false;
    if (divisor < 1 || base < INT16_MIN || base > INT16_MAX) return false;
    m.present = true;
    m.divisor = divisor;
    m.base = base;
    return true;
}

double metadata_number(GDALDatasetH ds, const char* key) {
    const char* text = GDALGetMetadataItem(ds, key, nullptr);
    if (!text) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end != text && std::isfinite(v) ? v : 0.0;
}

void put_text(uint8_t* field, size_t bytes, const std::string& s) {
    std::memset(field, 0, bytes);
    std::memcpy(field, s.data(), s.size() < bytes ? s.size() : bytes - 1);
}

// "%.4g" without a needless exponent for the sizes a landscape has.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(v) >= 0.01 && std::fabs(v) < 100000.0 ? "%.4g" : "%.2e", v);
    return text;
}

}  // namespace

void gdal_init() {
    static bool done = false;
    if (done) return;
    done = true;
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");  // no .aux.xml beside a file that is only read
    GDALAllRegister();
}

bool raster_opens(const char* path) {
    gdal_init();
    QuietGdal quiet;
    Dataset ds(path);
    return ds.h && GDALGetRasterCount(ds.h) > 0;
}

int read_raster_landscape(const char* path, const ImportWindow& window, ImportedLandscape& out,
                          std::string& reason) {
    gdal_init();
    QuietGdal quiet;
    if (std::FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
    } else if (std::strncmp(path, "/vsi", 4) != 0) {
        reason = "Error opening file!";
        return -2;
    }
    Dataset ds(path);
    if (!ds.h || GDALGetRasterCount(ds.h) == 0) {
        reason = "Not a raster file.";
        return -3;
    }
    const int bands = GDALGetRasterCount(ds.h);
    if (bands != 1) {
        char text[64];
        std::snprintf(text, sizeof text, "Not a single-band raster (%d bands).", bands);
        reason = text;
        return -3;
    }
    GDALRasterBandH band = GDALGetRasterBand(ds.h, 1);
    const GDALDataType type = GDALGetRasterDataType(band);
    if (type == GDT_Unknown || GDALDataTypeIsComplex(type)) {
        reason = "Raster of complex numbers.";
        return -3;
    }
    const int width = GDALGetRasterXSize(ds.h), height = GDALGetRasterYSize(ds.h);
    if (width < 1 || height < 1) {
        reason = "Raster of no cells.";
        return -3;
    }

    // Georeferencing: a usable affine transform, and what its units are on the ground.
    double gt[6] = {0, 1, 0, 0, 0, 1};
    bool georeferenced = GDALGetGeoTransform(ds.h, gt) == CE_None;
    for (double v : gt) georeferenced = georeferenced && std::isfinite(v);
    double inverse[6];
    if (georeferenced && !GDALInvGeoTransform(gt, inverse)) georeferenced = false;
    if (!georeferenced) {
        const double identity[6] = {0, 1, 0, 0, 0, 1};
        std::memcpy(gt, identity, sizeof gt);
        std::memcpy(inverse, identity, sizeof inverse);
    }
    OGRSpatialReferenceH srs = georeferenced ? GDALGetSpatialRef(ds.h) : nullptr;
    const GroundUnits units = ground_units(srs, georeferenced);
    // Metres of ground per cell along the raster's columns and rows, at the
    // middle of the pixel window (px, py, w, h).
    auto cell_metres = [&](double px, double py, double w, double h, double& cx, double& cy) {
        const double lat = gt[3] + (px + w / 2) * gt[4] + (py + h / 2) * gt[5];
        double mx, my;
        units.at(lat, mx, my);
        cx = std::hypot(gt[1] * mx, gt[4] * my);
        cy = std::hypot(gt[2] * mx, gt[5] * my);
    };

    // The pixel window: the one asked for, else the central square of the ground.
    double px = 0, py = 0, pw = width, ph = height;
    double cx = 1, cy = 1;
    if (window.given) {
        double xs[4], ys[4];
        const double corners[4][2] = {{window.x0, window.y0}, {window.x1, window.y0}, {window.x0, window.y1}, {window.x1, window.y1}};
        for (int i = 0; i < 4; ++i) {
            xs[i] = inverse[0] + corners[i][0] * inverse[1] + corners[i][1] * inverse[2];
            ys[i] = inverse[3] + corners[i][0] * inverse[4] + corners[i][1] * inverse[5];
        }
        double x0 = std::fmin(std::fmin(xs[0], xs[1]), std::fmin(xs[2], xs[3]));
        double x1 = std::fmax(std::fmax(xs[0], xs[1]), std::fmax(xs[2], xs[3]));
        double y0 = std::fmin(std::fmin(ys[0], ys[1]), std::fmin(ys[2], ys[3]));
        double y1 = std::fmax(std::fmax(ys[0], ys[1]), std::fmax(ys[2], ys[3]));
        x0 = std::fmax(x0, 0.0);
        y0 = std::fmax(y0, 0.0);
        x1 = std::fmin(x1, static_cast<double>(width));
        y1 = std::fmin(y1, static_cast<double>(height));
        if (!(x1 > x0 && y1 > y0)) {
            reason = "Window outside the raster.";
            return -3;
        }
        px = x0, py = y0, pw = x1 - x0, ph = y1 - y0;
        cell_metres(px, py, pw, ph, cx, cy);
    } else {
        cell_metres(0, 0, width, height, cx, cy);
        if (!(cx > 0.0 && cy > 0.0)) cx = cy = 1.0;
        const double side = std::fmin(width * cx, height * cy);
        pw = std::fmin(side / cx, static_cast<double>(width));
        ph = std::fmin(side / cy, static_cast<double>(height));
        px = (width - pw) / 2;
        py = (height - ph) / 2;
    }
    if (!(pw >= 4.0 && ph >= 4.0)) {
        char text[64];
        const char* what = window.given ? "Window" : width == height ? "Raster" : "Central square";
        std::snprintf(text, sizeof text, "%s too small: %.0f x %.0f cells.", what, std::floor(pw), std::floor(ph));
        reason = text;
        return -3;
    }

    // Our own files come back exactly, when read whole.
    ExactMapping exact;
    const bool whole = px == 0 && py == 0 && pw == width && ph == height;
    if (whole && width == landscape_points && height == landscape_points)
        parse_exact(GDALGetMetadataItem(ds.h, key_heights, nullptr), exact);

    // GDAL resamples: average when every output point gathers several
    // cells, cubic when the raster is enlarged, none when the sizes match.
    std::vector<double> values(sample_count);
    const int ix0 = static_cast<int>(std::floor(px)), iy0 = static_cast<int>(std::floor(py));
    const int ix1 = static_cast<int>(std::ceil(px + pw)), iy1 = static_cast<int>(std::ceil(py + ph));
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    const bool same = whole && width == landscape_points && height == landscape_points;
    extra.eResampleAlg = same ? GRIORA_NearestNeighbour
                         : pw >= landscape_points && ph >= landscape_points ? GRIORA_Average
                                                                            : GRIORA_Cubic;
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = px;
    extra.dfYOff = py;
    extra.dfXSize = pw;
    extra.dfYSize = ph;
    if (GDALRasterIOEx(band, GF_Read, ix0, iy0, ix1 - ix0, iy1 - iy0, values.data(), landscape_points,
                       landscape_points, GDT_Float64, 0, 0, &extra) != CE_None) {
        reason = "Error reading raster!";
        return -2;
    }

    // Holes: the no-data value, or a mask of their own.
    std::vector<uint8_t> holes(sample_count, 0);
    int has_nodata = 0;
    const double nodata = GDALGetRasterNoDataValue(band, &has_nodata);
    const int mask_flags = GDALGetMaskFlags(band);
    if (has_nodata)
        for (int i = 0; i < sample_count; ++i)
            holes[i] = values[i] == nodata || (std::isnan(nodata) && std::isnan(values[i]));
    if (!(mask_flags & (GMF_ALL_VALID | GMF_NODATA))) {
        std::vector<uint8_t> mask(sample_count, 255);
        GDALRasterIOExtraArg nearest = extra;
        nearest.eResampleAlg = GRIORA_NearestNeighbour;
        if (GDALRasterIOEx(GDALGetMaskBand(band), GF_Read, ix0, iy0, ix1 - ix0, iy1 - iy0, mask.data(),
                           landscape_points, landscape_points, GDT_Byte, 0, 0, &nearest) == CE_None)
            for (int i = 0; i < sample_count; ++i) holes[i] |= mask[i] == 0;
    }
    // Values as the band means them (scale and offset), unless read exactly.
    int has_scale = 0, has_offset = 0;
    const double scale = GDALGetRasterScale(band, &has_scale), offset = GDALGetRasterOffset(band, &has_offset);
    if (!exact.present && ((has_scale && scale != 1.0) || (has_offset && offset != 0.0)))
        for (double& v : values) v = v * (has_scale ? scale : 1.0) + (has_offset ? offset : 0.0);

    // Ground size per step of the landscape: the window spread over 257 points.
    double step = 0.0;
    if (units.known) {
        cell_metres(px, py, pw, ph, cx, cy);
        step = std::sqrt(pw * cx * ph * cy) / landscape_points;
    }
    const double stored_step = metadata_number(ds.h, key_step_metres);
    if (exact.present && stored_step > 0.0) step = stored_step;

    RasterSamples samples;
    samples.width = samples.height = landscape_points;
    samples.values = values.data();
    samples.holes = holes.data();
    samples.south_first = georeferenced && gt[5] > 0.0 && gt[2] == 0.0;
    samples.west_last = georeferenced && gt[1] < 0.0 && gt[4] == 0.0;
    samples.metres_per_step = step;
    samples.metres_per_value = metres_per_value(GDALGetRasterUnitType(band));
    samples.exact = exact;
    const int converted = raster_to_grid(samples, out.grid, reason);
    if (converted != 1) return converted;
    if (out.grid.exact) {
        const double vs = metadata_number(ds.h, key_vertical_scale);
        out.grid.vertical_scale = vs != 0.0 && std::fabs(vs) < 1000.0 ? static_cast<float>(vs) : 1.0f;
    }

    // The header: name, comment, scale and ground; the rest as at start-up.
    DemHeader& h = out.header;
    std::memset(h.bytes, 0, sizeof h.bytes);
    set_dem_magic(h);
    uint32_t packed = 1;
    std::memcpy(h.bytes + dem_compression, &packed, 4);
    put_text(h.bytes + dem_name, 32, name_of(path));
    std::string comment = description_of(ds.h, band);
    const char* driver = GDALGetDriverShortName(GDALGetDatasetDriver(ds.h));
    char origin[64];
    std::snprintf(origin, sizeof origin, "%.12s raster of %d x %d cells", driver ? driver : "GDAL", width, height);
    if (comment.empty()) comment = origin;
    put_text(h.bytes + dem_comment, 64, comment);
    std::memcpy(h.bytes + dem_vertical_scale, &out.grid.vertical_scale, 4);

    Ground g;
    g.metres_per_step = static_cast<float>(step);
    g.origin = origin;
    if (georeferenced) {
        // the 257 points as a raster of their own, its top row north
        const double sx = pw / landscape_points, sy = ph / landscape_points;
        double t[6] = {gt[0] + px * gt[1] + py * gt[2], gt[1] * sx, gt[2] * sy,
                       gt[3] + px * gt[4] + py * gt[5], gt[4] * sx, gt[5] * sy};
        if (samples.south_first) {
            t[3] += landscape_points * t[5];
            t[5] = -t[5];
        }
        if (samples.west_last) {
            t[0] += landscape_points * t[1];
            t[1] = -t[1];
        }
        g.georeferenced = true;
        std::memcpy(g.transform, t, sizeof t);
        g.srs = srs_text(srs);
    }
    set_ground(h, g);

    // The scales, said in one line.
    if (out.grid.exact)
        out.message = "Heights read exactly, VScale " + number(out.grid.vertical_scale) + ".";
    else if (step > 0.0)
        out.message = number(step) + " m a step, unit " + number(1.0 / out.grid.units_per_metre) + " m, VScale " +
                      number(out.grid.vertical_scale);
    else
        out.message = "Ground size not known: relief fitted.";
    if (out.message.size() > 44) out.message = "Step " + number(step) + " m, VScale " + number(out.grid.vertical_scale);
    return 1;
}
