// The batch command line: the panel's operations in order, without a window.
#include "app/batch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/batch_steps.h"
#include "app/command_loop.h"
#include "app/map_view.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "host/host.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

// --set NAME=VALUE: a setting of the record, its limits, and what it makes stale.
struct SettingDef {
    const char* name;
    int32_t* field32;
    int16_t* field16;
    int32_t lo, hi;
    const int32_t* allowed;  // a list ended by INT32_MIN, or null for a range
};

constexpr int32_t end_of_list = INT32_MIN;
const int32_t steps_allowed[] = {1, 2, 4, 8, end_of_list};
const int32_t texture_allowed[] = {0, 5, 6, 7, end_of_list};
const int32_t pine_oak[] = {1, 2, end_of_list};
const int32_t output_kinds[] = {3, 4, end_of_list};

constexpr int32_t any_lo = INT32_MIN + 1, any_hi = INT32_MAX;

std::vector<SettingDef> setting_defs() {
    Settings& s = settings;
    return {
        {"poly_step", &s.poly_step, nullptr, 0, 0, steps_allowed},
        {"fractal_step", &s.fractal_step, nullptr, 0, 0, steps_allowed},
        {"fractal_dimension", &s.fractal_dimension, nullptr, any_lo, any_hi, nullptr},
        {"island", &s.island, nullptr, 0, 1, nullptr},
        {"landscape_number", &s.landscape_number, nullptr, any_lo, any_hi, nullptr},
        {"color_dither", &s.color_dither, nullptr, any_lo, any_hi, nullptr},
        {"tree_density", &s.tree_density, nullptr, 0, 256, nullptr},
        {"tree_line", &s.tree_line, nullptr, any_lo, any_hi, nullptr},
        {"snow_line", &s.snow_line, nullptr, any_lo, any_hi, nullptr},
        {"haze", &s.haze, nullptr, 0, any_hi, nullptr},
        {"waves", &s.waves, nullptr, 0, 1, nullptr},
        {"lock_palette", &s.lock_palette, nullptr, 0, 1, nullptr},
        {"draw_trees", &s.draw_trees, nullptr, 0, 1, nullptr},
        {"tree_size", &s.tree_size, nullptr, 0, 1000, nullptr},
        {"tree_type", &s.tree_type, nullptr, 0, 0, pine_oak},
        {"pixel_dither", &s.pixel_dither, nullptr, 0, 32767, nullptr},
        {"pixel_dither_type", nullptr, &s.pixel_dither_type, 0, 0, pine_oak},
        {"texture", &s.texture[0], nullptr, 0, 0, texture_allowed},
        {"render_range", &s.render_range, nullptr, any_lo, any_hi, nullptr},
        {"blend", &s.blend, nullptr, 0, 1, nullptr},
        {"gshade", &s.gshade, nullptr, 0, 1, nullptr},
        {"lens", nullptr, &s.lens[0], 1, 32767, nullptr},
        {"light_azimuth", &s.light_azimuth, nullptr, -360, 360, nullptr},
        {"light_declination", &s.light_declination, nullptr, 0, 90, nullptr},
        {"roughness", &s.roughness, nullptr, 0, 32767, nullptr},
        {"exaggerate", &s.exaggerate, nullptr, 0, 1, nullptr},
        {"shadows", &s.shadows, nullptr, 0, 1, nullptr},
        {"output_kind", &s.output_kind, nullptr, 0, 0, output_kinds},
    };
}

bool parse_int(const char* text, int32_t& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool parse_triple(const char* text, int32_t out[3]) {
    std::string t = text ? text : "";
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        const size_t comma = t.find(',');
        if ((i < 2) != (comma != std::string::npos)) return false;
        if (!parse_int(t.substr(0, comma).c_str(), v[i])) return false;
        t = comma == std::string::npos ? "" : t.substr(comma + 1);
    }
    for (int i = 0; i < 3; ++i) out[i] = v[i];
    return true;
}

bool parse_pair(const char* text, int32_t& a, int32_t& b, std::string* rest = nullptr) {
    std::string t = text ? text : "";
    const size_t comma = t.find(',');
    if (comma == std::string::npos) return false;
    const size_t second = t.find(',', comma + 1);
    if ((second != std::string::npos) != (rest != nullptr)) return false;
    if (!parse_int(t.substr(0, comma).c_str(), a)) return false;
    if (!parse_int(t.substr(comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1).c_str(), b))
        return false;
    if (rest) *rest = t.substr(second + 1);
    return true;
}

// Checks a --set argument; on success applies it when `apply` is set.
bool set_setting(const char* arg, bool apply) {
    const char* eq = std::strchr(arg, '=');
    if (!eq) return false;
    const std::string name(arg, eq);
    int32_t v;
    if (!parse_int(eq + 1, v)) return false;
    for (const SettingDef& d : setting_defs()) {
        if (name != d.name) continue;
        if (d.allowed) {
            bool ok = false;
            for (const int32_t* a = d.allowed; *a != end_of_list; ++a) ok |= *a == v;
            if (!ok) return false;
        } else if (v < d.lo || v > d.hi) {
            return false;
        }
        if (!apply) return true;
        if (d.field32) *d.field32 = v;
        if (d.field16) *d.field16 = static_cast<int16_t>(v);
        if (name == "texture") settings.texture[1] = v;
        if (name == "lens") settings.lens[1] = static_cast<int16_t>(v);
        if (name == "light_azimuth" || name == "light_declination") {
            light_direction_from_angles();
            settings.light_changed = 1;
        }
        invalidate_all();  // every pass that could read it runs again
        return true;
    }
    return false;
}

struct Step {
    std::string name;
    std::string arg;
};

// Steps and whether they take an argument; the checks run before anything.
struct StepDef {
    const char* name;
    bool takes_argument;
    bool (*check)(const char* arg);
};

bool any_text(const char* arg) { return arg && *arg; }
bool an_int(const char* arg) {
    int32_t v;
    return parse_int(arg, v);
}
bool a_triple(const char* arg) {
    int32_t v[3];
    return parse_triple(arg, v);
}
bool a_point(const char* arg) {
    int32_t a, b;
    return parse_pair(arg, a, b) && a >= 0 && a <= 256 && b >= 0 && b <= 256;
}
bool an_enlargement(const char* arg) {
    int32_t a, b;
    std::string rest;
    return parse_pair(arg, a, b, &rest) && (rest == "interpolate" || rest == "duplicate");
}
bool a_setting(const char* arg) { return set_setting(arg, false); }
bool a_scale(const char* arg) {
    if (!arg || !*arg) return false;
    char* end = nullptr;
    const float f = std::strtof(arg, &end);
    return !*end && f != 0.0f && f > -1000.0f && f < 1000.0f;
}
bool a_mode(const char* arg) { return batch_mode_index(arg) >= 0; }

const StepDef step_defs[] = {
    {"--load", true, any_text},       {"--save", true, any_text},
    {"--load-cmap", true, any_text},  {"--save-cmap", true, any_text},
    {"--generate", true, an_int},     {"--set", true, a_setting},
    {"--camera", true, a_triple},     {"--target", true, a_triple},
    {"--heading", true, an_int},      {"--pitch", true, an_int},
    {"--bank", true, an_int},         {"--smooth", false, nullptr},
    {"--sea", true, an_int},          {"--stretch", false, nullptr},
    {"--fractalize", false, nullptr}, {"--clear-border", false, nullptr},
    {"--scale", true, a_scale},       {"--river", true, a_point},
    {"--lake", true, a_point},        {"--enlarge", true, an_enlargement},
    {"--mode", true, a_mode},         {"--render", true, any_text},
    {"--script", true, any_text},     {"--frames", true, any_text},
};

const StepDef* find_step(const char* name) {
    for (const StepDef& d : step_defs)
        if (std::strcmp(d.name, name) == 0) return &d;
    return nullptr;
}

// Runs one step; false after printing its message.
bool run_step(const Step& s, const Step* next) {
    const char* a = s.arg.c_str();
    int32_t v[3] = {0, 0, 0};
    dialogs.last_message.clear();
    int result = 1;
    if (s.name == "--set") {
        set_setting(a, true);
    } else if (s.name == "--camera") {
        parse_triple(a, v);
        set_camera(v[0], v[1], v[2]);
    } else if (s.name == "--target") {
        parse_triple(a, v);
        set_target(v[0], v[1], v[2]);
    } else if (s.name == "--heading") {
        parse_int(a, v[0]);
        set_heading(v[0]);
    } else if (s.name == "--pitch") {
        parse_int(a, v[0]);
        set_pitch(v[0]);
    } else if (s.name == "--bank") {
        parse_int(a, v[0]);
        settings.bank = static_cast<int16_t>(v[0]);
    } else if (s.name == "--frames") {
        return true;  // taken with --script
    } else {
        result = batch_operation(s.name.c_str(), a, next && next->name == "--frames" ? next->arg.c_str() : nullptr);
    }
    if (result == 1) return true;
    std::fprintf(stderr, "%s%s\n", host_stderr_is_terminal() ? "\n" : "",
                 dialogs.last_message.empty() ? "Operation failed." : dialogs.last_message.c_str());
    return false;
}

std::string private_temp;

void remove_private_temp() {
    if (!private_temp.empty()) host_remove_tree(private_temp.c_str());
}

}  // namespace

int batch_usage(int exit_code) {
    std::FILE* out = exit_code == 0 ? stdout : stderr;
    std::fputs(
        "usage: zeltamar [LANDSCAPE.DEM]\n"
        "       zeltamar --batch STEP...\n"
        "\n"
        "Steps run in order, each one the operation of a panel command:\n"
        "  --load FILE, --save FILE            landscape file\n"
        "  --load-cmap FILE, --save-cmap FILE  colour map file\n"
        "  --generate N                        landscape number N with the current fractal settings\n"
        "  --set NAME=VALUE                    a setting: poly_step, fractal_step, fractal_dimension,\n"
        "                                      island, landscape_number, color_dither, tree_density,\n"
        "                                      tree_line, snow_line, haze, waves, lock_palette,\n"
        "                                      draw_trees, tree_size, tree_type, pixel_dither,\n"
        "                                      pixel_dither_type, texture, render_range, blend, gshade,\n"
        "                                      lens, light_azimuth, light_declination, roughness,\n"
        "                                      exaggerate, shadows, output_kind\n"
        "  --camera X,Y,Z, --target X,Y,Z      place the camera and the target (the angles follow)\n"
        "  --heading H, --pitch P, --bank K    the angles\n"
        "  --smooth, --sea H, --stretch, --fractalize, --clear-border, --scale F\n"
        "  --river COL,ROW, --lake COL,ROW     water from a grid point\n"
        "  --enlarge COL,ROW,interpolate|duplicate\n"
        "  --mode WxH                          320x200, 640x400, 640x480, 800x600, 1024x768\n"
        "  --render FILE                       render one picture as PCX (.pcx) or PNG (.png)\n"
        "  --script FILE --frames BASE         an animation script into BASE00000.PCX... or BASE.ZAN\n"
        "\n"
        "Exit codes: 0 done, 1 a step failed (its message on standard error), 2 usage.\n"
        "Temporary files go to ZTEMPDIR, else to a private directory removed at the end.\n",
        out);
    return exit_code;
}

int run_batch(int argc, char** argv) {
    if (argc == 0) return batch_usage(2);
    std::vector<Step> steps;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) return batch_usage(0);
        const StepDef* d = find_step(argv[i]);
        if (!d) {
            std::fprintf(stderr, "zeltamar: unknown step %s\n", argv[i]);
            return batch_usage(2);
        }
        Step s{argv[i], ""};
        if (d->takes_argument) {
            if (i + 1 >= argc || !d->check(argv[i + 1])) {
                std::fprintf(stderr, "zeltamar: %s needs a valid argument\n", argv[i]);
                return batch_usage(2);
            }
            s.arg = argv[++i];
        }
        const bool script = s.name == "--script", frames = s.name == "--frames";
        if (frames && (steps.empty() || steps.back().name != "--script")) return batch_usage(2);
        steps.push_back(s);
        if (script && (i + 1 >= argc || std::strcmp(argv[i + 1], "--frames") != 0)) return batch_usage(2);
    }

    HostConfig config;
    config.backend = HostBackend::headless;
    host_init(config);
    app.batch = true;
    screen.unseen = true;
    dialogs.auto_answer = true;
    std::vector<std::string> env = host_environment();
    bool has_tempdir = false;
    for (const std::string& e : env) has_tempdir |= e.compare(0, 9, "ZTEMPDIR=") == 0;
    if (!has_tempdir) {
        if (!host_make_temp_directory(private_temp)) {
            std::fprintf(stderr, "zeltamar: cannot make a temporary directory\n");
            return 1;
        }
        env.insert(env.begin(), "ZTEMPDIR=" + private_temp);
        host_set_environment(env);
        std::atexit(remove_private_temp);
    }
    start_program(nullptr);
    for (size_t i = 0; i < steps.size(); ++i)
        if (!run_step(steps[i], i + 1 < steps.size() ? &steps[i + 1] : nullptr)) shutdown(1);
    if (host_stderr_is_terminal()) std::fputc('\n', stderr);
    shutdown(0);
}
