// The batch steps: the panel's controls worked as a person works them.
#include "app/batch_steps.h"

#include <cctype>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "app/batch_films.h"
#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/landscape_formats.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "app/program.h"
#include "app/progress.h"
#include "core/colour_table.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/png_out.h"
#include "script/script.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// ---------------------------------------------------------------------------
// Arguments

bool parse_int(const char* text, int32_t& out) {
    // Empty text is refused first: strtoll would give 0 for it and leave *end at the terminator,
    // which looks like a good number.
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // long long is wider than the result, so the 32-bit limits need their own test: 2147483648
    // sets no errno but is refused here.
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// `count` whole numbers separated by commas, then (when `rest` is given) a
// comma and the rest of the text.
bool parse_ints(const char* text, int32_t* out, int count, std::string* rest = nullptr) {
    std::string t = text ? text : "";
    for (int i = 0; i < count; ++i) {
        const size_t comma = t.find(',');
        const bool last = i == count - 1 && !rest;
        // A comma must follow each number but the last, and must not follow the last. For three
        // numbers "1,2" fails at the 2 and "1,2,3,4" at the 3. With `rest` no number counts as the
        // last, so "10,20,interpolate" needs both commas.
        if (last != (comma == std::string::npos)) return false;
        // Numbers before a bad one are already in `out` by then, so the array means nothing after
        // false.
        if (!parse_int(t.substr(0, comma).c_str(), out[i])) return false;
        t = last ? "" : t.substr(comma + 1);
    }
    // May be empty or hold more commas; the caller has to check it.
    if (rest) *rest = t;
    return true;
}

bool same_word(const char* a, const char* b) {
    // The casts matter because tolower is undefined for a negative char, which a byte above 127
    // can be.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // The loop stops at the end of the shorter word, so both must have ended: "on" doesn't match
    // "one".
    return *a == *b;
}

bool ends_with_png(const char* path) {
    const size_t n = std::strlen(path);
    return n >= 4 && same_word(path + n - 4, ".png");
}

// ---------------------------------------------------------------------------
// The panel's controls, worked as a person works them

int16_t page_button(Page p) {
    // The switch names all four pages; the return after it serves a value outside them.
    switch (p) {
        case Page::main: return id_page_main;
        case Page::lens: return id_page_lens;
        case Page::frac: return id_page_frac;
        case Page::light: return id_page_light;
    }
    return id_page_main;
}

// Declared ahead because reach and clicked call each other: showing a page is itself a click on a
// button. This ends as long as the page buttons don't lie on a page that is hidden.
bool clicked(int16_t id);

// The page a control lies on is shown first, through its page button.
void reach(int16_t id) {
    // The first page whose list holds the id decides. An id found on none of them changes nothing.
    for (Page p : {Page::main, Page::lens, Page::frac, Page::light})
        for (Gadget* g = panel_page_list(p); g; g = g->next)
            if (g->id == id) {
                // The page's command runs only if its button reports the click, as with other
                // buttons.
                if (!page_shown(p) && clicked(page_button(p))) dispatch_event(page_button(p), 0, 0);
                return;
            }
}

// A click on a button; true when it reports (a radio button already on
// does not).
bool clicked(int16_t id) {
    reach(id);
    // The click alone, without the button's command. Steps that bring their own answer use this
    // and then call the command directly with the answer.
    return click_button(panel_gadget(id)) != 0;
}

// The click and then the command, which is skipped when the button doesn't report.
void press(int16_t id) {
    if (clicked(id)) dispatch_event(id, 0, 0);
}

// A toggle is clicked only when it shows the other state.
bool needs_click(int16_t id, bool on) { return (panel_gadget(id)->state == 1) != on; }

// A toggle already in the wanted state is left alone and its command doesn't run: a second
// blend=on does nothing.
void turn(int16_t id, bool on) {
    if (needs_click(id, on)) press(id);
}

// A number typed into a field and confirmed; the field's command follows.
void typed(int16_t id, int32_t value) {
    // Only puts the value into the field. type_number below also runs the command; the pixel
    // dither setting stops here, because it calls its command with an answer.
    reach(id);
    panel_gadget(id)->value = value;
}

void type_number(int16_t id, int32_t value) {
    typed(id, value);
    // Sent even if the field already held this value, so a repeated landscape number generates
    // again.
    dispatch_event(id, 0, 0);
}

void type_text(int16_t id, const char* text) {
    reach(id);
    Gadget* g = panel_gadget(id);
    // The size is capacity + 1, as capacity doesn't count the terminator; longer text is cut to
    // fit.
    std::snprintf(g->text, static_cast<size_t>(g->capacity) + 1, "%s", text);
    dispatch_event(id, 0, 0);
}

// A GrMode item: the menu marks it, then its command runs.
void choose_item(int16_t id) {
    check_grmode(id);
    dispatch_event(id, 0, 0);
}

// The map tool's button, then a click at a grid point.
void map_click(int16_t tool, int32_t column, int32_t row) {
    // The tool has to be chosen before the map is clicked, since the click event itself carries
    // only a place. map_x and map_y turn the grid point into that place.
    press(tool);
    dispatch_event(event_click, map_x(column), map_y(row));
}

// ---------------------------------------------------------------------------
// --set: each setting and the control that edits it

enum class Works { field, toggle, radio, menu, scale, answer };

// One value a setting accepts, by its word in any case or by its number: texture=m and texture=6
// both choose id_texture_m.
struct Choice {
    const char* word;
    int32_t number;
    int16_t id;  // the button or menu item that chooses it; 0 for an answer
};

// The ids are 0 because a toggle's own id stands in its SettingDef; only the number is used.
constexpr Choice switch_words[] = {{"on", 1, 0}, {"off", 0, 0}};
constexpr Choice poly_buttons[] = {{"1", 1, id_poly1}, {"2", 2, id_poly2}, {"4", 4, id_poly4}, {"8", 8, id_poly8}};
constexpr Choice frac_buttons[] = {{"1", 1, id_frac1}, {"2", 2, id_frac2}, {"4", 4, id_frac4}, {"8", 8, id_frac8}};
constexpr Choice texture_buttons[] = {
    {"O", 0, id_texture_o}, {"L", 5, id_texture_l}, {"M", 6, id_texture_m}, {"H", 7, id_texture_h}};
// The words press these buttons. The setting is a field, so a plain number is typed instead, even
// 16 or 32.
constexpr Choice lens_buttons[] = {{"wide", 16, id_wide}, {"zoom", 32, id_zoom}};
constexpr Choice output_items[] = {{"pcx", 4, id_mode_vga}, {"zanim", 3, id_mode_zanim}};
constexpr Choice tree_types[] = {{"pine", 1, 0}, {"oak", 2, 0}};
constexpr Choice dither_types[] = {{"ordered", 1, 0}, {"random", 2, 0}};

constexpr const char* whole = "a whole number from -2147483648 to 2147483647";
constexpr const char* on_off = "on or off (1 or 0)";
constexpr const char* steps = "1, 2, 4 or 8";

// One row describes a setting for the check, the run and the help alike. `id` is none for radio,
// menu and answer rows, where the matched choice holds the id or no control is worked.
struct SettingDef {
    const char* name;
    Works works;
    int16_t id;                       // the field or the toggle
    std::span<const Choice> choices;  // words (and numbers) it takes besides a field's numbers
    const char* form;                 // the value's form, for --help
    const char* takes;                // what a refusal says it takes
    const char* control;              // what it works, for --help
    // Null for the other kinds. run_setting calls it without a test, so each answer row needs one.
    void (*store)(int32_t);           // an answer: where it is kept
};

constexpr int16_t none = 0;

// The row order is also the order of the help and of the list shown for an unknown name. A row
// with choices that isn't a field takes those choices alone; a row without choices takes whole
// numbers, except the scale, which is checked as text.
const SettingDef setting_defs[] = {
    // landscape block
    {"sea_level", Works::field, id_sea_level, {}, "N", whole, "the sea level field (as --sea)", nullptr},
    {"tree_line", Works::field, id_tree_line, {}, "N", whole, "the tree line field", nullptr},
    {"snow_line", Works::field, id_snow_line, {}, "N", whole, "the snow line field", nullptr},
    {"haze", Works::field, id_haze, {}, "N", whole, "the haze field (made positive)", nullptr},
    {"waves", Works::toggle, id_wave, switch_words, "on|off", on_off, "Wave", nullptr},
    {"draw_trees", Works::toggle, id_draw_trees, switch_words, "on|off", on_off,
     "DrwTre, its question answered with tree_type and tree_size", nullptr},
    {"tree_type", Works::answer, none, tree_types, "pine|oak", "pine or oak (1 or 2)",
     "the answer DrwTre's question gets: Pine or Oak",
     [](int32_t v) { settings.tree_type = v; }},
    {"tree_size", Works::answer, none, {}, "N", whole, "the size DrwTre's question gets",
     [](int32_t v) { settings.tree_size = v; }},
    {"lock_palette", Works::toggle, id_lock_palette, switch_words, "on|off", on_off, "LckPal", nullptr},
    {"poly_step", Works::radio, none, poly_buttons, "1|2|4|8", steps, "the Poly buttons", nullptr},
    {"tree_density", Works::field, id_tree_density, {}, "N", whole, "TreDns", nullptr},
    {"color_dither", Works::field, id_colour_dither, {}, "N", whole, "Dither", nullptr},
    {"vertical_scale", Works::scale, id_vertical_scale, {}, "F", "", "VScale (as --scale)", nullptr},
    // camera block
    {"lock_x", Works::toggle, id_lock_x, switch_words, "on|off", on_off, "the camera block's X lock", nullptr},
    {"lock_y", Works::toggle, id_lock_y, switch_words, "on|off", on_off, "the camera block's Y lock", nullptr},
    {"lock_z", Works::toggle, id_lock_z, switch_words, "on|off", on_off, "the camera block's Z lock", nullptr},
    // main page
    {"blend", Works::toggle, id_blend, switch_words, "on|off", on_off, "Blend", nullptr},
    {"gshade", Works::toggle, id_gshade, switch_words, "on|off", on_off, "GShade", nullptr},
    {"texture", Works::radio, none, texture_buttons, "O|L|M|H", "O, L, M or H (0, 5, 6 or 7)",
     "the Texture buttons", nullptr},
    {"pixel_dither", Works::field, id_pixel_dither, {}, "N", whole,
     "PDithr, its question answered with pixel_dither_type", nullptr},
    {"pixel_dither_type", Works::answer, none, dither_types, "ordered|random", "ordered or random (1 or 2)",
     "the answer PDithr's question gets: Ordered or Random",
     [](int32_t v) { settings.pixel_dither_type = static_cast<int16_t>(v); }},
    {"render_range", Works::field, id_range, {}, "N", whole, "Range", nullptr},
    // lens page
    {"lens", Works::field, id_lens, lens_buttons, "N|wide|zoom",
     "wide, zoom or a whole number from -2147483648 to 2147483647 (the field keeps it within 1 to 32767)",
     "the lens field, Wide, Zoom", nullptr},
    // frac page
    {"landscape_number", Works::field, id_landscape_number, {}, "N", whole,
     "the landscape number field: generates (as --generate)", nullptr},
    {"island", Works::toggle, id_island, switch_words, "on|off", on_off, "Island", nullptr},
    {"fractal_step", Works::radio, none, frac_buttons, "1|2|4|8", steps, "the Frac page's 1, 2, 4, 8", nullptr},
    {"fractal_dimension", Works::field, id_fractal_dimension, {}, "N", whole, "FrDim", nullptr},
    // light page
    {"light_azimuth", Works::field, id_azimuth, {}, "N", whole, "Azimuth", nullptr},
    {"light_declination", Works::field, id_declination, {}, "N", whole, "Declin", nullptr},
    {"roughness", Works::field, id_roughness, {}, "N", whole, "Rough", nullptr},
    {"exaggerate", Works::toggle, id_exaggerate, switch_words, "on|off", on_off, "Exager", nullptr},
    {"shadows", Works::toggle, id_shadow, switch_words, "on|off", on_off, "Shadow", nullptr},
    // GrMode menu
    {"output_kind", Works::menu, none, output_items, "pcx|zanim", "pcx or zanim (4 or 3)",
     "GrMode: VGA 320x200 or ZANIM 320x200", nullptr},
};

// The name must match exactly, unlike the words of the values: Blend=on is unknown, blend=ON is
// not.
const SettingDef* find_setting(const std::string& name) {
    for (const SettingDef& d : setting_defs)
        if (name == d.name) return &d;
    return nullptr;
}

// VScale's text as the field holds it: the entry refuses 0 and anything
// but digits, '.' and '-'; an empty text means 1.0 without rescaling.
constexpr const char* scale_takes =
    "a number other than 0, written in at most 16 digits, '.' and '-', or nothing (1.0, the heights kept)";

bool scale_text_ok(const char* text) {
    if (!*text) return true;
    // "0.0" is refused because it converts to zero, and so is "-", which has allowed characters
    // but no number in it.
    return std::strlen(text) <= 16 && is_numeric_text(text) && std::strtof(text, nullptr) != 0.0f;
}

// The value a setting takes from `text`: one of its choices, or a field's
// number (`choice` null).
bool setting_value(const SettingDef& d, const char* text, int32_t& value, const Choice*& choice) {
    // Null on success means a plain number; run_setting uses this to tell typing into a field from
    // pressing a button.
    choice = nullptr;
    // Words come first, so that "on" or "wide" isn't refused by the number parser below.
    for (const Choice& c : d.choices)
        if (same_word(text, c.word)) {
            choice = &c;
            value = c.number;
            return true;
        }
    int32_t v;
    if (!parse_int(text, v)) return false;
    const bool numbers_are_choices = d.works != Works::field;
    // A field takes any number, as does an answer without choices, such as tree_size. For the
    // others the number has to belong to a choice: poly_step=4 finds id_poly4, poly_step=3 falls
    // through to false.
    if (!numbers_are_choices || d.choices.empty()) {
        value = v;
        return true;
    }
    for (const Choice& c : d.choices)
        if (c.number == v) {
            choice = &c;
            value = v;
            return true;
        }
    return false;
}

bool check_setting(const char* arg, std::string& why) {
    // Splits at the first '=', so a further one would belong to the value.
    const char* eq = std::strchr(arg, '=');
    if (!eq) {
        why = "--set takes NAME=VALUE, a setting and its value";
        return false;
    }
    const std::string name(arg, eq);
    const SettingDef* d = find_setting(name);
    if (!d) {
        // The message lists all names, so the user needn't ask for the help.
        why = "there is no setting " + name + "; the settings are";
        for (const SettingDef& s : setting_defs) why += std::string(" ") + s.name;
        return false;
    }
    int32_t value;
    const Choice* choice;
    // A scale is checked as text and leaves value and choice unset; neither is read afterwards.
    // Its row has an empty `takes`, so the refusal uses scale_takes.
    const bool ok = d->works == Works::scale ? scale_text_ok(eq + 1) : setting_value(*d, eq + 1, value, choice);
    if (!ok) why = name + " takes " + (d->works == Works::scale ? scale_takes : d->takes);
    return ok;
}

Result run_setting(const char* arg, const char*) {
    const char* eq = std::strchr(arg, '=');
    // Follows the pointer without a test: check_setting has to have accepted the same text first.
    const SettingDef& d = *find_setting(std::string(arg, eq));
    int32_t value = 0;
    const Choice* choice = nullptr;
    // The text is passed on as written, because an empty one has a meaning here that a number
    // couldn't carry.
    if (d.works == Works::scale) {
        type_text(d.id, eq + 1);
        return done();
    }
    setting_value(d, eq + 1, value, choice);
    switch (d.works) {
        case Works::field:
            // Among the fields only lens has choices, so this is lens=wide or lens=zoom.
            if (choice) {
                press(choice->id);
            } else if (d.id == id_pixel_dither) {
                // The command is called directly in place of the field's event, so that it can be
                // given the stored dither type as the answer.
                typed(d.id, value);
                command_pixel_dither(&settings.pixel_dither_type);
            } else {
                type_number(d.id, value);
            }
            break;
        case Works::toggle:
            if (d.id == id_draw_trees) {
                // Without a needed and reported click the command isn't called, so draw_trees=on
                // with trees already on doesn't take up a new type or size.
                if (needs_click(d.id, value == 1) && clicked(d.id)) {
                    // The answers are read at this moment, so tree_type and tree_size have to be
                    // set by earlier steps: `--set tree_type=oak --set draw_trees=on`, not the
                    // other way round.
                    const TreeAnswer answer{settings.tree_type, settings.tree_size};
                    command_draw_trees(&answer);
                }
            } else {
                turn(d.id, value == 1);
            }
            break;
        // choice can't be null here: setting_value accepts a radio or menu value only by finding
        // its choice.
        case Works::radio: press(choice->id); break;
        case Works::menu: choose_item(choice->id); break;
        // Works no control; the value waits in settings until a command takes it as an answer.
        case Works::answer: d.store(value); break;
        // Handled before the switch; listed so that all kinds have a case.
        case Works::scale: break;
    }
    return done();
}

// ---------------------------------------------------------------------------
// Checks of the other steps

bool check_text(const char* arg, std::string& why) {
    why = "a file name";
    // Only an empty name is refused. Whether the file can be read shows when the step runs, as a
    // failure with code 1, not as a usage error.
    return *arg != '\0';
}

bool check_int(const char* arg, std::string& why) {
    int32_t v;
    why = whole;
    return parse_int(arg, v);
}

bool check_generate(const char* arg, std::string& why) {
    int32_t v;
    why = std::string("random or ") + whole;
    // The word is taken in any case, and run_generate compares it in the same way.
    return same_word(arg, "random") || parse_int(arg, v);
}

bool check_triple(const char* arg, std::string& why) {
    int32_t v[3];
    why = "three whole numbers X,Y,Z";
    return parse_ints(arg, v, 3);
}

bool check_grid_point(const char* arg, std::string& why) {
    int32_t v[2];
    why = "a grid point COL,ROW, each from 0 to 256";
    // 256 is included, so each side has 257 points.
    return parse_ints(arg, v, 2) && v[0] >= 0 && v[0] <= 256 && v[1] >= 0 && v[1] <= 256;
}

bool check_enlargement(const char* arg, std::string& why) {
    int32_t v[2];
    std::string rest;
    why = "COL,ROW,interpolate or COL,ROW,duplicate";
    // Compared in exact case, because run_enlarge tests for "interpolate" the same way and takes
    // any other word as duplicate.
    return parse_ints(arg, v, 2, &rest) && (rest == "interpolate" || rest == "duplicate");
}

bool check_scale(const char* arg, std::string& why) {
    why = scale_takes;
    return scale_text_ok(arg);
}

bool check_light(const char* arg, std::string& why) {
    why = "N, E, S or W";
    // Accepts exactly one letter, which run_light relies on when it looks at the first character
    // alone.
    for (const char* p : {"N", "E", "S", "W"})
        if (same_word(arg, p)) return true;
    return false;
}

// The pointer reaches the whole panel: x 0..639, y 0..479.
bool check_dial_point(const char* arg, std::string& why) {
    int32_t v[2];
    // The text repeats the limits that the test derives from dial_x and dial_y: 639 - 192 = 447
    // and 479 - 288 = 191. The two have to change together.
    why = "DX,DY, the pointer's place from the dial's centre (192, 288): DX from -192 to 447, DY from -288 to 191";
    return parse_ints(arg, v, 2) && v[0] >= -dial_x && v[0] <= 639 - dial_x && v[1] >= -dial_y && v[1] <= 479 - dial_y;
}

bool check_conversion(const char* arg, std::string& why) {
    why = "intensity or color";
    return same_word(arg, "intensity") || same_word(arg, "color");
}

bool check_mode(const char* arg, std::string& why) {
    why = "320x200, 640x400, 640x480, 800x600 or 1024x768";
    // A negative index means that no driver has this name.
    return driver_named(arg) >= 0;
}

// ---------------------------------------------------------------------------
// The steps

Result run_load(const char* path, const char*) {
    clear_status();
    Result r = load_dem(path);
    // Returns before the remembered path and the map are touched, so a failed load leaves both as
    // they were.
    if (r.code != 1) return r;
    // The copy is cut to the size of the buffer, terminator included.
    std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", path);
    after_landscape_load();
    draw_map();
    clear_status();
    return r;
}

Result run_save(const char* path, const char*) {
    clear_status();
    Result r = save_dem(path);
    // Remembered only after a successful save, so the file dialog's choice doesn't point at a file
    // that wasn't written.
    if (r.code == 1) std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", path);
    return r;
}

Result run_load_cmap(const char* path, const char*) {
    clear_status();
    Result r = load_colour_map(path);
    // Done whatever the result, which is passed on afterwards; the palette pass is then worked out
    // again.
    invalidate(pass_palette);
    draw_map();
    return r;
}

// CMap, the editor's colours set to those of the file and accepted.
Result run_edit_cmap(const char* path, const char*) {
    ColourTable colours;
    // The file is read before the button is clicked, so an unreadable one leaves the editor alone.
    Result r = read_colour_map(path, colours);
    if (r.code != 1) return r;
    // The command gets the colours as its answer, which is why this isn't a press().
    if (clicked(id_colour_map)) command_colour_map(&colours);
    return done();
}

Result run_save_cmap(const char* path, const char*) {
    clear_status();
    return save_colour_map(path);
}

Result run_load_pcx(const char* path, const char*) {
    clear_status();
    Result r = show_pcx(path);
    // The picture was shown over the panel, so the panel and the map are drawn again, after a
    // failure too.
    draw_panel();
    draw_map();
    return r;
}

Result run_picture_to_heights(const char* how, const char*) {
    // 1 stands for intensity and 0 for color. The command takes a pointer, like the other commands
    // that are given their answer.
    const int mode = same_word(how, "intensity") ? 1 : 0;
    command_picture_to_altitude(&mode);
    return done();
}

Result run_pcx_to_heights(const char* path, const char*) {
    Result r = run_load_pcx(path, nullptr);
    // The heights are made only from a picture that loaded; otherwise the load's own failure is
    // returned.
    return r.code == 1 ? run_picture_to_heights("intensity", nullptr) : r;
}

Result run_generate(const char* arg, const char*) {
    int32_t n = 0;
    // Random has its own button, while a number goes through the field, whose command does the
    // generating.
    if (same_word(arg, "random"))
        press(id_random);
    else if (parse_int(arg, n))
        type_number(id_landscape_number, n);
    return done();
}

// Taking the array by reference fixes its length at three, so a list of more ids doesn't compile.
Result run_fields(const char* arg, const int16_t (&ids)[3]) {
    int32_t v[3];
    parse_ints(arg, v, 3);
    // Each field's command runs before the next number is typed, so a later field works on what
    // the earlier ones have changed.
    for (int i = 0; i < 3; ++i) type_number(ids[i], v[i]);
    return done();
}

Result run_camera(const char* arg, const char*) { return run_fields(arg, {id_camera_x, id_camera_y, id_camera_z}); }
Result run_target(const char* arg, const char*) { return run_fields(arg, {id_target_x, id_target_y, id_target_z}); }
Result run_offset(const char* arg, const char*) { return run_fields(arg, {id_delta_x, id_delta_y, id_delta_z}); }

// Shared by the steps that type one number. check_int has accepted the text already, so the 0 is
// just a starting value.
Result run_field(int16_t id, const char* arg) {
    int32_t v = 0;
    parse_int(arg, v);
    type_number(id, v);
    return done();
}

Result run_distance(const char* arg, const char*) { return run_field(id_distance, arg); }
Result run_heading(const char* arg, const char*) { return run_field(id_heading, arg); }
Result run_pitch(const char* arg, const char*) { return run_field(id_pitch, arg); }
Result run_bank(const char* arg, const char*) { return run_field(id_bank, arg); }
Result run_sea(const char* arg, const char*) { return run_field(id_sea_level, arg); }

Result run_at(int16_t tool, const char* arg) {
    int32_t v[2];
    parse_ints(arg, v, 2);
    // The first number is the column and the second the row, both already held to 0 to 256 by
    // check_grid_point.
    map_click(tool, v[0], v[1]);
    return done();
}

Result run_camera_at(const char* arg, const char*) { return run_at(id_camera, arg); }
Result run_target_at(const char* arg, const char*) { return run_at(id_target, arg); }
Result run_sea_at(const char* arg, const char*) { return run_at(id_sea, arg); }
Result run_tree_line_at(const char* arg, const char*) { return run_at(id_tree, arg); }
Result run_snow_line_at(const char* arg, const char*) { return run_at(id_snow, arg); }
Result run_river(const char* arg, const char*) { return run_at(id_river, arg); }
Result run_lake(const char* arg, const char*) { return run_at(id_lake, arg); }

// press returns nothing, so the comma runs it and then hands back done(). The steps below have the
// same form.
Result run_haze_from_view(const char*, const char*) { return press(id_haze_button), done(); }
Result run_smooth(const char*, const char*) { return press(id_smooth), done(); }
Result run_stretch(const char*, const char*) { return press(id_stretch), done(); }
Result run_fractalize(const char*, const char*) { return press(id_fractalize), done(); }
// Sent as an event, without a click on any button first.
Result run_clear_border(const char*, const char*) { return dispatch_event(event_clear_border, 0, 0), done(); }
Result run_scale(const char* arg, const char*) { return type_text(id_vertical_scale, arg), done(); }

Result run_light(const char* arg, const char*) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
    // Only one of the four letters can arrive, in either case, so W is what remains after the
    // other three.
    press(c == 'N' ? id_light_n : c == 'S' ? id_light_s : c == 'E' ? id_light_e : id_light_w);
    return done();
}

Result run_light_custom(const char* arg, const char*) {
    int32_t v[2];
    parse_ints(arg, v, 2);
    if (clicked(id_custom)) {
        // Offsets become panel coordinates: 10,-20 gives (202, 268) with the centre at (192, 288).
        // Passing the point answers the command's question for a click.
        const PanelPoint click{dial_x + v[0], dial_y + v[1]};
        command_custom_light(&click);
    }
    return done();
}

// Enlarg, its corner marked at the grid point and the question answered.
Result run_enlarge(const char* arg, const char*) {
    int32_t v[2];
    std::string fill;
    parse_ints(arg, v, 2, &fill);
    // The corner and the fill go straight to the command, so neither a map click nor an answer is
    // needed.
    if (clicked(id_enlarge)) command_enlarge_at(v[0], v[1], fill == "interpolate");
    return done();
}

// A GrMode item: VGA 320x200, or a VESA mode that must be there.
Result run_mode(const char* size, const char*) {
    const int index = driver_named(size);
    // Index 0 is the VGA item. The others count up from id_mode_640x400, so index 1 is that item
    // and index 2 the next id; the menu ids have to stay consecutive and in the order of the
    // drivers.
    choose_item(static_cast<int16_t>(index == 0 ? int{id_mode_vga} : id_mode_640x400 + index - 1));
    // Choosing the item may not change the mode, so success is read from the picture itself. The
    // failure has no text, and run_step then prints what was last told.
    return picture.index == index ? done() : failed(0);  // the panel's message tells why
}

// Render, then `take` reads the picture (Save PCX reads the picture screen)
// while it is still on the screen, as it is kept in ZELTA.TMP: nothing is
// read back from the file. The panel returns afterwards.
template <class Take>
Result render_then(Take take) {
    clear_status();
    // The callback below captures nothing, so it reaches `take` and its result through these
    // statics. Each type of Take has its own pair.
    static Take* current = nullptr;
    static Result taken;
    // Set anew on each call: `take` lives only as long as this call, and the pointer of an earlier
    // one is stale.
    current = &take;
    int took = 0;  // 1 once `take` has read the picture
    // The callback returns 1 even if `take` failed. took thus says that the picture was read, and
    // taken whether using it worked; the two are reported apart.
    if (render_picture(false, [] { taken = (*current)(); return 1; }, took) != 1)
        return failed(0, "Error rendering picture!");
    if (took != 1) return failed(0, "Error writing picture temp file.");
    draw_panel();
    draw_map();
    return taken;
}

// Render, then the kept picture written as the file asks (Save PCX).
Result run_render(const char* path, const char*) {
    // The directories are made inside the callback, so a render that fails doesn't leave empty
    // ones. Any extension but .png gives a PCX.
    return render_then([path] {
        make_path_dirs(path);
        return ends_with_png(path) ? write_png(path) : write_pcx(path);
    });
}

Result run_script(const char* path, const char* frames) {
    // parse_steps refuses --script without --frames, so "PIC" serves only a call made without one.
    const std::string base = frames ? frames : "PIC";
    const size_t n = base.size();
    // The extension in any case chooses one ZANIM file; other names are passed on as they are.
    const bool zanim = n >= 4 && same_word(base.c_str() + n - 4, ".zan");
    if (zanim) choose_item(id_mode_zanim);  // ZANIM frames are 320 x 200
    clear_status();
    show_page_main();
    make_path_dirs(base.c_str());
    progress_start();
    Result r = script_run(path, base.c_str(), zanim);
    progress_end();
    draw_panel();
    draw_map();
    // A message from the script itself is kept; only a bare code is turned into text.
    if (r.code != 1 && r.message.empty()) r.message = script_failure_message(r.code);
    return r;
}

// Exists so that the name and argument are parsed and listed like any other step's; its turn comes
// after the script has run.
Result run_frames(const char*, const char*) { return done(); }  // taken with --script

// A raster (or a landscape file, or a raw grid) as the landscape; the scales
// a raster was given go to standard output.
Result run_import(const char* path, const char* window_text) {
    // Keeps its defaults when no --window follows, which selects the central square.
    ImportWindow window;
    // The result can be ignored because check_window has parsed the same text.
    if (window_text) parse_import_window(window_text, window);
    clear_status();
    Result r = open_landscape_file(path, window, true);
    if (r.code != 1) return r;
    // On success the message is information, so it is printed here and done() is returned without
    // it.
    if (!r.message.empty()) std::printf("%s\n", r.message.c_str());
    after_landscape_load();
    draw_map();
    return done();
}

Result run_window(const char*, const char*) { return done(); }  // taken with --import

bool check_window(const char* arg, std::string& why) {
    ImportWindow w;
    // Parsed into a window that is thrown away; run_import parses the text again when it needs the
    // values.
    if (parse_import_window(arg, w)) return true;
    why = "four numbers X0,Y0,X1,Y1 in the raster's own coordinates, X0 != X1 and Y0 != Y1";
    return false;
}

// Save DEM with a typed extension: a heightmap, texture, mesh or landscape file.
Result run_export(const char* path, const char*) {
    clear_status();
    Result r = save_landscape_as(path);
    // As with --save, the path is remembered only when the file was written, whatever its kind.
    if (r.code == 1) std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", path);
    return r;
}

// One row per step: name, argument, help, check, run, then the number of file names and run_files.
// A null argument means that the next word is a step again and no check is called. Rows with file
// names leave run null. The order is that of the help.
const BatchStepDef step_defs[] = {
    // files
    {"--load", "FILE", "Load DEM", check_text, run_load},
    {"--save", "FILE", "Save DEM", check_text, run_save},
    {"--load-cmap", "FILE", "Load CMAP", check_text, run_load_cmap},
    {"--edit-cmap", "FILE", "CMap: the editor's colours set to those of the colour map FILE, accepted",
     check_text, run_edit_cmap},
    {"--save-cmap", "FILE", "Save CMAP", check_text, run_save_cmap},
    {"--import", "FILE", "an elevation raster (GeoTIFF, .hgt, .asc, PNG...) as the landscape, its central square "
     "or --window", check_text, run_import},
    {"--window", "X0,Y0,X1,Y1", "after --import: the part of the raster, in its own coordinates", check_window,
     run_window},
    {"--export", "FILE", "Save DEM by extension: .png (16-bit heights), .tif, .raw, .colour.png, .relief.png, "
     ".obj, .glb, else a landscape file", check_text, run_export},
    {"--load-pcx", "FILE", "Load PCX: the picture becomes the kept one (shown in its own mode)", check_text,
     run_load_pcx},
    {"--picture-to-heights", "intensity|color", "key 8: the kept picture (rendered or loaded) becomes the heights",
     check_conversion, run_picture_to_heights},
    {"--pcx-to-heights", "FILE", "Load PCX, then key 8 by intensity", check_text, run_pcx_to_heights},
    // landscape
    {"--generate", "N|random", "the landscape number field (random: the Random button)", check_generate,
     run_generate},
    {"--set", "NAME=VALUE", "a setting's field or button, as listed below", check_setting, run_setting},
    {"--sea", "H", "the sea level field", check_int, run_sea},
    {"--scale", "F", "the VScale field", check_scale, run_scale},
    {"--smooth", nullptr, "Smooth", nullptr, run_smooth},
    {"--stretch", nullptr, "Stretch", nullptr, run_stretch},
    {"--fractalize", nullptr, "Frctlze", nullptr, run_fractalize},
    {"--clear-border", nullptr, "key 0", nullptr, run_clear_border},
    {"--river", "COL,ROW", "River, then the map at a grid point", check_grid_point, run_river},
    {"--lake", "COL,ROW", "Lake, then the map at a grid point", check_grid_point, run_lake},
    {"--sea-at", "COL,ROW", "Sea, then the map at a grid point", check_grid_point, run_sea_at},
    {"--tree-line-at", "COL,ROW", "Tree, then the map at a grid point", check_grid_point, run_tree_line_at},
    {"--snow-line-at", "COL,ROW", "Snow, then the map at a grid point", check_grid_point, run_snow_line_at},
    {"--enlarge", "COL,ROW,interpolate|duplicate", "Enlarg, the region's corner at a grid point", check_enlargement,
     run_enlarge},
    // view
    {"--camera", "X,Y,Z", "the camera X, Y and Z fields, in that order", check_triple, run_camera},
    {"--target", "X,Y,Z", "the target X, Y and Z fields, in that order", check_triple, run_target},
    {"--camera-at", "COL,ROW", "Camera, then the map at a grid point", check_grid_point, run_camera_at},
    {"--target-at", "COL,ROW", "Target, then the map at a grid point", check_grid_point, run_target_at},
    {"--distance", "R", "the dR field", check_int, run_distance},
    {"--offset", "DX,DY,DZ", "the dX, dY and dZ fields, in that order", check_triple, run_offset},
    {"--heading", "H", "the Heading field", check_int, run_heading},
    {"--pitch", "P", "the Pitch field", check_int, run_pitch},
    {"--bank", "K", "the Bank field", check_int, run_bank},
    {"--haze-from-view", nullptr, "the Haze button", nullptr, run_haze_from_view},
    // light
    {"--light", "N|E|S|W", "the light presets", check_light, run_light},
    {"--light-custom", "DX,DY", "Custom, the pointer clicked DX right of and DY below the dial's centre",
     check_dial_point, run_light_custom},
    // pictures
    {"--mode", "WxH", "GrMode: 320x200 (VGA), 640x400, 640x480, 800x600, 1024x768 (VESA)", check_mode, run_mode},
    {"--render", "FILE", "Render, then the picture as PCX (.pcx) or PNG (.png)", check_text, run_render},
    {"--script", "FILE", "Execute the script, with --frames", check_text, run_script},
    {"--frames", "BASE", "after --script: frames BASE00000.PCX... or one file BASE.ZAN, or a film: "
     "BASE.mp4 (H.264), BASE.webm (VP9), BASE.gif, BASE.png (BASE00000.png...)", check_text, run_frames},
    {"--fps", "N", "frames a second of the films that follow (25)", check_fps, run_fps},
    {"--smooth-path", "N KEYS.SCR OUT.SCR", "Smooth: a smooth flight through the frames of KEYS.SCR, N between each pair",
     check_between, nullptr, 2, run_smooth_path},
    {"--orbit", "N[,ANGLE] OUT.SCR", "Orbit: around the target, N frames a turn, ANGLE degrees (360)", check_orbit,
     nullptr, 1, run_orbit},
    {"--follow", "N[,CLEARANCE] OUT.SCR", "Follow: N frames over the target and on, CLEARANCE over the ground (100)",
     check_follow, nullptr, 1, run_follow},
    {"--contact-sheet", "FIRST,COUNT FILE.png", "COUNT landscape numbers from FIRST, seen from the camera, in one PNG",
     check_contact, nullptr, 1, run_contact_sheet},
};

}  // namespace

bool parse_import_window(const char* text, ImportWindow& window) {
    double v[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        v[i] = std::strtod(p, &end);
        // end == p means that no number was read. strtod also accepts "inf" and "nan", which are
        // refused here.
        if (end == p || !std::isfinite(v[i])) return false;
        // The first three numbers must be followed at once by a comma and the fourth by the end,
        // so "1,2,3" and "1,2,3,4,5" both fail.
        if (*end != (i < 3 ? ',' : '\0')) return false;
        p = end + 1;
    }
    // Filled before the last test, so a window with equal sides is stored although false is
    // returned; callers must not use it then. The corners may come in either order.
    window = {true, v[0], v[1], v[2], v[3]};
    return v[0] != v[2] && v[1] != v[3];
}

Result batch_render_picture(RenderedPicture& out) {
    // `out` is filled while the picture is still on the screen, and stays untouched if rendering
    // fails.
    return render_then([&out] {
        out.width = picture.width;
        out.height = picture.height;
        // Sized before the rows are read, since each row is written straight to its place, at y
        // times the width.
        out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
        for (int y = 0; y < out.height; ++y)
            picture_read_row(0, out.width, y, &out.pixels[static_cast<size_t>(y) * static_cast<size_t>(out.width)]);
        picture_get_palette(out.palette, 0, 256);
        return done();
    });
}

// The whole name must match, in exact case. The pointer leads into the static table, so it stays
// valid and isn't freed.
const BatchStepDef* batch_step(const char* name) {
    for (const BatchStepDef& d : step_defs)
        if (std::strcmp(d.name, name) == 0) return &d;
    return nullptr;
}

const BatchStepDef* batch_steps(size_t& count) {
    // Counted from the table itself, so a new row appears in the help without another change.
    count = sizeof step_defs / sizeof step_defs[0];
    return step_defs;
}

std::string batch_settings_help() {
    std::string text;
    char line[160];
    for (const SettingDef& d : setting_defs) {
        const std::string form = std::string(d.name) + "=" + d.form;
        // The form is padded to 40 columns to line up the second one; a longer form pushes it to
        // the right. A line over 159 characters would be cut and lose its line break.
        std::snprintf(line, sizeof line, "  %-40s %s\n", form.c_str(), d.control);
        text += line;
    }
    return text;
}
