// The undo history.
#include "app/history.h"

#if ZELTAMAR_ZSTD
#include <zstd.h>
#endif

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/command_loop.h"
#include "app/front_end.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "app/program.h"
#include "core/colour_table.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/palette.h"
#include "terrain/dem_file.h"
#include "terrain/shading.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

// The small part of a state, compared and given back byte for byte.
struct Facts {
    Settings settings;
    ColourTable colours;
    DemHeader header;
    HeightRange range;
    ShadingState shading;
    RngState rng;
    uint8_t palette[256][3];
    PaletteState palette_state;
    PanelControls controls;
    ClickMode map_click_mode;
};
// take_facts and give_facts copy the members with memcpy, same compares the whole with memcmp, and
// give unpacks a blob straight over it. That is sound only for trivially copyable types, so a
// member holding a pointer to its own memory or a std::string cannot go in here.
static_assert(std::is_trivially_copyable_v<Facts>);

// The position in this array is the grid index used throughout: Raw::grid, Raw::present,
// Step::grid, last_raw and last_blob follow the same order.
constexpr int16_t grid_kinds[3] = {slot_mount, slot_color, slot_brite};

// A state as it lies in memory, for comparing and compressing.
struct Raw {
    Facts facts;
    std::vector<int16_t> grid[3];
    bool present[3] = {false, false, false};
};

using Blob = std::vector<uint8_t>;
using BlobRef = std::shared_ptr<const Blob>;

struct Step {
    std::string name;
    // The number of the state stored here, not of the command called `name`. Undo or redo makes it
    // the current generation again.
    uint64_t generation = 0;
    BlobRef facts;
    BlobRef grid[3];  // null: the grid did not exist
};

struct History {
    std::deque<Step> undo, redo;
    size_t limit = history_default_limit;
    // Numbers for states. A new state takes ++last_generation, so a number is not used twice
    // between clears: save at 2, undo to 1, run another command and the state is 3. Were it 2
    // again, the changed project would pass for the saved one.
    uint64_t generation = 0, saved_generation = 0, last_generation = 0;
    // The panel's controls as they were between commands. take_facts stores these and not the live
    // ones, which the poll may already have changed for the command about to run.
    PanelControls settled{};
    bool settled_taken = false;
    // The state before the running command, and the work buffer of the
    // state after it (or of the state an undo replaces).
    std::unique_ptr<Raw> before, after;
    bool begun = false;
    std::string name;
    // The last grid of each kind compressed or given back, with its blob:
    // a grid unchanged since is not compressed again and is kept once.
    std::vector<int16_t> last_raw[3];
    BlobRef last_blob[3];
    std::string title;
};
History history;

Raw& buffer(std::unique_ptr<Raw>& r) {
    if (!r) {
        // make_unique value-initialises, so the gaps between the members of Facts start as zero
        // bytes and do not make memcmp see a difference. The buffers are made on first use and
        // then reused, since each holds three full grids.
        r = std::make_unique<Raw>();
        for (auto& g : r->grid) g.resize(grid_cells);
    }
    return *r;
}

void take_facts(Facts& f) {
    std::memcpy(&f.settings, &settings, sizeof settings);
    std::memcpy(&f.colours, &colour_table, sizeof colour_table);
    std::memcpy(&f.header, &dem_header, sizeof dem_header);
    std::memcpy(&f.range, &grids.range, sizeof grids.range);
    std::memcpy(&f.shading, &shading, sizeof shading);
    std::memcpy(&f.rng, &rng, sizeof rng);
    std::memcpy(f.palette, picture_palette, sizeof picture_palette);
    std::memcpy(&f.palette_state, &palette_state, sizeof palette_state);
    f.palette_state.lookup_ready = false;  // about memory the history does not keep
    if (!history.settled_taken) {
        save_panel_controls(history.settled);
        history.settled_taken = true;
    }
    std::memcpy(&f.controls, &history.settled, sizeof f.controls);
    f.map_click_mode = loop.map_click_mode;
}

void give_facts(const Facts& f) {
    std::memcpy(&settings, &f.settings, sizeof settings);
    std::memcpy(&colour_table, &f.colours, sizeof colour_table);
    std::memcpy(&dem_header, &f.header, sizeof dem_header);
    std::memcpy(&grids.range, &f.range, sizeof grids.range);
    std::memcpy(&shading, &f.shading, sizeof shading);
    std::memcpy(&rng, &f.rng, sizeof rng);
    std::memcpy(picture_palette, f.palette, sizeof picture_palette);
    // The flag describes the lookup memory of the running program, so it is carried across the
    // copy; the stored one was set to false by take_facts.
    const bool lookup_ready = palette_state.lookup_ready;
    std::memcpy(&palette_state, &f.palette_state, sizeof palette_state);
    palette_state.lookup_ready = lookup_ready;
    restore_panel_controls(f.controls);
    // Read back from the panel just restored, so that the next state taken starts from these
    // controls and not from those of the replaced state.
    save_panel_controls(history.settled);
    history.settled_taken = true;
    loop.map_click_mode = f.map_click_mode;
    settings.map_stale = 1;  // the map on the screen is that of the replaced state
}

void take(Raw& r) {
    take_facts(r.facts);
    // Where `present` is false the contents of the grid mean nothing; same and keep look at a grid
    // only after checking the flag.
    for (int i = 0; i < 3; ++i) r.present[i] = read_grid_copy(grid_kinds[i], r.grid[i].data());
}

bool same(const Raw& a, const Raw& b) {
    if (std::memcmp(&a.facts, &b.facts, sizeof a.facts) != 0) return false;
    for (int i = 0; i < 3; ++i) {
        if (a.present[i] != b.present[i]) return false;
        if (a.present[i] && std::memcmp(a.grid[i].data(), b.grid[i].data(), grid_bytes) != 0) return false;
    }
    return true;
}

#if ZELTAMAR_ZSTD
BlobRef compress(const void* data, size_t size) {
    // ZSTD_compressBound gives the worst-case size, so the output fits even when the data does not
    // shrink. The blob is then cut to the bytes used, because kept_bytes counts its capacity
    // against the limit.
    auto blob = std::make_shared<Blob>(ZSTD_compressBound(size));
    const size_t n = ZSTD_compress(blob->data(), blob->size(), data, size, 1);
    if (ZSTD_isError(n)) fatal_error("Out of memory!");
    blob->resize(n);
    blob->shrink_to_fit();
    return blob;
}

bool decompress(const Blob& blob, void* out, size_t size) {
    const size_t n = ZSTD_decompress(out, size, blob.data(), blob.size());
    // A blob that unpacks without an error but to another length is refused as well, since the
    // caller expects `out` to be filled completely.
    return !ZSTD_isError(n) && n == size;
}
#else
// Builds without the compressor (the browser page) keep the bytes as they are.
BlobRef compress(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::make_shared<Blob>(bytes, bytes + size);
}

bool decompress(const Blob& blob, void* out, size_t size) {
    if (blob.size() != size) return false;
    std::memcpy(out, blob.data(), size);
    return true;
}
#endif

// Heights change little from one cell to the next: each cell as its
// difference from the plane through its west, south and south-west
// neighbours, then the low bytes of all cells before the high bytes.
uint16_t predicted(const uint16_t* g, int r, int c) {
    // With west 105, south 103 and south-west 100 the prediction is 108, so a height of 109 is
    // stored as 1. The first cell is predicted as 0 and stored whole. All sums wrap at 16 bits, so
    // no difference can overflow and from_planes gets the exact value back.
    const uint16_t west = c > 0 ? g[r * grid_side + c - 1] : 0;
    if (r == 0) return west;
    const uint16_t south = g[(r - 1) * grid_side + c];
    if (c == 0) return south;
    return static_cast<uint16_t>(west + south - g[(r - 1) * grid_side + c - 1]);
}

void to_planes(const int16_t* grid, uint8_t* out) {
    const uint16_t* g = reinterpret_cast<const uint16_t*>(grid);
    for (int r = 0; r < grid_side; ++r) {
        for (int c = 0; c < grid_side; ++c) {
            const int i = r * grid_side + c;
            const uint16_t d = static_cast<uint16_t>(g[i] - predicted(g, r, c));
            // A difference of -2 is 0xFFFE: 0xFE goes into the first half and 0xFF into the
            // second. On smooth ground the second half is mostly runs of 0x00 and 0xFF, which
            // compress well. `out` needs two bytes for each cell.
            out[i] = static_cast<uint8_t>(d);
            out[grid_cells + i] = static_cast<uint8_t>(d >> 8);
        }
    }
}

void from_planes(const uint8_t* in, int16_t* grid) {
    uint16_t* g = reinterpret_cast<uint16_t*>(grid);
    for (int r = 0; r < grid_side; ++r) {
        for (int c = 0; c < grid_side; ++c) {
            const int i = r * grid_side + c;
            const uint16_t d = static_cast<uint16_t>(in[i] | in[grid_cells + i] << 8);
            // predicted reads cells to the west and south, so they must already be restored: the
            // rows and columns have to run in the same rising order as in to_planes.
            g[i] = static_cast<uint16_t>(predicted(g, r, c) + d);
        }
    }
}

std::vector<uint8_t>& plane_buffer() {
    // One buffer shared by keep_grid and give. Its contents are good only until the next grid, so
    // each use fills it and consumes it at once.
    static std::vector<uint8_t> planes(grid_bytes);
    return planes;
}

BlobRef keep_grid(int i, const std::vector<int16_t>& grid) {
    // A grid equal to the last one shares its blob. Ten commands that change only settings thus
    // keep one compressed copy of the heights, not ten. Blobs are const, so the sharing cannot
    // alter an older step.
    if (history.last_blob[i] && history.last_raw[i] == grid) return history.last_blob[i];
    to_planes(grid.data(), plane_buffer().data());
    history.last_blob[i] = compress(plane_buffer().data(), grid_bytes);
    history.last_raw[i] = grid;
    return history.last_blob[i];
}

Step keep(const Raw& r, const std::string& name, uint64_t generation) {
    Step s;
    s.name = name;
    s.generation = generation;
    s.facts = compress(&r.facts, sizeof r.facts);
    for (int i = 0; i < 3; ++i)
        if (r.present[i]) s.grid[i] = keep_grid(i, r.grid[i]);
    return s;
}

// Gives a kept state back; false (nothing changed) when a blob does not
// unpack, which only a fault of the history itself could cause.
bool give(const Step& s) {
    // The state is unpacked into `after`, because move_step has the present state in `before`.
    // Everything is unpacked before give_facts changes the program, so a bad blob leaves it as it
    // was.
    Raw& r = buffer(history.after);
    if (!decompress(*s.facts, &r.facts, sizeof r.facts)) return false;
    for (int i = 0; i < 3; ++i) {
        if (!s.grid[i]) continue;
        if (!decompress(*s.grid[i], plane_buffer().data(), grid_bytes)) return false;
        from_planes(plane_buffer().data(), r.grid[i].data());
    }
    give_facts(r.facts);
    for (int i = 0; i < 3; ++i) {
        if (!s.grid[i]) continue;
        write_grid_copy(grid_kinds[i], r.grid[i].data());
        // The program now holds this grid and the step already has its blob. Remembering both lets
        // the next keep share that blob instead of compressing the grid again.
        history.last_raw[i] = r.grid[i];
        history.last_blob[i] = s.grid[i];
    }
    return true;
}

size_t kept_bytes() {
    size_t total = 0;
    std::unordered_set<const Blob*> seen;
    auto count = [&](const BlobRef& b) {
        // insert reports true only the first time a blob is met, so one shared by several steps is
        // counted once.
        if (b && seen.insert(b.get()).second) total += b->capacity() + sizeof(Blob);
    };
    for (const std::deque<Step>* list : {&history.undo, &history.redo}) {
        for (const Step& s : *list) {
            total += sizeof(Step) + s.name.capacity();
            count(s.facts);
            for (const BlobRef& g : s.grid) count(g);
        }
    }
    for (int i = 0; i < 3; ++i) {
        count(history.last_blob[i]);
        total += history.last_raw[i].capacity() * sizeof(int16_t);
    }
    // the work buffers
    for (const std::unique_ptr<Raw>* r : {&history.before, &history.after})
        if (*r) total += sizeof(Raw) + 3 * grid_bytes;
    total += grid_bytes;  // the planes
    return total;
}

// Steps beyond this count go too: counting the bytes stays quick.
constexpr size_t max_steps = 10000;

// The count is cut first because each kept_bytes call walks all the steps. Only undo steps are
// dropped; the second loop also ends when none are left, even if the work buffers alone exceed the
// limit. Dropping a step frees a blob only when nothing else shares it.
void trim() {
    while (history.undo.size() > max_steps) history.undo.pop_front();
    while (!history.undo.empty() && kept_bytes() > history.limit) history.undo.pop_front();
}

void say(const char* what, const std::string& name) {
    // Twenty columns and the terminator. For "Undo" the name is padded to 18 - 4 = 14 columns, and
    // with the colon and space that makes 20; snprintf cuts a longer name.
    char text[21];
    if (name.empty())
        std::snprintf(text, sizeof text, "%-20s", what);
    else
        std::snprintf(text, sizeof text, "%s: %-*s", what, static_cast<int>(18 - std::strlen(what)), name.c_str());
    show_status(5, 15, text);
}

// The panel and the map after a state was given back.
void show_state() {
    // give_facts has marked the map stale, so draw_map computes it anew. The dial and the light
    // line lie over the map and therefore come after it.
    pointer_busy();
    draw_map();
    if (page_shown(Page::light)) {
        draw_light_dial();
        draw_light_line();
    }
}

// Undo and redo are the same move between the two lists.
void move_step(std::deque<Step>& from, std::deque<Step>& to, const char* verb, const char* nothing) {
    clear_status();
    if (from.empty()) {
        say(nothing, "");
        return;
    }
    Raw& now = buffer(history.before);
    take(now);
    // The step put on the other list takes the name of the step being given back: undoing a
    // command leaves a redo step of the same name. Both lists stay untouched until give has
    // succeeded.
    Step back = keep(now, from.back().name, history.generation);
    if (!give(from.back())) {
        tell("Error in the undo history!");
        return;
    }
    history.generation = from.back().generation;
    to.push_back(std::move(back));
    from.pop_back();
    show_state();
    // The name is read from `to`, as the step in `from` is gone by now.
    say(verb, to.back().name);
    update_window_title();
}

}  // namespace

void history_begin(const char* name) {
    if (!front_end.keeps_history) return;
    take(buffer(history.before));
    history.name = name;
    history.begun = true;
}

void history_end() {
    if (!history.begun) return;
    history.begun = false;
    // The command may have changed controls itself, so they are read again before the state after
    // it is taken. A command that changed nothing leaves no step and keeps the redo steps.
    save_panel_controls(history.settled);
    history.settled_taken = true;
    Raw& after = buffer(history.after);
    take(after);
    if (same(*history.before, after)) return;
    history.undo.push_back(keep(*history.before, history.name, history.generation));
    history.redo.clear();
    history.generation = ++history.last_generation;
    trim();
}

void history_settle() {
    if (!front_end.keeps_history) return;
    save_panel_controls(history.settled);
    history.settled_taken = true;
}

void undo_command() { move_step(history.undo, history.redo, "Undo", "Nothing to undo"); }
void redo_command() { move_step(history.redo, history.undo, "Redo", "Nothing to redo"); }

void history_clear() {
    // All generations return to 0, so the project counts as saved. `begun` is false too: after a
    // clear inside a running command, history_end records nothing. The work buffers are moved over
    // to spare allocating them again, and the empty title makes the next update_window_title call
    // the host.
    History fresh;
    fresh.limit = history.limit;
    fresh.before = std::move(history.before);
    fresh.after = std::move(history.after);
    history = std::move(fresh);
}

void set_history_limit(size_t bytes) {
    history.limit = bytes;
    trim();
}

HistoryFigures history_figures() {
    HistoryFigures f;
    f.undo_steps = history.undo.size();
    f.redo_steps = history.redo.size();
    f.bytes = kept_bytes();
    return f;
}

struct ParkedHistory {
    History state;
};
ParkedHistory* park_history_new() { return new ParkedHistory; }
void park_history_delete(ParkedHistory* parked) { delete parked; }
// The whole record changes places, with its limit, generations and window title, so each program
// keeps its own unsaved mark.
void park_history_swap(ParkedHistory& parked) { std::swap(history, parked.state); }

void project_saved() { history.saved_generation = history.generation; }
bool project_unsaved() { return history.generation != history.saved_generation; }

void update_window_title() {
    char name[33] = {};
    // The name field has 32 bytes and may fill them all without a terminator; the 33rd byte of the
    // zeroed buffer ends the string.
    std::memcpy(name, dem_header.bytes + dem_name, 32);
    for (char& c : name)
        if (c && (c < 0x20 || c > 0x7E)) c = '?';  // the title is UTF-8; a header's bytes need not be
    std::string title = "Zeltamar";
    if (name[0]) title += std::string(" \xE2\x80\x94 ") + name;
    if (project_unsaved()) title += "*";
    if (title == history.title) return;
    history.title = title;
    host_set_title(title.c_str());
}
