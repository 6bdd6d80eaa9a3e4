// The fly mode through scripted input: the picture at rest is the batch
// line's render of the view the flight ended with; the camera stays inside
// the landscape's square and above its ground; leaving puts camera, target,
// angles, fields and markers where typing them would; key views go to the
// script as "Add" writes them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/fly.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "render/view.h"
#include "script/script.h"
#include "support/harness.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

enum : uint8_t { scan_w = 0x11, scan_s = 0x1F, scan_d = 0x20, scan_q = 0x10, scan_e = 0x12 };

// A key held for `frames` frames of `ms` milliseconds each.
void hold(uint8_t scan, int frames, int ms = 50) {
    input_key_down(scan);
    for (int i = 0; i < frames; ++i) input_wait(ms);
    input_key_up(scan);
}

void rest() { input_wait(fly_rest_ms + 50); }

// The preparation reads keys for its abort poll: it is made before the
// flight's input is queued, and the flight then finds everything current.
void ready() { ASSERT_EQ(prepare_landscape(), 1); }

// Flies the queued input, then Esc.
void fly() {
    input_key(key_esc);
    ASSERT_EQ(command_fly(), 1);
    ASSERT_EQ(host_pending_input(), 0u);
}

int32_t highest_corner(int32_t x, int32_t y) {
    make_mount_resident();
    const int c = std::clamp(x / 30, 0, 256), r = std::clamp(y / 30, 0, 256);
    int32_t g = 0;
    for (int dr = 0; dr <= 1; ++dr)
        for (int dc = 0; dc <= 1; ++dc)
            g = std::max<int32_t>(g, cell(grids.mount, std::min(r + dr, 256), std::min(c + dc, 256)));
    return g;
}

std::string script_header() { return std::string(script_signature) + script_heading; }

std::string read_text(const std::string& p) {
    const std::vector<uint8_t> b = read_file(p);
    return std::string(b.begin(), b.end());
}

class Fly : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        command_generate(7);
    }
};

TEST_F(Fly, IsTheLastScriptItemAndTheKeyF) {
    const Gadget* menu = panel_gadget(6);
    ASSERT_NE(menu, nullptr);
    const MenuItem* last = nullptr;
    for (const MenuItem* m = menu->items; m->kind != menu_end; ++m) last = m;
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->text, "Fly");
    EXPECT_EQ(last->id, id_script_fly);
    for (const char* key : {"f", "F"}) {
        input_type(key);
        int x = 0, y = 0;
        EXPECT_EQ(poll_event(x, y), id_script_fly) << key;
    }
}

// After a flight that moved and turned, the picture at rest (kept in
// ZELTA.TMP as it was shown) is the batch line's render of the view the
// flight ended with, byte for byte.
TEST_F(Fly, PictureAtRestIsTheBatchRender) {
    settings.poly_step = 4;
    ready();
    const Point3 camera_before = settings.camera;
    hold(scan_w, 8);
    hold(scan_d, 4);
    input_key_down(scan_e);
    input_wait(50);
    input_key_up(scan_e);
    rest();
    fly();
    EXPECT_GE(fly_report.rest_frames, 2u);
    EXPECT_GT(fly_report.frames, fly_report.rest_frames);
    ASSERT_NE(settings.camera.y, camera_before.y);

    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
    ASSERT_EQ(write_pcx(path("fly.pcx").c_str()).code, 1);
    char where[160];
    std::snprintf(where, sizeof where, "--camera %d,%d,%d --target %d,%d,%d", settings.camera.x,
                  settings.camera.y, settings.camera.z, settings.target.x, settings.target.y, settings.target.z);
    const std::string command = "cd '" + dir + "' && env -u ZTEMPDIR TMPDIR='" + dir + "' '" + ZELTAMAR_BINARY +
                                "' --batch --generate 7 --set poly_step=4 " + where + " --render batch.pcx 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const std::vector<uint8_t> batch = read_file(path("batch.pcx")), flown = read_file(path("fly.pcx"));
    ASSERT_GT(batch.size(), 1000u);
    size_t differ = batch.size() != flown.size();
    for (size_t i = 0; i < std::min(batch.size(), flown.size()); ++i) differ += batch[i] != flown[i];
    EXPECT_EQ(differ, 0u) << command << " sizes " << batch.size() << " " << flown.size();
}

// Leaving: camera where the flight ended, the target ahead on the line of
// sight, the angles those two points give, the fields and markers showing
// them, as if they had been typed.
TEST_F(Fly, LeavingSettlesTheViewAsTyped) {
    ready();
    const Point3 camera_before = settings.camera;
    const int marker_before = view_state.camera.y;
    const double distance_before = std::hypot(settings.target.x - settings.camera.x,
                                              settings.target.y - settings.camera.y,
                                              settings.target.z - settings.camera.z);
    hold(scan_w, 6);
    hold(scan_d, 3);
    fly();
    const Point3 c = settings.camera, t = settings.target;
    const int16_t heading = settings.heading, pitch = settings.pitch;
    EXPECT_NE(c.y, camera_before.y);
    EXPECT_NE(view_state.camera.y, marker_before);
    EXPECT_EQ(view_state.camera.x, c.x / 30 + 64);
    EXPECT_EQ(view_state.camera.y, 416 - c.y / 30);
    for (int16_t id : {id_camera_x, id_camera_y, id_camera_z, id_target_x, id_target_y, id_target_z, id_heading,
                       id_pitch}) {
        const int32_t expected[] = {c.x, c.y, c.z, t.x, t.y, t.z, heading, pitch};
        const int i = id == id_camera_x ? 0 : id == id_camera_y ? 1 : id == id_camera_z ? 2 : id == id_target_x ? 3
                      : id == id_target_y ? 4 : id == id_target_z ? 5 : id == id_heading ? 6 : 7;
        EXPECT_EQ(gadget_value(id), expected[i]) << id;
    }
    EXPECT_TRUE(t.x >= 0 && t.x <= fly_edge && t.y >= 0 && t.y <= fly_edge) << t.x << ", " << t.y;
    // typing the same points gives the same angles
    set_camera(c.x, c.y, c.z);
    set_target(t.x, t.y, t.z);
    EXPECT_EQ(settings.heading, heading);
    EXPECT_EQ(settings.pitch, pitch);
    const double distance = std::hypot(t.x - c.x, t.y - c.y, t.z - c.z);
    EXPECT_LE(distance, distance_before + 2);
}

// The pointer dragged with the left button turns heading and pitch; the
// wheel changes the speed, and the note it shows in the corner goes after a
// second, leaving the picture at rest whole.
TEST_F(Fly, DragTurnsAndTheWheelsNoteGoes) {
    ready();
    const int16_t heading = settings.heading, pitch = settings.pitch;
    input_move(300, 200);
    input_press();
    for (int x = 310; x <= 400; x += 10) input_move(x, 180);
    input_release();
    rest();
    fly();
    EXPECT_GT(settings.heading, heading);
    EXPECT_GT(settings.pitch, pitch);
    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
    const std::vector<uint8_t> quiet(host_video().linear, host_video().linear + 320 * 200);

    // The same view again: the note over it, then gone.
    input_wheel(2);
    input_wait(100);
    for (int i = 0; i < 4; ++i) input_wait(500);
    fly();
    EXPECT_EQ(fly_report.notes, 1u);
    EXPECT_EQ(fly_report.notes_cleared, 1u);
    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
    EXPECT_EQ(std::memcmp(host_video().linear, quiet.data(), quiet.size()), 0);
}

// A flight is one step of the history: Ctrl-Z puts the view back.
TEST_F(Fly, UndoPutsTheViewBack) {
    ready();
    const Point3 camera = settings.camera, target = settings.target;
    hold(scan_w, 5);
    input_key(key_esc);
    dispatch_event(id_script_fly, 0, 0);
    ASSERT_EQ(host_pending_input(), 0u);
    ASSERT_NE(settings.camera.y, camera.y);
    dispatch_event(event_undo, 0, 0);
    EXPECT_EQ(settings.camera.y, camera.y);
    EXPECT_EQ(settings.target.x, target.x);
    EXPECT_EQ(gadget_value(id_camera_y), camera.y);
}

struct BoundsCase {
    const char* name;
    Point3 camera, target;
    uint8_t key;
    int frames;
    bool (*check)(const Point3& before, const Point3& after);
};

const BoundsCase bounds_cases[] = {
    // low over the middle, heading for the highest ground: the camera climbs the slope
    {"IntoASlope", {3840, 3840, 0}, {0, 0, 0}, scan_w, 60,
     [](const Point3& b, const Point3& a) { return a.z > b.z || a.x != b.x || a.y != b.y; }},
    // straight down: it stops on the ground plus the clearance
    {"DownIntoAValley", {3840, 3840, 4000}, {3840, 0, 0}, scan_q, 80,
     [](const Point3&, const Point3& a) { return a.z == highest_corner(a.x, a.y) + fly_clearance; }},
    // north over the edge: it stops there
    {"OffTheNorthEdge", {3840, 7000, 3000}, {3840, 30000, 3000}, scan_w, 60,
     [](const Point3&, const Point3& a) { return a.y == fly_edge; }},
    // backwards out of the south-west corner
    {"OffTheCorner", {200, 200, 3000}, {3000, 3000, 3000}, scan_s, 60,
     [](const Point3&, const Point3& a) { return a.x == 0 && a.y == 0; }},
};

class FlyBounds : public Fly, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(FlyBounds, StaysAboveTheGroundAndInside) {
    const BoundsCase& k = GetParam();
    // The flight's own preparation builds the palette, which borrows the
    // memory of the heights; its abort polls take the empty steps put first.
    ready();
    settings.palette_stale = 256;
    for (int i = 0; i < 300; ++i) input_wait(0);
    Point3 camera = k.camera, target = k.target;
    if (k.target.x == 0 && k.target.y == 0) {
        // the highest point of the landscape, seen from the camera's own height
        target = {grids.range.highest_column * 30, grids.range.highest_row * 30, 0};
        camera.z = highest_corner(camera.x, camera.y) + fly_clearance;
        target.z = camera.z;
    }
    set_camera(camera.x, camera.y, camera.z);
    set_target(target.x, target.y, target.z);
    const Point3 before = settings.camera;
    hold(k.key, k.frames, 100);
    fly();
    const Point3 a = settings.camera;
    EXPECT_GE(a.x, 0);
    EXPECT_LE(a.x, fly_edge);
    EXPECT_GE(a.y, 0);
    EXPECT_LE(a.y, fly_edge);
    EXPECT_GE(a.z, highest_corner(a.x, a.y) + fly_clearance);
    EXPECT_TRUE(k.check(before, a)) << a.x << ", " << a.y << ", " << a.z;
}

INSTANTIATE_TEST_SUITE_P(Cases, FlyBounds, ::testing::ValuesIn(bounds_cases),
                         [](const ::testing::TestParamInfo<BoundsCase>& p) { return std::string(p.param.name); });

// Key views go to the open script as "Add" lines, and the script reader
// runs them.
TEST_F(Fly, KeyViewsAreAppendedToTheOpenScript) {
    const std::string script = path("S.SCR");
    const std::string old = script_header() + " 3840,  7000,  1500,    0,  180,  -10,\n";
    write_file(script, std::vector<uint8_t>(old.begin(), old.end()));
    std::snprintf(scripts.script.path, sizeof scripts.script.path, "%s", script.c_str());
    ready();
    input_key(key_enter);
    hold(scan_w, 5);
    input_key(key_enter);
    fly();
    EXPECT_EQ(fly_report.views, 2);
    const std::string text = read_text(script);
    ASSERT_EQ(text.compare(0, old.size(), old), 0) << text;
    char last[64];  // the view at the last Enter, which is where the flight ended
    std::snprintf(last, sizeof last, "%5d, %5d, %5d, %4d, %4d, %4d,\n", settings.camera.x, settings.camera.y,
                  settings.camera.z, 0, settings.heading, settings.pitch);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
    EXPECT_NE(text.find(last), std::string::npos) << text << "\nwanted " << last;
    EXPECT_EQ(script_run(script.c_str(), path("K").c_str(), false).code, 1);
    for (const char* frame : {"K00000.PCX", "K00001.PCX", "K00002.PCX"}) EXPECT_TRUE(file_exists(path(frame))) << frame;
    EXPECT_FALSE(file_exists(path("K00003.PCX")));
}

// With no script chosen the requester asks as "Create" does: a name makes a
// new script with the views; Abort drops them and leaves everything else.
TEST_F(Fly, WithoutAScriptTheRequesterAsks) {
    ready();
    for (bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "Abort" : "OK");
        scripts.script = FileChoice{};
        std::snprintf(scripts.script.dir, sizeof scripts.script.dir, "%s/", dir.c_str());
        input_key(key_enter);
        hold(scan_w, 3);
        input_key(key_esc);
        if (abort) {
            input_click(340, 55);
        } else {
            input_click(106, 108);
            input_key(key_space);
            input_type("NEW");
            input_key(key_enter);
            input_click(20, 55);
        }
        ASSERT_EQ(command_fly(), 1);
        ASSERT_EQ(host_pending_input(), 0u);
        const Point3 c = settings.camera;
        if (abort) {
            EXPECT_FALSE(file_exists(path("NEW.SCR")));
            EXPECT_FALSE(script_chosen());
            EXPECT_EQ(gadget_value(id_camera_y), c.y);  // the flight itself stays
            EXPECT_TRUE(file_exists(temp_paths.picture));
        } else {
            const std::string text = read_text(path("NEW.SCR"));
            EXPECT_EQ(text.rfind(script_header(), 0), 0u) << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
        }
    }
}

}  // namespace
