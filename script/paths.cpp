// Camera paths: smooth flights through key views, orbits, flights over the ground.
#include "script/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/exact.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "host/host.h"

namespace {

constexpr double degrees_per_radian = 57.29577951308232;
constexpr double pi = 3.14159265358979323846;

// An angle brought into -180 <= a < 180, as the view fields keep it.
double normal_angle(double a) {
    a = std::fmod(a, 360.0);
    if (a >= 180.0) a -= 360.0;
    if (a < -180.0) a += 360.0;
    return a;
}

// The compass direction of (dx, dy): 0 toward +Y (north), 90 toward +X.
double heading_of(double dx, double dy) { return std::atan2(dx, dy) * degrees_per_radian; }

bool on_landscape(int32_t x, int32_t y) {
    return x >= 0 && x <= landscape_extent && y >= 0 && y <= landscape_extent;
}

// Frames from the first one off the landscape on are dropped.
int clip_to_landscape(CameraPath& p) {
    size_t n = 0;
    while (n < p.frames.size() && on_landscape(p.frames[n].x, p.frames[n].y)) ++n;
    if (n == p.frames.size()) return 1;
    p.frames.resize(n);
    if (n == 0) {
        p.message = "Path starts off the landscape!";
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Path leaves the landscape: %d frames kept.", static_cast<int>(n));
    p.message = text;
    return 1;
}

int32_t round32(double v) { return trunc32(v < 0 ? v - 0.5 : v + 0.5); }

// Two decimals are what a line holds; no "-0.00".
double two_decimals(double a) {
    a = std::round(a * 100.0) / 100.0;
    return a == 0.0 ? 0.0 : a;
}

std::string frame_line(const PathFrame& f) {
    if (!f.line.empty()) return f.line;
    char text[128];
    std::snprintf(text, sizeof text, "%5ld, %5ld, %5ld, %7.2f, %7.2f, %7.2f,", static_cast<long>(f.x),
                  static_cast<long>(f.y), static_cast<long>(f.z), two_decimals(f.bank),
                  two_decimals(normal_angle(two_decimals(f.heading))), two_decimals(f.pitch));
    return text;
}

struct Vec3 {
    double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }

// (b - t) / (b - a) of a and (t - a) / (b - a) of b.
Vec3 blend(Vec3 pa, Vec3 pb, double a, double b, double t) { return ((b - t) / (b - a)) * pa + ((t - a) / (b - a)) * pb; }

// The centripetal knot step between two points; a repeated point gets a
// small step so that the weights stay finite (the curve then stands still).
double knot_step(Vec3 a, Vec3 b) {
    const Vec3 d = b - a;
    return std::max(std::sqrt(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)), 1e-6);
}

// Centripetal Catmull-Rom between p1 and p2 (Barry and Goldman's pyramid),
// at the fraction u of the segment's knot span.
Vec3 catmull_rom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, double u) {
    const double t0 = 0, t1 = t0 + knot_step(p0, p1), t2 = t1 + knot_step(p1, p2), t3 = t2 + knot_step(p2, p3);
    const double t = t1 + u * (t2 - t1);
    const Vec3 a1 = blend(p0, p1, t0, t1, t), a2 = blend(p1, p2, t1, t2, t), a3 = blend(p2, p3, t2, t3, t);
    const Vec3 b1 = blend(a1, a2, t0, t2, t), b2 = blend(a2, a3, t1, t3, t);
    return blend(b1, b2, t1, t2, t);
}

// Uniform Catmull-Rom of one number between a1 and a2.
double catmull_rom(double a0, double a1, double a2, double a3, double u) {
    return 0.5 * (2 * a1 + (a2 - a0) * u + (2 * a0 - 5 * a1 + 4 * a2 - a3) * u * u +
                  (3 * a1 - a0 - 3 * a2 + a3) * u * u * u);
}

// Each value after the first moved by whole turns to within half a turn of
// the one before it, so that interpolation goes the short way round.
std::vector<double> unwrapped(const std::vector<ScriptFrame>& keys, int channel) {
    std::vector<double> a;
    for (const ScriptFrame& k : keys) {
        const double v = k.v[channel];
        a.push_back(a.empty() ? v : a.back() + normal_angle(v - a.back()));
    }
    return a;
}

int too_many(CameraPath& out) {
    out.message = "Too many frames!";
    return 0;
}

// Running maximum over +-r frames, then the running mean over +-r: every
// result is at least the value it replaces, because each value in the
// mean's window is a maximum over a window that holds that value.
std::vector<double> smooth_upward(const std::vector<double>& v, int r) {
    const int n = static_cast<int>(v.size());
    std::vector<double> peak(v.size()), mean(v.size());
    for (int i = 0; i < n; ++i) {
        double m = v[static_cast<size_t>(i)];
        for (int j = std::max(0, i - r); j <= std::min(n - 1, i + r); ++j) m = std::max(m, v[static_cast<size_t>(j)]);
        peak[static_cast<size_t>(i)] = m;
    }
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        int count = 0;
        for (int j = std::max(0, i - r); j <= std::min(n - 1, i + r); ++j, ++count) sum += peak[static_cast<size_t>(j)];
        mean[static_cast<size_t>(i)] = std::max(sum / count, v[static_cast<size_t>(i)]);  // the max only guards rounding
    }
    return mean;
}

int write_or_report(int made, const CameraPath& p, const char* out, std::string& message) {
    message = p.message;
    if (made != 1) return 0;
    std::string failure;
    if (write_path_script(out, p, failure) != 1) {
        message = failure;
        return -2;
    }
    return 1;
}

}  // namespace

int smooth_path(const std::vector<ScriptFrame>& keys, int32_t between, CameraPath& out) {
    out = CameraPath{};
    if (keys.size() < 2) {
        out.message = "Smooth needs two key views!";
        return 0;
    }
    if (between < 0 || between > path_frames_max) return too_many(out);
    const int64_t m = static_cast<int64_t>(keys.size());
    if (m + (m - 1) * between > path_frames_max) return too_many(out);

    // Positions and angles with a mirrored point before the first key and after the last.
    std::vector<Vec3> p;
    for (const ScriptFrame& k : keys) p.push_back(Vec3{k.v[0], k.v[1], k.v[2]});
    p.insert(p.begin(), 2.0 * p[0] - p[1]);
    p.push_back(2.0 * p[p.size() - 1] - p[p.size() - 2]);
    std::vector<double> angle[3];
    for (int c = 0; c < 3; ++c) {
        angle[c] = unwrapped(keys, 3 + c);
        std::vector<double>& a = angle[c];
        a.insert(a.begin(), 2 * a[0] - a[1]);
        a.push_back(2 * a[a.size() - 1] - a[a.size() - 2]);
    }

    for (size_t i = 0; i < keys.size(); ++i) {
        const ScriptFrame& k = keys[i];
        PathFrame key;
        key.x = trunc32(k.v[0]);  // as the reader takes the line
        key.y = trunc32(k.v[1]);
        key.z = trunc32(k.v[2]);
        key.line = k.line;
        out.frames.push_back(key);
        if (i + 1 == keys.size()) break;
        // Segment i runs from point i + 1 to i + 2 of the padded lists.
        for (int32_t j = 1; j <= between; ++j) {
            const double u = static_cast<double>(j) / (between + 1);
            const Vec3 q = catmull_rom(p[i], p[i + 1], p[i + 2], p[i + 3], u);
            PathFrame f;
            f.x = round32(q.x);
            f.y = round32(q.y);
            f.z = round32(q.z);
            double* a[3] = {&f.bank, &f.heading, &f.pitch};
            for (int c = 0; c < 3; ++c)
                *a[c] = normal_angle(catmull_rom(angle[c][i], angle[c][i + 1], angle[c][i + 2], angle[c][i + 3], u));
            out.frames.push_back(f);
        }
    }
    return clip_to_landscape(out);
}

int orbit_path(const Point3& camera, const Point3& target, int32_t bank, int32_t frames_per_turn, int32_t angle,
               CameraPath& out) {
    out = CameraPath{};
    if (frames_per_turn < 0 || frames_per_turn > path_frames_max) return too_many(out);
    const int64_t count = static_cast<int64_t>(frames_per_turn) * std::abs(static_cast<int64_t>(angle)) / 360;
    if (count > path_frames_max) return too_many(out);
    const double cx = camera.x - static_cast<double>(target.x), cy = camera.y - static_cast<double>(target.y);
    const double radius = std::sqrt(cx * cx + cy * cy);
    const double start = std::atan2(cx, cy);  // the target-to-camera bearing
    // Counter-clockwise seen from above is toward smaller bearings.
    const double step = (angle < 0 ? 2 * pi : -2 * pi) / std::max(frames_per_turn, 1);
    for (int64_t k = 0; k < count; ++k) {
        const double bearing = start + static_cast<double>(k) * step;
        PathFrame f;
        f.x = round32(target.x + radius * std::sin(bearing));
        f.y = round32(target.y + radius * std::cos(bearing));
        f.z = camera.z;
        const double dx = static_cast<double>(target.x) - f.x, dy = static_cast<double>(target.y) - f.y;
        const double level = std::sqrt(dx * dx + dy * dy);
        // A camera straight over the target turns on the spot.
        f.heading = normal_angle(level > 0 ? heading_of(dx, dy) : bearing * degrees_per_radian + 180);
        f.pitch = std::atan2(static_cast<double>(target.z) - camera.z, level) * degrees_per_radian;
        f.bank = bank;
        out.frames.push_back(f);
    }
    return clip_to_landscape(out);
}

int32_t ground_ceiling(const int16_t* mount, int32_t poly_step, int32_t x, int32_t y) {
    const int32_t c = clamp_to<int32_t>(x / 30, 0, 255), r = clamp_to<int32_t>(y / 30, 0, 255);
    int32_t h = INT32_MIN;
    for (int32_t dr = 0; dr <= 1; ++dr)
        for (int32_t dc = 0; dc <= 1; ++dc) h = std::max<int32_t>(h, mount[(r + dr) * grid_side + c + dc]);
    // The rendered triangles span poly_step cells: their corners count too.
    const int32_t s = clamp_to<int32_t>(poly_step, 1, 8);
    const int32_t c0 = c / s * s, r0 = r / s * s;
    for (int32_t rr : {r0, std::min(r0 + s, 256)})
        for (int32_t cc : {c0, std::min(c0 + s, 256)}) h = std::max<int32_t>(h, mount[rr * grid_side + cc]);
    return h;
}

int follow_path(const Point3& camera, const Point3& target, int32_t bank, int32_t frames, int32_t clearance,
                const int16_t* mount, int32_t poly_step, CameraPath& out) {
    out = CameraPath{};
    if (frames < 0 || frames > path_frames_max) return too_many(out);
    const double dx = static_cast<double>(target.x) - camera.x, dy = static_cast<double>(target.y) - camera.y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance < 1) {
        out.message = "No flight direction: move the target!";
        return 0;
    }
    const double ux = dx / distance, uy = dy / distance;
    const double step = frames > 0 ? 2 * distance / frames : 0;  // over the target at the middle frame
    for (int32_t k = 0; k < frames; ++k) {
        PathFrame f;
        f.x = round32(camera.x + ux * step * k);
        f.y = round32(camera.y + uy * step * k);
        out.frames.push_back(f);
    }
    const int clipped = clip_to_landscape(out);
    if (clipped != 1 || out.frames.empty()) return clipped;

    // The lowest height each frame may have: the ground under the camera and
    // up to five grid steps ahead, plus the clearance.
    constexpr int ahead = 150, sample = 10;
    std::vector<double> floor_height;
    for (const PathFrame& f : out.frames) {
        int32_t h = ground_ceiling(mount, poly_step, f.x, f.y);
        for (int a = sample; a <= ahead; a += sample) {
            const int32_t x = trunc32(f.x + ux * a), y = trunc32(f.y + uy * a);
            if (on_landscape(x, y)) h = std::max(h, ground_ceiling(mount, poly_step, x, y));
        }
        floor_height.push_back(static_cast<double>(h) + clearance);
    }
    // Climbs and descents spread over ten grid steps of flight either way.
    const int radius = clamp_to<int>(static_cast<int>(std::ceil(300.0 / std::max(step, 1.0))), 1, 300);
    const std::vector<double> z = smooth_upward(smooth_upward(floor_height, radius), radius);

    const size_t n = out.frames.size();
    const double heading = normal_angle(heading_of(dx, dy));
    for (size_t k = 0; k < n; ++k) {
        PathFrame& f = out.frames[k];
        f.z = trunc32(std::ceil(z[k]));
        f.bank = bank;
        f.heading = heading;
    }
    // Looking along the flight: its climb over the same stretch either way,
    // so that the view sways no more than the flight does.
    const size_t w = static_cast<size_t>(radius);
    for (size_t k = 0; k < n; ++k) {
        const size_t a = k > w ? k - w : 0, b = std::min(k + w, n - 1);
        const double run = (b - a) * step, rise = static_cast<double>(out.frames[b].z) - out.frames[a].z;
        out.frames[k].pitch = run > 0 ? std::atan2(rise, run) * degrees_per_radian : 0;
    }
    return clipped;
}

int write_path_script(const char* path, const CameraPath& p, std::string& message) {
    std::string text = script_signature;
    text += script_heading;
    for (const PathFrame& f : p.frames) text += frame_line(f) + "\n";
    make_path_dirs(path);
    std::FILE* f = host_atomic_open(path);
    if (!f) {
        message = "Error opening file!";
        return -2;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    if (!host_atomic_commit(f)) {  // the old file, if any, stays as it was
        message = "Error writing file!";
        return -2;
    }
    return 1;
}

int smooth_path_file(int32_t between, const char* keys, const char* out, std::string& message) {
    std::vector<ScriptFrame> frames;
    const int read = read_script_frames(keys, frames, message);
    if (read != 1) return read;
    CameraPath p;
    return write_or_report(smooth_path(frames, between, p), p, out, message);
}

int orbit_path_file(int32_t frames_per_turn, int32_t angle, const char* out, std::string& message) {
    CameraPath p;
    return write_or_report(orbit_path(settings.camera, settings.target, settings.bank, frames_per_turn, angle, p), p,
                           out, message);
}

int follow_path_file(int32_t frames, int32_t clearance, const char* out, std::string& message) {
    make_mount_resident();
    CameraPath p;
    return write_or_report(
        follow_path(settings.camera, settings.target, settings.bank, frames, clearance, grids.mount, settings.poly_step, p),
        p, out, message);
}
