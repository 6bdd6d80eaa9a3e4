// The file requester: a directory, a name and a pattern field, a sorted
// listing that scrolls, HOME, ROOT and the drive buttons; and the path
// helpers of the file-saving commands.
#include "ui/file_requester.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "host/host.h"
#include "ui/dialog.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// Runs a modal file chooser on buffers owned by the caller, which the text fields edit in place. A
// change of directory or pattern leads to a reread that refills a growable entry table, sorts it
// and draws the visible rows from the top. The event loop ends with the title button, which
// accepts and joins directory and name into the path, or with Abort. Both ways out restore the
// earlier gadget lists and free the table. Two helpers build on this: one asks for a name to save
// under, the other presets a choice from a full path.
constexpr int table_step = 32;  // entries the table starts with and grows by
// Also serves as the sort key: being greater than 0, it puts directories ahead of files.
constexpr uint8_t flag_directory = 0x10;

// Listing box and rows.
constexpr int box_left = 104, box_top = 144, box_right = 296, box_bottom = 464;

// The places a drive button can stand for, in button order; only those that
// exist on the host get a button. "~" is the user's home directory.
struct PlaceCandidate {
    const char* label;
    const char* path;  // null: $HOME
};
// The order matters when more places exist than there are buttons: the earlier ones win.
constexpr PlaceCandidate place_candidates[] = {
    {"~", nullptr},  {"/tmp", "/tmp/"}, {"/mnt", "/mnt/"}, {"/media", "/media/"},
    {"/srv", "/srv/"}, {"/opt", "/opt/"}, {"/home", "/home/"}, {"/usr", "/usr/"},
    {"/var", "/var/"}, {"/Vol", "/Volumes/"},
};

constinit char (&title_text)[128] = requester.title_text;
constinit Gadget (&drive_gadget)[drive_buttons] = requester.drive_gadget;
constinit Gadget& root_button = requester.root_button;
constinit Gadget& home_button = requester.home_button;
constinit Gadget& line_down_button = requester.line_down_button;
constinit Gadget& page_down_button = requester.page_down_button;
constinit Gadget& line_up_button = requester.line_up_button;
constinit Gadget& page_up_button = requester.page_up_button;
constinit Gadget& spec_field = requester.spec_field;
constinit Gadget& name_field = requester.name_field;
constinit Gadget& dir_field = requester.dir_field;
constinit Gadget& abort_button = requester.abort_button;
constinit Gadget& title_button = requester.title_button;

// A label for a gadget; labels are never written.
char* label(const char* text) { return const_cast<char*>(text); }

// The gadgets in list order: the title, Abort, the three fields, the four
// scroll buttons, HOME, ROOT, then the drive buttons there are.
void link_gadgets(int drive_count) {
    Gadget* const order[] = {&title_button,     &abort_button,   &dir_field,
                             &name_field,       &spec_field,     &page_up_button,
                             &line_up_button,   &page_down_button, &line_down_button,
                             &home_button,      &root_button};
    for (size_t i = 0; i + 1 < std::size(order); ++i) order[i]->next = order[i + 1];
    title_button.text = title_text;
    abort_button.text = label("Abort");
    page_up_button.text = label("\x18\x18\x18");
    line_up_button.text = label(" \x18 ");
    page_down_button.text = label("\x19\x19\x19");
    line_down_button.text = label(" \x19 ");
    home_button.text = label("HOME");
    root_button.text = label("ROOT");
    for (int k = 0; k < drive_count; ++k) drive_gadget[k].next = k + 1 < drive_count ? &drive_gadget[k + 1] : nullptr;
    // ROOT is the last fixed gadget; without drive buttons it ends the list itself.
    root_button.next = drive_count > 0 ? &drive_gadget[0] : nullptr;
}

int16_t s16(int v) { return static_cast<int16_t>(v); }

// ---------------------------------------------------------------------------
// The entry table

// Room for 32 entries, else 16, 8 ... 1; false when nothing could be had.
bool allocate_table() {
    // Freeing first prevents a leak when a table is still held, and leaves the pointer null if
    // every attempt below fails.
    free_requester_table();
    for (int n = table_step; n >= 1; n /= 2) {
        auto* t = static_cast<DirEntry*>(host_alloc(sizeof(DirEntry) * static_cast<size_t>(n), "dir_entries"));
        if (t) {
            requester.entries = t;
            requester.capacity = n;
            return true;
        }
    }
    return false;
}

// 32 more entries; on failure the table stays as it was, still usable.
bool grow_table() {
    // The step is the same whatever the first allocation gave: 32 grows to 64, a fallback of 16 to
    // 48.
    const int n = requester.capacity + table_step;
    auto* t = static_cast<DirEntry*>(host_alloc(sizeof(DirEntry) * static_cast<size_t>(n), "dir_entries_grow"));
    if (!t) return false;
    // Only the first `count` entries hold data. The old table is freed after the copy, so
    // references to entries taken before this call are no longer valid.
    if (requester.count > 0)
        std::memcpy(t, requester.entries, sizeof(DirEntry) * static_cast<size_t>(requester.count));
    host_free(requester.entries);
    requester.entries = t;
    requester.capacity = n;
    return true;
}

// The size column: "%9ld" of the size; a size of ten digits or more is given
// in K, M or G (units of 1,024) so that the column keeps its nine cells.
void size_column(uint64_t bytes, char out[10]) {
    static const char units[] = "KMG";
    if (bytes <= 999'999'999) {
        std::snprintf(out, 10, "%9llu", static_cast<unsigned long long>(bytes));
        return;
    }
    uint64_t v = bytes;
    for (int u = 0; u < 3; ++u) {
        // Each turn moves to the next unit, rounding down. 5,000,000,000 bytes become 4,882,812 K,
        // which fits eight digits and prints as " 4882812K".
        v >>= 10;
        if (v <= 99'999'999 || u == 2) {
            // There is no unit after G, so a larger figure is held at eight digits to keep the
            // column's width.
            if (v > 99'999'999) v = 99'999'999;
            std::snprintf(out, 10, "%8llu%c", static_cast<unsigned long long>(v), units[u]);
            return;
        }
    }
}

// Appends one entry; false when the table is full and cannot grow.
bool add_entry(const HostDirEntry& e) {
    // True, because a name left out is no failure; false would make read_directory abandon the
    // whole listing.
    if (e.name.size() >= name_buffer_size) return true;  // cannot be chosen whole: left out
    if (requester.count >= requester.capacity && !grow_table()) return false;
    DirEntry& d = requester.entries[requester.count++];
    std::memset(&d, 0, sizeof d);
    std::memcpy(d.name, e.name.c_str(), e.name.size() + 1);
    if (e.directory)
        std::snprintf(d.size, sizeof d.size, "%9s", "(DIR)");
    else
        size_column(e.size, d.size);
    d.flag = e.directory ? flag_directory : 0;
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void draw_free_space() {
    char text[40];
    std::snprintf(text, sizeof text, " Bytes free: %10lld ", static_cast<long long>(requester.bytes_free));
    draw_heading(104, 124, text);
}

void draw_rows() {
    mouse_hide();
    // Clears the whole box first, since the new listing may have fewer rows than the one it
    // replaces.
    fill_box(box_left, box_top, box_right, box_bottom, colour_outline);
    for (int i = 0; i < listing_rows; ++i) {
        const int n = requester.top + i;
        // The top may lie less than a full box before the end, so the remaining rows stay empty.
        if (n >= requester.count) break;
        const DirEntry& e = requester.entries[n];
        // Only the display is cut; choosing a row uses the full name in the table.
        char shown[13];
        std::snprintf(shown, sizeof shown, "%.12s", e.name);  // the first 12 characters
        const int colour = e.flag == flag_directory ? colour_editing : colour_text;
        const int16_t y = s16(box_top + 16 * i);
        draw_text(shown, 112, y, colour, colour_outline);
        draw_text(e.size, 216, y, colour, colour_outline);
    }
    mouse_show();
}

void draw_listing_box() {
    mouse_hide();
    sunken_rings(box_left, box_top, box_right, box_bottom);
    mouse_show();
    draw_rows();
}

// The large panel, the labels and the gadgets.
void draw_requester() {
    draw_large_panel();
    mouse_hide();
    draw_heading(16, 76, "Directory:");
    draw_heading(16, 102, " Filename:");
    draw_heading(216, 102, "Spec:");
    mouse_show();
    activate_gadgets(&title_button);
}

// ---------------------------------------------------------------------------
// The requester's actions

void current_directory(char* dir) {
    host_current_directory(dir, dir_buffer_size);
    append_backslash(dir);
}

void reread(const char* dir, const char* spec) {
    // The old scroll position may lie beyond the end of the new listing.
    requester.top = 0;
    requester.count = read_directory(dir, spec);
    draw_rows();
}

void set_directory(char* dir, const char* to) {
    std::snprintf(dir, dir_buffer_size, "%s", to);
    redraw_gadget(requester_dir);
}

// A press on row n - top of the listing.
void choose_entry(int n, char* dir, char* name, const char* spec) {
    // Presses on the empty rows below the last entry do nothing.
    if (n >= requester.count) return;
    // This refers into the table, which reread refills, so the entry must not be used after that
    // call.
    const DirEntry& e = requester.entries[n];
    if (e.flag != flag_directory) {
        // A file only fills the name field; the title button is still needed to accept it.
        std::snprintf(name, name_buffer_size, "%s", e.name);
        add_extension(name, ".", name_buffer_size);  // README becomes "README."
        redraw_gadget(requester_name);
        return;
    }
    // "." keeps the directory and goes straight to the reread, which refreshes the listing.
    if (std::strcmp(e.name, ".") != 0) {
        // The new path is built here, so that `dir` keeps its value when the result does not fit.
        char next[dir_buffer_size];
        bool fits;
        if (std::strcmp(e.name, "..") == 0) {
            std::memcpy(next, dir, dir_buffer_size);
            // When parent_directory reports false, the step up is written out instead: "sub/"
            // becomes "sub/../".
            fits = parent_directory(next) ||
                   std::snprintf(next, sizeof next, "%s../", dir) < static_cast<int>(sizeof next);
        } else {
            const size_t n_dir = std::strlen(dir);
            // Adds a separator only where one is lacking: "/tmp" and "a" give "/tmp/a/", while an
            // empty directory gives "a/".
            const char* sep = n_dir > 0 && dir[n_dir - 1] != '/' ? "/" : "";
            // snprintf returns the length the full text needs, so a value below the buffer size
            // means nothing was cut.
            fits = std::snprintf(next, sizeof next, "%s%s%s/", dir, sep, e.name) < static_cast<int>(sizeof next);
        }
        if (!fits) {  // the path would not fit the directory buffer
            flash_screen();
            return;
        }
        append_backslash(next);
        std::memcpy(dir, next, dir_buffer_size);
        redraw_gadget(requester_dir);
    }
    reread(dir, spec);
}

void scroll(int16_t id) {
    release_button(id);
    FileRequesterState& r = requester;
    // With fewer entries than rows the difference is negative, so at_end holds from the start and
    // scrolling down only flashes.
    const bool at_top = r.top == 0, at_end = r.top >= r.count - listing_rows;
    switch (id) {
        case requester_page_up:
            if (at_top) return flash_screen();
            // The box has 20 rows, so a step of 19 keeps one row in view as overlap. From top 11
            // the step would give -8, which is held at 0.
            r.top = std::max(r.top - 19, 0);
            break;
        case requester_line_up:
            if (at_top) return flash_screen();
            r.top -= 1;
            break;
        case requester_page_down:
            if (at_end) return flash_screen();
            // With 25 entries, top goes from 0 to 19 and shows the last six; a further press finds
            // at_end true.
            r.top += 19;  // may pass count - 20: the lower rows are then empty
            break;
        default:
            if (at_end) return flash_screen();
            r.top += 1;
            break;
    }
    draw_rows();
}

}  // namespace

// ---------------------------------------------------------------------------

void free_requester_table() {
    host_free(requester.entries);
    // The null pointer makes read_directory allocate a new table the next time it is needed.
    requester.entries = nullptr;
    requester.capacity = 0;
}

void relabel_drive_buttons() {
    FileRequesterState& r = requester;
    r.drive_count = 0;
    for (const PlaceCandidate& c : place_candidates) {
        if (r.drive_count == drive_buttons) break;
        std::string path;
        if (c.path) {
            path = c.path;
        } else {
            // Without a HOME entry the path stays empty and the place is skipped below.
            for (const std::string& e : host_environment())
                if (e.compare(0, 5, "HOME=") == 0) path = e.substr(5);
            // The extra one leaves room for the slash that may be added, besides the terminator.
            if (path.empty() || path.size() + 1 >= dir_buffer_size) continue;
            if (path.back() != '/') path += '/';
        }
        // An absent place leaves no gap, since position and id below follow the count of places
        // found so far.
        if (!host_directory_exists(path.c_str())) continue;
        DrivePlace& d = r.drives[r.drive_count];
        std::snprintf(d.label, sizeof d.label, "%-6s", c.label);  // six cells, one column of buttons
        d.path = path;
        Gadget& g = drive_gadget[r.drive_count];
        g = Gadget{};
        g.kind = gadget_button;
        g.x = 48;
        g.y = s16(200 + 28 * r.drive_count);
        // The offset from the first id is also the index into r.drives, which is how the event
        // loop finds the path.
        g.id = s16(requester_first_drive + r.drive_count);
        g.text = d.label;
        ++r.drive_count;
    }
    // The buttons of absent places disappear: the list ends after the last one.
    r.drives_chosen = true;
}

int read_directory(const char* dir, const char* spec) {
    FileRequesterState& r = requester;
    // Lets the function work without a table from file_requester; when none can be had the listing
    // is empty.
    if (!r.entries && !allocate_table()) return 0;
    pointer_busy();
    const uint64_t free_bytes = host_free_space(dir);
    // The comparison is unsigned and comes before the cast, so a very large figure cannot turn
    // negative.
    r.bytes_free = free_bytes > static_cast<uint64_t>(free_space_cap) ? free_space_cap
                                                                      : static_cast<int64_t>(free_bytes);
    draw_free_space();
    r.count = 0;
    std::vector<HostDirEntry> found;
    // The first search uses a fixed pattern and the second the user's, so `spec` has no influence
    // on what this one finds.
    if (host_find_entries(dir, "*.*", true, found) == -3) {  // path not found
        pointer_arrow();
        return 0;
    }
    bool complete = true;
    for (const HostDirEntry& e : found)
        if (!(complete = add_entry(e))) break;
    // After a failure in the first pass the second is not tried.
    if (complete) {
        found.clear();
        host_find_entries(dir, spec, false, found);
        for (const HostDirEntry& e : found)
            if (!(complete = add_entry(e))) break;
    }
    // A partial list would look like the whole directory, so none is shown instead.
    if (!complete) r.count = 0;  // the listing is abandoned; the table stays usable
    std::sort(r.entries, r.entries + r.count, [](const DirEntry& a, const DirEntry& b) {
        if (a.flag != b.flag) return a.flag > b.flag;  // directories first
        // Byte order puts capitals before small letters: "Zoo" comes before "apple".
        return std::strcmp(a.name, b.name) < 0;        // then the names' byte order
    });
    pointer_arrow();
    return r.count;
}

// Returns 1 when accepted, -2 on Abort and 0 when there is no memory for the table. `path` is
// written only on 1, but edits to the directory, name and pattern stay in the caller's buffers
// after Abort too.
int file_requester(const char* title, char* dir, char* name, char* spec, char* path) {
    FileRequesterState& r = requester;
    if (!dir[0]) current_directory(dir);
    if (!r.drives_chosen) relabel_drive_buttons();
    // Leaves before anything is drawn or any gadget list is replaced, so there is nothing to undo.
    if (!allocate_table()) return 0;

    Gadget* const saved_primary = gadgets.primary;
    Gadget* const saved_secondary = gadgets.secondary;
    link_gadgets(r.drive_count);
    std::snprintf(title_text, sizeof title_text, "%s", title);
    title_button.state = 0;
    abort_button.state = 0;
    // The fields point at the caller's buffers, so these must stay valid for the whole loop.
    dir_field.text = dir;
    name_field.text = name;
    spec_field.text = spec;
    draw_requester();
    r.top = 0;
    r.count = read_directory(dir, spec);
    draw_listing_box();

    int result = 0;
    bool done = false;
    while (!done) {
        int x = 0, y = 0;
        const int e = poll_event(x, y);
        switch (e) {
            case requester_title:
                release_button(requester_title);
                result = 1;
                done = true;
                break;
            case requester_abort:
                release_button(requester_abort);
                result = -2;
                done = true;
                break;
            case event_click:
                // The border itself does not count. Rows are 16 pixels high: y = 145 gives row 0
                // and y = 463 row 19.
                if (box_left < x && x < box_right && box_top < y && y < box_bottom)
                    choose_entry(r.top + (y - box_top) / 16, dir, name, spec);
                break;
            case requester_dir:
                // An emptied field goes back to the current directory rather than being searched
                // as it is.
                if (!dir[0]) {
                    current_directory(dir);
                    redraw_gadget(requester_dir);
                } else if (append_backslash(dir)) {
                    redraw_gadget(requester_dir);
                }
                reread(dir, spec);
                break;
            case requester_spec:
                if (!spec[0]) {
                    // An emptied pattern means everything, and the field shows that.
                    std::snprintf(spec, spec_buffer_size, "*.*");
                    redraw_gadget(requester_spec);
                }
                reread(dir, spec);
                break;
            case requester_name: break;  // the name stays as typed
            case requester_page_up:
            case requester_line_up:
            case requester_page_down:
            case requester_line_down: scroll(static_cast<int16_t>(e)); break;
            case requester_home: {
                release_button(requester_home);
                // Goes to the host's current directory; the "~" place is the one taken from $HOME.
                current_directory(dir);
                redraw_gadget(requester_dir);
                reread(dir, spec);
                break;
            }
            case requester_root:
                release_button(requester_root);
                set_directory(dir, "/");
                reread(dir, spec);
                break;
            case event_redraw:
                // Everything the panel shows, the free-space line and the
                // listing box included, since the panel's face covers them.
                draw_requester();
                draw_free_space();
                draw_listing_box();
                break;
            default:
                // The upper bound is the number of places found, so other codes fall through
                // without indexing r.drives.
                if (e >= requester_first_drive && e < requester_first_drive + r.drive_count) {
                    release_button(static_cast<int16_t>(e));
                    set_directory(dir, r.drives[e - requester_first_drive].path.c_str());
                    reread(dir, spec);
                }
                break;
        }
    }
    erase_large_panel();
    // The saved lists return only after the panel is erased, and on both ways out of the loop.
    gadgets.primary = saved_primary;
    gadgets.secondary = saved_secondary;
    free_requester_table();
    if (result == 1) join_path(dir, name, path);
    return result;
}

int save_file_requester(const char* title, FileChoice& c, const char* extension) {
    // The field starts empty, so a name from an earlier choice is not offered for saving.
    c.name[0] = '\0';
    // Abort and a failed table allocation both come back as -1 here.
    if (file_requester(title, c) != 1) return -1;
    add_extension(c.name, extension, sizeof c.name);
    // The path was joined before the extension was added to the name, so it needs the same
    // treatment for the two to agree.
    add_extension(c.path, extension, sizeof c.path);
    return 1;
}

void choose_file(FileChoice& c, const char* path) {
    const char* slash = std::strrchr(path, '/');
    // The directory part keeps its slash: "/tmp/a.dem" gives length 5, "/tmp/", and the name
    // "a.dem". Without a slash the directory is empty and the whole text is the name.
    const size_t dir_length = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    const char* name = slash ? slash + 1 : path;
    // The three lengths are checked before the first write, so the choice is either replaced
    // completely or left as it was. A length equal to the buffer size is refused because the
    // terminator needs a byte.
    if (dir_length >= sizeof c.dir || std::strlen(name) >= sizeof c.name || std::strlen(path) >= sizeof c.path)
        return;
    std::memcpy(c.dir, path, dir_length);
    c.dir[dir_length] = '\0';
    std::snprintf(c.name, sizeof c.name, "%s", name);
    std::snprintf(c.path, sizeof c.path, "%s", path);
}
