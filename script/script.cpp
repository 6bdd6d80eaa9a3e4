// Animation scripts.
#include "script/script.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/program.h"
#include "app/command_loop.h"
#include "core/exact.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/film.h"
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
ScriptHooks script_hooks;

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

// The lines of an open script after its signature line, counted from 1 as
// an editor counts them, so that a message can name the line at fault.
struct ScriptLines {
    std::FILE* f;
    int64_t number = 1;  // the signature line has been read
};

// The next line, its first 256 characters kept and the rest passed over, so
// that a long line stays one line. False at the end of the file.
bool next_line(ScriptLines& lines, char (&line)[line_capacity + 1]) {
    int c = std::fgetc(lines.f);
    if (c == EOF) return false;
    ++lines.number;
    int n = 0;
    for (; c != EOF && c != '\n'; c = std::fgetc(lines.f))
        if (n < line_capacity) line[n++] = static_cast<char>(c);
    line[n] = '\0';
    return true;
}

bool blank(const char* line) {
    for (; *line; ++line)
        if (!std::isspace(static_cast<unsigned char>(*line))) return false;
    return true;
}

// The next frame line, empty and blank lines passed over: 1 with its six
// numbers, 0 at the end of the file, -3 when the line is not a frame (the
// line's number stays in `lines`).
int next_frame(ScriptLines& lines, float v[6]) {
    char line[line_capacity + 1];
    while (next_line(lines, line))
        if (!blank(line)) return scan_frame(line, v) ? 1 : -3;
    return 0;
}

constexpr int32_t last_frame = 32767;  // the frame number is a signed 16-bit value

// Reads every frame line that a run would render and goes back: 1 when all
// are frames, their number in `count`; -3 at the first that is not, its
// number in scripts.error_line; -2 when the file cannot be gone back in. A
// file that cannot tell its position (a pipe) is not checked ahead (count
// 0); the run finds a fault as it reads.
int check_frames(ScriptLines& lines, int32_t& count) {
    count = 0;
    const long start = std::ftell(lines.f);
    if (start < 0) return 1;
    ScriptLines ahead = lines;
    float v[6];
    for (int32_t k = 0; k <= last_frame; ++k) {
        const int r = next_frame(ahead, v);
        if (r == 0) break;
        if (r < 0) {
            scripts.error_line = ahead.number;
            return -3;
        }
        ++count;
    }
    return std::fseek(lines.f, start, SEEK_SET) == 0 ? 1 : -2;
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

// Where the frames of a run go: numbered PCX files (`base` is the prefix),
// one ZANIM file, or a film (a video file or numbered PNG files).
struct FrameOutput {
    enum Kind { pcx, zanim, film } kind = pcx;
    std::string base;  // PCX: directory and base name
    std::string file;  // ZANIM or film: the name
};

// The frame file of frame k: the directory and base name, five digits.
void frame_path(const char* base, int k, char* out, size_t size) {
    std::snprintf(out, size, "%s%05d.PCX", base, k);
}

// Numbered frames: PCX, and the PNG frames of a film.
bool numbered(const FrameOutput& out) {
    return out.kind == FrameOutput::pcx ||
           (out.kind == FrameOutput::film && film_kind(out.file.c_str()) == FilmKind::png);
}

std::string numbered_frame(const FrameOutput& out, int k) {
    if (out.kind == FrameOutput::film) return film_frame_path(out.file.c_str(), k);
    char path[result_path_size + 16];
    frame_path(out.base.c_str(), k, path, sizeof path);
    return path;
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

// What a run writes to: the ZANIM file or the film being made.
struct FrameWriters {
    ZanimWriter zan;
    FilmHandle film;  // an unfinished film is abandoned, its new file with it
};

// Writes the picture screen as frame k; 1, or -2 (a film says why).
int write_frame(const FrameOutput& out, FrameWriters& w, int32_t k) {
    if (out.kind == FrameOutput::zanim) return zanim_append_frame(w.zan) == 1 ? 1 : -2;
    if (out.kind == FrameOutput::pcx) return write_pcx(numbered_frame(out, k).c_str()) == 1 ? 1 : -2;
    std::string reason;
    if (film_add_picture(*w.film, reason) == 1) return 1;
    w.film.reset();
    message_box(reason.c_str(), "OK", "OK");
    return -2;
}

// Renders every frame of an open, signed script (line 2 not yet read); the
// frame lines are all checked before the first is rendered.
int run_frames(std::FILE* f, const FrameOutput& out, FrameWriters& w) {
    ScriptLines lines{f};
    char heading[line_capacity + 1];
    next_line(lines, heading);
    int32_t total = 0;
    int result = check_frames(lines, total);
    if (result != 1) {
        settings.bank = 0;  // as after every run
        return result;
    }
    lock_gadgets();
    for (int32_t k = 0; k <= last_frame; ++k) {
        float v[6];
        const int read = next_frame(lines, v);
        if (read == 0) break;
        if (read < 0) {
            scripts.error_line = lines.number;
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
        if (!script_hooks.frame_done) {
            char text[32];
            std::snprintf(text, sizeof text, "Frame %d", static_cast<int>(k));
            show_status_bios(10, 15, text);
        }
        setup_view_float(v[3], v[4], v[5]);
        if (render_view() != 1) {
            result = -1;
            break;
        }
        if (write_frame(out, w, k) != 1) {
            result = -2;
            break;
        }
        if (script_hooks.frame_done) script_hooks.frame_done(k + 1, total);
    }
    settings.bank = 0;
    unlock_gadgets();
    return result;
}

void delete_frames(const FrameOutput& out) {
    for (int k = 0;; ++k)
        if (std::remove(numbered_frame(out, k).c_str()) != 0) break;
}

// Runs a checked script. Old numbered frames go only now; a ZANIM file or a
// film is made beside an old one and takes its place when the run is whole.
int run_checked(std::FILE* f, const FrameOutput& out, bool delete_old) {
    FrameWriters w;
    if (out.kind == FrameOutput::zanim && zanim_begin(w.zan, out.file.c_str()) != 1) return -2;
    if (out.kind == FrameOutput::film) {
        std::string reason;
        if (film_open(w.film, out.file.c_str(), picture.width, picture.height, reason) != 1) {
            message_box(reason.c_str(), "OK", "OK");
            return -2;
        }
    }
    if (numbered(out) && delete_old) delete_frames(out);
    int result = run_frames(f, out, w);
    if (out.kind == FrameOutput::zanim) {
        const int kept = zanim_finish(w.zan, result == 1);
        if (result == 1 && kept < 0 && w.zan.frames > 0) result = -2;  // the last of it did not reach the disk
        if (result != 1) scripts.frames_kept = kept;
    }
    if (out.kind == FrameOutput::film && result == 1) {
        std::string reason;
        if (film_finish(w.film, reason) != 1) {
            message_box(reason.c_str(), "OK", "OK");
            result = -2;
        }
    }
    return result;
}

// The output a picture name chooses: a film name, whole, in either mode.
bool film_output(const char* name, const char* path, FrameOutput& out) {
    if (film_kind(name) == FilmKind::none) return false;
    out.kind = FrameOutput::film;
    out.file = path;
    return true;
}

}  // namespace

int read_script_frames(const char* path, std::vector<ScriptFrame>& frames, std::string& message) {
    frames.clear();
    message.clear();
    std::FILE* f = std::fopen(path, "r");
    if (!f) {
        message = "Error opening file!";
        return -2;
    }
    char line[line_capacity + 1];
    if (!signed_script(f, line_capacity)) {
        std::fclose(f);
        message = std::string("\"") + path + "\" is not a script file";
        return -3;
    }
    read_line(f, line, sizeof line);
    while (read_line(f, line, sizeof line)) {
        ScriptFrame frame;
        if (!scan_frame(line, frame.v)) {
            std::fclose(f);
            message = "Data format error!";
            return -3;
        }
        frame.line = line;
        while (!frame.line.empty() && (frame.line.back() == '\n' || frame.line.back() == '\r')) frame.line.pop_back();
        frames.push_back(frame);
    }
    std::fclose(f);
    return 1;
}

int script_new_file() {
    if (script_requester() != 1) return 0;
    with_script_extension();
    if (overwrite_refused(scripts.script.path)) return 0;
    make_path_dirs(scripts.script.path);
    return 1;
}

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
    script_open_file(scripts.script.path);
}

void script_open_file(const char* path) {
    if (path != scripts.script.path) choose_file(scripts.script, path);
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
    ScriptLines lines{f};
    char heading[line_capacity + 1];
    next_line(lines, heading);
    lock_gadgets();
    bool complete = true;
    float v[6];
    for (int f_count = 0;; ++f_count) {
        const int read = next_frame(lines, v);
        if (read == 0) break;
        if (read < 0) {
            // A broken line ends the preview, not the program.
            char message[64];
            std::snprintf(message, sizeof message, "Data format error, line %lld!",
                          static_cast<long long>(lines.number));
            message_box(message, "OK", "OK");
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
    scripts.error_line = 0;
    if (script_requester() != 1) return 1;
    const bool zanim = settings.output_kind == 3;
    FileChoice& pic = scripts.picture;
    if (!pic.name[0]) std::snprintf(pic.name, sizeof pic.name, "PIC");
    std::snprintf(pic.spec, sizeof pic.spec, zanim ? "*.ZAN" : "*.PCX");
    if (file_requester("Base Picture Name:", pic) != 1) return 1;
    // The cut name and the path made from it are what the requesters offer
    // next time.
    FrameOutput out;
    bool delete_old = false;
    if (film_output(pic.name, pic.path, out)) {
        // an old film stays until a whole new one replaces it
        const std::string first = numbered(out) ? numbered_frame(out, 0) : out.file;
        if (file_exists(first.c_str())) {
            if (message_box("Delete existing file?", "Delete", "Abort") != 1) return 1;
            delete_old = true;
        }
    } else if (zanim) {
        out.kind = FrameOutput::zanim;
        out.file = zanim_path(pic.path);
        std::snprintf(pic.path, sizeof pic.path, "%s", out.file.c_str());
        // the old animation stays until a whole new one replaces it
        if (file_exists(out.file.c_str()) && message_box("Delete existing file?", "Delete", "Abort") != 1) return 1;
    } else {
        pic.name[std::strcspn(pic.name, ".")] = '\0';
        if (std::strlen(pic.name) > 3) pic.name[3] = '\0';  // frame names keep to eight characters
        join_path(pic.dir, pic.name, pic.path, sizeof pic.path);
        out.base = pic.path;
        if (file_exists(numbered_frame(out, 0).c_str())) {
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
    const int result = run_checked(f, out, delete_old);
    std::fclose(f);
    return result;
}

std::string script_format_message() {
    if (scripts.error_line <= 0) return "Format error in script!";
    return "Format error in script, line " + std::to_string(scripts.error_line) + "!";
}

int script_run(const char* script_path, const char* base, bool zanim) {
    scripts.frames_kept = -1;
    if (std::strlen(script_path) >= sizeof scripts.script.path || std::strlen(base) >= result_path_size) {
        message_box("Error opening file!", "OK", "OK");
        return -2;
    }
    std::snprintf(scripts.script.path, sizeof scripts.script.path, "%s", script_path);
    scripts.error_line = 0;
    FrameOutput out;
    if (!film_output(base, base, out)) {
        // The ZANIM file is the one named, as given.
        out.kind = zanim ? FrameOutput::zanim : FrameOutput::pcx;
        (zanim ? out.file : out.base) = base;
    }
    std::FILE* f = open_script("r");
    if (!f) return -2;
    if (!signed_script(f, line_capacity)) {
        not_a_script(script_path);
        std::fclose(f);
        return -3;
    }
    const int result = run_checked(f, out, true);
    std::fclose(f);
    return result;
}

const char* script_failure_message(int result) {
    static std::string message;
    message = result == -1 ? "User aborted script!" : result == -2 ? "Error running script!" : script_format_message();
    if (scripts.frames_kept < 0) return message.c_str();
    // a cut animation keeps what it had
    message += " " + std::to_string(scripts.frames_kept) + (scripts.frames_kept == 1 ? " frame kept." : " frames kept.");
    return message.c_str();
}
