// The commands of the panel as the command loop dispatches them: what each
// control sets and which recompute marks it makes stale, the one-shot map
// tools, Enlarg, Load DEM's follow-up, the vertical rescale, the GrMode
// fallback, an aborted render, the lens and the light.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "image/picture.h"
#include "support/harness.h"
#include "support/panel_screen.h"
#include "terrain/dem_file.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// Recompute marks as bits: shading, colours, cliffs, palette.
enum : int { S = 1, C = 2, K = 4, P = 8 };

// The value 256 marks a field as stale; any other value counts as current. With shading and
// palette stale and the rest current the result is 1 | 8 = 9, so one comparison with a case's
// marks catches a mark left unset as well as one set needlessly.
int stale_marks() {
    return (settings.shade_valid_step == 256 ? S : 0) | (settings.colour_valid_step == 256 ? C : 0) |
           (settings.cliff_valid_step == 256 ? K : 0) | (settings.palette_stale == 256 ? P : 0);
}

// The 8 only has to differ from 256, which stale_marks() looks for. Tests call this just before
// the command, so that marks found afterwards come from that command.
void all_marks_current() {
    settings.shade_valid_step = settings.colour_valid_step = settings.cliff_valid_step = 8;
    settings.palette_stale = 0;
}

int16_t page_button(Page p) {
    switch (p) {
        case Page::main: return id_page_main;
        case Page::lens: return id_page_lens;
        case Page::frac: return id_page_frac;
        case Page::light: return id_page_light;
    }
    // Reached only by a value outside the enumerators above; without it such a value would run off
    // the end of a function that must return something.
    return id_page_main;
}

// The height grid is made resident before the read, because grids.mount must not be used until
// then. Tests can therefore call this after any command.
int16_t mount_at(int row, int column) {
    make_mount_resident();
    return cell(grids.mount, row, column);
}

// Only the low byte of a colour cell is taken as the class, so a cell holding 0x0133 gives 0x33 =
// 51. Comparing the whole 16-bit cell would miss a class whose upper byte is in use.
int colour_class_at(int row, int column) {
    make_color_resident();
    return cell(grids.color, row, column) & 0xFF;
}

// Both ends belong to the range: 51 and 55 are water, 50 and 56 are not.
bool is_water_class(int c) { return c >= 51 && c <= 55; }

}  // namespace

// Fixture for tests that drive the command loop without a display. The helpers either queue
// pointer input for run_input() or hand a code straight to dispatch_event().
class Commands : public Headless {
protected:
    // The base set-up has to come first, since start() runs the program's own start-up on top of
    // it. Tests change the settings, grids and gadgets this leaves behind.
    void SetUp() override {
        Headless::SetUp();
        start();
    }
    // Polls and dispatches until the scripted input is used up.
    void run_input() {
        // The loop ends after eight rounds in a row that leave no input pending. The round that
        // takes the last input already counts as the first, so seven more follow, giving work that
        // is done on idle rounds a chance to finish. Input still pending sets the count back to 0.
        for (int idle = 0; idle < 8;) {
            int x = 0, y = 0;
            const int e = poll_event(x, y);
            dispatch_event(e, x, y);
            idle = host_pending_input() ? 0 : idle + 1;
        }
    }
    // Queues the click only; nothing happens until run_input() or a dispatched command reads it.
    // The point lies 3 pixels inside the gadget's upper left corner. A failed assertion here
    // leaves this helper, not the calling test.
    static void click_gadget(int16_t id) {
        const Gadget* g = panel_gadget(id);
        ASSERT_NE(g, nullptr);
        input_click(g->x + 3, g->y + 3);
    }
    // Switches the page by dispatching its button's code, so no pointer input is queued or used
    // up.
    static void show(Page p) { dispatch_event(page_button(p), 0, 0); }
    // Heights rising eastward (200 + column) with a 3 x 3 pit of height 50
    // around row 101, column 101.
    static void slope_with_pit() {
        // The slope makes a cell's height tell its column: column 20 is 220 high and column 200 is
        // 400, which the map tool cases rely on. The pit is lower than its surroundings on all
        // sides, so a lake has somewhere to collect.
        make_mount_resident();
        for (int r = 0; r < grid_side; ++r)
            for (int c = 0; c < grid_side; ++c) cell(grids.mount, r, c) = static_cast<int16_t>(200 + c);
        for (int r = 100; r <= 102; ++r)
            for (int c = 100; c <= 102; ++c) cell(grids.mount, r, c) = 50;
        // The heights were written directly into the grid, so the change has to be recorded by
        // hand. Colours and height range are then brought up to date before the map is drawn from
        // them; map_stale is set first so that draw_map() finds a map in need of drawing.
        grids.swap.mount_changed = 1;
        new_color();
        scan_height_range();
        settings.map_stale = 1;
        draw_map();
    }
    // Makes the landscape flat and updates the height range. Colours and map are left as they
    // were, unlike in slope_with_pit().
    static void fill(int16_t h) {
        make_mount_resident();
        for (int i = 0; i < grid_cells; ++i) grids.mount[i] = h;
        grids.swap.mount_changed = 1;
        scan_height_range();
    }
};

// ---------------------------------------------------------------------------
// Every control: the setting it changes and the marks it makes stale

TEST_F(Commands, EveryControlSetsItsSettingAndItsMarks) {
    using Get = int32_t (*)();
    // One command with its input, the exact set of marks it may make stale, and a function that
    // reads the outcome. The function returns a single int32_t, so cases that check two settings
    // pack them: 601 is light preset 6 with light_changed 1, and 505 is texture 5 in both places.
    struct Case {
        const char* what;
        int code;
        Page page;
        int32_t value;     // a numeric field's value, a toggle button's state
        const char* text;  // the VScale field's text
        int marks;
        Get result;
        int32_t want;
    };
    // Some outcomes need care. Haze keeps the magnitude, so -250 gives 250, while INT32_MIN has no
    // positive counterpart in 32 bits and must end at INT32_MAX. Random's number cannot be
    // predicted, so its case compares the setting with the field. The VScale case multiplies by
    // 1000 to compare a fraction as an integer.
    const Case cases[] = {
        // camera and landscape blocks
        {"Target tool", id_target, Page::main, 1, nullptr, 0, [] { return int32_t{loop.map_click_mode}; }, 1},
        {"Camera tool", id_camera, Page::main, 1, nullptr, 0, [] { return int32_t{loop.map_click_mode}; }, 2},
        {"Lake tool", id_lake, Page::main, 1, nullptr, 0, [] { return int32_t{loop.map_click_mode}; }, 3},
        {"River tool", id_river, Page::main, 1, nullptr, 0, [] { return int32_t{loop.map_click_mode}; }, 4},
        {"Tree tool", id_tree, Page::main, 1, nullptr, 0, [] { return int32_t{loop.map_click_mode}; }, 5},
        {"Snow tool", id_snow, Page::main, 1, nullptr, 0, [] { return int32_t{loop.map_click_mode}; }, 6},
        {"Sea tool", id_sea, Page::main, 1, nullptr, 0, [] { return int32_t{loop.map_click_mode}; }, 7},
        {"lock X", id_lock_x, Page::main, 1, nullptr, 0, [] { return settings.lock[0]; }, 1},
        {"lock Y", id_lock_y, Page::main, 1, nullptr, 0, [] { return settings.lock[1]; }, 1},
        {"lock Z", id_lock_z, Page::main, 1, nullptr, 0, [] { return settings.lock[2]; }, 1},
        {"bank", id_bank, Page::main, 7, nullptr, 0, [] { return int32_t{settings.bank}; }, 7},
        {"tree line", id_tree_line, Page::main, 300, nullptr, C | K | P, [] { return settings.tree_line; }, 300},
        {"snow line", id_snow_line, Page::main, 600, nullptr, C | K | P, [] { return settings.snow_line; }, 600},
        {"haze", id_haze, Page::main, -250, nullptr, P, [] { return settings.haze; }, 250},
        {"haze, most negative", id_haze, Page::main, INT32_MIN, nullptr, P, [] { return settings.haze; }, INT32_MAX},
        {"Haze button", id_haze_button, Page::main, 0, nullptr, P, [] { return int32_t{gadget_state(id_haze_button)}; }, 0},
        {"tree density", id_tree_density, Page::main, 80, nullptr, C | K | P, [] { return settings.tree_density; }, 80},
        {"colour dither", id_colour_dither, Page::main, 40, nullptr, C | K | P, [] { return settings.color_dither; }, 40},
        {"sea level 2", id_sea_level, Page::main, 2, nullptr, S | C | K | P, [] { return int32_t{mount_at(128, 128)}; }, 98},
        {"Wave", id_wave, Page::main, 1, nullptr, 0, [] { return settings.waves; }, 1},
        {"LckPal", id_lock_palette, Page::main, 1, nullptr, 0, [] { return settings.lock_palette; }, 1},
        {"Smooth", id_smooth, Page::main, 0, nullptr, S, [] { return int32_t{gadget_state(id_smooth)}; }, 0},
        {"Poly 1", id_poly1, Page::main, 1, nullptr, 0, [] { return settings.poly_step; }, 1},
        {"Poly 2", id_poly2, Page::main, 1, nullptr, 0, [] { return settings.poly_step; }, 2},
        {"Poly 4", id_poly4, Page::main, 1, nullptr, 0, [] { return settings.poly_step; }, 4},
        {"Poly 8", id_poly8, Page::main, 1, nullptr, 0, [] { return settings.poly_step; }, 8},
        {"VScale 2", id_vertical_scale, Page::main, 0, "2", S | P,
         [] { return static_cast<int32_t>(settings.applied_vertical_scale * 1000); }, 2000},
        // main page
        {"Blend", id_blend, Page::main, 1, nullptr, 0, [] { return settings.blend; }, 1},
        {"GShade", id_gshade, Page::main, 1, nullptr, S, [] { return settings.gshade; }, 1},
        {"texture O", id_texture_o, Page::main, 1, nullptr, 0, [] { return settings.texture[0] * 100 + settings.texture[1]; }, 0},
        {"texture L", id_texture_l, Page::main, 1, nullptr, 0, [] { return settings.texture[0] * 100 + settings.texture[1]; }, 505},
        {"texture M", id_texture_m, Page::main, 1, nullptr, 0, [] { return settings.texture[0] * 100 + settings.texture[1]; }, 606},
        {"texture H", id_texture_h, Page::main, 1, nullptr, 0, [] { return settings.texture[0] * 100 + settings.texture[1]; }, 707},
        {"Range", id_range, Page::main, 3, nullptr, 0, [] { return settings.render_range; }, 3},
        {"PDithr 0 asks nothing", id_pixel_dither, Page::main, 0, nullptr, 0,
         [] { return int32_t{settings.pixel_dither_type}; }, 2},
        // frac page
        {"FrDim", id_fractal_dimension, Page::frac, 150, nullptr, 0, [] { return settings.fractal_dimension; }, 150},
        {"Island", id_island, Page::frac, 1, nullptr, 0, [] { return settings.island; }, 1},
        {"fractal step 1", id_frac1, Page::frac, 1, nullptr, 0, [] { return settings.fractal_step; }, 1},
        {"fractal step 2", id_frac2, Page::frac, 1, nullptr, 0, [] { return settings.fractal_step; }, 2},
        {"fractal step 4", id_frac4, Page::frac, 1, nullptr, 0, [] { return settings.fractal_step; }, 4},
        {"fractal step 8", id_frac8, Page::frac, 1, nullptr, 0, [] { return settings.fractal_step; }, 8},
        {"landscape number", id_landscape_number, Page::frac, 7, nullptr, S | C | K | P,
         [] { return settings.landscape_number; }, 7},
        {"Random", id_random, Page::frac, 0, nullptr, S | C | K | P,
         [] { return int32_t{settings.landscape_number == gadget_value(id_landscape_number) && gadget_state(id_random) == 0}; }, 1},
        {"Frctlze", id_fractalize, Page::frac, 0, nullptr, S | C | K | P, [] { return int32_t{gadget_state(id_fractalize)}; }, 0},
        {"Stretch", id_stretch, Page::frac, 0, nullptr, S | C | K | P, [] { return int32_t{gadget_state(id_stretch)}; }, 0},
        // light page
        {"light N", id_light_n, Page::light, 1, nullptr, S | P, [] { return int32_t{settings.light_preset}; }, 1},
        {"Azimuth", id_azimuth, Page::light, 30, nullptr, S | P, [] { return int32_t{settings.light_preset} * 100 + settings.light_changed; }, 601},
        {"Declin", id_declination, Page::light, 60, nullptr, S | P, [] { return settings.light_declination; }, 60},
        {"Rough", id_roughness, Page::light, 60, nullptr, S, [] { return settings.roughness; }, 60},
        {"Exager", id_exaggerate, Page::light, 1, nullptr, S | P, [] { return settings.exaggerate; }, 1},
        {"Shadow", id_shadow, Page::light, 1, nullptr, S, [] { return settings.shadows; }, 1},
        // menus and keys
        {"ZANIM 320x200", id_mode_zanim, Page::main, 0, nullptr, 0, [] { return settings.output_kind; }, 3},
        {"VGA 320x200", id_mode_vga, Page::main, 0, nullptr, 0, [] { return settings.output_kind; }, 4},
        {"digit 0 clears the border", event_clear_border, Page::main, 0, nullptr, P, [] { return int32_t{mount_at(0, 5)}; }, 0},
    };
    // Settings and loop state are copied once after start-up and put back before each case. The
    // grids are not, so a case that changes the landscape passes it on to the cases below it, and
    // the order of the table matters for results read from cells.
    const Settings base = settings;
    const LoopState base_loop = loop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings = base;
        loop = base_loop;
        // The page is shown before the marks are cleared, so anything the page change itself does
        // to them is not charged to the command. It also comes before the gadget lookup, as the
        // control belongs to that page.
        show(c.page);
        all_marks_current();
        // Codes for which no gadget is found go straight to dispatch. For the others the input is
        // placed where the user's action would leave it: a number in the value, a button's
        // position in the state, and text cut to 16 characters plus the terminator.
        if (Gadget* g = panel_gadget(static_cast<int16_t>(c.code))) {
            if (g->kind == gadget_numeric) g->value = c.value;
            if (g->kind == gadget_button) g->state = static_cast<int16_t>(c.value);
            if (c.text) std::snprintf(g->text, 17, "%s", c.text);
        }
        dispatch_event(c.code, 0, 0);
        // Equality, not a test for single bits: a command that makes too much stale fails here
        // too.
        EXPECT_EQ(stale_marks(), c.marks);
        if (c.result) {
            EXPECT_EQ(c.result(), c.want);
        }
        // Each command has to give back the gadget locks it takes; one left over would carry into
        // the following cases.
        EXPECT_EQ(gadgets.lock_count, 0);
    }
}

TEST_F(Commands, CodesWithoutACommandCountAsIdle) {
    for (int code : {3, 4, 5, 6, 200}) {
        SCOPED_TRACE(code);
        // A fresh loop state drops the readout left by the previous code, so each code has to
        // bring it up by itself.
        loop = LoopState{};
        dispatch_event(code, 192, 288);  // over the map: the readout comes up
        EXPECT_EQ(loop.readout_active, 1);
        EXPECT_EQ(screen.pointer_shape, 1);  // the arrow, as for nothing at all
        // The same code at x = 500 is beside the map, and the readout has to go again. This shows
        // that the position decides, not the code.
        dispatch_event(code, 500, 288);
        EXPECT_EQ(loop.readout_active, 0);
    }
}

TEST_F(Commands, QuestionsAfterDrwTreAndPDithr) {
    struct Case {
        int16_t code;
        Page page;
        int answer_x;  // 20: the first button; the second ends at x = 368
        int16_t (*result)();
        int16_t want;
    };
    // Both questions have two buttons, and the chosen x decides which one is hit: 20 falls on the
    // first, 330 and 350 on the second. The answers are stored as 1 and 2.
    const Case cases[] = {
        {id_draw_trees, Page::main, 20, [] { return static_cast<int16_t>(settings.tree_type); }, 1},
        {id_draw_trees, Page::main, 350, [] { return static_cast<int16_t>(settings.tree_type); }, 2},  // "Oak"
        {id_pixel_dither, Page::main, 20, [] { return settings.pixel_dither_type; }, 1},   // "Ordered"
        {id_pixel_dither, Page::main, 330, [] { return settings.pixel_dither_type; }, 2},  // "Random"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer_x);
        // Zero is neither of the two answers, so a question that stores nothing cannot pass on a
        // value left from the case before.
        settings.tree_type = 0;
        settings.pixel_dither_type = 0;
        show(c.page);
        Gadget* g = panel_gadget(c.code);
        // State and value are both set, so the same lines serve the DrwTre button, which uses the
        // state, and the PDithr field, which uses the value. The 3 also differs from the 0 with
        // which PDithr asks nothing.
        g->state = 1;
        g->value = 3;
        // The answer is queued before the command is dispatched, because the question is asked and
        // answered inside dispatch_event(). Queued afterwards, it would come too late.
        input_click(c.answer_x, 85);
        dispatch_event(c.code, 0, 0);
        EXPECT_EQ(c.result(), c.want);
        // Nothing left in the queue shows that the question really came up and took the click.
        EXPECT_EQ(host_pending_input(), 0u);
        if (c.code == id_draw_trees) {
            EXPECT_EQ(settings.draw_trees, 1);
        } else {
            EXPECT_EQ(settings.pixel_dither, 3);
        }
    }
}

// ---------------------------------------------------------------------------
// View fields

TEST_F(Commands, ViewFieldsMoveTheCameraAndTheTarget) {
    // At the start the target lies 3000 north-south from the camera at equal height, which makes
    // the results easy to follow. Target and camera fields move their own point; distance and
    // delta fields move the camera and leave the target; heading and pitch move the target and
    // leave the camera.
    struct Case {
        const char* what;
        int16_t code;
        int32_t value;
        Point3 camera, target;
    };
    // From camera (1000, 2000, 500) and target (1000, 5000, 500).
    const Case cases[] = {
        {"target X", id_target_x, 4000, {1000, 2000, 500}, {4000, 5000, 500}},
        {"target Y", id_target_y, 3000, {1000, 2000, 500}, {1000, 3000, 500}},
        {"camera Z", id_camera_z, 800, {1000, 2000, 800}, {1000, 5000, 500}},
        {"dR", id_distance, 1500, {1000, 3500, 500}, {1000, 5000, 500}},
        {"dX", id_delta_x, 300, {700, 2000, 500}, {1000, 5000, 500}},
        {"dZ", id_delta_z, -200, {1000, 2000, 700}, {1000, 5000, 500}},
        {"dY far beyond", id_delta_y, INT32_MIN, {1000, INT32_MIN + 5000, 500}, {1000, 5000, 500}},
        {"heading 90", id_heading, 90, {1000, 2000, 500}, {4000, 2000, 500}},
        {"pitch 45", id_pitch, 45, {1000, 2000, 500}, {1000, 5000, 3500}},
    };
    // Traced: dR 1500 puts the camera at y = 5000 - 1500 = 3500, and dZ -200 puts it at z = 500 +
    // 200 = 700. dY INT32_MIN overflows and wraps to INT32_MIN + 5000. Heading 90 swings the 3000
    // onto x, giving 1000 + 3000 = 4000. Pitch 45 keeps the horizontal 3000 and raises the target
    // by as much, to 3500.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.camera = {1000, 2000, 500};
        settings.target = {1000, 5000, 500};
        // All fields are filled from the two points before one is altered. Otherwise the other
        // fields would still show the view of the previous case.
        load_all_fields();
        panel_gadget(c.code)->value = c.value;
        dispatch_event(c.code, 0, 0);
        EXPECT_EQ(settings.camera.x, c.camera.x);
        EXPECT_EQ(settings.camera.y, c.camera.y);
        EXPECT_EQ(settings.camera.z, c.camera.z);
        EXPECT_EQ(settings.target.x, c.target.x);
        EXPECT_EQ(settings.target.y, c.target.y);
        EXPECT_EQ(settings.target.z, c.target.z);
        // the fields show the points
        EXPECT_EQ(gadget_value(id_target_x), settings.target.x);
        EXPECT_EQ(gadget_value(id_target_z), settings.target.z);
    }
}

TEST_F(Commands, TypedViewFieldsShowWhatIsStoredAndTheDistancesFollow) {
    struct Case {
        int16_t field;
        const char* typed;  // Space clears the field first
        int16_t Settings::*angle;
        int16_t stored;
    };
    // The stored values follow from 450 - 360 = 90, -390 + 360 = -30 and 70000 - 65536 = 4464.
    // Heading and pitch are reduced by full turns, whereas the bank only loses what does not fit
    // in 16 bits.
    const Case cases[] = {
        {id_heading, " 450\r", &Settings::heading, 90},  // brought into -180..180, the target turns east
        {id_pitch, " -390\r", &Settings::pitch, -30},    // the target drops
        {id_bank, " 70000\r", &Settings::bank, 4464},    // a 16-bit bank
    };
    // What each field of the camera block shows, read off the screen.
    const auto shown = [](int16_t id) {
        const Gadget* g = panel_gadget(id);
        std::string t = text_at(g->x, g->y, g->width, colour_text);
        // Leading blanks are dropped because the number need not start at the field's left edge. A
        // field that shows nothing at all makes find_first_not_of() return npos, and substr() then
        // throws, which also fails the test.
        return t.substr(t.find_first_not_of(' '));
    };
    // The view is not reset between cases: pitch is typed on top of the view that the heading
    // left. The expected field contents are therefore worked out from the current points each
    // time, not from fixed numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        click_gadget(c.field);
        input_type(c.typed);
        run_input();
        EXPECT_EQ(settings.*c.angle, c.stored);
        const Point3 t = settings.target, k = settings.camera;
        // The differences are taken as double so that their squares cannot overflow; in 32 bits a
        // difference above 46340 would already be too large. The conversion to an integer further
        // down cuts the fraction off, so the distance is expected truncated, not rounded.
        const double dx = double(t.x) - k.x, dy = double(t.y) - k.y, dz = double(t.z) - k.z;
        const struct {
            int16_t id;
            int64_t value;
        } fields[] = {{id_heading, settings.heading}, {id_bank, settings.bank},
                      {id_pitch, settings.pitch},     {id_target_x, t.x},
                      {id_target_y, t.y},             {id_target_z, t.z},
                      {id_delta_x, t.x - k.x},        {id_delta_y, t.y - k.y},
                      {id_delta_z, t.z - k.z},        {id_distance, int64_t(std::sqrt(dx * dx + dy * dy + dz * dz))}};
        // Comparing text read off the screen catches a field that has the right value but was not
        // drawn again.
        for (const auto& f : fields) EXPECT_EQ(shown(f.id), std::to_string(f.value)) << "field " << f.id;
    }
}

// ---------------------------------------------------------------------------
// Map tools

TEST_F(Commands, MapToolsActOnceAndReleaseTheirButton) {
    // A tool's button, the click mode it selects, the cell to click and a check of the effect on
    // the landscape or settings.
    struct Case {
        const char* what;
        int16_t button;
        int16_t mode;
        int column, row;
        bool (*done)();
    };
    // Sea at column 20 takes the height 220 there as the new zero: that cell becomes 0 and column
    // 200 becomes 400 - 220 = 180. Tree and Snow take the clicked height as their line, 220 and
    // 400. Lake is set into the pit and River on the open slope, and both must leave water at the
    // clicked cell.
    const Case cases[] = {
        {"Sea", id_sea, 7, 20, 20,
         [] { return mount_at(20, 20) == 0 && mount_at(20, 200) == 180 && settings.sea_level == 0; }},
        {"Tree", id_tree, 5, 20, 20, [] { return settings.tree_line == 220; }},
        {"Snow", id_snow, 6, 200, 20, [] { return settings.snow_line == 400; }},
        {"Lake", id_lake, 3, 101, 101, [] { return is_water_class(colour_class_at(101, 101)); }},
        {"River", id_river, 4, 150, 150, [] { return is_water_class(colour_class_at(150, 150)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The landscape is rebuilt for each case, since Sea lowers the heights and Lake and River
        // change colours that the next case would otherwise inherit.
        slope_with_pit();
        // -1 is not a height on this slope, so a line equal to the clicked height must have been
        // set by the click.
        settings.tree_line = settings.snow_line = -1;
        click_gadget(c.button);
        run_input();
        // Without the tool chosen the rest of the case would mean nothing, so this check stops the
        // test.
        ASSERT_EQ(loop.map_click_mode, c.mode);
        EXPECT_EQ(gadget_state(c.button), 1);
        // Only Tree, Snow and Sea, modes 5 to 7, go through the click beside the landscape; Lake
        // and River skip it.
        if (c.mode >= 5) {
            // beside the landscape the tool stays chosen and nothing changes
            input_click(40, 300);
            run_input();
            EXPECT_EQ(loop.map_click_mode, c.mode);
            EXPECT_EQ(gadget_state(c.button), 1);
            EXPECT_EQ(mount_at(20, 20), 220);
        }
        // Cleared after the tool was chosen, so the palette mark checked below can only come from
        // the click on the map.
        all_marks_current();
        input_click(map_x(c.column), map_y(c.row));
        run_input();
        EXPECT_TRUE(c.done());
        EXPECT_EQ(loop.map_click_mode, 0);
        EXPECT_EQ(gadget_state(c.button), 0);
        // Only the palette bit is tested, because it is the one asked of all five tools; the other
        // marks are left open.
        EXPECT_TRUE(stale_marks() & P);
        EXPECT_EQ(gadgets.lock_count, 0);
        EXPECT_EQ(settings.map_stale, 0);  // the map was drawn again

        // a second click does nothing
        make_mount_resident();
        // Copies are needed because the grid itself may change under the second click. Each grid
        // is made resident before it is copied and again before it is compared, since commands
        // have run in between.
        const std::vector<int16_t> mount(grids.mount, grids.mount + grid_cells);
        make_color_resident();
        const std::vector<int16_t> color(grids.color, grids.color + grid_cells);
        const int32_t tree = settings.tree_line, snow = settings.snow_line;
        // One column further east, so a tool still active would show: Tree, for instance, would
        // move its line from 220 to 221. Clicking the same cell again could hide that by setting
        // the same value.
        input_click(map_x(c.column + 1), map_y(c.row));
        run_input();
        make_mount_resident();
        EXPECT_TRUE(std::equal(mount.begin(), mount.end(), grids.mount));
        make_color_resident();
        EXPECT_TRUE(std::equal(color.begin(), color.end(), grids.color));
        EXPECT_EQ(settings.tree_line, tree);
        EXPECT_EQ(settings.snow_line, snow);
    }
}

// Marking the region with the pointer, then the fill question.
TEST_F(Commands, EnlargThroughThePointerAndTheFillQuestion) {
    struct Case {
        const char* what;
        int answer_x;
        int16_t row100[6];  // columns 0..5 of row 100 afterwards
    };
    // Column 20 is 30 high, doubled 60. Interpolate fills the gaps, giving 60, 61, 62 and so on;
    // Duplicate repeats, giving 60, 60, 62, 62. Lowering by 59 brings the lowest cell to 1 and
    // yields the rows listed here.
    const Case cases[] = {
        {"Interpolate", 20, {1, 2, 3, 4, 5, 6}},
        {"Duplicate", 300, {1, 1, 3, 3, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // heights 10 + column; the region's corner at column 20, row 30
        make_mount_resident();
        for (int r = 0; r < grid_side; ++r)
            for (int col = 0; col < grid_side; ++col) cell(grids.mount, r, col) = static_cast<int16_t>(10 + col);
        grids.swap.mount_changed = 1;
        scan_height_range();
        all_marks_current();
        // Both flags are set beforehand so that their clearing is visible: colours and shades
        // loaded from a file no longer fit the enlarged heights.
        settings.colours_from_file = settings.shades_from_file = 1;
        // Three inputs are queued in the order in which they are read: the button, the corner of
        // the region on the map, and the answer to the fill question. A single run_input() then
        // works through them.
        click_gadget(id_enlarge);
        input_click(map_x(20), map_y(30));
        input_click(c.answer_x, 85);
        run_input();
        // doubled from column 20 on (60 + column), then lowered so that the
        // lowest cell is 1
        for (int col = 0; col < 6; ++col) EXPECT_EQ(mount_at(100, col), c.row100[col]) << col;
        // The far column is the same for both answers: 60 + 256 = 316, less 59, is 257. It shows
        // that the region was stretched over the full width.
        EXPECT_EQ(mount_at(0, 256), 257);
        EXPECT_EQ(grids.range.lowest, 1);
        EXPECT_EQ(settings.sea_level, 0);
        EXPECT_EQ(gadget_state(id_enlarge), 0);
        EXPECT_EQ(stale_marks(), S | C | K | P);
        EXPECT_EQ(settings.colours_from_file + settings.shades_from_file, 0);
        EXPECT_EQ(settings.camera.y, 7680);  // the view of a new landscape
        EXPECT_EQ(settings.camera.z, grids.range.highest);
        EXPECT_EQ(settings.target.z, grids.range.lowest);
        EXPECT_EQ(screen.xor_rect[0], -1);  // the region marker is gone
        EXPECT_EQ(gadgets.lock_count, 0);
    }
}

// ---------------------------------------------------------------------------
// Load DEM and the vertical scale

TEST_F(Commands, LoadDemTakesTheFilesVerticalScale) {
    struct Case {
        const char* what;
        float stored, want;
        const char* shown;
    };
    // A finite scale other than zero is taken as stored, even a negative one. Zero, NaN and
    // infinity fall back to 1, as no usable scale can be read from them. The shown text always has
    // six decimals.
    const Case cases[] = {
        {"stored", 2.5f, 2.5f, "2.500000"},
        {"not stored", 0.0f, 1.0f, "1.000000"},
        {"negative", -3.0f, -3.0f, "-3.000000"},
        {"no number", std::numeric_limits<float>::quiet_NaN(), 1.0f, "1.000000"},
        {"infinite", std::numeric_limits<float>::infinity(), 1.0f, "1.000000"},
    };
    answer_on_screen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        command_generate(5);
        // Set after generating and before saving, so that save_dem() writes this case's scale
        // together with the landscape. Its result code 1 stands for success.
        settings.vertical_scale = c.stored;  // written into the file's header
        ASSERT_EQ(save_dem(path("L.DEM").c_str()).code, 1);
        // A different landscape takes the place of the saved one, so loading has something to
        // replace.
        command_generate(6);  // something else in between
        settings.map_stale = 0;
        settings.palette_stale = 0;
        // The requester starts with this directory and name, so one click on its OK is enough and
        // no file name has to be typed.
        std::snprintf(dem_choice.dir, sizeof dem_choice.dir, "%s", dir.c_str());
        std::snprintf(dem_choice.name, sizeof dem_choice.name, "%s", "L.DEM");
        input_click(20, 55);  // the requester's OK
        dispatch_event(id_load_dem, 0, 0);
        EXPECT_EQ(host_pending_input(), 0u);
        EXPECT_EQ(settings.vertical_scale, c.want);
        EXPECT_EQ(settings.applied_vertical_scale, c.want);
        EXPECT_STREQ(gadget_text(id_vertical_scale), c.shown);
        EXPECT_EQ(settings.sea_level, grids.range.lowest - 1);
        EXPECT_EQ(settings.camera.z, grids.range.highest);
        // It was cleared before the load, so 256 here comes from the load itself: the palette has
        // to be worked out again for the new heights.
        EXPECT_EQ(settings.palette_stale, 256);
        EXPECT_EQ(grids.swap.mount_changed, 1);
        EXPECT_EQ(settings.map_stale, 0);  // recomputed and drawn
        EXPECT_EQ(gadget_value(id_sea_level), settings.sea_level);
    }
}

TEST_F(Commands, RescaleKeepsCameraAndTargetAtTheirRelativeHeights) {
    struct Case {
        const char* what;
        int16_t low, high;  // the landscape: all low, one cell high
        const char* text;
        int32_t target_z, camera_z;        // before
        int32_t new_low, new_high;         // after
        int32_t new_target_z, new_camera_z;
    };
    // A point keeps its fraction of the height range. Target 600 in 100..1100 is half way up, so
    // in 200..2200 it goes to 200 + 1000 = 1200. Camera 1600 is at 1.5 times the range and goes to
    // 200 + 3000 = 3200. A flat landscape has no range to divide by; both points then end at its
    // new height, 1000.
    const Case cases[] = {
        {"doubled", 100, 1100, "2", 600, 1600, 200, 2200, 1200, 3200},
        {"halved", 100, 1100, "0.5", 600, 1600, 50, 550, 300, 800},
        {"flat", 500, 500, "2", 500, 1500, 1000, 1000, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Typed and applied scale both start at 1, so the typed text is the whole factor of the
        // case and nothing from the previous rescale enters it.
        settings.vertical_scale = settings.applied_vertical_scale = 1.0f;
        fill(c.low);
        make_mount_resident();
        cell(grids.mount, 10, 10) = c.high;
        // fill() has already scanned the range, but the single high cell was written after that.
        // Without a second scan the highest point would still equal the low height.
        scan_height_range();
        settings.camera = {3840, 7680, c.camera_z};
        settings.target = {3840, 0, c.target_z};
        all_marks_current();
        // The command reads the text of the field, so the text is set and not a number. 17 bytes
        // are 16 characters and the terminator.
        std::snprintf(gadget_text(id_vertical_scale), 17, "%s", c.text);
        dispatch_event(id_vertical_scale, 0, 0);
        EXPECT_EQ(grids.range.lowest, c.new_low);
        EXPECT_EQ(grids.range.highest, c.new_high);
        EXPECT_EQ(settings.target.z, c.new_target_z);
        EXPECT_EQ(settings.camera.z, c.new_camera_z);
        EXPECT_EQ(settings.sea_level, c.new_low - 1);
        EXPECT_FLOAT_EQ(settings.applied_vertical_scale, settings.vertical_scale);
        EXPECT_EQ(stale_marks(), S | P);  // the colours stay valid
        EXPECT_EQ(gadget_value(id_camera_z), c.new_camera_z);
        // the angles follow the new heights
        const Point3 cam = settings.camera, tgt = settings.target;
        // Setting the target to where it already is moves nothing but works the angles out afresh.
        // The pitch field must agree with them, and the camera must stay where it was.
        set_target(tgt.x, tgt.y, tgt.z);
        EXPECT_EQ(settings.camera.z, cam.z);
        EXPECT_EQ(gadget_value(id_pitch), settings.pitch);
    }
}

// ---------------------------------------------------------------------------
// GrMode menu

TEST_F(Commands, GrModeFallsBackToVgaWhenAVesaModeIsMissing) {
    // Choose item k of the GrMode menu (title at 184, 6; items from y = 30).
    auto choose = [&](int k) {
        // Works the menu as a user would: press on the title, drag, release. Items are 16 pixels
        // high and the 8 aims at the middle, so item 2 is hit at y = 30 + 32 + 8 = 70.
        input_move(190, 10);
        input_press();
        input_move(190, 30 + 16 * k + 8);
        input_release();
        run_input();
    };
    const MenuItem* items = panel_gadget(5)->items;
    auto marked = [&] {
        // Returns the index of the single marked item, -1 when none is marked and 99 when several
        // are. A mark left behind on the old item therefore fails the comparison too.
        int m = -1;
        for (int i = 0; i < 6; ++i)
            if (items[i].state) m = m < 0 ? i : 99;
        return m;
    };
    struct Case {
        const char* message;
        int item;
    };
    const Case cases[] = {
        {"VESA mode 640x400 not available!", 2},
        {"VESA mode 640x480 not available!", 3},
        {"VESA mode 800x600 not available!", 4},
        {"VESA mode 1024x768 not available!", 5},
    };
    // 0x1E is binary 11110, bits 1 to 4. Menu items 2 to 5 use these drivers, each one less than
    // its item number, so all four entries below are unavailable. The new configuration counts
    // only once host_reconfigure() has been called.
    config.vesa_modes_missing = 0x1E;  // drivers 1..4
    host_reconfigure(config);
    answer_at_once();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Starting from ZANIM makes the fallback visible: the mark has to move from item 1 to item
        // 0 and the output kind from 3 to 4. Starting from VGA, a command that did nothing would
        // pass.
        choose(1);  // "ZANIM 320x200" first
        ASSERT_EQ(marked(), 1);
        ASSERT_EQ(settings.output_kind, 3);
        // The message is cleared so that one from the case before cannot stand in for the expected
        // one.
        answers.last_message.clear();
        choose(c.item);
        EXPECT_EQ(answers.last_message, c.message);
        EXPECT_EQ(marked(), 0);  // "VGA   320x200"
        EXPECT_EQ(picture.index, 0);
        EXPECT_EQ(settings.output_kind, 4);
    }
    // a mode the adapter has keeps its mark
    config.vesa_modes_missing = 0;
    host_reconfigure(config);
    answers.last_message.clear();
    // Item 3 belongs to driver 2, which is why picture.index becomes 2. The output kind stays 4,
    // as for plain VGA.
    choose(3);
    EXPECT_EQ(answers.last_message, "");
    EXPECT_EQ(marked(), 3);
    EXPECT_EQ(picture.index, 2);
    EXPECT_EQ(settings.output_kind, 4);
}

// ---------------------------------------------------------------------------
// Render

TEST_F(Commands, RenderAbortedDuringShadingStaysOnThePanel) {
    fill(300);
    plot_pixel(10, 470, 5);  // a panel redraw would paint the background here
    // Stale shading forces Render to shade first, and that is the stage at which Esc is meant to
    // stop it. With valid shading it could go on to the picture itself.
    settings.shade_valid_step = 256;
    // Queued before the command, since Render runs to its end or abort inside dispatch_event().
    input_key(key_esc);
    dispatch_event(id_render, 0, 0);
    EXPECT_EQ(host_video().mode, panel_mode);
    EXPECT_EQ(read_pixel(10, 470), 5);  // the panel was never left
    // An abort at this stage must leave no temporary file behind.
    EXPECT_FALSE(file_exists(path("ZELTA.TMP")));
    // Shading that was broken off must stay stale, or the next Render would use incomplete shades.
    EXPECT_EQ(settings.shade_valid_step, 256);
    EXPECT_EQ(gadget_state(id_render), 0);
    EXPECT_EQ(gadgets.lock_count, 0);
    // Each hiding of the pointer has to be matched by a showing, also on the way out through the
    // abort.
    EXPECT_EQ(host_mouse_hide_count(), 0);
}

// ---------------------------------------------------------------------------
// Lens and light

TEST_F(Commands, LensCommands) {
    struct Case {
        int16_t code;
        int32_t value;
        int16_t lens;
        int16_t wide, zoom;
    };
    // Zoom and Wide set fixed factors, 32 and 16, whatever the field holds. A typed factor is
    // limited to 1..32767: -5 becomes 1, and 100000 becomes 32767 instead of wrapping round to a
    // negative number.
    const Case cases[] = {
        {id_zoom, 0, 32, 0, 1},  {id_wide, 0, 16, 1, 0},        {id_lens, 20, 20, 0, 0},
        {id_lens, -5, 1, 0, 0},  {id_lens, 100000, 32767, 0, 0},  // a 16-bit factor
    };
    show(Page::lens);
    // The cases build on each other: the typed 20 follows Wide, so both buttons being off
    // afterwards shows that typing a factor releases the button that was on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // For Zoom and Wide this puts 0 into the field, so the factor read from it later must have
        // been written by the command.
        panel_gadget(id_lens)->value = c.value;
        dispatch_event(c.code, 0, 0);
        EXPECT_EQ(settings.lens[0], c.lens);
        EXPECT_EQ(settings.lens[1], c.lens);
        EXPECT_EQ(gadget_value(id_lens), c.lens);
        EXPECT_EQ(gadget_state(id_wide), c.wide);
        EXPECT_EQ(gadget_state(id_zoom), c.zoom);
    }
}

TEST_F(Commands, LightPresetsAndTypedAngles) {
    struct Case {
        const char* what;
        int16_t code;
        int32_t azimuth, declination;  // typed (Azimuth and Declin fields)
        int16_t preset;
        float x, y, z;
        int32_t want_azimuth, want_declination;
        int16_t button_on;  // 0: none of N, S, E, W
        int line_x, line_y;
    };
    // Azimuth 0 points south and 90 west. Azimuth 30 at 45 gives x = -sin 30 * cos 45 = -0.354, y
    // = cos 30 * cos 45 = 0.612 and z = sin 45 = 0.707. The presets use the rounded 0.7 and 0.71.
    // Typed angles that match a preset, such as 90 at 45, light its button but still count as
    // preset 6.
    const Case cases[] = {
        {"N", id_light_n, 0, 0, 1, 0.0f, -0.7f, 0.71f, 180, 45, id_light_n, 192, 198},
        {"S", id_light_s, 0, 0, 2, 0.0f, 0.7f, 0.71f, 0, 45, id_light_s, 192, 378},
        {"E", id_light_e, 0, 0, 3, 0.7f, 0.0f, 0.71f, -90, 45, id_light_e, 282, 288},
        {"W", id_light_w, 0, 0, 4, -0.7f, 0.0f, 0.71f, 90, 45, id_light_w, 102, 288},
        {"azimuth 90 at 45", id_azimuth, 90, 45, 6, -0.70710677f, 0.0f, 0.70710677f, 90, 45, id_light_w, 102, 288},
        {"azimuth 30 at 45", id_azimuth, 30, 45, 6, -0.35355338f, 0.61237244f, 0.70710677f, 30, 45, 0, 148, 365},
        {"declination 0", id_declination, 0, 0, 6, 0.0f, 1.0f, 0.0f, 0, 0, 0, 192, 416},
    };
    show(Page::light);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that a 1 afterwards comes from this command; the four presets have to leave
        // it at 0.
        settings.light_changed = 0;
        panel_gadget(id_azimuth)->value = c.azimuth;
        panel_gadget(id_declination)->value = c.declination;
        settings.light_azimuth = c.azimuth;  // the other field's setting as typed before
        settings.light_declination = c.declination;
        // The command is dispatched without a click, so nothing has switched the other three
        // buttons off. This is done by hand for the preset cases; the Azimuth and Declin cases
        // leave the buttons as they are and the command must set them.
        if (Gadget* g = panel_gadget(c.code); g->kind == gadget_button) {
            // as the radio group leaves it
            for (int16_t id : {id_light_n, id_light_s, id_light_e, id_light_w}) panel_gadget(id)->state = 0;
            g->state = 1;
        }
        dispatch_event(c.code, 0, 0);
        EXPECT_EQ(settings.light_preset, c.preset);
        EXPECT_NEAR(settings.light_direction[0], c.x, 1e-6);
        EXPECT_NEAR(settings.light_direction[1], c.y, 1e-6);
        EXPECT_NEAR(settings.light_direction[2], c.z, 1e-6);
        EXPECT_EQ(settings.light_azimuth, c.want_azimuth);
        EXPECT_EQ(settings.light_declination, c.want_declination);
        EXPECT_EQ(gadget_value(id_azimuth), c.want_azimuth);
        EXPECT_EQ(settings.light_changed, c.preset == 6 ? 1 : 0);
        // At most one button may be on. Declination 0 at azimuth 0 points south like S but is not
        // at 45 degrees, so none lights up.
        for (int16_t id : {id_light_n, id_light_s, id_light_e, id_light_w})
            EXPECT_EQ(gadget_state(id), id == c.button_on ? 1 : 0) << id;
        EXPECT_TRUE(view_state.line_drawn);
        // The line runs from the dial's centre at (192, 288) with the light's horizontal part: E
        // with x = 0.7 ends 90 pixels east, at 282.
        EXPECT_EQ(view_state.line_x, c.line_x);
        EXPECT_EQ(view_state.line_y, c.line_y);
    }
}

TEST_F(Commands, LightDialAndCustomChoiceWithThePointer) {
    input_click(panel_gadget(id_page_light)->x + 3, panel_gadget(id_page_light)->y + 3);
    run_input();
    ASSERT_TRUE(page_shown(Page::light));
    // the five circles (west of the centre: the line of light from the east
    // runs the other way) and their labels on text row 18
    for (int r : {128, 110, 90, 64, 33}) EXPECT_EQ(read_pixel(static_cast<int16_t>(192 - r), 288), 0) << r;
    EXPECT_EQ(read_pixel(192, 288 - 128), 0);
    bool label_drawn = false;
    // Text row 18 covers y = 18 * 16 = 288 to 303, and column 39 covers x = 312 to 319. One pixel
    // in colour 14 within that cell is enough; the shape of the digit is not checked.
    for (int y = 288; y < 304; ++y)
        for (int x = 8 * 39; x < 8 * 40; ++x) label_drawn |= read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) == 14;
    EXPECT_TRUE(label_drawn);  // "0" at column 39
    EXPECT_TRUE(view_state.line_drawn);  // the line of the current direction

    struct Case {
        const char* what;
        int x, y;  // where the pointer is clicked
        int a, b;  // the line's end relative to the dial's centre
        float dx, dy, dz;
        int32_t azimuth, declination;
    };
    // A click outside the dial is drawn in to the rim, 128 pixels from the centre. For the line
    // end (90, 90) the horizontal parts are 90 / 128 = 0.703 each, which leaves sqrt(1 - 2 *
    // 0.4944) = 0.106 for the height and a declination of about 6 degrees. At the centre nothing
    // is horizontal, so the height is 1 and the declination 90.
    const Case cases[] = {
        {"centre: light from above", 192, 288, 0, 0, 0.0f, 0.0f, 1.0f, 0, 90},
        {"far east: on the horizon", 450, 288, 128, 0, 1.0f, 0.0f, 0.0f, -90, 0},
        {"south-east beyond the rim", 392, 479, 90, 90, 90.0f / 128, 90.0f / 128, 0.10597390f, -45, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        all_marks_current();
        settings.light_changed = 0;
        // The first click chooses Custom, the second picks the direction on the dial. Both are
        // queued together and read in this order.
        click_gadget(id_custom);
        input_click(c.x, c.y);
        run_input();
        EXPECT_EQ(view_state.line_x, 192 + c.a);
        EXPECT_EQ(view_state.line_y, 288 + c.b);
        EXPECT_NEAR(settings.light_direction[0], c.dx, 1e-6);
        EXPECT_NEAR(settings.light_direction[1], c.dy, 1e-6);
        EXPECT_NEAR(settings.light_direction[2], c.dz, 1e-6);
        EXPECT_EQ(settings.light_declination, c.declination);
        EXPECT_EQ(settings.light_azimuth, c.azimuth);
        EXPECT_EQ(settings.light_preset, 6);
        EXPECT_EQ(settings.light_changed, 1);
        EXPECT_EQ(stale_marks(), S | P);
        // Custom works once per choice: its button is released after the pick, so each case has to
        // click it again.
        EXPECT_EQ(gadget_state(id_custom), 0);
        EXPECT_EQ(gadgets.lock_count, 0);
        EXPECT_EQ(gadget_value(id_declination), c.declination);
    }
}

// A map redraw covers the light line; the next line must not leave the
// old one behind.
TEST_F(Commands, LightLineAfterAMapRedrawLeavesNoTrace) {
    show(Page::light);
    dispatch_event(id_light_n, 0, 0);  // line to (192, 198)
    draw_map();
    // Read after the redraw and before the next line, so both are bare map pixels. (192, 230) lies
    // on the line to the north and (192, 340) on the one to the south.
    const int north = read_pixel(192, 230), south = read_pixel(192, 340);
    dispatch_event(id_light_s, 0, 0);  // line to (192, 378)
    EXPECT_EQ(read_pixel(192, 230), north);       // no old line put back
    // The line is drawn by inverting the four colour bits, so drawing it twice restores what was
    // below. Once the map has covered the old line, taking it away in the same manner would draw
    // it afresh, and the pixel to the north would differ.
    EXPECT_EQ(read_pixel(192, 340), south ^ 15);  // the new one over the map
    EXPECT_EQ(view_state.line_y, 378);
}
