// The fly mode. Everything that does not depend on the camera (shading,
// colouring, cliffs, the tree colours and places, the palette) is made once
// when the flight starts, by the render preparation itself; a moving frame
// is then only the view set-up and the render. The palette does not depend
// on the camera, so moving frames keep the picture's palette and its colour
// lookup, and the picture at rest is drawn exactly as Render draws it.
#include "app/fly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/front_end.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/picture.h"
#include "render/view.h"
#include "script/script.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

constexpr double degrees = 57.29577951308232;
constexpr double start_speed = 600;  // world units a second: the landscape's width in 13 s
constexpr double min_speed = 30, max_speed = 30000;
constexpr double speed_factor = 1.25;  // one + or - or wheel click
constexpr double turn_rate = 60;       // degrees a second
constexpr double drag_rate = 0.25;     // degrees a pointer step
constexpr double max_pitch = 89;
constexpr double max_height = 1000000;
constexpr uint32_t max_step_ms = 100;  // longer gaps (a slow frame) move no farther than this
constexpr uint32_t tap_ms = 66;        // a key pressed and let go between two looks
constexpr uint32_t note_ms = 1000;     // the speed line and the key view mark stay this long
// A moving frame that takes longer than this makes the next one coarser
// (60 frames a second, with room for presenting).
constexpr uint32_t frame_budget_ms = 14;
constexpr int retry_frames = 60;  // frames at a coarser level before the finer one is tried again
constexpr uint32_t quiet_ms = 1000;  // nothing moved this long: the looks for input get rarer
constexpr int quiet_wait_ms = 50;

// Scan codes of the steering keys.
enum : uint8_t {
    scan_w = 0x11, scan_s = 0x1F, scan_a = 0x1E, scan_d = 0x20, scan_q = 0x10, scan_e = 0x12,
    scan_up = 0x48, scan_down = 0x50, scan_left = 0x4B, scan_right = 0x4D,
    scan_page_up = 0x49, scan_page_down = 0x51,
};

struct Steer {
    int forward = 0, turn = 0, climb = 0;  // -1, 0, 1 each
};

// One quality of moving frames: the grid step, and whether trees and
// texture are drawn. Level 0 is the settings' own.
struct Quality {
    int32_t step;
    bool detail;
};

struct Flight {
    double x = 0, y = 0, z = 0;    // camera, world units
    double heading = 0, pitch = 0; // degrees
    double speed = start_speed;
    double distance = 1;           // the camera-target distance the flight began with
    std::vector<int16_t> heights;  // a copy of `mount`, so that the grids stay parked
    RngState rng_after_prepare;
    std::vector<Quality> levels;
    size_t level = 0;
    int32_t cost[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // ms of the last frame at each level
    int frames_at_level = 0;
    bool at_rest = false;          // the picture on the screen is the one Render gives
    uint32_t last_move = 0;
    // the note in the picture's corner
    char note[48] = "";
    uint32_t note_until = 0;
    bool note_shown = false;
    std::vector<uint8_t> under_note;  // the picture rows the note covers
    uint32_t last_input = 0;       // the last time something moved or was held
    bool dragging = false;
    int drag_x = 0, drag_y = 0;
    std::vector<ScriptView> views;
};

int32_t round_to_int(double v) { return static_cast<int32_t>(std::lround(v)); }

int32_t height_at(const Flight& f, int row, int column) {
    row = std::clamp(row, 0, 256);
    column = std::clamp(column, 0, 256);
    return f.heights[static_cast<size_t>(row) * grid_side + column];
}

// The highest corner of the cell under the point, and at least sea level:
// above that the camera is above both triangles of the cell.
int32_t ground_under(const Flight& f, int32_t x, int32_t y) {
    const int c = std::clamp(x / 30, 0, 256), r = std::clamp(y / 30, 0, 256);
    int32_t g = 0;
    for (int dr = 0; dr <= 1; ++dr)
        for (int dc = 0; dc <= 1; ++dc) g = std::max(g, height_at(f, r + dr, c + dc));
    return g;
}

// Inside the square and above the ground: it slides along the ground or
// stops at the edge.
void keep_in_bounds(Flight& f) {
    f.x = std::clamp(f.x, 0.0, static_cast<double>(fly_edge));
    f.y = std::clamp(f.y, 0.0, static_cast<double>(fly_edge));
    const int32_t floor = ground_under(f, round_to_int(f.x), round_to_int(f.y)) + fly_clearance;
    f.z = std::clamp(f.z, static_cast<double>(floor), max_height);
}

Point3 camera_of(const Flight& f) { return {round_to_int(f.x), round_to_int(f.y), round_to_int(f.z)}; }

// The point at distance d along (heading, pitch), brought back along that
// line where it would leave the landscape's square.
Point3 point_ahead(const Point3& c, double heading, double pitch, double distance) {
    const double h = heading / degrees, p = pitch / degrees;
    const double dx = std::sin(h) * std::cos(p), dy = std::cos(h) * std::cos(p), dz = std::sin(p);
    double d = distance;
    auto limit = [&](double from, double step) {
        if (step > 1e-9) d = std::min(d, (fly_edge - from) / step);
        if (step < -1e-9) d = std::min(d, -from / step);
    };
    limit(c.x, dx);
    limit(c.y, dy);
    if (d < 30) {
        // Looking out over the edge from beside it: the line leaves at once,
        // so the point ahead is moved in instead.
        d = distance;
        return {std::clamp(static_cast<int32_t>(c.x + dx * d), 0, fly_edge),
                std::clamp(static_cast<int32_t>(c.y + dy * d), 0, fly_edge), static_cast<int32_t>(c.z + dz * d)};
    }
    return {static_cast<int32_t>(c.x + dx * d), static_cast<int32_t>(c.y + dy * d),
            static_cast<int32_t>(c.z + dz * d)};
}

// Camera and target as typing them would leave them: the camera where the
// flight is, the target ahead on the line of sight at the flight's
// distance, and the angles that follow from the two points. Those angles
// are truncated whole degrees, so the line is aimed within the degree that
// truncates to the flight's own: settling twice changes nothing. The flight
// moves the camera freely, so the coordinate locks, which belong to placing
// points, are set aside.
void settle_view(Flight& f) {
    const Point3 c = camera_of(f);
    const int32_t heading = round_to_int(f.heading), pitch = round_to_int(f.pitch);
    int32_t locks[3];
    std::memcpy(locks, settings.lock, sizeof locks);
    std::memset(settings.lock, 0, sizeof settings.lock);
    set_camera(c.x, c.y, c.z);
    static const double aims[] = {0.5, -0.5, 0.0, 0.25, -0.25};
    bool found = false;
    for (double ah : aims) {
        for (double ap : aims) {
            const Point3 t = point_ahead(c, heading + ah, pitch + ap, f.distance);
            set_target(t.x, t.y, t.z);
            if ((found = settings.heading == heading && settings.pitch == pitch)) break;
        }
        if (found) break;
    }
    if (!found) {
        const Point3 t = point_ahead(c, heading, pitch, f.distance);
        set_target(t.x, t.y, t.z);
    }
    std::memcpy(settings.lock, locks, sizeof locks);
    f.heading = settings.heading;
    f.pitch = settings.pitch;
}

void clear_picture() {
    for (int y = 0; y < picture.height; ++y) picture_fill_row(0, picture.width, y, 0);
}

int32_t ground_cell(const Flight& f, const Point3& c) {
    return height_at(f, c.y / 30, c.x / 30);
}

void draw_moving(Flight& f) {
    const Quality q = f.levels[f.level];
    const int32_t step = settings.poly_step, trees = settings.draw_trees;
    const int32_t texture[2] = {settings.texture[0], settings.texture[1]};
    settings.poly_step = q.step;
    if (!q.detail) {
        settings.draw_trees = 0;
        settings.texture[0] = settings.texture[1] = 0;
    }
    const Point3 c = camera_of(f);
    settings.camera = c;
    // Back faces are dropped only with the camera over the map and above
    // the ground, as the render preparation decides it.
    const int32_t column = c.x / 30, row = c.y / 30;
    settings.camera_above_ground =
        column >= 0 && column <= 256 && row >= 0 && row <= 256 && ground_cell(f, c) < c.z ? 1 : 0;
    rng = f.rng_after_prepare;
    clear_picture();
    setup_view_float(static_cast<float>(settings.bank), static_cast<float>(f.heading), static_cast<float>(f.pitch));
    render_view();
    settings.poly_step = step;
    settings.draw_trees = trees;
    settings.texture[0] = texture[0];
    settings.texture[1] = texture[1];
    ++fly_report.frames;
    if (f.level > 0) ++fly_report.coarse_frames;
    if (!q.detail) ++fly_report.bare_frames;
    f.at_rest = false;
    f.note_shown = false;
}

// The picture Render gives for the settled view, with the picture's own
// palette.
void draw_at_rest(Flight& f) {
    settle_view(f);
    rng = f.rng_after_prepare;
    prepare_landscape();  // everything is current: only the camera's place is looked at
    load_picture_palette();
    clear_picture();
    setup_view();
    render_view();
    rng = f.rng_after_prepare;
    ++fly_report.frames;
    ++fly_report.rest_frames;
    f.at_rest = true;
    f.note_shown = false;
}

// The brightest entry of the palette, for the note.
uint8_t note_colour() {
    int best = 1, value = -1;
    for (int i = 1; i < 256; ++i) {
        const int v = picture_palette[i][0] + picture_palette[i][1] + picture_palette[i][2];
        if (v > value) {
            value = v;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void set_note(Flight& f, uint32_t now, const char* text) {
    std::snprintf(f.note, sizeof f.note, "%s", text);
    f.note_until = now + note_ms;
    f.note_shown = false;
}

void speed_note(Flight& f, uint32_t now) {
    char text[48];
    std::snprintf(text, sizeof text, "Speed %d  Height %d", round_to_int(f.speed), round_to_int(f.z));
    set_note(f, now, text);
}

int note_rows() { return host_bios_cell_height(); }

// The note in the top left corner, in the BIOS font; the rows it covers are
// kept so that the picture at rest comes back whole when it goes.
void show_note(Flight& f) {
    const int rows = std::min(note_rows(), static_cast<int>(picture.height));
    f.under_note.resize(static_cast<size_t>(rows) * picture.width);
    for (int y = 0; y < rows; ++y) picture_read_row(0, picture.width, y, &f.under_note[static_cast<size_t>(y) * picture.width]);
    const uint8_t colour = note_colour();
    const int columns = picture.width / 8;
    for (int i = 0; f.note[i] && i + 1 < columns; ++i)
        host_bios_put_char(0, i + 1, static_cast<uint8_t>(f.note[i]), colour);
    f.note_shown = true;
    ++fly_report.notes;
}

void hide_note(Flight& f) {
    const int rows = static_cast<int>(f.under_note.size() / std::max<int>(1, picture.width));
    for (int y = 0; y < rows; ++y) picture_write_row(0, picture.width, y, &f.under_note[static_cast<size_t>(y) * picture.width]);
    f.note_shown = false;
    ++fly_report.notes_cleared;
}

// The view as leaving here would settle it, so that a key view is the
// picture Render gives.
void take_view(Flight& f, uint32_t now) {
    settle_view(f);
    ScriptView v;
    v.x = settings.camera.x;
    v.y = settings.camera.y;
    v.z = settings.camera.z;
    v.bank = settings.bank;
    v.heading = settings.heading;
    v.pitch = settings.pitch;
    f.views.push_back(v);
    ++fly_report.views;
    char text[32];
    std::snprintf(text, sizeof text, "Key view %d", static_cast<int>(f.views.size()));
    set_note(f, now, text);
}

void change_speed(Flight& f, int clicks, uint32_t now) {
    if (!clicks) return;
    f.speed = std::clamp(f.speed * std::pow(speed_factor, clicks), min_speed, max_speed);
    speed_note(f, now);
}

bool held(uint8_t a, uint8_t b) { return host_key_down(a) || host_key_down(b); }

bool held_any() {
    for (uint8_t k : {scan_w, scan_s, scan_a, scan_d, scan_q, scan_e, scan_up, scan_down, scan_left, scan_right,
                      scan_page_up, scan_page_down})
        if (host_key_down(k)) return true;
    return false;
}

Steer held_steer() {
    Steer s;
    s.forward = (held(scan_w, scan_up) ? 1 : 0) - (held(scan_s, scan_down) ? 1 : 0);
    s.turn = (held(scan_d, scan_right) ? 1 : 0) - (held(scan_a, scan_left) ? 1 : 0);
    s.climb = (held(scan_e, scan_page_up) ? 1 : 0) - (held(scan_q, scan_page_down) ? 1 : 0);
    return s;
}

// A steering key pressed and let go before the loop looked at it.
Steer tap_of(uint16_t key) {
    Steer s;
    const uint8_t scan = static_cast<uint8_t>(key >> 8);
    if (host_key_down(scan)) return s;  // held: steered by its held state
    switch (scan) {
        case scan_w: case scan_up: s.forward = 1; break;
        case scan_s: case scan_down: s.forward = -1; break;
        case scan_d: case scan_right: s.turn = 1; break;
        case scan_a: case scan_left: s.turn = -1; break;
        case scan_e: case scan_page_up: s.climb = 1; break;
        case scan_q: case scan_page_down: s.climb = -1; break;
        default: break;
    }
    return s;
}

void steer(Flight& f, const Steer& s, double seconds) {
    f.heading += s.turn * turn_rate * seconds;
    const double h = f.heading / degrees;
    f.x += s.forward * f.speed * seconds * std::sin(h);
    f.y += s.forward * f.speed * seconds * std::cos(h);
    f.z += s.climb * f.speed * seconds;
}

void wrap_heading(Flight& f) {
    while (f.heading > 180) f.heading -= 360;
    while (f.heading < -180) f.heading += 360;
    f.pitch = std::clamp(f.pitch, -max_pitch, max_pitch);
}

// The moving qualities: the settings' step, then coarser steps up to 8,
// then step 8 without trees and texture.
std::vector<Quality> qualities() {
    std::vector<Quality> q;
    for (int32_t s = std::max<int32_t>(1, settings.poly_step); s <= 8; s *= 2) q.push_back({s, true});
    if (q.empty()) q.push_back({settings.poly_step, true});
    if (settings.draw_trees || settings.texture[0]) q.push_back({q.back().step, false});
    return q;
}

// A slow frame makes the next one coarser at once. A finer quality is tried
// again only when its last frame fitted with room to spare, or after a
// while (the view, and with it the cost, changes as the camera moves).
void adapt(Flight& f, uint32_t cost) {
    f.cost[f.level] = static_cast<int32_t>(cost);
    ++f.frames_at_level;
    if (cost > frame_budget_ms && f.level + 1 < f.levels.size()) {
        ++f.level;
        f.frames_at_level = 0;
        return;
    }
    if (f.level == 0) return;
    const int32_t finer = f.cost[f.level - 1];
    if ((finer >= 0 && finer * 3 < static_cast<int32_t>(frame_budget_ms) * 2) || f.frames_at_level >= retry_frames) {
        --f.level;
        f.frames_at_level = 0;
    }
}

// The keys, views and speed of the flight go where the panel's commands
// would put them; a flight with nothing taken writes nothing.
void write_views(const Flight& f) {
    if (f.views.empty()) return;
    if (!script_chosen() && script_create_chosen() != 1) return;  // Abort drops them
    script_add_views(f.views.data(), static_cast<int>(f.views.size()));
}

}  // namespace

int command_fly() {
    fly_report = FlyReport{};
    if (prepare_landscape() != 1) {
        mouse_show();
        return -1;
    }
    Flight f;
    make_mount_resident();  // the palette build may have parked it for its histogram
    f.heights.assign(grids.mount, grids.mount + grid_cells);
    f.rng_after_prepare = rng;
    f.levels = qualities();
    {
        const double dx = settings.target.x - settings.camera.x, dy = settings.target.y - settings.camera.y,
                     dz = settings.target.z - settings.camera.z;
        f.distance = std::max(1.0, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    f.x = settings.camera.x;
    f.y = settings.camera.y;
    f.z = settings.camera.z;
    f.heading = settings.heading;
    f.pitch = settings.pitch;
    keep_in_bounds(f);

    mouse_hide();
    set_picture_mode();
    dialogs.abort_poll_off = true;
    draw_at_rest(f);
    host_present_frame();
    uint32_t last = host_time_ms();
    f.last_move = last;
    for (bool leave = false; !leave;) {
        // The keys first: a wait the script gave is taken with them.
        Steer taps;
        int speed_clicks = 0;
        bool view = false;
        for (uint16_t k; !leave && (k = read_key()) != 0;) {
            switch (k) {
                case key_esc: leave = true; break;
                case key_enter:
                case 0x1C0A: view = true; break;
                case 0x0D2B: case 0x0D3D: case 0x4E2B: ++speed_clicks; break;  // + = and the keypad's +
                case 0x0C2D: case 0x0C5F: case 0x4A2D: --speed_clicks; break;  // - _ and the keypad's -
                default: {
                    const Steer t = tap_of(k);
                    taps.forward += t.forward;
                    taps.turn += t.turn;
                    taps.climb += t.climb;
                    break;
                }
            }
        }
        const uint32_t now = host_time_ms();
        if (view) take_view(f, now);
        if (leave) break;
        int mx, my, buttons;
        mouse_state(mx, my, buttons);
        if (buttons & button_right) {
            wait_buttons_up();  // the release belongs to the flight, not to the panel
            break;
        }
        speed_clicks += host_mouse_wheel();

        const double seconds = std::min(now - last, max_step_ms) / 1000.0;
        last = now;

        const Point3 before = camera_of(f);
        const double heading_before = f.heading, pitch_before = f.pitch;
        steer(f, held_steer(), seconds);
        steer(f, taps, tap_ms / 1000.0);
        if (buttons & button_left) {
            if (f.dragging) {
                f.heading += (mx - f.drag_x) * drag_rate;
                f.pitch -= (my - f.drag_y) * drag_rate;
            }
            f.dragging = true;
            f.drag_x = mx;
            f.drag_y = my;
        } else {
            f.dragging = false;
        }
        wrap_heading(f);
        keep_in_bounds(f);
        change_speed(f, speed_clicks, now);

        const Point3 after = camera_of(f);
        const bool moved = after.x != before.x || after.y != before.y || after.z != before.z ||
                           f.heading != heading_before || f.pitch != pitch_before;
        bool drawn = false;
        if (moved) {
            const uint32_t start = host_time_ms();
            draw_moving(f);
            adapt(f, host_time_ms() - start);
            f.last_move = now;
            drawn = true;
        } else if (!f.at_rest && now - f.last_move >= fly_rest_ms) {
            draw_at_rest(f);
            drawn = true;
        }
        if (f.note_until && now < f.note_until) {
            if (!f.note_shown) show_note(f);
        } else if (f.note_until) {
            f.note_until = 0;
            if (f.note_shown && f.at_rest && !drawn) hide_note(f);
            f.note_shown = false;
        }
        host_present_frame();  // each changed picture once; nothing when nothing changed
        // Nothing moves: the time is given back until the person does something.
        // After a quiet spell the waits for input get longer; an event ends
        // a wait at once.
        if (!drawn && !held_any() && !f.dragging) {
            release_time_slice(now - f.last_input > quiet_ms ? quiet_wait_ms : 10);
        } else {
            f.last_input = now;
        }
    }
    // The picture kept for View and Save PCX is Render's for the last view.
    if (!f.at_rest || f.note_shown) draw_at_rest(f);
    else settle_view(f);
    dialogs.abort_poll_off = false;
    const int saved = save_picture_file(temp_paths.picture);
    draw_panel();
    if (saved != 1) tell("Error writing picture temp file.");
    draw_map();
    show_camera_fields();
    show_target_fields();
    show_angles();
    show_distances();
    mouse_show();
    write_views(f);
    return 1;
}
