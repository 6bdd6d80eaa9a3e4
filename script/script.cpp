// Animation scripts.
#include "script/script.h"

#include <cstring>

#include "core/exact.h"
#include "core/hooks.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/zanim.h"
#include "render/view.h"

const char script_signature[] = "Zelta Script File\n";
const char script_heading[] = " CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n";

ScriptRunState last_script_run;

namespace {

constexpr int line_capacity = 256;

bool read_line(std::FILE* f, char* line, int capacity) {
    return std::fgets(line, capacity, f) != nullptr;
}

// Whether the first line is the signature; the file stays open. A script
// written by the DOS program carries "\r\n" on disk, which its text mode
// read as "\n": that line end is taken as well.
bool signed_script(std::FILE* f) {
    char line[line_capacity + 1];
    if (!read_line(f, line, sizeof line)) return false;
    if (std::strcmp(line, script_signature) == 0) return true;
    const size_t n = std::strlen(script_signature) - 1;  // without the '\n'
    return std::strncmp(line, script_signature, n) == 0 && std::strcmp(line + n, "\r\n") == 0;
}

// Renders every frame of an open, signed script (line 2 not yet read).
int run_frames(std::FILE* f, const char* base, bool zanim, ZanimWriter& zan) {
    read_script_heading(f);
    int result = 1;
    for (int32_t k = 0;; ++k) {
        if (k > 32767) break;  // the frame number is a 16-bit value
        float v[6];
        const int frame = read_script_frame(f, v);
        if (frame == 0) break;
        if (frame != 1) {
            result = -3;
            break;
        }
        camera_from_frame(v);
        if (k == 0 && prepare_landscape() != 1) {
            result = -1;
            break;
        }
        set_picture_mode();
        load_picture_palette();
        char text[32];
        std::snprintf(text, sizeof text, "Frame %d", static_cast<int>(k));
        show_picture_text(10, 15, text);
        setup_view_float(v[3], v[4], v[5]);
        if (render_view() != 1) {
            result = -1;
            break;
        }
        if (zanim) {
            if (zanim_append_frame(zan) != 1) {
                result = -2;
                break;
            }
        } else {
            char path[result_path_size + 16];
            frame_path(base, k, path, sizeof path);
            if (write_pcx(path).code != 1) {
                result = -2;
                break;
            }
        }
    }
    settings.bank = 0;
    return result;
}

// Runs a checked script. Old PCX frames go only now; a ZANIM file is made
// beside an old one and takes its place when the run is whole.
int run_checked(std::FILE* f, const char* base, bool zanim, const std::string& zan_path, bool delete_old) {
    ZanimWriter zan;
    if (zanim && zanim_begin(zan, zan_path.c_str()) != 1) return -2;
    if (!zanim && delete_old) delete_frames(base);
    int result = run_frames(f, base, zanim, zan);
    if (zanim) {
        const int kept = zanim_finish(zan, result == 1);
        if (result == 1 && kept < 0 && zan.frames > 0) result = -2;  // the last of it did not reach the disk
        if (result != 1) last_script_run.frames_kept = kept;
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// The file

std::FILE* new_script(const char* path) {
    std::FILE* f = host_atomic_open(path);
    if (!f) return nullptr;
    std::fputs(script_signature, f);
    std::fputs(script_heading, f);
    return f;
}

bool finish_script(std::FILE* f) { return host_atomic_commit(f); }

void write_script_frame(std::FILE* f, int32_t x, int32_t y, int32_t z, int bank, int heading, int pitch) {
    std::fprintf(f, "%5ld, %5ld, %5ld, ", static_cast<long>(x), static_cast<long>(y), static_cast<long>(z));
    std::fprintf(f, "%4d, %4d, %4d,\n", bank, heading, pitch);
}

Result open_script(const char* path, const char* mode, std::FILE*& f) {
    f = std::fopen(path, mode);
    if (!f) return failed(-2, "Error opening file!");
    if (signed_script(f)) return done();
    std::fclose(f);
    f = nullptr;
    std::string message = "\"";
    message += path;
    message += "\" is not a script file";
    return failed(-3, message);
}

void read_script_heading(std::FILE* f) {
    char line[line_capacity + 1];
    read_line(f, line, sizeof line);
}

int read_script_frame(std::FILE* f, float v[6]) {
    char line[line_capacity + 1];
    if (!read_line(f, line, sizeof line)) return 0;
    // six numbers, each followed by a comma
    const bool frame = std::sscanf(line, "%f, %f, %f, %f, %f, %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6;
    return frame ? 1 : -3;
}

Result append_script_frame(const char* path, int32_t x, int32_t y, int32_t z, int bank, int heading, int pitch) {
    std::FILE* f = nullptr;
    Result r = open_script(path, "r+", f);
    if (r.code != 1) return r;
    // The script so far and the new line go to a new file as a whole.
    std::string text;
    std::rewind(f);
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    const bool read = !std::ferror(f);
    std::fclose(f);
    if (!read) return failed(-2, "Error reading file!");
    f = host_atomic_open(path);
    if (!f) return failed(-2, "Error opening file!");
    std::fwrite(text.data(), 1, text.size(), f);
    write_script_frame(f, x, y, z, bank, heading, pitch);
    return finish_script(f) ? done() : failed(-2, "Error writing file!");
}

void camera_from_frame(const float v[6]) {
    settings.camera = Point3{trunc32(v[0]), trunc32(v[1]), trunc32(v[2])};
    settings.bank = trunc16(v[3]);
    settings.heading = trunc16(v[4]);
    settings.pitch = trunc16(v[5]);
}

// ---------------------------------------------------------------------------
// Frame files

void frame_path(const char* base, int k, char* out, size_t size) {
    std::snprintf(out, size, "%s%05d.PCX", base, k);
}

std::string zanim_path(const char* path) {
    std::string p = path;
    const size_t slash = p.rfind('/');
    const size_t dot = p.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) p.erase(dot);
    return p + ".ZAN";
}

void delete_frames(const char* base) {
    char path[result_path_size + 16];
    for (int k = 0;; ++k) {
        frame_path(base, k, path, sizeof path);
        if (std::remove(path) != 0) break;
    }
}

// ---------------------------------------------------------------------------
// The run

Result run_script(const char* script_path, const char* base, const std::string& zanim, bool delete_old) {
    last_script_run.frames_kept = -1;
    std::FILE* f = nullptr;
    Result opened = open_script(script_path, "r", f);
    if (opened.code != 1) return opened;
    const int result = run_checked(f, base, !zanim.empty(), zanim, delete_old);
    std::fclose(f);
    return result == 1 ? done() : failed(result);
}

Result script_run(const char* script_path, const char* base, bool zanim) {
    last_script_run.frames_kept = -1;
    // The paths of the panel's commands have these sizes.
    if (std::strlen(script_path) >= result_path_size || std::strlen(base) >= result_path_size)
        return failed(-2, "Error opening file!");
    // The ZANIM file is the one named, as given.
    return run_script(script_path, base, zanim ? base : "", true);
}

const char* script_failure_message(int result) {
    const char* what = result == -1 ? "User aborted script!"
                       : result == -2 ? "Error running script!"
                                      : "Format error in script!";
    if (last_script_run.frames_kept < 0) return what;
    // a cut animation keeps what it had
    static char message[64];
    std::snprintf(message, sizeof message, "%s %d frame%s kept.", what, static_cast<int>(last_script_run.frames_kept),
                  last_script_run.frames_kept == 1 ? "" : "s");
    return message;
}
