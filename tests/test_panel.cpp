// The control panel and the command loop driven through scripted input,
// and the view geometry of the camera, target and light.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/command_loop.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "support/harness.h"
#include "ui/gadget.h"
#include "ui/screen.h"

// Drives the control panel through the headless host and checks what reaches the global settings,
// the gadgets and the screen. Input takes one of two ways: clicks queued for run_input, which
// polls and dispatches them, or events handed straight to dispatch_event. Typed entries are
// imitated by writing a gadget's value or text before its id is dispatched. The ViewGeometry tests
// use no fixture and call the geometry functions directly, so they reset the shared settings
// themselves, before and after.
class Panel : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        loop = LoopState{};
    }
    // Polls and dispatches until the scripted input is used up.
    void run_input() {
        // The loop ends after eight polls in a row that leave no input pending. The count returns
        // to 0 while input remains, so events that come out a few polls after the last click are
        // still dispatched.
        for (int idle = 0; idle < 8;) {
            int x = 0, y = 0;
            const int e = poll_event(x, y);
            dispatch_event(e, x, y);
            idle = host_pending_input() ? 0 : idle + 1;
        }
    }
    // The grid is made resident before it is written, then marked as changed, and the height range
    // is scanned last so that it fits the new heights.
    void fill(int16_t h) {
        make_mount_resident();
        for (int i = 0; i < grid_cells; ++i) grids.mount[i] = h;
        grids.swap.mount_changed = 1;
        scan_height_range();
    }
};

TEST_F(Panel, CameraButtonThenMapPlacesTheCamera) {
    fill(500);
    input_click(500, 12);   // "Camera"
    input_click(192, 288);  // the middle of the map
    run_input();
    EXPECT_EQ(loop.map_click_mode, 2);
    // The map starts at pixel (64, 160) with 30 units a pixel, so x is (192 - 64) * 30 = 3840, and
    // y is the same from 288 - 160.
    EXPECT_EQ(settings.camera.x, 3840);
    EXPECT_EQ(settings.camera.y, 3840);
    // The camera stands 30 above the ground that was clicked: 500 + 30.
    EXPECT_EQ(settings.camera.z, 530);
    EXPECT_EQ(gadget_value(id_camera_x), 3840);  // the fields follow

    // with "Z" locked the camera keeps its height; a second click moves it again
    input_click(467, 90);
    input_click(100, 300);
    run_input();
    EXPECT_EQ(settings.lock[2], 1);
    EXPECT_EQ(settings.camera.x, 30 * 36);
    EXPECT_EQ(settings.camera.z, 530);
}

TEST_F(Panel, MapClickAreaEndsAtColumn382) {
    fill(0);
    loop.map_click_mode = click_target;
    // The click area is wider than the drawn map, which ends at column 320. Column 382 still
    // counts and gives 30 * 318 = 9540, beyond the landscape's edge at 7680.
    dispatch_event(event_click, 382, 300);
    EXPECT_EQ(settings.target.x, 30 * (382 - 64));
    const Point3 before = settings.target;
    dispatch_event(event_click, 383, 300);
    // This click is refused for its row, 27, since column 200 lies well inside the area.
    dispatch_event(event_click, 200, 27);
    EXPECT_EQ(settings.target.x, before.x);
    EXPECT_EQ(settings.target.y, before.y);
}

TEST_F(Panel, TreeLineClickIsOneShot) {
    fill(700);
    loop.map_click_mode = click_tree;
    settings.colour_valid_step = 8;
    dispatch_event(event_click, 150, 300);
    EXPECT_EQ(settings.tree_line, 700);
    EXPECT_EQ(loop.map_click_mode, 0);
    EXPECT_EQ(settings.colour_valid_step, 256);
    // A value other than 700 is stored first, because a second click that still worked would
    // otherwise store the same height and go unnoticed.
    settings.tree_line = 1;
    dispatch_event(event_click, 150, 300);  // mode 0: nothing
    EXPECT_EQ(settings.tree_line, 1);
}

TEST_F(Panel, FlatLandscapeMapIsColourTwo) {
    fill(250);
    // One unit above the sea is already land, colour 2. Further down, a sea level equal to the
    // height gives water, colour 1.
    settings.sea_level = 249;
    settings.map_stale = 1;
    settings.camera = settings.target = Point3{-3000, -3000, 0};  // markers off the map
    draw_map();
    // The steps of 17 and 13 take samples over the whole map square instead of reading every
    // pixel.
    for (int y = 160; y <= 416; y += 17)
        for (int x = 64; x <= 320; x += 13) ASSERT_EQ(read_pixel(x, y), 2) << x << "," << y;
    settings.sea_level = 250;  // at sea level: water
    settings.map_stale = 1;
    draw_map();
    EXPECT_EQ(read_pixel(100, 300), 1);
    view_for_landscape();
    EXPECT_EQ(settings.camera.z, 1250);  // flat: lifted 1,000 above it
}

TEST(ViewGeometry, HeadingAndPitchFromThePoints) {
    struct Case {
        Point3 target;
        int heading, pitch;
    };
    // Heading 0 looks along +Y and grows toward +X, so a target at (100, 0) gives 90. Straight
    // back gives -180, not 180.
    const Case cases[] = {
        {{0, 100, 0}, 0, 0},   {{100, 0, 0}, 90, 0},  {{-100, 0, 0}, -90, 0},
        {{0, -100, 0}, -180, 0}, {{0, 0, -50}, 0, -90},  // straight above: -90
    };
    for (const Case& c : cases) {
        settings = Settings{};
        settings.camera = {0, 0, 0};
        set_target(c.target.x, c.target.y, c.target.z);
        EXPECT_EQ(settings.heading, c.heading) << c.target.x << "," << c.target.y;
        EXPECT_EQ(settings.pitch, c.pitch) << c.target.z;
    }
    settings = Settings{};
}

TEST(ViewGeometry, TypedAngles) {
    settings = Settings{};
    settings.camera = {0, 0, 0};
    settings.target = {0, 100, 0};
    // One full turn comes off: 540 - 360 = 180, which stays positive. Below, -190 + 360 = 170.
    set_heading(540);
    EXPECT_EQ(settings.heading, 180);
    set_heading(-190);
    EXPECT_EQ(settings.heading, 170);
    settings.target = {100, 0, 0};
    set_pitch(90);  // the cosine 0 is taken as 1
    // With the cosine taken as 1, the level distance of 100 is multiplied by 1024, which gives
    // 102400, and the target keeps its x.
    EXPECT_EQ(settings.target.z, 102400);
    EXPECT_EQ(settings.target.x, 100);

    settings.camera = {10, 20, 30};
    settings.target = {400, 500, 600};
    // At distance 0 the camera lands exactly on the target's point.
    set_distance(0);
    EXPECT_EQ(settings.camera.x, 400);
    EXPECT_EQ(settings.camera.y, 500);
    EXPECT_EQ(settings.camera.z, 600);
    settings = Settings{};
}

TEST(ViewGeometry, LightPresetsAndAngles) {
    struct Case { int preset, azimuth; };
    for (const Case& c : {Case{1, 180}, Case{2, 0}, Case{3, -90}, Case{4, 90}}) {
        settings = Settings{};
        light_from_preset(c.preset);
        EXPECT_EQ(settings.light_declination, 45);
        EXPECT_EQ(settings.light_azimuth, c.azimuth);
        EXPECT_EQ(settings.shade_valid_step, 256);
    }
    settings = Settings{};
}

TEST_F(Panel, PagesAndMainAfterRedraw) {
    input_click(545, 364);  // " Frac "
    run_input();
    EXPECT_TRUE(page_shown(Page::frac));
    EXPECT_EQ(gadget_state(id_page_frac), 1);
    EXPECT_EQ(gadget_state(id_page_main), 0);
    // Drawing the whole panel brings back the main page, whichever page was shown before, and the
    // page buttons follow.
    draw_panel();
    EXPECT_TRUE(page_shown(Page::main));
    for (int16_t id : {id_page_lens, id_page_frac, id_page_light}) EXPECT_EQ(panel_gadget(id)->state, 0);
    EXPECT_EQ(panel_gadget(id_page_main)->state, 1);
}

TEST_F(Panel, LensButtonsFollowTheValue) {
    dispatch_event(id_page_lens, 0, 0);
    // A lens of 20 matches neither button, so both must be off. The value 32 further down lights
    // Zoom alone.
    settings.lens[0] = settings.lens[1] = 20;
    show_lens();
    EXPECT_EQ(panel_gadget(id_wide)->state, 0);
    EXPECT_EQ(panel_gadget(id_zoom)->state, 0);
    panel_gadget(id_lens)->value = 0;
    dispatch_event(id_lens, 0, 0);  // typing 0 stores 1
    EXPECT_EQ(settings.lens[0], 1);
    panel_gadget(id_lens)->value = 32;
    dispatch_event(id_lens, 0, 0);
    EXPECT_EQ(panel_gadget(id_zoom)->state, 1);
    EXPECT_EQ(panel_gadget(id_wide)->state, 0);
}

TEST_F(Panel, LightButtonsFollowTheAngles) {
    dispatch_event(id_page_light, 0, 0);
    settings.light_declination = 45;
    settings.light_azimuth = 90;
    show_light_buttons();
    EXPECT_EQ(panel_gadget(id_light_w)->state, 1);
    for (int16_t id : {id_light_n, id_light_s, id_light_e}) EXPECT_EQ(panel_gadget(id)->state, 0);
    // A button lights only when both angles fit. One degree less of declination puts W out
    // although the azimuth is still 90.
    settings.light_declination = 44;
    show_light_buttons();
    for (int16_t id : {id_light_n, id_light_s, id_light_e, id_light_w}) EXPECT_EQ(panel_gadget(id)->state, 0);
}

TEST_F(Panel, HazeFieldStoresTheMagnitude) {
    panel_gadget(id_haze)->value = -250;
    settings.palette_stale = 0;
    dispatch_event(id_haze, 0, 0);
    EXPECT_EQ(settings.haze, 250);
    EXPECT_EQ(settings.palette_stale, 256);
}

TEST_F(Panel, VerticalScaleEntryRefusesZeroAndText) {
    struct Case { const char* text; float want; };
    const Case cases[] = {{"0", 1.0f}, {"abc", 1.0f}, {"", 1.0f}, {"1.000000", 1.0f}};
    for (const Case& c : cases) {
        // The size 17 leaves room for 16 characters and the closing zero. Each entry must leave
        // the scale at 1 and have its text rewritten in the full form.
        std::snprintf(panel_gadget(id_vertical_scale)->text, 17, "%s", c.text);
        dispatch_event(id_vertical_scale, 0, 0);
        EXPECT_FLOAT_EQ(settings.vertical_scale, c.want) << c.text;
        EXPECT_FLOAT_EQ(settings.applied_vertical_scale, 1.0f);
        EXPECT_STREQ(panel_gadget(id_vertical_scale)->text, "1.000000");
    }
}

TEST_F(Panel, IdleReadoutCoversTheMapSide) {
    fill(321);
    dispatch_event(event_none, 192, 288);
    EXPECT_EQ(loop.readout_active, 1);
    // A click in column 382 is still taken by the map, but the idle readout already stops before
    // it.
    dispatch_event(event_none, 382, 288);  // x = 382 lies outside the readout
    EXPECT_EQ(loop.readout_active, 0);
}
