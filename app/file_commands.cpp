// The file commands of the menus.
#include "app/file_commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "script/paths.h"
#include "script/script.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// The operation's code; its message told when it failed.
int told(const Result& r) {
    // Only code 1 counts as success. Other codes are shown and then passed on unchanged, so a
    // caller can return the result of told() directly.
    if (r.code != 1) tell(r.message.c_str());
    return r.code;
}

void offer_pattern(FileChoice& c, const char* pattern) {
    // A pattern too long for the field is cut and still terminated. sizeof gives the capacity
    // because spec is an array inside the structure.
    std::snprintf(c.spec, sizeof c.spec, "%s", pattern);
}

// A file to be written: the requester, then the question about an old one.
bool chosen_for_saving(const char* title, FileChoice& c, const char* extension) {
    // The requester must come first, since it fills in the path that the overwrite question is
    // about. Cancelling either one gives false.
    return save_file_requester(title, c, extension) == 1 && may_overwrite(c.path);
}

}  // namespace

bool may_overwrite(const char* path) {
    // A path with no file behind it passes without a question. Nothing is deleted here; the
    // function just reports the answer, and replacing the file is left to whoever writes it.
    return !file_exists(path) || ask("Delete existing file?", "Delete", "Abort") == 1;
}

// ---------------------------------------------------------------------------
// Colour map files (the landscape files' are in app/landscape_formats.h)

namespace {

// A colour map file: its requester, then the operation on the chosen path.
int colour_map_load_dialog(const char* title, FileChoice& c, Result (*load)(const char*)) {
    // The pattern is set afresh on each call, so one typed earlier does not stick. Cancelling
    // gives -1 with no message, which tells it apart from a load that failed and was told.
    offer_pattern(c, "*.DEM");
    if (file_requester(title, c) != 1) return -1;
    pointer_busy();
    return told(load(c.path));
}

int colour_map_save_dialog(const char* title, FileChoice& c, Result (*save)(const char*)) {
    offer_pattern(c, "*.DEM");
    // The save operation is reached only after the overwrite question has been settled.
    if (!chosen_for_saving(title, c, ".DEM")) return -1;
    pointer_busy();
    return told(save(c.path));
}

}  // namespace

int load_colour_map_dialog() { return colour_map_load_dialog("Load Zelta Color Map", colour_map_choice, load_colour_map); }
int save_colour_map_dialog() { return colour_map_save_dialog("Save Zelta Color Map", colour_map_choice, save_colour_map); }

// ---------------------------------------------------------------------------
// PCX files

namespace {

void offer_pcx_pattern(FileChoice& c) {
    // Unlike the colour map dialogs, this fills in the pattern only when there is none, so a
    // pattern the user chose is kept.
    if (c.spec[0] == '\0') offer_pattern(c, "*.PCX");
}

}  // namespace

Result show_pcx(const char* path) {
    PcxInfo info;
    // The header is read on its own first, because the size decides whether to offer another mode.
    // A file that fails here returns before the screen is touched, and its message is left to the
    // caller.
    Result r = read_pcx_header(path, info);
    if (r.code != 1) return r;
    // A size no driver holds (taller than 768) is shown in the current one.
    const int fitting = driver_for_size(info.width, info.height);
    const int previous = picture.index;
    bool switched = false;
    // The question is skipped when no driver fits or the fitting one is already in use.
    if (fitting >= 0 && fitting != previous && ask("Change graphics mode to image size?", "Yes", "No") == 1) {
        switched = true;
        if (select_driver(fitting) != 1) {
            tell("VESA mode not available!");
            // The old mode is restored at once and switched is cleared, so the restore at the end
            // is not done a second time. The picture is then shown in the old mode.
            select_driver(previous);
            switched = false;
        }
    }
    // The result is held while the picture is looked at and the mode restored, so a read error is
    // told on the panel and not over the picture.
    r = read_pcx(path);
    look_at_picture();
    if (switched) select_driver(previous);
    return r;
}

int load_pcx_dialog() {
    FileChoice& c = pcx_files.load;
    offer_pcx_pattern(c);
    if (file_requester("Load PCX file", c) != 1) return -1;
    return load_pcx_file(c.path);
}

int load_pcx_file(const char* path) {
    FileChoice& c = pcx_files.load;
    offer_pcx_pattern(c);
    // The addresses are compared, not the text. From the dialog, path is this very buffer and is
    // already the choice; a dropped file comes from elsewhere and has to be recorded.
    if (path != c.path) choose_file(c, path);
    const Result r = show_pcx(path);
    // The picture took over the screen, so the panel and map come back before a possible message.
    draw_panel();
    draw_map();
    return told(r);
}

int save_pcx_dialog() {
    FileChoice& c = pcx_files.save;
    offer_pcx_pattern(c);
    if (!chosen_for_saving("Save PCX file", c, ".PCX")) return -1;
    show_progress("Saving PCX File");
    // write_pcx() is given only a file name, so the picture has to be brought up first for it to
    // write.
    show_picture_file(temp_paths.picture);
    const Result r = write_pcx(c.path);
    draw_panel();
    draw_map();
    return told(r);
}

// ---------------------------------------------------------------------------
// The Script menu

namespace {

int script_requester() {
    // The default name appears only when none was chosen before; otherwise the last one is offered
    // again.
    if (!scripts.script.name[0]) std::snprintf(scripts.script.name, sizeof scripts.script.name, "ZELTA.SCR");
    offer_pattern(scripts.script, "*.SCR");
    return file_requester("Script Name:", scripts.script);
}

// Name and path are extended together so they keep naming the same file. This must come before
// may_overwrite(), or the question would be about a file without the extension.
void with_script_extension() {
    add_extension(scripts.script.name, ".SCR", sizeof scripts.script.name);
    add_extension(scripts.script.path, ".SCR", sizeof scripts.script.path);
}

// A new script at the chosen path, its directories made; null (and told)
// when it cannot be made.
std::FILE* new_chosen_script() {
    // The directories must exist before the file can be created in them.
    make_path_dirs(scripts.script.path);
    std::FILE* f = new_script(scripts.script.path);
    if (!f) tell("Error opening file!");
    return f;
}

// The new script made whole; a failure told.
void finish_chosen_script(std::FILE* f) {
    if (!finish_script(f)) tell("Error writing file!");
}

// The chosen script opened past its signature; null (and told) otherwise.
std::FILE* open_chosen_script(const char* mode) {
    // The null start value is what callers see when open_script() fails. On success the caller
    // owns the file and has to close it.
    std::FILE* f = nullptr;
    told(open_script(scripts.script.path, mode, f));
    return f;
}

}  // namespace

void script_create() { script_create_chosen(); }

// Gives 1 only when the script was made whole. A cancelled requester, a refused overwrite and a
// failed write all give 0.
int script_create_chosen() {
    if (script_requester() != 1) return 0;
    with_script_extension();
    if (!may_overwrite(scripts.script.path)) return 0;
    std::FILE* f = new_chosen_script();
    if (!f) return 0;
    if (!finish_script(f)) {
        tell("Error writing file!");
        return 0;
    }
    return 1;
}

bool script_chosen() { return scripts.script.path[0] != '\0'; }

void script_add_views(const ScriptView* views, int count) {
    // The wrapping is done on a copy, so the caller's views stay as they were. An x of 40000 is
    // written as -25536; the angles are not touched.
    std::vector<ScriptView> wrapped(views, views + count);
    for (ScriptView& v : wrapped) {  // the camera as "Add" writes it, in 16 bits
        v.x = wrap16(v.x);
        v.y = wrap16(v.y);
        v.z = wrap16(v.z);
    }
    told(append_script_frames(scripts.script.path, wrapped.data(), count));
}

void script_open() {
    if (script_requester() != 1) return;
    script_open_file(scripts.script.path);
}

void script_open_file(const char* path) {
    // The same address test as in load_pcx_file(): a path from the requester is already the
    // choice.
    if (path != scripts.script.path) choose_file(scripts.script, path);
    // Opening checks the file and tells any problem; nothing is read further here, so it is closed
    // again. The path stays chosen either way.
    if (std::FILE* f = open_chosen_script("r")) std::fclose(f);
}

void script_add() {
    // The frame goes to the script chosen earlier, without a requester, so views can be added one
    // after another.
    told(append_script_frame(scripts.script.path, wrap16(settings.camera.x), wrap16(settings.camera.y),
                             wrap16(settings.camera.z), settings.bank, settings.heading, settings.pitch));
}

void script_generate() {
    if (script_requester() != 1) return;
    with_script_extension();
    if (!may_overwrite(scripts.script.path)) return;
    std::FILE* f = new_chosen_script();
    if (!f) return;
    ask_number("Number of frames?", "OK", "OK", scripts.frames);
    // A negative count becomes 0. With 0 frames the loop below does not run, so its division by n
    // is never reached.
    if (scripts.frames < 0) scripts.frames = 0;
    if (scripts.frames > 99999) scripts.frames = 99999;
    // the camera moves in equal steps toward the target, the angles kept
    const int16_t cx = wrap16(settings.camera.x), cy = wrap16(settings.camera.y), cz = wrap16(settings.camera.z);
    const int16_t tx = wrap16(settings.target.x), ty = wrap16(settings.target.y), tz = wrap16(settings.target.z);
    const int32_t n = scripts.frames;
    // The first frame is at the camera and the last stops one step short of the target: from 0 to
    // 100 in 4 frames gives 0, 25, 50 and 75. Multiplying before dividing keeps rounding errors
    // from adding up along the way.
    for (int32_t k = 0; k < n; ++k)
        write_script_frame(f, cx + mul32(k, sub16(tx, cx)) / n, cy + mul32(k, sub16(ty, cy)) / n,
                           cz + mul32(k, sub16(tz, cz)) / n, settings.bank, settings.heading, settings.pitch);
    finish_chosen_script(f);
}

void script_preview() {
    if (script_requester() != 1) return;
    pointer_busy();
    std::FILE* f = open_chosen_script("r");
    if (!f) return;
    ScriptLines lines{f};
    // The heading has to be read past before the first frame. From here on every way out of the
    // loop reaches the unlock and the close at the end.
    read_script_heading(lines);
    lock_gadgets();
    bool complete = true;
    for (int count = 0;; ++count) {
        float v[6];
        // 1 is a frame and 0 the end of the script; other results mean a line that could not be
        // read.
        const int frame = read_script_frame(lines, v);
        if (frame == 0) break;
        if (frame != 1) {
            // A broken line ends the preview, not the program.
            char message[64];
            std::snprintf(message, sizeof message, "Data format error, line %lld!",
                          static_cast<long long>(lines.number));
            tell(message);
            // Keeps the "End of script." message from following an error.
            complete = false;
            break;
        }
        // This changes the real camera settings, so the view stays at the last frame read. The
        // fields are refreshed by the menu command after the preview returns.
        camera_from_frame(v);
        char text[32];
        std::snprintf(text, sizeof text, "Frame   : %5d ", count);
        show_status(4, 15, text);
        const int x = map_x(settings.camera.x / 30), y = map_y(settings.camera.y / 30);
        // Positions outside the map area, or on its zero row or column, are read and counted but
        // not plotted.
        if (x > 0 && x < 384 && y > 0 && y < 480) plot_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    }
    if (complete) tell("End of script.");
    settings.bank = 0;
    unlock_gadgets();
    std::fclose(f);
}

int script_execute() {
    // Cleared before the first possible return, so a cancelled run does not leave the state of an
    // earlier one behind.
    last_script_run = ScriptRunState{};
    if (script_requester() != 1) return 1;
    const bool zanim = settings.output_kind == 3;
    FileChoice& pic = scripts.picture;
    if (!pic.name[0]) std::snprintf(pic.name, sizeof pic.name, "PIC");
    offer_pattern(pic, zanim ? "*.ZAN" : "*.PCX");
    if (file_requester("Base Picture Name:", pic) != 1) return 1;
    // The cut name and the path made from it are what the requesters offer
    // next time.
    FrameOutput out;
    bool delete_old = false;
    // A name that film_output() accepts decides the output by itself, whatever the graphics mode
    // says. Otherwise the mode chooses between an animation and numbered pictures.
    if (film_output(pic.name, pic.path, out)) {
        // an old film stays until a whole new one replaces it
        const std::string first = numbered(out) ? numbered_frame(out, 0) : out.file;
        if (file_exists(first.c_str())) {
            if (!may_overwrite(first.c_str())) return 1;
            // Only the wish to replace is noted; run_script() receives it and does the replacing.
            // For numbered frames, the first one alone is tested as a sign of an older film.
            delete_old = true;
        }
    } else if (zanim) {
        out.kind = FrameOutput::zanim;
        out.file = zanim_path(pic.path);
        // The path is rewritten to the file that will really be made, before the overwrite
        // question is asked about it.
        std::snprintf(pic.path, sizeof pic.path, "%s", out.file.c_str());
        // the old animation stays until a whole new one replaces it
        if (!may_overwrite(out.file.c_str())) return 1;
    } else {
        // The name is cut at its first dot and then to three characters, so "CANYON.PCX" becomes
        // "CAN". Without a dot the write lands on the terminator and changes nothing. The path is
        // then rebuilt, since it still held the full name.
        pic.name[std::strcspn(pic.name, ".")] = '\0';
        if (std::strlen(pic.name) > 3) pic.name[3] = '\0';  // frame names keep to eight characters
        join_path(pic.dir, pic.name, pic.path, sizeof pic.path);
        out.base = pic.path;
        if (file_exists(numbered_frame(out, 0).c_str())) {
            if (!may_overwrite(numbered_frame(out, 0).c_str())) return 1;
            delete_old = true;
        }
    }
    lock_gadgets();
    const Result r = run_script(scripts.script.path, out, delete_old);
    unlock_gadgets();
    // The message is tested apart from the code, so a successful run can have something to say
    // too.
    if (!r.message.empty()) tell(r.message.c_str());
    return r.code;
}

// ---------------------------------------------------------------------------
// The camera paths of the Script menu

namespace {

// The file is not created here, unlike in script_generate(). An old script therefore stays as it
// is when the path cannot be worked out, because writing comes last.
int script_new_file() {
    if (script_requester() != 1) return 0;
    with_script_extension();
    if (!may_overwrite(scripts.script.path)) return 0;
    make_path_dirs(scripts.script.path);
    return 1;
}

// Clamped in place, so the corrected number is what the next question offers.
void clamp_frames(int32_t& n) { n = clamp_to<int32_t>(n, 0, path_frames_max); }

// The path written to the chosen script; its note (a cut at the edge) or
// its failure told.
void write_or_tell(int made, const CameraPath& p) {
    if (made == 1) {
        std::string message;
        // A failed write tells its own message and returns, leaving out the path's note. When no
        // path was made, p.message holds the reason and is told below.
        if (write_path_script(scripts.script.path, p, message) != 1) {
            tell(message.c_str());
            return;
        }
    }
    if (!p.message.empty()) tell(p.message.c_str());
}

}  // namespace

void script_smooth() {
    std::vector<ScriptFrame> keys;
    std::string message;
    // The keys must be read before script_new_file(), which replaces the chosen path. Since they
    // are in memory by then, the smoothed script may even go over the one they came from.
    if (read_script_frames(scripts.script.path, keys, message) != 1) {
        if (!message.empty()) tell(message.c_str());
        return;
    }
    if (script_new_file() != 1) return;
    ask_number("Frames between keys?", "OK", "OK", paths.between);
    clamp_frames(paths.between);
    CameraPath p;
    // p is passed by reference to both calls, so write_or_tell() sees it filled in whatever order
    // the arguments are evaluated.
    write_or_tell(smooth_path(keys, paths.between, p), p);
}

void script_orbit() {
    if (script_new_file() != 1) return;
    ask_number("Frames per turn?", "OK", "OK", paths.turn_frames);
    clamp_frames(paths.turn_frames);
    ask_number("Angle of turn?", "OK", "OK", paths.turn_angle);
    // The angle may be negative, unlike the frame counts, so it is limited on both sides.
    paths.turn_angle = clamp_to<int32_t>(paths.turn_angle, -path_frames_max, path_frames_max);
    CameraPath p;
    write_or_tell(orbit_path(settings.camera, settings.target, settings.bank, paths.turn_frames, paths.turn_angle, p),
                  p);
}

void script_follow() {
    if (script_new_file() != 1) return;
    ask_number("Number of frames?", "OK", "OK", paths.flight_frames);
    clamp_frames(paths.flight_frames);
    ask_number("Clearance?", "OK", "OK", paths.clearance);
    paths.clearance = clamp_to<int32_t>(paths.clearance, 0, path_frames_max);
    // The heights must be in memory before follow_path() is handed grids.mount.
    make_mount_resident();
    CameraPath p;
    write_or_tell(follow_path(settings.camera, settings.target, settings.bank, paths.flight_frames, paths.clearance,
                              grids.mount, settings.poly_step, p),
                  p);
}
