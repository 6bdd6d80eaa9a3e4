// The batch command line against the panel: each run is given once as batch
// steps (in this process and through the program itself) and once as a
// person's clicks and keys on the panel; the pictures and frames it writes
// and the mount, colour and brightness grids must agree byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/front_end.h"
#include "app/panel.h"
#include "app/program.h"
#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "image/pcx.h"
#include "script/script.h"
#include "support/harness.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// ---------------------------------------------------------------------------
// A person's hand on the panel

// Polls and dispatches as the command loop does until the input is used up.
void run_input() {
    // Leaves after eight polls in a row with no input pending. Pending input sets the count back
    // to 0, so a wait in the middle of a sequence cannot end the loop early, and the extra rounds
    // let the program finish work it does between events.
    for (int idle = 0; idle < 8;) {
        int x = 0, y = 0;
        const int e = poll_event(x, y);
        dispatch_event(e, x, y);
        idle = host_pending_input() ? 0 : idle + 1;
    }
}

// A click on a control that must be on the screen.
void queue_click(int16_t id) {
    // The control is looked up now, not when the click is played. A page change must therefore
    // have been run before this call, or the control found is the one on the old page.
    const Gadget* g = panel_gadget(id);
    // A failed ASSERT leaves this function but not its caller, so after a failure the run goes on
    // without this click. It also needs the function to return void.
    ASSERT_NE(g, nullptr);
    // The point three pixels inside the control must hit this very control. One that is hidden, or
    // covered by another, fails here and not later as a puzzling difference in a picture.
    ASSERT_EQ(gadget_at(g->x + 3, g->y + 3), g) << "control " << id << " is not on the screen";
    input_click(g->x + 3, g->y + 3);
}

// Queues and plays at once. Where a control opens a box that waits for an answer, use queue_click,
// queue the answer, and then call run_input.
void click(int16_t id) {
    queue_click(id);
    run_input();
}

void page(int16_t page_button) { click(page_button); }

// A number typed into a field: Space clears it, Enter confirms.
void queue_number(int16_t id, int32_t value) {
    // The click puts the field into editing; the keys that follow go to it. Nothing is played yet,
    // so an answer to a question raised by the number can still be queued behind it.
    queue_click(id);
    input_key(key_space);
    input_type((std::to_string(value) + "\r").c_str());
}

// For fields that ask nothing after Enter. Pixel dither with a value other than 0 does ask, so the
// runs use queue_number and an answer there.
void type(int16_t id, int32_t value) {
    queue_number(id, value);
    run_input();
}

// A message box's buttons; the number box's field.
void queue_first_answer() { input_click(20, 85); }
void queue_second_answer() { input_click(360, 85); }  // the second button ends at x = 368
// Does the same as queue_number, but at a fixed screen position, because the box opens only when
// the queued input is played and cannot be looked up beforehand.
void queue_box_number(int32_t value) {
    input_click(171, 83);
    input_key(key_space);
    input_type((std::to_string(value) + "\r").c_str());
}

// Map cells are counted from the lower left corner, at screen (64, 416), with rows going up:
// map_click(100, 120) clicks at (164, 296). The same pair can thus be written in the batch step,
// as in --river 100,120. The tool must have been chosen first.
void map_click(int column, int row) {
    input_click(64 + column, 416 - row);
    run_input();
}

// Item k of the menu whose title starts at x.
enum : int { menu_load = 72, menu_save = 128, menu_grmode = 184, menu_script = 240 };
// The button stays down from the title to the item, and the release chooses. Items are 16 pixels
// high and counted from 0: k = 2 releases at y = 30 + 32 + 8 = 70, the middle of the third item.
void queue_menu(int title_x, int k) {
    input_move(title_x + 6, 10);
    input_press();
    input_move(title_x + 6, 30 + 16 * k + 8);
    input_release();
}

// A file requester: the name typed, then its OK.
void queue_name(const char* name) {
    // The name field is clicked and cleared first, since it may still hold the name of an earlier
    // file. Only the bare name is typed; the directory is the one the test put into the file
    // choices.
    input_click(106, 108);
    input_key(key_space);
    input_type(name);
    input_key(key_enter);
    input_click(20, 55);
}

// Render and Save PCX. The picture stays until a click; the render's abort
// polls pass over the pointer moves queued before it.
void render(const char* name) {
    // The Render button has to be on the screen for queue_click. This also means that the main
    // page is showing after a render, so runs that go on with the light or lens page must open it
    // again.
    if (!page_shown(Page::main)) page(id_page_main);
    queue_click(id_render);
    // The click that puts the picture away lies behind these moves. With too few of them a long
    // render would reach the click while still drawing and take it as an abort; those left over
    // are used up by run_input.
    for (int i = 0; i < 60000; ++i) input_move(600, 20);
    input_click(600, 20);
    run_input();
    // Input left here would be played ahead of the menu and the file name, and the save would go
    // astray.
    ASSERT_EQ(host_pending_input(), 0u);
    queue_menu(menu_save, 2);
    queue_name(name);
    run_input();
}

// Load PCX: the picture is shown until a click.
void load_pcx(const char* name) {
    // The closing click is queued along with the name, because the shown picture waits for it.
    // This serves pictures of the mode in force; another mode brings a question between the name
    // and the click.
    queue_menu(menu_load, 2);
    queue_name(name);
    input_click(600, 20);
    run_input();
}

// Key 8 and the answer Intensity.
void picture_to_heights() {
    // The key opens a question, so the answer is queued before anything is played.
    input_type("8");
    queue_first_answer();
    run_input();
}

// ---------------------------------------------------------------------------
// The runs

struct PanelRun {
    // Also becomes the test's name through the generator at INSTANTIATE_TEST_SUITE_P, so it must
    // be unique and made of letters and digits.
    const char* name;
    // The batch steps; "@" stands for the run's directory, "%" for the panel
    // run's (files the panel made that the batch line reads).
    const char* steps;
    // Bare names, looked for in each run's own directory. Their order is the index by which the
    // results are paired later.
    std::vector<const char*> files;  // what both write, compared byte for byte
    // A plain function pointer, so the lambdas in the table cannot capture anything. They reach
    // the program through its globals and the helpers above.
    void (*panel)();
};

// Three camera rows under two heading lines give three frames, which is why AScriptAfterARender
// lists F00000.PCX to F00002.PCX.
const char* const script_text =
    "Zelta Script File\n"
    " CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n"
    " 3840,  7000,  1500,    0,  180,  -10,\n"
    " 3840,  6500,  1400,    5,  170,  -12,\n"
    " 3500,  6000,  1300,   -5,  160,  -15,\n";

// In each entry the steps and the lambda tell the same story in the same order. Change both
// together, including the values a panel question answers without the batch line naming them.
const PanelRun runs[] = {
    {"BlendKeepsThePalette",
     "--generate 7 --set haze=100 --set pixel_dither=100 --render @/a.pcx --set blend=1 --render @/b.pcx",
     {"a.pcx", "b.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 7);
         type(id_haze, 100);
         page(id_page_main);
         // A pixel dither other than 0 opens the Ordered or Random question, so number and answer
         // are queued together and played once. The batch line names no type here and must come
         // out as Random by itself.
         queue_number(id_pixel_dither, 100);
         queue_second_answer();  // Random
         run_input();
         render("a.pcx");
         click(id_blend);
         render("b.pcx");
     }},
    {"PolyFinerThenCoarser",
     "--generate 12345 --set haze=100 --set poly_step=4 --render @/a.pcx --set poly_step=8 "
     "--set pixel_dither=60 --render @/b.pcx",
     {"a.pcx", "b.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 12345);
         type(id_haze, 100);
         click(id_poly4);
         render("a.pcx");
         // Only now does the step go from 4 to 8, so b.pcx is drawn coarser on top of what the
         // finer render of a.pcx left in the grids.
         click(id_poly8);
         queue_number(id_pixel_dither, 60);
         queue_second_answer();
         run_input();
         render("b.pcx");
     }},
    {"ValuesThatDoNotChange",
     // the lens typed again, Poly 8 and Blend as they are; the haze typed again
     "--generate 7 --set pixel_dither=100 --set haze=300 --render @/a.pcx --set lens=16 --set poly_step=8 "
     "--set blend=off --set texture=O --render @/b.pcx --set haze=300 --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 7);
         page(id_page_main);
         queue_number(id_pixel_dither, 100);
         queue_second_answer();
         run_input();
         type(id_haze, 300);
         render("a.pcx");
         page(id_page_lens);
         type(id_lens, 16);
         click(id_poly8);  // on already: nothing
         // The batch line's blend=off has no click here: Blend is off from the start, and clicking
         // it would turn it on.
         page(id_page_main);
         click(id_texture_o);
         render("b.pcx");
         type(id_haze, 300);
         render("c.pcx");
     }},
    {"PolyTwoFourEight",
     "--generate 99 --set poly_step=2 --render @/a.pcx --set poly_step=8 --render @/b.pcx --set poly_step=4 "
     "--set tree_line=400 --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 99);
         click(id_poly2);
         render("a.pcx");
         click(id_poly8);
         render("b.pcx");
         click(id_poly4);
         type(id_tree_line, 400);
         render("c.pcx");
     }},
    {"Lens",
     "--generate 5 --set lens=zoom --render @/a.pcx --set lens=20 --render @/b.pcx --set lens=wide "
     "--render @/c.pcx --set lens=0 --render @/d.pcx",
     {"a.pcx", "b.pcx", "c.pcx", "d.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 5);
         page(id_page_lens);
         click(id_zoom);
         render("a.pcx");
         // Render left the main page showing, so the lens page has to be opened again before its
         // field can be clicked.
         page(id_page_lens);
         type(id_lens, 20);
         render("b.pcx");
         page(id_page_lens);
         click(id_wide);
         render("c.pcx");
         page(id_page_lens);
         type(id_lens, 0);
         render("d.pcx");
     }},
    {"Dithers",
     "--generate 11 --set pixel_dither_type=ordered --set pixel_dither=80 --render @/a.pcx "
     "--set pixel_dither_type=random --set pixel_dither=80 --render @/b.pcx --set color_dither=300 "
     "--set pixel_dither=0 --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 11);
         page(id_page_main);
         queue_number(id_pixel_dither, 80);
         queue_first_answer();  // Ordered
         run_input();
         render("a.pcx");
         // The type can be changed on the panel only by answering the question, and the question
         // comes with the number; hence the same 80 is typed once more to go from Ordered to
         // Random.
         queue_number(id_pixel_dither, 80);
         queue_second_answer();
         run_input();
         render("b.pcx");
         type(id_colour_dither, 300);
         type(id_pixel_dither, 0);  // no question
         render("c.pcx");
     }},
    {"LightPresetsAndCustom",
     "--generate 21 --light N --render @/a.pcx --light W --set exaggerate=on --render @/b.pcx "
     "--light-custom 40,-70 --render @/c.pcx --light E --render @/d.pcx",
     {"a.pcx", "b.pcx", "c.pcx", "d.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 21);
         page(id_page_light);
         click(id_light_n);
         render("a.pcx");
         page(id_page_light);
         click(id_light_w);
         click(id_exaggerate);
         render("b.pcx");
         page(id_page_light);
         // Custom waits for a click on the dial, so that click is queued before the button is
         // played. The point (232, 218) is the panel's way of saying --light-custom 40,-70.
         queue_click(id_custom);
         input_move(232, 218);
         input_click(232, 218);
         run_input();
         render("c.pcx");
         page(id_page_light);
         click(id_light_e);
         render("d.pcx");
     }},
    {"LightAnglesBeyondTheDial",
     "--generate 22 --set light_azimuth=500 --set light_declination=-30 --render @/a.pcx "
     "--set light_declination=91 --set roughness=-1 --render @/b.pcx --set light_azimuth=-90 "
     "--set light_declination=45 --light E --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 22);
         page(id_page_light);
         // Angles off the dial are typed as they are. BatchMarks below expects 500 and 91 to be
         // stored unchanged, and the pictures must agree on what is made of them.
         type(id_azimuth, 500);
         type(id_declination, -30);
         render("a.pcx");
         page(id_page_light);
         type(id_declination, 91);
         type(id_roughness, -1);
         render("b.pcx");
         page(id_page_light);
         type(id_azimuth, -90);
         type(id_declination, 45);  // E comes on: clicking it does nothing
         click(id_light_e);
         render("c.pcx");
     }},
    {"ShadingAndTexture",
     "--generate 33 --set gshade=on --set texture=M --render @/a.pcx --set shadows=on --set roughness=80 "
     "--render @/b.pcx --set texture=0 --set gshade=off --set texture=h --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 33);
         page(id_page_main);
         click(id_gshade);
         click(id_texture_m);
         render("a.pcx");
         page(id_page_light);
         click(id_shadow);
         type(id_roughness, 80);
         render("b.pcx");
         // The batch line writes this button as a digit, texture=0, while ValuesThatDoNotChange
         // writes the letter O; lower case h likewise stands for the H button. The run thus covers
         // the spellings too.
         click(id_texture_o);
         // The second click on G-shade turns it off again, where the batch line says gshade=off
         // outright.
         click(id_gshade);
         click(id_texture_h);
         render("c.pcx");
     }},
    {"EditsBetweenRenders",
     "--generate 44 --render @/a.pcx --smooth --river 100,120 --render @/b.pcx --lake 60,60 --sea 50 "
     "--clear-border --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 44);
         render("a.pcx");
         click(id_smooth);
         // The tool is chosen by the button and used by the next click on the map, so these two
         // steps make up one --river.
         click(id_river);
         map_click(100, 120);
         render("b.pcx");
         click(id_lake);
         map_click(60, 60);
         type(id_sea_level, 50);
         // Key 0 is the panel's counterpart of --clear-border.
         input_type("0");
         run_input();
         render("c.pcx");
     }},
    {"TreesAndTheirQuestion",
     "--generate 55 --set draw_trees=on --set tree_density=257 --render @/a.pcx --set tree_type=oak "
     "--set tree_size=80 --set snow_line=900 --render @/b.pcx --set draw_trees=off --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 55);
         // Turning trees on asks for size and kind, so the answer is queued first. The batch line
         // gives neither here, and must end up with Pine and the same size.
         queue_click(id_draw_trees);
         queue_first_answer();  // Pine, the size as it is
         run_input();
         type(id_tree_density, 257);
         render("a.pcx");
         // Size and kind are asked for only when trees go on. To change them the run must switch
         // off and on, where the batch line simply sets tree_type and tree_size.
         click(id_draw_trees);  // off, then on again with the new answer
         queue_click(id_draw_trees);
         queue_box_number(80);
         queue_second_answer();  // Oak
         run_input();
         type(id_snow_line, 900);
         render("b.pcx");
         click(id_draw_trees);
         render("c.pcx");
     }},
    {"PictureToHeights",
     "--generate 3 --render @/a.pcx --picture-to-heights intensity --render @/b.pcx --pcx-to-heights @/a.pcx "
     "--set poly_step=4 --render @/c.pcx --load-pcx @/b.pcx --picture-to-heights color --render @/d.pcx "
     "--mode 640x400 --render @/e.pcx --mode 320x200 --pcx-to-heights @/e.pcx --render @/f.pcx",
     {"a.pcx", "b.pcx", "c.pcx", "d.pcx", "e.pcx", "f.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 3);
         render("a.pcx");
         picture_to_heights();
         render("b.pcx");
         // Loading and then converting by intensity are together the single batch step
         // --pcx-to-heights.
         load_pcx("a.pcx");
         picture_to_heights();
         click(id_poly4);
         render("c.pcx");
         load_pcx("b.pcx");
         input_type("8");
         queue_second_answer();  // Color
         run_input();
         render("d.pcx");
         queue_menu(menu_grmode, 2);  // VESA 640x400
         run_input();
         render("e.pcx");
         // load_pcx does not fit here: e.pcx is a 640x400 picture loaded in 320x200, so a question
         // about its mode comes before the picture is shown. Its answer has to lie between the
         // name and the closing click.
         queue_menu(menu_grmode, 0);
         queue_menu(menu_load, 2);
         queue_name("e.pcx");
         queue_first_answer();  // the picture's own mode: Yes
         input_click(600, 20);
         run_input();
         picture_to_heights();
         render("f.pcx");
     }},
    {"AScriptAfterARender",
     "--generate 9 --set poly_step=4 --render @/a.pcx --set haze=50 --script @/S.SCR --frames @/F",
     {"a.pcx", "F00000.PCX", "F00001.PCX", "F00002.PCX"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 9);
         click(id_poly4);
         render("a.pcx");
         // Changed after a.pcx and not rendered by hand, so the script's frames are the first
         // pictures to show the new haze.
         type(id_haze, 50);
         queue_menu(menu_script, 5);  // Open
         queue_name("S.SCR");
         run_input();
         queue_menu(menu_script, 8);  // Execute
         input_click(20, 55);         // the script chosen
         // The stem of the frames' names: F gives F00000.PCX and so on, as --frames @/F does.
         queue_name("F");
         run_input();
     }},
    {"CameraAndView",
     "--generate 66 --camera 3000,1000,2500 --target 4000,6000,300 --render @/a.pcx --heading 45 --pitch -20 "
     "--bank 10 --render @/b.pcx --distance 2000 --offset 500,-3000,1000 --render @/c.pcx --camera-at 30,40 "
     "--target-at 200,200 --set lock_z=on --camera-at 100,20 --render @/d.pcx",
     {"a.pcx", "b.pcx", "c.pcx", "d.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 66);
         type(id_camera_x, 3000);
         type(id_camera_y, 1000);
         type(id_camera_z, 2500);
         type(id_target_x, 4000);
         type(id_target_y, 6000);
         type(id_target_z, 300);
         render("a.pcx");
         type(id_heading, 45);
         type(id_pitch, -20);
         type(id_bank, 10);
         render("b.pcx");
         type(id_distance, 2000);
         type(id_delta_x, 500);
         type(id_delta_y, -3000);
         type(id_delta_z, 1000);
         render("c.pcx");
         click(id_camera);
         map_click(30, 40);
         click(id_target);
         map_click(200, 200);
         // Lock Z goes on between the two placements of the camera, so the first is made without
         // it and the second with it.
         click(id_lock_z);
         click(id_camera);
         map_click(100, 20);
         render("d.pcx");
     }},
    {"ScaleAndMapTools",
     "--generate 77 --scale 2 --render @/a.pcx --sea-at 128,128 --tree-line-at 20,20 --snow-line-at 200,200 "
     "--render @/b.pcx --set vertical_scale=0.5 --haze-from-view --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 77);
         // A scale may be a fraction such as 0.5, which queue_number cannot type because it takes
         // a whole number. Both --scale and --set vertical_scale are matched by this one field.
         auto vscale = [](const char* text) {
             queue_click(id_vertical_scale);
             input_key(key_space);
             input_type(text);
             input_key(key_delete);  // the space Space left behind
             input_key(key_enter);
             run_input();
         };
         vscale("2");
         render("a.pcx");
         click(id_sea);
         map_click(128, 128);
         click(id_tree);
         map_click(20, 20);
         click(id_snow);
         map_click(200, 200);
         render("b.pcx");
         vscale("0.5");
         click(id_haze_button);
         render("c.pcx");
     }},
    {"ColourMapFromTheEditor",
     // the editor's result and a colour map loaded are not the same: the
     // contrast follows the table only when a map is loaded or its entry edited
     "--generate 88 --render @/a.pcx --edit-cmap %/C.DEM --render @/b.pcx --load-cmap %/C.DEM --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 88);
         render("a.pcx");
         queue_click(id_colour_map);
         // the sky's red slider (the sky is the entry chosen at start), dragged from its knob
         const int red = colour_table.entry[33].red;
         // The knob stands higher the more red there is, one pixel for each unit: with red = 100
         // it is at y = 110 + 259 - 100 + 6 = 275.
         const int x = 16 + 8, y = 110 + 259 - red + 6;
         input_move(x, y);
         input_press();
         // Dragged 40 pixels towards the side with room, up below 200 and down from there on. Red
         // 199 goes to about 239 and red 200 to about 160, so the colour does change and does not
         // run into an end of the slider.
         input_move(x, red < 200 ? y - 40 : y + 40);
         input_release();
         input_click(20, 52);  // accept
         run_input();
         // The saved map is what the batch line reads as %/C.DEM, for its edit step as well as its
         // load step. This is why the panel has to run before the batch line.
         queue_menu(menu_save, 1);  // Save CMAP
         queue_name("C.DEM");
         run_input();
         render("b.pcx");
         queue_menu(menu_load, 1);  // Load CMAP
         queue_name("C.DEM");
         run_input();
         render("c.pcx");
     }},
    {"FractalPageAndEnlarge",
     "--set fractal_step=2 --set fractal_dimension=150 --set island=on --generate 13 --render @/a.pcx --stretch "
     "--fractalize --render @/b.pcx --enlarge 40,50,interpolate --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         click(id_frac2);
         type(id_fractal_dimension, 150);
         click(id_island);
         // Typing the landscape number generates the landscape, so it comes after the step,
         // dimension and island settings, just as --generate stands behind them in the batch line.
         type(id_landscape_number, 13);
         render("a.pcx");
         page(id_page_frac);
         click(id_stretch);
         click(id_fractalize);
         render("b.pcx");
         queue_click(id_enlarge);
         // The same reckoning as map_click for column 40, row 50, giving (104, 366). map_click
         // itself would play the click at once, before the answer to the question it raises is
         // queued.
         input_click(64 + 40, 416 - 50);
         queue_first_answer();  // Interpolate
         run_input();
         render("c.pcx");
     }},
    {"LockedPalette",
     "--generate 17 --render @/a.pcx --set lock_palette=on --set snow_line=100 --set haze=5000 --render @/b.pcx "
     "--set lock_palette=off --render @/c.pcx",
     {"a.pcx", "b.pcx", "c.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 17);
         render("a.pcx");
         click(id_lock_palette);
         type(id_snow_line, 100);
         type(id_haze, 5000);
         render("b.pcx");
         // Nothing but the lock changes between b.pcx and c.pcx, so c.pcx tests what releasing it
         // does to the snow line and haze set while it was on.
         click(id_lock_palette);
         render("c.pcx");
     }},
    {"ModesWavesRangeAndBlend",
     "--generate 19 --mode 640x480 --render @/a.pcx --set output_kind=pcx --set waves=on --sea 30 "
     "--set render_range=40 --set blend=on --render @/b.pcx",
     {"a.pcx", "b.pcx"},
     [] {
         page(id_page_frac);
         type(id_landscape_number, 19);
         queue_menu(menu_grmode, 3);  // VESA 640x480
         run_input();
         render("a.pcx");
         queue_menu(menu_grmode, 0);  // VGA 320x200
         run_input();
         click(id_wave);
         type(id_sea_level, 30);
         type(id_range, 40);
         click(id_blend);
         render("b.pcx");
     }},
};

// Found by GoogleTest through the argument's namespace, so it must stay in the same one as
// PanelRun. Failures then show the run's name in place of the bytes of the struct.
void PrintTo(const PanelRun& run, std::ostream* out) { *out << run.name; }

// ---------------------------------------------------------------------------
// Running them

std::string replaced(const std::string& steps, const std::string& own, const std::string& panel) {
    // With own = /t/batch, "--render @/a.pcx" becomes "--render /t/batch/a.pcx". Each @ and % is
    // replaced wherever it stands, so steps cannot use either character for itself.
    std::string out;
    for (char c : steps) {
        if (c == '@') out += own;
        else if (c == '%') out += panel;
        else out += c;
    }
    return out;
}

// Splits at white space and knows no quotes, so neither a step's value nor a directory put in by
// replaced may contain a blank. A word like vertical_scale= stays whole, with an empty value.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Owns copies of everything, because the next call of fresh resets the program's state and with it
// the grids.
struct RunOutput {
    std::vector<std::vector<uint8_t>> files;
    std::vector<int16_t> mount, color, brite;
};

// Each grid is made resident right before it is copied; its pointer is not read earlier, nor
// relied on after another grid has been asked for.
void keep_grids(RunOutput& r) {
    make_mount_resident();
    r.mount.assign(grids.mount, grids.mount + grid_cells);
    make_color_resident();
    r.color.assign(grids.color, grids.color + grid_cells);
    make_brite_resident();
    r.brite.assign(grids.brite, grids.brite + grid_cells);
}

// Bytes beyond the shorter file count as differing: lengths 5 and 3 with one mismatch in the first
// three give 2 + 1 = 3. The larger size is named first, since an unsigned difference below zero
// would wrap. A failure prints this count and not the whole picture.
size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

// Compares over the common length and ignores any excess, which is enough here because keep_grids
// always copies grid_cells cells.
template <typename T>
size_t differing_cells(const std::vector<T>& a, const std::vector<T>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

class BatchAsPanel : public Headless, public ::testing::WithParamInterface<PanelRun> {
protected:
    // A fresh program whose temporary and output files lie in `sub`.
    std::string fresh(const char* sub, bool batch) {
        // The order matters: state is cleared before the host is set up, the environment is in
        // place before temp_paths_init reads it, and the front end is chosen before start runs.
        reset_program_state();
        host_init(config);
        // An exit becomes an exception that unwinds into the test, so a program that gives up
        // fails one test and does not end the whole test process.
        host_set_exit_hook([](int code) { throw ProgramExit{code}; });
        const std::string d = path(sub);
        mkdir(d.c_str(), 0777);
        host_set_environment({"ZTEMPDIR=" + d});
        temp_paths_init(host_environment());
        if (batch)
            use_batch();
        else
            use_panel();
        start();
        return d;
    }

    RunOutput collect(const std::string& d) {
        RunOutput r;
        for (const char* f : GetParam().files) {
            r.files.push_back(read_file(d + "/" + f));
            // A PCX file has a 128-byte header and, with 256 colours, a 769-byte palette block at
            // its end. More than that means picture data is there; without this check two missing
            // files could pass as equal.
            EXPECT_GT(r.files.back().size(), 128u + 769u) << d << "/" << f;
        }
        keep_grids(r);
        return r;
    }
};

TEST_P(BatchAsPanel, GivesThePanelsPicturesAndGrids) {
    const PanelRun& run = GetParam();
    const std::string panel_dir = fresh("panel", false);
    const std::string script = panel_dir + "/S.SCR";
    // Sized with strlen, so the closing null byte does not get into the script file.
    write_file(script, std::vector<uint8_t>(script_text, script_text + std::strlen(script_text)));
    // The panel run types bare names, so the file choices must point to its directory. This comes
    // after fresh, which resets the state, and the slash at the end is needed because the name is
    // put straight behind it.
    for (FileChoice* c : {&pcx_files.save, &pcx_files.load, &colour_map_choice, &dem_choice, &scripts.script,
                          &scripts.picture})
        std::snprintf(c->dir, sizeof c->dir, "%s/", panel_dir.c_str());
    run.panel();
    // Input left over means a step of the panel run was not taken up, and its pictures would not
    // show what the entry says.
    ASSERT_EQ(host_pending_input(), 0u);
    // Taken before the next fresh, which wipes the grids this reads.
    const RunOutput panel = collect(panel_dir);

    const std::string batch_dir = fresh("batch", true);
    write_file(batch_dir + "/S.SCR", read_file(script));
    std::vector<std::string> args = words(replaced(run.steps, batch_dir, panel_dir));
    std::vector<char*> argv;
    // The pointers lead into the strings in args, so args must not be changed or go away before
    // run_batch_steps returns. The list holds the steps alone: no program name in front and no
    // null at the end.
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_EQ(run_batch_steps(static_cast<int>(argv.size()), argv.data()), 0) << answers.last_message;
    const RunOutput batch = collect(batch_dir);
    // nobody sees the batch line's panel: its planes were never brought into memory
    EXPECT_TRUE(host_video().planes_blank);

    // the program itself, in a directory of its own
    const std::string program_dir = path("program");
    mkdir(program_dir.c_str(), 0777);
    write_file(program_dir + "/S.SCR", read_file(script));
    // The shell enters the directory first, so a relative path to the program would be looked up
    // from there. ZTEMPDIR is removed to keep an inherited value out, leaving TMPDIR to name the
    // place for temporary files.
    const std::string command = "cd '" + program_dir + "' && env -u ZTEMPDIR TMPDIR='" + program_dir + "' '" +
                                ZELTAMAR_BINARY + "' --batch " + replaced(run.steps, program_dir, panel_dir) +
                                " 2>&1";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not the exit code: exit code 1 commonly arrives as 256.
    // WEXITSTATUS means something only once WIFEXITED holds, so that is tested first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    for (size_t i = 0; i < run.files.size(); ++i) {
        SCOPED_TRACE(run.files[i]);
        EXPECT_EQ(differing(batch.files[i], panel.files[i]), 0u) << "bytes of the batch line's file";
        EXPECT_EQ(differing(read_file(program_dir + "/" + run.files[i]), panel.files[i]), 0u)
            << "bytes of the program's file";
    }
    // Grids are compared for the batch steps run in this process only; the separate program can be
    // judged just by the files it leaves.
    EXPECT_EQ(differing_cells(batch.mount, panel.mount), 0u) << "mount";
    EXPECT_EQ(differing_cells(batch.color, panel.color), 0u) << "color";
    EXPECT_EQ(differing_cells(batch.brite, panel.brite), 0u) << "brite";
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchAsPanel, ::testing::ValuesIn(runs),
                         [](const ::testing::TestParamInfo<PanelRun>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Each step marks stale what its command marks, and nothing more

namespace {
// One bit each, so a case can name several marks: S | P is 1 + 8 = 9.
enum : int { S = 1, C = 2, K = 4, P = 8 };  // shading, colours, cliffs, palette

// 256 is the mark for stale in all four settings; other values count as not marked. Shading and
// palette at 256 with the rest at 8 give 9.
int stale_marks() {
    return (settings.shade_valid_step == 256 ? S : 0) | (settings.colour_valid_step == 256 ? C : 0) |
           (settings.cliff_valid_step == 256 ? K : 0) | (settings.palette_stale == 256 ? P : 0);
}
}  // namespace

class BatchMarks : public Headless {};

TEST_F(BatchMarks, EachStepMarksWhatItsCommandMarks) {
    struct Case {
        const char* steps;
        int marks;
        // Has no captures and reads the global settings after the steps. Some cases pack several
        // settings into one number so that a single comparison covers them.
        int32_t (*result)();  // a setting afterwards, or null
        int32_t want;
    };
    // Each case starts from a fresh program, so 0 can mean that the value was in force already.
    // Some results traced: pixel_dither=50 gives 50 * 10 + 2 = 502, type 2 being the one taken
    // when none is named; waves, lock and island with fractal step 4 give 1 + 1 + 1 + 4 = 7. The
    // lock_x case returns 0 if X moved to 5, so 7 proves that X was held while Z followed.
    const Case cases[] = {
        {"--set haze=-5", P, [] { return settings.haze; }, 5},
        {"--set lens=16", 0, nullptr, 0},
        {"--set lens=0", 0, [] { return int32_t{settings.lens[1]}; }, 1},
        {"--set lens=zoom", 0, [] { return int32_t{settings.lens[0]}; }, 32},
        {"--set poly_step=8", 0, nullptr, 0},
        {"--set poly_step=4", 0, [] { return settings.poly_step; }, 4},
        {"--set blend=on", 0, [] { return settings.blend; }, 1},
        {"--set blend=off", 0, nullptr, 0},
        {"--set texture=H", 0, [] { return settings.texture[0] * 10 + settings.texture[1]; }, 77},
        {"--set pixel_dither=50", 0, [] { return settings.pixel_dither * 10 + settings.pixel_dither_type; }, 502},
        {"--set pixel_dither_type=ordered --set pixel_dither=50", 0, [] { return int32_t{settings.pixel_dither_type}; }, 1},
        {"--set render_range=-3", 0, [] { return settings.render_range; }, -3},
        {"--set gshade=on", S, nullptr, 0},
        {"--set roughness=-1", S, [] { return settings.roughness; }, -1},
        {"--set shadows=on", S, nullptr, 0},
        {"--set exaggerate=on", S | P, nullptr, 0},
        {"--set light_azimuth=500", S | P, [] { return settings.light_azimuth; }, 500},
        {"--set light_declination=91", S | P, [] { return settings.light_declination; }, 91},
        {"--light N", S | P, [] { return int32_t{settings.light_preset}; }, 1},
        {"--light E", 0, nullptr, 0},  // on already
        {"--light-custom 10,-20", S | P, [] { return int32_t{settings.light_preset}; }, 6},
        {"--set tree_line=300", C | K | P, [] { return settings.tree_line; }, 300},
        {"--set snow_line=900", C | K | P, nullptr, 0},
        {"--set tree_density=257", C | K | P, [] { return settings.tree_density; }, 257},
        {"--set color_dither=-40", C | K | P, nullptr, 0},
        {"--set waves=on --set lock_palette=on --set island=on --set fractal_step=4 --set fractal_dimension=-9", 0,
         [] { return settings.waves + settings.lock_palette + settings.island + settings.fractal_step; }, 7},
        {"--set tree_type=oak --set tree_size=-5 --set draw_trees=on", 0,
         [] { return settings.draw_trees * 100 + settings.tree_type * 10 + settings.tree_size; }, 115},
        {"--set output_kind=zanim", 0, [] { return settings.output_kind; }, 3},
        {"--set lock_x=on --camera 5,6,7", 0, [] { return settings.camera.x == 5 ? 0 : settings.camera.z; }, 7},
        {"--heading 540 --pitch 10 --bank 3 --distance 900 --offset 1,2,3", 0, nullptr, 0},
        {"--haze-from-view", P, nullptr, 0},
        {"--smooth", S, nullptr, 0},
        {"--scale 1", 0, nullptr, 0},  // the applied scale again
        {"--scale 2", S | P, nullptr, 0},
        {"--set vertical_scale=", 0, nullptr, 0},
        {"--clear-border", P, nullptr, 0},
        {"--sea 5", S | C | K | P, nullptr, 0},
        {"--tree-line-at 10,10", C | K | P, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        reset_program_state();
        host_init(config);
        host_set_exit_hook([](int code) { throw ProgramExit{code}; });
        host_set_environment({"ZTEMPDIR=" + dir});
        temp_paths_init(host_environment());
        use_batch();
        start();
        // Set after start, so marks left by starting up do not count. From here on a 256 can come
        // only from the steps under test.
        settings.shade_valid_step = settings.colour_valid_step = settings.cliff_valid_step = 8;
        settings.palette_stale = 0;
        std::vector<std::string> args = words(c.steps);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        // ASSERT leaves the whole test, so a step that is refused also ends the cases behind it;
        // the EXPECT checks below let the loop go on.
        ASSERT_EQ(run_batch_steps(static_cast<int>(argv.size()), argv.data()), 0);
        EXPECT_EQ(stale_marks(), c.marks);
        if (c.result) {
            EXPECT_EQ(c.result(), c.want);
        }
        // Locks taken on the gadgets while the steps ran must have been given back, one for one.
        EXPECT_EQ(gadgets.lock_count, 0);
    }
}
