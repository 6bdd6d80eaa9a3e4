// Animation scripts.
#include "script/script.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/program.h"
#include "app/command_loop.h"
#include "core/exact.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/zanim.h"
#include "render/view.h"
#include "terrain/dem_file.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

ScriptState scripts;

const char script_signature[] = "Zelta Script File\n";
const char script_heading[] = " CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n";

namespace {

constexpr int line_capacity = 256;

int script_requester() {
    if (!scripts.script.name[0]) std::snprintf(scripts.script.name, sizeof scripts.script.name, "ZELTA.SCR");
    std::snprintf(scripts.script.spec, sizeof scripts.script.spec, "*.SCR");
    return file_requester("Script Name:", scripts.script);
}

void with_script_extension() {
    add_extension(scripts.script.name, ".SCR", sizeof scripts.script.name);
    add_extension(scripts.script.path, ".SCR", sizeof scripts.script.path);
}

bool overwrite_refused(const char* path) {
    return file_exists(path) && message_box("Delete existing file?", "Delete", "Abort") != 1;
}

void not_a_script(const char* path) {
    char message[result_path_size + 32];
    std::snprintf(message, sizeof message, "\"%s\" is not a script file", path);
    message_box(message, "OK", "OK");
}

bool read_line(std::FILE* f, char* line, int capacity) {
    return std::fgets(line, capacity, f) != nullptr;
}

// A frame line: six numbers, each followed by a comma.
bool scan_frame(const char* line, float v[6]) {
    return std::sscanf(line, "%f, %f, %f, %f, %f, %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6;
}

std::FILE* open_script(const char* mode) {
    std::FILE* f = std::fopen(scripts.script.path, mode);
    if (!f) message_box("Error opening file!", "OK", "OK");
    return f;
}

// A script is written whole beside the old file, which it then replaces.
std::FILE* new_script() {
    std::FILE* f = host_atomic_open(scripts.script.path);
    if (!f) message_box("Error opening file!", "OK", "OK");
    return f;
}

void finish_script(std::FILE* f) {
    if (!host_atomic_commit(f)) message_box("Error writing file!", "OK", "OK");
}

// Whether the first line is the signature; the file stays open. A script
// written by the DOS program carries "\r\n" on disk, which its text mode
// read as "\n": that line end is taken as well.
bool signed_script(std::FILE* f, int capacity) {
    char line[line_capacity + 1];
    if (!read_line(f, line, capacity + 1)) return false;
    if (std::strcmp(line, script_signature) == 0) return true;
    const size_t n = std::strlen(script_signature) - 1;  // without the '\n'
    return std::strncmp(line, script_signature, n) == 0 && std::strcmp(line + n, "\r\n") == 0;
}

// The frame file of frame k: the directory and base name, five digits.
void frame_path(const char* base, int k, char* out, size_t size) {
    std::snprintf(out, size, "%s%05d.PCX", base, k);
}

// The ZANIM path: the file name cut at its first "." and ".ZAN" appended
// (dots in the directory part are kept).
std::string zanim_path(const char* path) {
    std::string p = path;
    const size_t slash = p.rfind('/');
    const size_t dot = p.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) p.erase(dot);
    return p + ".ZAN";
}

// Renders every frame of an open, signed script (line 2 not yet read).
int run_frames(std::FILE* f, const char* base, bool zanim, ZanimWriter& zan) {
    char line[line_capacity + 1];
    read_line(f, line, sizeof line);  // the column heading
    lock_gadgets();
    int result = 1;
    for (int32_t k = 0;; ++k) {
        if (k > 32767) break;  // the frame number is a 16-bit value
        if (!read_line(f, line, sizeof line)) break;
        float v[6];
        if (!scan_frame(line, v)) {
            result = -3;
            break;
        }
        settings.camera = Point3{trunc32(v[0]), trunc32(v[1]), trunc32(v[2])};
        settings.bank = trunc16(v[3]);
        settings.heading = trunc16(v[4]);
        settings.pitch = trunc16(v[5]);
        if (k == 0 && prepare_landscape() != 1) {
            result = -1;
            break;
        }
        set_picture_mode();
        load_picture_palette();
        char text[32];
        std::snprintf(text, sizeof text, "Frame %d", static_cast<int>(k));
        show_status_bios(10, 15, text);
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
            if (write_pcx(path) != 1) {
                result = -2;
                break;
            }
        }
    }
    settings.bank = 0;
    unlock_gadgets();
    return result;
}

void delete_frames(const char* base) {
    char path[result_path_size + 16];
    for (int k = 0;; ++k) {
        frame_path(base, k, path, sizeof path);
        if (std::remove(path) != 0) break;
    }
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
        if (result != 1) scripts.frames_kept = kept;
    }
    return result;
}

}  // namespace

void script_create() {
    if (script_requester() != 1) return;
    with_script_extension();
    if (overwrite_refused(scripts.script.path)) return;
    make_path_dirs(scripts.script.path);
    std::FILE* f = new_script();
    if (!f) return;
    std::fputs(script_signature, f);
    std::fputs(script_heading, f);
    finish_script(f);
}

void script_open() {
    if (script_requester() != 1) return;
    std::FILE* f = open_script("r");
    if (!f) return;
    const bool ok = signed_script(f, 128);
    std::fclose(f);
    if (!ok) not_a_script(scripts.script.path);
}

void script_add() {
    std::FILE* f = open_script("r+");
    if (!f) return;
    if (!signed_script(f, line_capacity)) {
        not_a_script(scripts.script.path);
        std::fclose(f);
        return;
    }
    // The script so far and the new line go to a new file as a whole.
    std::string text;
    std::rewind(f);
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    const bool read = !std::ferror(f);
    std::fclose(f);
    if (!read) {
        message_box("Error reading file!", "OK", "OK");
        return;
    }
    f = new_script();
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fprintf(f, "%5d, %5d, %5d, ", wrap16(settings.camera.x), wrap16(settings.camera.y),
                 wrap16(settings.camera.z));
    std::fprintf(f, "%4d, %4d, %4d,\n", settings.bank, settings.heading, settings.pitch);
    finish_script(f);
}

void script_generate() {
    if (script_requester() != 1) return;
    with_script_extension();
    if (overwrite_refused(scripts.script.path)) return;
    make_path_dirs(scripts.script.path);
    std::FILE* f = new_script();
    if (!f) return;
    number_box("Number of frames?", "OK", "OK", scripts.frames);
    if (scripts.frames < 0) scripts.frames = 0;
    if (scripts.frames > 99999) scripts.frames = 99999;
    std::fputs(script_signature, f);
    std::fputs(script_heading, f);
    const int16_t cx = wrap16(settings.camera.x), cy = wrap16(settings.camera.y), cz = wrap16(settings.camera.z);
    const int16_t tx = wrap16(settings.target.x), ty = wrap16(settings.target.y), tz = wrap16(settings.target.z);
    const int32_t n = scripts.frames;
    for (int32_t k = 0; k < n; ++k) {
        std::fprintf(f, "%5ld, %5ld, %5ld, ", static_cast<long>(cx + mul32(k, sub16(tx, cx)) / n),
                     static_cast<long>(cy + mul32(k, sub16(ty, cy)) / n),
                     static_cast<long>(cz + mul32(k, sub16(tz, cz)) / n));
        std::fprintf(f, "%4d, %4d, %4d,\n", settings.bank, settings.heading, settings.pitch);
    }
    finish_script(f);
}

void script_preview() {
    if (script_requester() != 1) return;
    pointer_busy();
    std::FILE* f = open_script("r");
    if (!f) return;
    if (!signed_script(f, line_capacity)) {
        not_a_script(scripts.script.path);
        std::fclose(f);
        return;
    }
    char line[line_capacity + 1];
    read_line(f, line, sizeof line);
    lock_gadgets();
    bool complete = true;
    for (int f_count = 0; read_line(f, line, sizeof line); ++f_count) {
        float v[6];
        if (!scan_frame(line, v)) {
            // A broken line ends the preview, not the program.
            message_box("Data format error!", "OK", "OK");
            complete = false;
            break;
        }
        settings.camera = Point3{trunc32(v[0]), trunc32(v[1]), trunc32(v[2])};
        settings.bank = trunc16(v[3]);
        settings.heading = trunc16(v[4]);
        settings.pitch = trunc16(v[5]);
        char text[32];
        std::snprintf(text, sizeof text, "Frame   : %5d ", f_count);
        show_status(4, 15, text);
        const int x = settings.camera.x / 30 + 64, y = 480 - (settings.camera.y / 30 + 64);
        if (x > 0 && x < 384 && y > 0 && y < 480) plot_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    }
    if (complete) message_box("End of script.", "OK", "OK");
    settings.bank = 0;
    unlock_gadgets();
    std::fclose(f);
}

int script_execute() {
    scripts.frames_kept = -1;
    if (script_requester() != 1) return 1;
    const bool zanim = settings.output_kind == 3;
    FileChoice& pic = scripts.picture;
    if (!pic.name[0]) std::snprintf(pic.name, sizeof pic.name, "PIC");
    std::snprintf(pic.spec, sizeof pic.spec, zanim ? "*.ZAN" : "*.PCX");
    if (file_requester("Base Picture Name:", pic) != 1) return 1;
    // The cut name and the path made from it are what the requesters offer
    // next time.
    std::string base, zan;
    bool delete_old = false;
    if (zanim) {
        zan = zanim_path(pic.path);
        std::snprintf(pic.path, sizeof pic.path, "%s", zan.c_str());
        // the old animation stays until a whole new one replaces it
        if (file_exists(zan.c_str()) && message_box("Delete existing file?", "Delete", "Abort") != 1) return 1;
    } else {
        pic.name[std::strcspn(pic.name, ".")] = '\0';
        if (std::strlen(pic.name) > 3) pic.name[3] = '\0';  // frame names keep to eight characters
        join_path(pic.dir, pic.name, pic.path, sizeof pic.path);
        base = pic.path;
        char first[result_path_size + 16];
        frame_path(base.c_str(), 0, first, sizeof first);
        if (file_exists(first)) {
            if (message_box("Delete existing file?", "Delete", "Abort") != 1) return 1;
            delete_old = true;
        }
    }
    std::FILE* f = open_script("r");
    if (!f) return -2;
    if (!signed_script(f, line_capacity)) {
        not_a_script(scripts.script.path);
        std::fclose(f);
        return -3;
    }
    const int result = run_checked(f, base.c_str(), zanim, zan, delete_old);
    std::fclose(f);
    return result;
}

int script_run(const char* script_path, const char* base, bool zanim) {
    scripts.frames_kept = -1;
    if (std::strlen(script_path) >= sizeof scripts.script.path || std::strlen(base) >= result_path_size) {
        message_box("Error opening file!", "OK", "OK");
        return -2;
    }
    std::snprintf(scripts.script.path, sizeof scripts.script.path, "%s", script_path);
    // The ZANIM file is the one named, as given.
    const std::string zan = zanim ? base : "";
    std::FILE* f = open_script("r");
    if (!f) return -2;
    if (!signed_script(f, line_capacity)) {
        not_a_script(script_path);
        std::fclose(f);
        return -3;
    }
    const int result = run_checked(f, base, zanim, zan, true);
    std::fclose(f);
    return result;
}

const char* script_failure_message(int result) {
    const char* what = result == -1 ? "User aborted script!"
                       : result == -2 ? "Error running script!"
                                      : "Format error in script!";
    if (scripts.frames_kept < 0) return what;
    // a cut animation keeps what it had
    static char message[64];
    std::snprintf(message, sizeof message, "%s %d frame%s kept.", what, static_cast<int>(scripts.frames_kept),
                  scripts.frames_kept == 1 ? "" : "s");
    return message;
}
