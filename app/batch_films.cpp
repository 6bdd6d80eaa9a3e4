// Batch steps of flights and films.
#include "app/batch_films.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "app/progress.h"
#include "core/paths.h"
#include "core/settings.h"
#include "image/contact_sheet.h"
#include "image/film.h"
#include "image/palette.h"
#include "image/picture.h"
#include "render/view.h"
#include "script/paths.h"

namespace {

// Parses, checks and runs the batch steps that make flight paths, set the frame rate of films and
// draw contact sheets. Each step has a check, used while the command line is parsed, and a run
// function that parses the same text again with the same limits. The run functions ignore the
// parser's verdict, so they need the check to have passed. The path steps leave the work to the
// path generators and turn the outcome into a Result, while contact_sheet drives generating and
// rendering itself, through the shared settings and picture.
bool number(const char* text, int32_t lo, int32_t hi, int32_t& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but doesn't clear it, so an old error would refuse a good
    // number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // *end refuses text after the digits, such as "12x". `out` is written only after all tests, so
    // a refused text leaves the caller's default.
    if (errno || *end || v < lo || v > hi) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// "A" or "A,B" (B keeps its value when absent).
bool one_or_two(const char* text, int32_t lo_a, int32_t hi_a, int32_t& a, int32_t lo_b, int32_t hi_b, int32_t& b,
                bool second_needed = false) {
    const char* comma = text ? std::strchr(text, ',') : nullptr;
    // "90" sets a and leaves b alone; "90," has a comma and is refused for its empty second
    // number.
    if (!comma) return !second_needed && number(text, lo_a, hi_a, a);
    const std::string first(text, comma);
    return number(first.c_str(), lo_a, hi_a, a) && number(comma + 1, lo_b, hi_b, b);
}

constexpr int32_t contact_count_max = 1000;

// Both numbers are required, and the last landscape number must still fit in 32 bits. The sum is
// made in 64 bits: 2147483647,1 passes, while 2147483647,2 would reach 2147483648 and is refused.
bool contact_numbers(const char* arg, int32_t& first, int32_t& count) {
    return one_or_two(arg, INT32_MIN, INT32_MAX, first, 1, contact_count_max, count, true) &&
           static_cast<int64_t>(first) + count - 1 <= INT32_MAX;
}

// A path step's outcome: the note printed, or the failure.
Result path_outcome(int written, const std::string& message) {
    // Any outcome but 1 is a failure; the general text stands in when the generator gave no
    // message.
    if (written != 1) return failed(0, message.empty() ? "Error writing file!" : message);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    return done();
}

bool ends_with_png(const char* path) { return film_kind(path) == FilmKind::png; }

}  // namespace

bool check_fps(const char* arg, std::string& why) {
    int32_t v;
    // Set before the test, so it is filled on success too; callers read it only after a refusal.
    why = "frames a second from 1 to 100";
    return number(arg, film_fps_lo, film_fps_hi, v);
}
bool check_between(const char* arg, std::string& why) {
    int32_t v;
    why = "a number of frames from 0 to 99999";
    return number(arg, 0, path_frames_max, v);
}
bool check_orbit(const char* arg, std::string& why) {
    int32_t n, a = 360;
    why = "N or N,ANGLE: frames a turn from 0 to 99999, degrees from -99999 to 99999";
    return one_or_two(arg, 0, path_frames_max, n, -path_frames_max, path_frames_max, a);
}
bool check_follow(const char* arg, std::string& why) {
    int32_t n, c = 0;
    why = "N or N,CLEARANCE: frames and world units, each from 0 to 99999";
    return one_or_two(arg, 0, path_frames_max, n, 0, path_frames_max, c);
}
bool check_contact(const char* arg, std::string& why) {
    int32_t first, count;
    why = "FIRST,COUNT: a landscape number and from 1 to 1000 numbers after it";
    return contact_numbers(arg, first, count);
}

// Returns 1 when the file is written, 0 when the sheet would be too big, -1 when stopped and -2
// when writing fails; `message` is set in all cases but the first.
int contact_sheet(int32_t first, int32_t count, const char* path, std::string& message) {
    ContactSheet sheet;
    if (!sheet_layout(sheet, count, picture.width, picture.height)) {
        message = "Contact sheet too big!";
        return 0;
    }
    // Kept here and put back after each command_generate, so that all pictures share one view. The
    // landscape isn't put back: the last one generated stays.
    const Point3 camera = settings.camera, target = settings.target;
    const int16_t bank = settings.bank, heading = settings.heading, pitch = settings.pitch;
    const int32_t haze = settings.haze;
    // One byte a pixel, reused for each picture.
    std::vector<uint8_t> indices(static_cast<size_t>(picture.width) * picture.height);
    uint8_t palette[768];
    progress_start();
    int result = 1;
    for (int32_t i = 0; i < count && result == 1; ++i) {
        const int32_t n = first + i;
        command_generate(n);
        settings.camera = camera;
        settings.target = target;
        settings.bank = bank;
        settings.heading = heading;
        settings.pitch = pitch;
        settings.haze = haze;
        // Breaking instead of returning lets progress_end and draw_panel below run after a stop as
        // well.
        if (prepare_landscape() != 1) {
            result = -1;
            break;
        }
        set_picture_mode();
        load_picture_palette();
        setup_view();
        if (render_view() != 1) {
            result = -1;
            break;
        }
        // Read again for each picture, so that its indices go into the sheet with the colours they
        // were drawn with.
        picture_get_palette(palette, 0, 256);
        for (int y = 0; y < picture.height; ++y)
            picture_read_row(0, picture.width, y, &indices[static_cast<size_t>(y) * picture.width]);
        sheet_put_picture(sheet, i, indices.data(), palette);
        // Room for the longest number, -2147483648, with its terminator.
        char caption[16];
        std::snprintf(caption, sizeof caption, "%ld", static_cast<long>(n));
        sheet_put_caption(sheet, i, caption);
        progress_step(i + 1, count);
    }
    progress_end();
    draw_panel();
    if (result != 1) {
        message = "User aborted contact sheet!";
        return result;
    }
    // Reached only with a full sheet, so a stopped one leaves no directories or file behind.
    make_path_dirs(path);
    if (sheet_write_png(sheet, path) != 1) {
        message = "Error writing file!";
        return -2;
    }
    return 1;
}

Result run_fps(const char* arg, const char*) {
    // Writes straight into films.fps, where the value stays for the steps that follow.
    number(arg, film_fps_lo, film_fps_hi, films.fps);
    return done();
}

Result run_smooth_path(const char* arg, const std::vector<std::string>& files) {
    int32_t between = 0;
    number(arg, 0, path_frames_max, between);
    std::string message;
    // Both names exist, because the step table asks for two files and parse_steps refuses fewer.
    return path_outcome(smooth_path_file(between, files[0].c_str(), files[1].c_str(), message), message);
}

Result run_orbit(const char* arg, const std::vector<std::string>& files) {
    // 360 stays when no angle is given: "90" means 90 and 360, "90,-180" means 90 and -180.
    int32_t frames = 0, angle = 360;
    one_or_two(arg, 0, path_frames_max, frames, -path_frames_max, path_frames_max, angle);
    std::string message;
    return path_outcome(orbit_path_file(frames, angle, files[0].c_str(), message), message);
}

Result run_follow(const char* arg, const std::vector<std::string>& files) {
    // The default is read when the step runs, so it is the clearance in force at that moment.
    int32_t frames = 0, clearance = paths.clearance;
    one_or_two(arg, 0, path_frames_max, frames, 0, path_frames_max, clearance);
    std::string message;
    return path_outcome(follow_path_file(frames, clearance, files[0].c_str(), message), message);
}

Result run_contact_sheet(const char* arg, const std::vector<std::string>& files) {
    int32_t first = 0, count = 0;
    contact_numbers(arg, first, count);
    // Tested before the first landscape is generated, since the whole sheet would otherwise be
    // rendered for nothing. A wrong extension is a failed step, not a usage error.
    if (!ends_with_png(files[0].c_str())) return failed(0, "A contact sheet is a .png file!");
    std::string message;
    return contact_sheet(first, count, files[0].c_str(), message) == 1 ? done() : failed(0, message);
}
