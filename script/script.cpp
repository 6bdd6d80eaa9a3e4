// Animation scripts.
#include "script/script.h"

#include <cctype>
#include <cstring>

#include "core/exact.h"
#include "core/hooks.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/film.h"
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
constexpr int32_t last_frame = 32767;  // the frame number is a signed 16-bit value

bool read_line(std::FILE* f, char* line, int capacity) {
    return std::fgets(line, capacity, f) != nullptr;
}

// A frame line: six numbers, each followed by a comma.
bool scan_frame(const char* line, float v[6]) {
    return std::sscanf(line, "%f, %f, %f, %f, %f, %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6;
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

// Reads every frame line that a run would render and goes back: 1 when all
// are frames, their number in `count`; -3 at the first that is not, its
// number in error_line; -2 when the file cannot be gone back in. A file
// that cannot tell its position (a pipe) is not checked ahead (count 0);
// the run finds a fault as it reads.
int check_frames(ScriptLines& lines, int32_t& count) {
    count = 0;
    const long start = std::ftell(lines.f);
    if (start < 0) return 1;
    ScriptLines ahead = lines;
    float v[6];
    for (int32_t k = 0; k <= last_frame; ++k) {
        const int r = read_script_frame(ahead, v);
        if (r == 0) break;
        if (r < 0) {
            last_script_run.error_line = ahead.number;
            return -3;
        }
        ++count;
    }
    return std::fseek(lines.f, start, SEEK_SET) == 0 ? 1 : -2;
}

// The frame file of frame k: the directory and base name, five digits.
void frame_path(const char* base, int k, char* out, size_t size) {
    std::snprintf(out, size, "%s%05d.PCX", base, k);
}

void delete_frames(const FrameOutput& out) {
    for (int k = 0;; ++k)
        if (std::remove(numbered_frame(out, k).c_str()) != 0) break;
}

// What a run writes to: the ZANIM file or the film being made.
struct FrameWriters {
    ZanimWriter zan;
    FilmHandle film;  // an unfinished film is abandoned, its new file with it
};

// Writes the picture screen as frame k: done, or -2 (a film says why).
Result write_frame(const FrameOutput& out, FrameWriters& w, int32_t k) {
    if (out.kind == FrameOutput::zanim) return zanim_append_frame(w.zan) == 1 ? done() : failed(-2);
    if (out.kind == FrameOutput::pcx) return write_pcx(numbered_frame(out, k).c_str()).code == 1 ? done() : failed(-2);
    std::string reason;
    if (film_add_picture(*w.film, reason) == 1) return done();
    w.film.reset();
    return failed(-2, reason);
}

// Renders every frame of an open, signed script (line 2 not yet read); the
// frame lines are all checked before the first is rendered.
Result run_frames(std::FILE* f, const FrameOutput& out, FrameWriters& w) {
    ScriptLines lines{f};
    read_script_heading(lines);
    int32_t total = 0;
    if (const int checked = check_frames(lines, total); checked != 1) {
        settings.bank = 0;  // as after every run
        return failed(checked);
    }
    Result result;
    for (int32_t k = 0; k <= last_frame; ++k) {
        float v[6];
        const int read = read_script_frame(lines, v);
        if (read == 0) break;
        if (read < 0) {
            last_script_run.error_line = lines.number;
            result = failed(-3);
            break;
        }
        camera_from_frame(v);
        if (k == 0 && prepare_landscape() != 1) {
            result = failed(-1);
            break;
        }
        set_picture_mode();
        load_picture_palette();
        report_frame(k, total, false);
        setup_view_float(v[3], v[4], v[5]);
        if (render_view() != 1) {
            result = failed(-1);
            break;
        }
        result = write_frame(out, w, k);
        if (result.code != 1) break;
        report_frame(k, total, true);
    }
    settings.bank = 0;
    return result;
}

// Runs a signed script.
Result run_checked(std::FILE* f, const FrameOutput& out, bool delete_old) {
    FrameWriters w;
    if (out.kind == FrameOutput::zanim && zanim_begin(w.zan, out.file.c_str()) != 1) return failed(-2);
    if (out.kind == FrameOutput::film) {
        std::string reason;
        if (film_open(w.film, out.file.c_str(), picture.width, picture.height, reason) != 1)
            return failed(-2, reason);
    }
    if (numbered(out) && delete_old) delete_frames(out);
    Result result = run_frames(f, out, w);
    if (out.kind == FrameOutput::zanim) {
        const int kept = zanim_finish(w.zan, result.code == 1);
        if (result.code == 1 && kept < 0 && w.zan.frames > 0) result = failed(-2);  // the last of it did not reach the disk
        if (result.code != 1) last_script_run.frames_kept = kept;
    }
    if (out.kind == FrameOutput::film && result.code == 1) {
        std::string reason;
        if (film_finish(w.film, reason) != 1) result = failed(-2, reason);
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing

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

Result append_script_frame(const char* path, int32_t x, int32_t y, int32_t z, int bank, int heading, int pitch) {
    ScriptView v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.bank = static_cast<int16_t>(bank);
    v.heading = static_cast<int16_t>(heading);
    v.pitch = static_cast<int16_t>(pitch);
    return append_script_frames(path, &v, 1);
}

Result append_script_frames(const char* path, const ScriptView* views, int count) {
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
    for (int i = 0; i < count; ++i) {
        const ScriptView& v = views[i];
        write_script_frame(f, v.x, v.y, v.z, v.bank, v.heading, v.pitch);
    }
    return finish_script(f) ? done() : failed(-2, "Error writing file!");
}

// ---------------------------------------------------------------------------
// Reading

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

void read_script_heading(ScriptLines& lines) {
    char heading[line_capacity + 1];
    next_line(lines, heading);
}

int read_script_frame(ScriptLines& lines, float v[6]) {
    char line[line_capacity + 1];
    while (next_line(lines, line))
        if (!blank(line)) return scan_frame(line, v) ? 1 : -3;
    return 0;
}

void camera_from_frame(const float v[6]) {
    settings.camera = Point3{trunc32(v[0]), trunc32(v[1]), trunc32(v[2])};
    settings.bank = trunc16(v[3]);
    settings.heading = trunc16(v[4]);
    settings.pitch = trunc16(v[5]);
}

int read_script_frames(const char* path, std::vector<ScriptFrame>& frames, std::string& message) {
    frames.clear();
    message.clear();
    std::FILE* f = nullptr;
    const Result opened = open_script(path, "r", f);
    if (opened.code != 1) {
        message = opened.message;
        return opened.code;
    }
    char line[line_capacity + 1];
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

// ---------------------------------------------------------------------------
// Where the frames go

bool film_output(const char* name, const char* path, FrameOutput& out) {
    if (film_kind(name) == FilmKind::none) return false;
    out.kind = FrameOutput::film;
    out.file = path;
    return true;
}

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

std::string zanim_path(const char* path) {
    std::string p = path;
    const size_t slash = p.rfind('/');
    const size_t dot = p.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) p.erase(dot);
    return p + ".ZAN";
}

// ---------------------------------------------------------------------------
// The run

Result run_script(const char* script_path, const FrameOutput& out, bool delete_old) {
    last_script_run = ScriptRunState{};
    std::FILE* f = nullptr;
    Result opened = open_script(script_path, "r", f);
    if (opened.code != 1) return opened;
    Result result = run_checked(f, out, delete_old);
    std::fclose(f);
    return result;
}

Result script_run(const char* script_path, const char* base, bool zanim) {
    last_script_run = ScriptRunState{};
    // The paths of the panel's commands have these sizes.
    if (std::strlen(script_path) >= result_path_size || std::strlen(base) >= result_path_size)
        return failed(-2, "Error opening file!");
    FrameOutput out;
    if (!film_output(base, base, out)) {
        // The ZANIM file is the one named, as given.
        out.kind = zanim ? FrameOutput::zanim : FrameOutput::pcx;
        (zanim ? out.file : out.base) = base;
    }
    return run_script(script_path, out, true);
}

std::string script_format_message() {
    if (last_script_run.error_line <= 0) return "Format error in script!";
    std::string message = "Format error in script, line ";
    message += std::to_string(last_script_run.error_line);
    message += '!';
    return message;
}

std::string script_failure_message(int result) {
    std::string message =
        result == -1 ? "User aborted script!" : result == -2 ? "Error running script!" : script_format_message();
    if (last_script_run.frames_kept < 0) return message;
    // a cut animation keeps what it had
    message += ' ';
    message += std::to_string(last_script_run.frames_kept);
    message += last_script_run.frames_kept == 1 ? " frame kept." : " frames kept.";
    return message;
}
