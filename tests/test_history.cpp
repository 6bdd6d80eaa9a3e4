// Undo and redo through scripted input: each kind of command undone gives
// the render of before it byte for byte and redone the render after it;
// the history's limits; files dropped on the window; the window title.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/history.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "script/script.h"
#include "support/harness.h"
#include "support/panel_screen.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

void click_gadget(int16_t id) {
    const Gadget* g = panel_gadget(id);
    ASSERT_NE(g, nullptr);
    input_click(g->x + 3, g->y + 3);
}

// A field: clicked, cleared with Space, typed into, Enter.
void type_into(int16_t id, const char* text) {
    click_gadget(id);
    input_key(key_space);
    input_type(text);
    input_type("\r");
}

std::vector<int16_t> mount_now() {
    std::vector<int16_t> m(grid_cells);
    EXPECT_TRUE(read_grid_copy(slot_mount, m.data()));
    return m;
}

// Item `item` of the menu whose title starts at x: pressed on the title,
// dragged to the item, released.
void pick_menu(int x, int item) {
    input_move(x + 4, 9);
    input_press();
    input_move(x + 8, 30 + 16 * item + 8);
    input_move(x + 8, 30 + 16 * item + 8);
    input_release();
}

std::string status_text() { return text_at(120, 80, 20, colour_text); }

}  // namespace

class History : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        answer_on_screen();
    }
    // Polls and dispatches until the scripted input is used up.
    static void run_input() {
        for (int idle = 0; idle < 8;) {
            int x = 0, y = 0;
            const int e = next_event(x, y);
            dispatch_event(e, x, y);
            idle = host_pending_input() || host_drop_pending() ? 0 : idle + 1;
        }
    }
    static void show(int16_t page) {
        click_gadget(page);
        run_input();
    }
    // The picture a render leaves, as its file.
    std::vector<uint8_t> render() {
        EXPECT_EQ(render_picture(false), 1);
        return read_file(temp_paths.picture);
    }
    // A key, the pointer kept off the map so that its readout leaves the
    // status line alone.
    static void key(uint16_t code) {
        input_move(600, 150);
        run_input();
        input_key(code);
        run_input();
    }
};

// ---------------------------------------------------------------------------
// Every kind of command: undone, the render is that of before it; redone,
// that of after it

TEST_F(History, UndoGivesTheRenderOfBeforeAndRedoTheRenderOfAfter) {
    command_generate(3);
    ASSERT_EQ(save_dem(path("THREE.DEM").c_str()).code, 1);
    const ColourTable colours = colour_table;
    colour_table.entry[class_sky] = ColourEntry{0, 0, 200, 0};
    ASSERT_EQ(save_colour_map(path("GREEN.MAP").c_str()).code, 1);
    colour_table = colours;
    command_generate(7);
    struct Case {
        const char* name;  // as the status line gives it
        int16_t page;
        std::function<void()> act;  // the scripted input of the command
        bool shows = true;          // the render changes
    };
    const Case cases[] = {
        {"Smooth", id_page_main, [] { click_gadget(id_smooth); }},
        {"River", id_page_main, [] {  // one cell wide: it need not meet the cells Poly 8 draws
             click_gadget(id_river);
             input_click(map_x(grids.range.highest_column), map_y(grids.range.highest_row));
         }, false},
        {"Lake", id_page_main, [] { click_gadget(id_lake); input_click(map_x(60), map_y(60)); }},
        {"Sea", id_page_main, [] { click_gadget(id_sea); input_click(map_x(128), map_y(128)); }},
        {"Enlarg", id_page_main, [] {
             click_gadget(id_enlarge);
             input_click(map_x(40), map_y(40));
             input_click(20, 85);  // Interpolate
         }},
        {"Random", id_page_frac, [] { click_gadget(id_random); }},
        {"Island", id_page_frac, [] { click_gadget(id_island); }, false},
        {"Frctlze", id_page_frac, [] { click_gadget(id_fractalize); }},
        {"Stretch", id_page_frac, [] { click_gadget(id_stretch); }},
        {"Load DEM", id_page_main, [this] {
             std::snprintf(dem_choice.dir, sizeof dem_choice.dir, "%s/", dir.c_str());
             std::snprintf(dem_choice.name, sizeof dem_choice.name, "THREE.DEM");
             pick_menu(72, 0);  // Load, "Load DEM"
             input_click(20, 55);  // the requester's OK
         }},
        {"Load CMAP", id_page_main, [this] {
             std::snprintf(colour_map_choice.dir, sizeof colour_map_choice.dir, "%s/", dir.c_str());
             std::snprintf(colour_map_choice.name, sizeof colour_map_choice.name, "GREEN.MAP");
             pick_menu(72, 1);  // Load, "Load CMAP"
             input_click(20, 55);
         }},
        {"Pic to heights", id_page_main, [] {
             input_key(key_digit_8);
             input_click(20, 84);  // Intensity
         }},
        {"CMap", id_page_main, [] {
             click_gadget(id_colour_map);
             const int red = colour_table.entry[class_sky].red;  // the sky's red slider up by 60
             input_move(16 + 8, 110 + 259 - red + 6);
             input_press();
             input_move(16 + 8, 110 + 259 - red - 60 + 6);
             input_release();
             input_click(20, 52);  // Accept
         }},
        {"Clear border", id_page_main, [] { input_key(key_digit_0); }},
        {"TreDns", id_page_main, [] { type_into(id_tree_density, "200"); }},
        {"VScale", id_page_main, [] { type_into(id_vertical_scale, "1.5"); }},
        {"Rough", id_page_light, [] { type_into(id_roughness, "90"); }},
        {"GShade", id_page_main, [] { click_gadget(id_gshade); }},
        {"Shadow", id_page_light, [] { click_gadget(id_shadow); }},
        {"Light", id_page_light, [] { click_gadget(id_light_n); }},
        {"Poly", id_page_main, [] { click_gadget(id_poly4); }},
        {"Zoom", id_page_lens, [] { click_gadget(id_zoom); }},
        {"Camera", id_page_main, [] { click_gadget(id_camera); input_click(map_x(30), map_y(200)); }},
        {"Target", id_page_main, [] { click_gadget(id_target); input_click(map_x(200), map_y(20)); }},
        {"Heading", id_page_main, [] { type_into(id_heading, "45"); }},
        {"Custom", id_page_light, [] { click_gadget(id_custom); input_click(250, 250); }},
    };
    // A picture to turn into heights.
    ASSERT_EQ(render_picture(false), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = render();
        show(c.page);
        c.act();
        run_input();
        ASSERT_EQ(host_pending_input(), 0u);
        const std::vector<uint8_t> after = render();
        if (c.shows) {
            EXPECT_NE(after, before) << "the command changed nothing that shows";
        }
        EXPECT_EQ(project_unsaved(), std::strcmp(c.name, "Load DEM") != 0);
        key(key_ctrl_z);
        EXPECT_EQ(status_text(), std::string("Undo: ") + c.name + std::string(14 - std::strlen(c.name), ' '));
        EXPECT_TRUE(render() == before) << "undone";
        key(c.page == id_page_light ? host_key_ctrl_shift_z : key_ctrl_y);
        EXPECT_EQ(status_text().substr(0, 6), "Redo: ");
        EXPECT_TRUE(render() == after) << "redone";
        // and back once more, by the Project menu this time
        pick_menu(8, 4);  // Project, "Undo"
        run_input();
        EXPECT_TRUE(render() == before) << "undone again";
        pick_menu(8, 5);  // "Redo"
        run_input();
        EXPECT_TRUE(render() == after) << "redone again";
    }
}

TEST_F(History, StepsOnlyForChangesAndNoneForSavesRendersAndScripts) {
    const HistoryFigures start = history_figures();
    EXPECT_EQ(start.undo_steps, 0u);
    key(key_ctrl_z);
    EXPECT_EQ(status_text(), "Nothing to undo     ");
    key(key_ctrl_y);
    EXPECT_EQ(status_text(), "Nothing to redo     ");
    // a field given the value it has, a render, a save, a tool chosen
    type_into(id_range, "0");
    run_input();
    render();
    ASSERT_EQ(save_dem(path("A.DEM").c_str()).code, 1);
    click_gadget(id_river);
    run_input();
    answer_at_once();
    dispatch_event(id_script_add, 0, 0);  // no script yet: said so
    answer_on_screen();
    EXPECT_EQ(history_figures().undo_steps, 0u);
    // a river clicked: one step; undone, the River tool is chosen again
    input_click(map_x(120), map_y(140));
    run_input();
    EXPECT_EQ(history_figures().undo_steps, 1u);
    EXPECT_EQ(loop.map_click_mode, 0);
    key(key_ctrl_z);
    EXPECT_EQ(loop.map_click_mode, 4);
    EXPECT_EQ(gadget_state(id_river), 1);
    EXPECT_EQ(history_figures().redo_steps, 1u);
    // a new command drops the redo step
    input_click(map_x(100), map_y(100));
    run_input();
    EXPECT_EQ(history_figures().undo_steps, 1u);
    EXPECT_EQ(history_figures().redo_steps, 0u);
}

// Shades that came with a landscape file cannot be made again: the step
// keeps them.
TEST_F(History, ShadesFromAFileComeBackWithTheirStep) {
    render();
    std::vector<int16_t> mount = mount_now(), color(grid_cells), brite(grid_cells, 0x3070);
    ASSERT_TRUE(read_grid_copy(slot_color, color.data()));
    take_landscape(dem_header, mount.data(), color.data(), brite.data());
    after_landscape_load();
    ASSERT_EQ(settings.shades_from_file, 1);
    const std::vector<uint8_t> before = render();
    click_gadget(id_smooth);
    run_input();
    EXPECT_EQ(settings.shades_from_file, 0);
    EXPECT_NE(render(), before);
    key(key_ctrl_z);
    EXPECT_EQ(settings.shades_from_file, 1);
    EXPECT_TRUE(render() == before);
}

// A button changes its state in the poll, before its command runs: the
// step has the panel as it was before the press, from the very first one.
TEST_F(History, AButtonUndoneShowsItsStateOfBefore) {
    click_gadget(id_gshade);
    run_input();
    ASSERT_EQ(settings.gshade, 1);
    key(key_ctrl_z);
    EXPECT_EQ(settings.gshade, 0);
    EXPECT_EQ(gadget_state(id_gshade), 0);
    key(key_ctrl_y);
    EXPECT_EQ(settings.gshade, 1);
    EXPECT_EQ(gadget_state(id_gshade), 1);
}

// Grids parked in their swap files are read and given back there.
TEST_F(History, GridsInTheirSwapFilesAreKeptAndGivenBack) {
    const std::vector<int16_t> first = mount_now();
    show(id_page_frac);
    click_gadget(id_random);
    run_input();
    const std::vector<int16_t> second = mount_now();
    ASSERT_NE(second, first);
    park_all_grids();
    key(key_ctrl_z);
    EXPECT_EQ(mount_now(), first);
    park_all_grids();
    key(key_ctrl_y);
    EXPECT_EQ(mount_now(), second);
}

TEST_F(History, TwoHundredRandomPressesUndoneWithinTheLimit) {
    const std::vector<int16_t> first = mount_now();
    const Settings first_settings = settings;
    show(id_page_frac);
    for (int i = 0; i < 200; ++i) {
        click_gadget(id_random);
        run_input();
    }
    const HistoryFigures f = history_figures();
    EXPECT_EQ(f.undo_steps, 200u);
    EXPECT_LE(f.bytes, history_default_limit);
    for (int i = 0; i < 200; ++i) dispatch_event(event_undo, 0, 0);
    EXPECT_EQ(mount_now(), first);
    EXPECT_EQ(settings.landscape_number, first_settings.landscape_number);
    EXPECT_EQ(std::memcmp(&settings.camera, &first_settings.camera, sizeof settings.camera), 0);
    EXPECT_EQ(status_text().substr(0, 12), "Undo: Random");
    dispatch_event(event_undo, 0, 0);
    EXPECT_EQ(status_text(), "Nothing to undo     ");
}

TEST_F(History, TheOldestStepsGoFirstAtTheLimit) {
    show(id_page_frac);
    std::vector<int32_t> numbers;
    size_t one = 0;
    for (int i = 0; i < 12; ++i) {
        click_gadget(id_random);
        run_input();
        numbers.push_back(settings.landscape_number);
        if (i == 0) one = history_figures().bytes;
    }
    const size_t twelve = history_figures().bytes;
    const size_t per_step = (twelve - one) / 11;
    set_history_limit(twelve - 6 * per_step);  // about half the steps
    const size_t kept = history_figures().undo_steps;
    EXPECT_GE(kept, 4u);
    EXPECT_LE(kept, 8u);
    while (history_figures().undo_steps > 0) dispatch_event(event_undo, 0, 0);
    // back to the landscape of the oldest step kept, no farther
    EXPECT_EQ(settings.landscape_number, numbers[11 - kept]);
    set_history_limit(history_default_limit);
}

// ---------------------------------------------------------------------------
// Files dropped on the window

TEST_F(History, DroppedFilesLoadAsTheirMenusDo) {
    command_generate(4);
    const std::string dem = path("FOUR.DEM");
    ASSERT_EQ(save_dem(dem.c_str()).code, 1);
    const std::vector<int16_t> four = mount_now();
    ASSERT_EQ(render_picture(false), 1);
    const std::string pcx = path("PIC.PCX");
    show_picture_file(temp_paths.picture);
    ASSERT_EQ(write_pcx(pcx.c_str()).code, 1);
    draw_panel();
    const std::string script = path("FLY.SCR");
    write_file(script, std::vector<uint8_t>(script_signature, script_signature + std::strlen(script_signature)));
    const std::string text = path("NOTES.TXT");
    write_file(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    command_generate(5);
    draw_map();

    // a landscape file: as Load DEM, one undo step, the requester remembers it
    input_drop(dem.c_str());
    run_input();
    EXPECT_EQ(mount_now(), four);
    EXPECT_STREQ(dem_choice.dir, (dir + "/").c_str());
    EXPECT_STREQ(dem_choice.name, "FOUR.DEM");
    EXPECT_EQ(history_figures().undo_steps, 1u);
    EXPECT_FALSE(project_unsaved());

    // a PCX: shown as Load PCX shows it, until a key
    input_drop(pcx.c_str());
    input_key(key_esc);
    run_input();
    EXPECT_STREQ(pcx_files.load.dir, (dir + "/").c_str());
    EXPECT_EQ(history_figures().undo_steps, 1u);
    EXPECT_EQ(mount_now(), four);

    // a script: as Open, it becomes the script of Add and Execute
    input_drop(script.c_str());
    run_input();
    EXPECT_STREQ(scripts.script.path, script.c_str());
    EXPECT_STREQ(scripts.script.name, "FLY.SCR");

    // anything else: said so, the landscape kept
    answer_at_once();  // the message boxes answered at once
    const int before = static_cast<int>(history_figures().undo_steps);
    input_drop(text.c_str());
    run_input();
    EXPECT_EQ(answers.last_message, "Not a landscape, PCX or script file.");
    EXPECT_EQ(mount_now(), four);
    EXPECT_EQ(static_cast<int>(history_figures().undo_steps), before);

    // a landscape file that is cut short: Load DEM's message, nothing lost
    std::vector<uint8_t> cut = read_file(dem);
    cut.resize(cut.size() / 2);
    write_file(path("CUT.DEM"), cut);
    answers.last_message.clear();
    input_drop(path("CUT.DEM").c_str());
    run_input();
    EXPECT_FALSE(answers.last_message.empty());
    EXPECT_EQ(mount_now(), four);
    EXPECT_EQ(static_cast<int>(history_figures().undo_steps), before);

    // an elevation raster: imported as Load DEM imports it, undone as one step
    const std::string tif = std::string(ZELTAMAR_FIXTURES) + "/rasters/island.tif";
    input_drop(tif.c_str());
    run_input();
    EXPECT_NE(mount_now(), four);
    EXPECT_STREQ(dem_choice.name, "island.tif");
    EXPECT_EQ(static_cast<int>(history_figures().undo_steps), before + 1);
    dispatch_event(event_undo, 0, 0);
    EXPECT_EQ(mount_now(), four);
}

// ---------------------------------------------------------------------------
// The window title

TEST_F(History, TheTitleNamesTheLandscapeAndMarksUnsavedChanges) {
    dispatch_event(event_none, 0, 0);
    EXPECT_STREQ(host_window_title(), "Zeltamar") << "the start landscape has no name";
    command_generate(5);
    ASSERT_EQ(save_dem(path("FIVE.DEM").c_str()).code, 1);
    input_drop(path("FIVE.DEM").c_str());
    run_input();
    const std::string name(reinterpret_cast<const char*>(dem_header.bytes + dem_name));
    ASSERT_FALSE(name.empty());
    const std::string clean = "Zeltamar \xE2\x80\x94 " + name;
    EXPECT_EQ(host_window_title(), clean);
    click_gadget(id_smooth);
    run_input();
    EXPECT_EQ(host_window_title(), clean + "*");
    key(key_ctrl_z);
    EXPECT_EQ(host_window_title(), clean) << "back to the state last loaded";
    key(key_ctrl_y);
    EXPECT_EQ(host_window_title(), clean + "*");
    // Save DEM through its requester clears the mark
    std::snprintf(dem_choice.dir, sizeof dem_choice.dir, "%s/", dir.c_str());
    click_gadget(id_page_main);
    pick_menu(128, 0);  // Save, "Save DEM"
    input_click(108, 106);  // the name field
    input_type("KEPT\r");
    input_click(20, 55);
    run_input();
    ASSERT_TRUE(file_exists(path("KEPT.DEM")));
    EXPECT_EQ(host_window_title(), clean);
    // and undone after the save, the landscape differs from the file again
    key(key_ctrl_z);
    EXPECT_EQ(host_window_title(), clean + "*");
}
