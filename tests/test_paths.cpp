// The path generators: smooth flights through key views, orbits and flights
// over the ground, written as scripts and read back with the script reader;
// and their commands in the Script menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "script/paths.h"
#include "script/script.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// Checks the three path generators, smooth, orbit and follow, against geometry worked out here on
// its own. Most paths are written as script files in the test's directory and read back with the
// script reader, so the written format is tested along with the numbers. The generators take the
// view from the global settings, which a test must set before each call. The menu commands also
// need a file name and a queued requester click, both supplied by choose, and they take their
// numbers from the shared paths record.
constexpr double degrees = 57.29577951308232;

// The two header lines come first in each script, so the first frame is at index 2 of the lines
// and a script of n frames has n + 2 lines.
const std::string header = "Zelta Script File\n CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n";

// ASSERT_NE needs a function that returns void, and a failure leaves only this helper, not the
// calling test. Binary mode writes the line ends just as they are given.
void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The lines keep their newline, so they can be compared with the header as it stands. A file that
// can't be opened gives an empty list, which the callers' size checks catch.
std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) lines.emplace_back(line);
        std::fclose(f);
    }
    return lines;
}

// The frames as the script reader takes them; a test failure if it refuses.
std::vector<ScriptFrame> read_back(const std::string& path) {
    std::vector<ScriptFrame> frames;
    std::string message;
    // EXPECT is used because ASSERT can't return from a function that has a value to give back.
    // After a refusal the callers' own size checks stop them.
    EXPECT_EQ(read_script_frames(path.c_str(), frames, message), 1) << message;
    return frames;
}

// a - b brought into -180..180.
double angle_between(double a, double b) {
    // The remainder lies between -360 and 360, so one correction is enough: 10 - 350 = -340
    // becomes 20.
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// The arguments of atan2 are swapped on purpose: headings count from +Y toward +X, so (100, 0)
// gives 90 and (0, 100) gives 0.
double heading_toward(double dx, double dy) { return std::atan2(dx, dy) * degrees; }

// The click is queued before the command runs and waits there for the requester that the command
// opens.
void click_requester_title() { input_click(20, 55); }

}  // namespace

class Paths : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        loop = LoopState{};
        answer_at_once();
        settings.poly_step = 8;
        // The directory ends in a slash because the file name is put straight after it. Scripts
        // made by the commands then lie where path() looks for them.
        std::snprintf(scripts.script.dir, sizeof scripts.script.dir, "%s/", dir.c_str());
    }
    // Call this right before each command that opens the requester, since its one click is used up
    // by that command. The name goes in without an extension; SMOOTH ends up as SMOOTH.SCR.
    static void choose(const char* name) {
        std::snprintf(scripts.script.name, sizeof scripts.script.name, "%s", name);
        click_requester_title();
    }
    void view(int32_t x, int32_t y, int32_t z, int16_t bank, int16_t heading, int16_t pitch) {
        settings.camera = Point3{x, y, z};
        settings.bank = bank;
        settings.heading = heading;
        settings.pitch = pitch;
    }
    // A script of key lines, read back as key views.
    std::vector<ScriptFrame> keys(const std::string& lines) {
        // KEYS.SCR is written anew on each call, so the frames returned earlier stay valid but the
        // file holds only the latest keys.
        write_text(path("KEYS.SCR"), header + lines);
        return read_back(path("KEYS.SCR"));
    }
};

// ---------------------------------------------------------------------------
// Smooth

TEST_F(Paths, SmoothPathPassesThroughKeyViewsMadeByAdd) {
    choose("KEYS");
    script_create();
    // A path that turns hard at every key.
    view(1000, 1000, 900, 0, 10, -5);
    script_add();
    view(3000, 1000, 1200, 5, 80, -10);
    script_add();
    view(3000, 3000, 800, 0, 120, 0);
    script_add();
    view(5000, 3000, 1000, 0, 170, -3);
    // The last key goes through the dispatcher instead of script_add, so the command's id is
    // covered as well.
    dispatch_event(id_script_add, 0, 0);
    const std::vector<std::string> key_lines = lines_of(path("KEYS.SCR"));
    ASSERT_EQ(key_lines.size(), 6u);

    paths.between = 5;
    choose("SMOOTH");
    dispatch_event(id_script_smooth, 0, 0);
    EXPECT_EQ(answers.last_message, "Frames between keys?");  // no note: the path stays on the landscape
    EXPECT_STREQ(scripts.script.name, "SMOOTH.SCR");           // the new script is the current one

    const std::vector<std::string> lines = lines_of(path("SMOOTH.SCR"));
    const std::vector<ScriptFrame> frames = read_back(path("SMOOTH.SCR"));
    // Four keys have three gaps of five frames each: 4 + 15 = 19.
    ASSERT_EQ(frames.size(), 4u + 3u * 5u);
    ASSERT_EQ(lines.size(), 2 + frames.size());
    EXPECT_EQ(lines[0] + lines[1], header);
    // With five frames in between, the keys stand six lines apart, at 2, 8, 14 and 20. They are
    // compared as text, so a key must come out exactly as Add wrote it.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(lines[2 + 6 * k], key_lines[2 + k]) << "key " << k;

    // No corner at the keys: the polyline turns 90 degrees there, the curve
    // turns across the frames beside a key by less the finer it is sampled.
    double before = 360;
    for (int32_t between : {5, 20, 80}) {
        CameraPath p;
        ASSERT_EQ(smooth_path(read_back(path("KEYS.SCR")), between, p), 1);
        // The direction of travel from frame a to the next one, seen from above.
        auto course = [&](size_t a) {
            return std::atan2(p.frames[a + 1].y - p.frames[a].y, p.frames[a + 1].x - p.frames[a].x) * degrees;
        };
        double turn = 0;
        // Only the two inner keys are measured, since the first and the last have a step on one
        // side only. With 5 frames between, they are frames 6 and 12.
        for (size_t key : {size_t(between + 1), size_t(2 * (between + 1))})
            turn = std::max(turn, std::fabs(angle_between(course(key), course(key - 1))));
        // Each finer sampling must at least halve the turn. A curve with a real corner would keep
        // nearly the same turn however many frames were added.
        EXPECT_LT(turn, before / 2) << between;
        before = turn;
    }
    EXPECT_LT(before, 12);
}

TEST_F(Paths, ASmoothedStraightFlightStaysStraightAndEven) {
    // "Generate" keys: equal steps on a line; the curve through them keeps
    // that line and that pace.
    settings.camera = Point3{600, 600, 1000};
    settings.target = Point3{6600, 3600, 400};
    // Four frames divide the way into steps of 6000 / 4 = 1500 in x, so the keys stand at 600,
    // 2100, 3600 and 5100, the last one a step short of the target.
    scripts.frames = 4;
    choose("LINE");
    script_generate();
    CameraPath p;
    ASSERT_EQ(smooth_path(read_back(path("LINE.SCR")), 3, p), 1);
    ASSERT_EQ(p.frames.size(), 4u + 3u * 3u);
    for (size_t k = 0; k < p.frames.size(); ++k) {
        // 1500 x 750 x -150 every four frames
        EXPECT_NEAR(p.frames[k].x, 600 + 375.0 * k, 1) << k;
        EXPECT_NEAR(p.frames[k].y, 600 + 187.5 * k, 1) << k;
        EXPECT_NEAR(p.frames[k].z, 1000 - 37.5 * k, 1) << k;
    }
}

TEST_F(Paths, AnglesTurnTheShortWayRound) {
    struct Case {
        const char* lines;
        int channel;   // 3 bank, 4 heading, 5 pitch
        double turn;   // the short turn from the first key to the second
    };
    // Each turn is the difference brought into the half circle: from 350 to 10 is 20, not -340,
    // and from bank -30 to 300 is 330, which is -30 the short way.
    const Case cases[] = {
        {" 3000,  3000,  900,    0,  350,   -5,\n 3300,  3000,  900,    0,   10,   -5,\n", 4, 20},
        {" 3000,  3000,  900,    0,   10,   -5,\n 3300,  3000,  900,    0,  350,   -5,\n", 4, -20},
        {" 3000,  3000,  900,    0, -170,   -5,\n 3300,  3000,  900,    0,  170,   -5,\n", 4, -20},
        {" 3000,  3000,  900,  -30,  100,   -5,\n 3300,  3000,  900,  300,  100,   -5,\n", 3, -30},
        {" 3000,  3000,  900,    0,    0,  175,\n 3300,  3000,  900,    0,    0, -175,\n", 5, 10},
        // turning on the spot: the position stands still
        {" 3000,  3000,  900,    0,  170,    0,\n 3000,  3000,  900,    0, -100,    0,\n", 4, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::vector<ScriptFrame> k = keys(c.lines);
        CameraPath p;
        ASSERT_EQ(smooth_path(k, 7, p), 1);
        std::string message;
        ASSERT_EQ(write_path_script(path("TURN.SCR").c_str(), p, message), 1);
        const std::vector<ScriptFrame> f = read_back(path("TURN.SCR"));
        ASSERT_EQ(f.size(), 9u);
        double previous = 0;
        // Only the seven frames between the keys are looked at. The keys themselves may hold
        // angles such as 350, which lie outside the range demanded below.
        for (size_t i = 1; i < 8; ++i) {
            const double moved = angle_between(f[i].v[c.channel], k[0].v[c.channel]);
            // The product is negative only when the frame has turned against the expected
            // direction; a frame that has not turned yet passes.
            EXPECT_GE(moved * c.turn, 0) << "frame " << i << " turned the long way: " << f[i].v[c.channel];
            EXPECT_LE(std::fabs(moved), std::fabs(c.turn) + 0.01);
            EXPECT_GE(std::fabs(moved), std::fabs(previous) - 0.01);  // steadily on
            EXPECT_GE(f[i].v[c.channel], -180);
            EXPECT_LT(f[i].v[c.channel], 180);
            previous = moved;
            // The position moves evenly between two keys: from 3000 to 3300, frame 4 of 8 stands
            // at 3150.
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(f[i].v[axis], k[0].v[axis] + (k[1].v[axis] - k[0].v[axis]) * i / 8.0, 1);
        }
    }
}

TEST_F(Paths, SmoothRefusesTooFewKeysAndTooManyFrames) {
    CameraPath p;
    EXPECT_EQ(smooth_path(keys(" 3000,  3000,  900,    0,  350,   -5,\n"), 3, p), 0);
    EXPECT_EQ(p.message, "Smooth needs two key views!");
    const std::vector<ScriptFrame> two = keys(" 3000, 3000, 900, 0, 0, 0,\n 3100, 3000, 900, 0, 0, 0,\n");
    // The two keys count toward the limit, so path_frames_max frames between them are two too
    // many, and two fewer fit exactly.
    EXPECT_EQ(smooth_path(two, path_frames_max, p), 0);
    EXPECT_EQ(p.message, "Too many frames!");
    EXPECT_EQ(smooth_path(two, path_frames_max - 2, p), 1);
    EXPECT_EQ(p.frames.size(), static_cast<size_t>(path_frames_max));

    // The command reads the current script first: a broken one is refused
    // before any requester opens.
    write_text(path("BROKEN.SCR"), header + " 3000, 3000\n");
    // The current script is set by its path directly, without choose, because the refusal has to
    // come before a requester could use a click.
    std::snprintf(scripts.script.path, sizeof scripts.script.path, "%s", path("BROKEN.SCR").c_str());
    dispatch_event(id_script_smooth, 0, 0);
    EXPECT_EQ(answers.last_message, "Data format error!");
}

// ---------------------------------------------------------------------------
// Orbit

TEST_F(Paths, OrbitKeepsItsDistanceAndLooksAtTheTarget) {
    const Point3 target{3840, 3840, 300};
    struct Case {
        Point3 camera;
        int32_t frames, angle;
        size_t count;
        int turn;  // +1 counter-clockwise seen from above
    };
    // The frame number is for a full circle, so the count is frames * |angle| / 360: 36 * 90 / 360
    // = 9 for the quarter turn and 8 * 720 / 360 = 16 for two rounds.
    const Case cases[] = {
        {{3840, 5840, 1500}, 100, 360, 100, 1},
        {{2500, 2100, 200}, 36, -90, 9, -1},
        {{3900, 3900, 2000}, 8, 720, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        settings.camera = c.camera;
        settings.target = target;
        settings.bank = 4;
        std::string message;
        ASSERT_EQ(orbit_path_file(c.frames, c.angle, path("ORBIT.SCR").c_str(), message), 1);
        EXPECT_EQ(message, "");
        const std::vector<ScriptFrame> f = read_back(path("ORBIT.SCR"));
        ASSERT_EQ(f.size(), c.count);
        // The radius is measured on the level, since the camera keeps its height on the way round.
        // The pitch is therefore the same in every frame.
        const double radius = std::hypot(c.camera.x - target.x, c.camera.y - target.y);
        const double pitch = std::atan2(target.z - c.camera.z, radius) * degrees;
        for (size_t k = 0; k < f.size(); ++k) {
            const double dx = target.x - f[k].v[0], dy = target.y - f[k].v[1];
            EXPECT_NEAR(std::hypot(dx, dy), radius, 1.0) << k;
            EXPECT_EQ(f[k].v[2], c.camera.z);
            EXPECT_EQ(f[k].v[3], 4);
            // The difference goes through angle_between because headings just either side of 180
            // are close together but far apart as numbers.
            EXPECT_NEAR(angle_between(f[k].v[4], heading_toward(dx, dy)), 0, 0.01) << k;
            EXPECT_NEAR(f[k].v[5], pitch, 0.1) << k;
        }
        EXPECT_EQ(f[0].v[0], c.camera.x);
        EXPECT_EQ(f[0].v[1], c.camera.y);
        // the turn's sense: the cross product of target-to-camera rays
        const double ax = f[0].v[0] - target.x, ay = f[0].v[1] - target.y;
        const double bx = f[1].v[0] - target.x, by = f[1].v[1] - target.y;
        // In the first case a is (0, 2000) and b, 3.6 degrees on, is about (-126, 1996). The
        // product is near +251,000, which is counter-clockwise; multiplying by turn lets one test
        // serve both directions.
        EXPECT_GT((ax * by - ay * bx) * c.turn, 0);
    }
}

TEST_F(Paths, OrbitIsCutWhereItLeavesTheLandscape) {
    settings.target = Point3{1000, 3840, 300};
    settings.camera = Point3{1000, 5840, 1500};  // counter-clockwise goes west first
    std::string message;
    ASSERT_EQ(orbit_path_file(100, 360, path("EDGE.SCR").c_str(), message), 1);
    const std::vector<ScriptFrame> f = read_back(path("EDGE.SCR"));
    ASSERT_GT(f.size(), 1u);
    ASSERT_LT(f.size(), 100u);
    EXPECT_EQ(message, "Path leaves the landscape: " + std::to_string(f.size()) + " frames kept.");
    for (const ScriptFrame& k : f) EXPECT_GE(k.v[0], 0);
    // the next frame would have stood west of column 0
    EXPECT_LT(1000 + 2000 * std::sin(-2 * M_PI * static_cast<double>(f.size()) / 100), 0);

    // A path whose very first frame is off the landscape is refused outright, and no file is made,
    // unlike one that is cut on the way.
    settings.camera = Point3{-500, 3840, 1500};
    EXPECT_EQ(orbit_path_file(100, 360, path("OFF.SCR").c_str(), message), 0);
    EXPECT_EQ(message, "Path starts off the landscape!");
    EXPECT_FALSE(file_exists(path("OFF.SCR")));
}

// ---------------------------------------------------------------------------
// Follow

TEST_F(Paths, FollowFlightNeverComesBelowTheClearance) {
    struct Case {
        int32_t number;
        Point3 camera, target;
        int32_t frames, clearance, poly_step;
    };
    const Case cases[] = {
        {7, {3840, 7000, 1500}, {3840, 3840, 300}, 100, 60, 8},
        {7, {500, 500, 0}, {4000, 4000, 0}, 150, 100, 1},
        {12345, {7000, 1000, 0}, {3000, 5000, 0}, 80, 30, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        command_generate(c.number);
        settings.camera = c.camera;
        settings.target = c.target;
        settings.poly_step = c.poly_step;
        std::string message;
        ASSERT_EQ(follow_path_file(c.frames, c.clearance, path("LOW.SCR").c_str(), message), 1) << message;
        const std::vector<ScriptFrame> f = read_back(path("LOW.SCR"));
        ASSERT_GT(f.size(), 10u);
        // The heights are read straight from the grid's memory below, so the grid has to be
        // resident first.
        make_mount_resident();
        const double heading = heading_toward(c.target.x - c.camera.x, c.target.y - c.camera.y);
        double flight_bend = 0, ground_bend = 0;
        std::vector<double> ground;
        for (size_t k = 0; k < f.size(); ++k) {
            const int x = static_cast<int>(f[k].v[0]), y = static_cast<int>(f[k].v[1]);
            ASSERT_TRUE(x >= 0 && x <= 7680 && y >= 0 && y <= 7680) << k;
            // A cell is 30 units wide, so 3840 lies in column 128. The far edge, 7680 / 30 = 256,
            // is held at 255 so that the corner at col + 1 is still column 256.
            const int col = std::min(x / 30, 255), row = std::min(y / 30, 255);
            // The highest of the cell's four corners is the bound, so the flight must clear the
            // whole cell and not just the point under the camera.
            int highest = INT32_MIN;
            for (int r = row; r <= row + 1; ++r)
                for (int q = col; q <= col + 1; ++q) highest = std::max<int>(highest, cell(grids.mount, r, q));
            EXPECT_GE(f[k].v[2], highest + c.clearance) << "frame " << k;
            EXPECT_NEAR(angle_between(f[k].v[4], heading), 0, 0.01);
            ground.push_back(highest + c.clearance);
            if (k >= 2) {
                // The second difference is 0 on an even climb and grows with each kink: heights
                // 100, 110, 130 give |130 - 220 + 100| = 10. It needs three frames, hence k >= 2.
                flight_bend += std::fabs(f[k].v[2] - 2 * f[k - 1].v[2] + f[k - 2].v[2]);
                ground_bend += std::fabs(ground[k] - 2 * ground[k - 1] + ground[k - 2]);
            }
        }
        EXPECT_LT(flight_bend, ground_bend / 2);  // smoother than the ground it clears
        // over the target at the middle frame (when the flight got that far)
        if (f.size() > static_cast<size_t>(c.frames / 2)) {
            // The flight covers twice the way to the target, so half its frames bring it over the
            // target: in the first case 3160 units in 50 frames.
            const ScriptFrame& mid = f[static_cast<size_t>(c.frames / 2)];
            EXPECT_NEAR(mid.v[0], c.target.x, 1);
            EXPECT_NEAR(mid.v[1], c.target.y, 1);
        }
        // looking along the flight: down where it descends steadily over
        // eight frames either way, up where it climbs
        for (size_t k = 8; k + 8 < f.size(); ++k) {
            bool up = true, down = true;
            for (size_t j = k - 8; j < k + 8; ++j) {
                up &= f[j + 1].v[2] > f[j].v[2];
                down &= f[j + 1].v[2] < f[j].v[2];
            }
            if (up) {
                EXPECT_GT(f[k].v[5], 0) << "frame " << k;
            }
            if (down) {
                EXPECT_LT(f[k].v[5], 0) << "frame " << k;
            }
        }
    }
}

TEST_F(Paths, FollowFlightEndsAtTheEdgeAndNeedsADirection) {
    command_generate(7);
    settings.camera = Point3{3840, 7000, 0};
    settings.target = Point3{3840, 3840, 0};
    std::string message;
    // twice the way to the target: down to Y = 680
    ASSERT_EQ(follow_path_file(100, 50, path("FAR.SCR").c_str(), message), 1);
    EXPECT_EQ(message, "");
    EXPECT_EQ(read_back(path("FAR.SCR")).size(), 100u);
    // 100 units a frame southward from Y = 7000: frame 71 would pass Y = 0
    settings.target = Point3{3840, 2000, 0};
    ASSERT_EQ(follow_path_file(100, 50, path("FAR.SCR").c_str(), message), 1);
    // The step is (7000 - 2000) / 50 = 100, so frame 70 stands exactly at Y = 0. The edge still
    // belongs to the landscape, which makes frames 0 to 70, 71 in all.
    EXPECT_EQ(message, "Path leaves the landscape: 71 frames kept.");
    EXPECT_EQ(read_back(path("FAR.SCR")).size(), 71u);

    // Only the height differs from the camera's, so there is no level direction to fly in. The
    // path is refused and no file is made.
    settings.target = Point3{3840, 7000, 900};  // straight over the camera
    EXPECT_EQ(follow_path_file(100, 50, path("UP.SCR").c_str(), message), 0);
    EXPECT_EQ(message, "No flight direction: move the target!");
    EXPECT_FALSE(file_exists(path("UP.SCR")));
}

// ---------------------------------------------------------------------------
// The Script menu

TEST_F(Paths, TheScriptMenuOffersTheGeneratorsBesideGenerate) {
    const MenuItem* items = panel_gadget(6)->items;
    const char* const expected[] = {"Generate", "Smooth", "Orbit", "Follow", "Create",
                                    "Open",     "Add",    "Preview", "Execute", "Fly"};
    const int16_t ids[] = {53, 140, 141, 142, 50, 51, 52, 73, 54, 150};
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(items[i].text, expected[i]);
        EXPECT_EQ(items[i].id, ids[i]);
        EXPECT_EQ(items[i].kind, menu_command);
    }
    // The end mark must follow right after the tenth entry, so an added command fails here until
    // the lists above are extended.
    EXPECT_EQ(items[10].kind, menu_end);

    // Its box reaches over the top of the map; closing it puts the map back.
    fill_box(64, 160, 320, 200, 3);
    // The strip is drawn before the map is saved, because closing the menu restores the saved
    // picture and colour 3 then shows that it did.
    save_map();
    input_move(250, 10);
    input_press();
    // The pointer is dragged well below the menu before the button is released, so the menu closes
    // without choosing a command.
    input_move(250, 300);
    input_release();
    int x = 0, y = 0;
    int e;
    while ((e = poll_event(x, y)) == event_none) {
    }
    EXPECT_EQ(e, event_menu_closed);
    dispatch_event(e, x, y);
    // These are the top rows of the map, the part that the open menu covered.
    for (int row = 160; row <= 180; ++row)
        EXPECT_EQ(read_pixel(250, static_cast<int16_t>(row)), 3) << row;
}

TEST_F(Paths, OrbitAndFollowFromTheMenuAskTheirNumbers) {
    command_generate(7);
    settings.camera = Point3{3840, 5840, 1500};
    settings.target = Point3{3840, 3840, 300};
    paths.turn_frames = 40;
    paths.turn_angle = 180;
    choose("ROUND");
    dispatch_event(id_script_orbit, 0, 0);
    EXPECT_EQ(answers.last_message, "Angle of turn?");
    // Forty frames a circle over half a turn give 40 * 180 / 360 = 20.
    EXPECT_EQ(read_back(path("ROUND.SCR")).size(), 20u);
    // and it runs as any script does
    EXPECT_EQ(script_run(path("ROUND.SCR").c_str(), path("ROUND").c_str(), false).code, 1);
    // The pictures are numbered from 0, so the last of twenty is 00019 and there must be no 00020.
    EXPECT_TRUE(file_exists(path("ROUND00019.PCX")));
    EXPECT_FALSE(file_exists(path("ROUND00020.PCX")));

    settings.camera = Point3{3840, 5840, 1500};  // the run left it at its last frame
    paths.flight_frames = -7;  // what the number box left: no frames
    paths.clearance = -5;
    choose("LOW");
    dispatch_event(id_script_follow, 0, 0);
    EXPECT_EQ(answers.last_message, "Clearance?");
    // Negative entries are taken as 0 and stored back. With no frames the script is still written,
    // with its two header lines only.
    EXPECT_EQ(paths.flight_frames, 0);
    EXPECT_EQ(paths.clearance, 0);
    EXPECT_EQ(lines_of(path("LOW.SCR")).size(), 2u);

    // a note after the file is written: the flight runs off the map
    paths.flight_frames = 500;
    settings.target = Point3{3840, 1000, 300};
    choose("LOW");
    dispatch_event(id_script_follow, 0, 0);
    // rfind with position 0 matches only at the start of the message, so the number of frames
    // after it may vary.
    EXPECT_EQ(answers.last_message.rfind("Path leaves the landscape: ", 0), 0u) << answers.last_message;
    EXPECT_GT(lines_of(path("LOW.SCR")).size(), 100u);
    // Whatever gadget locks the commands took while they ran must all be given back by the end.
    EXPECT_EQ(gadgets.lock_count, 0);
}
