// The file requester on the large panel: a directory, a name and a pattern
// field over a listing of the host's directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/paths.h"
#include "ui/gadget.h"

// What a caller keeps between openings.
struct FileChoice {
    char dir[dir_buffer_size] = "";
    char name[name_buffer_size] = "";
    char spec[spec_buffer_size] = "";
    char path[result_path_size] = "";
};

// One line of the listing. The whole name is kept: a row shows its first
// 12 characters, choosing the entry uses all of it.
struct DirEntry {
    char name[name_buffer_size];
    char size[10];  // "    (DIR)", or the size in bytes in nine columns
    uint8_t flag;   // 0x10 directory, 0 file
};

constexpr int listing_rows = 20;

// The ids of the requester's gadgets.
enum : int16_t {
    requester_title = 1000,
    requester_abort = 1001,
    requester_dir = 1002,
    requester_name = 1003,
    requester_spec = 1004,
    requester_page_up = 1005,
    requester_page_down = 1006,
    requester_line_up = 1007,
    requester_line_down = 1008,
    requester_home = 1009,
    requester_root = 1010,
    requester_first_drive = 1011,
};
constexpr int drive_buttons = 10;
// The largest count of free bytes the "%10ld" line shows (ten digits).
constexpr int64_t free_space_cap = 9'999'999'999;

// A top-level place of the host that a drive button stands for.
struct DrivePlace {
    char label[8];     // the button's text, six cells
    std::string path;  // the directory it opens, ending in '/'
};

struct FileRequesterState {
    bool drives_chosen = false;   // the drive buttons are chosen on the first opening
    DrivePlace drives[drive_buttons];
    int drive_count = 0;
    // The listing while the requester is open (the table is freed on close).
    DirEntry* entries = nullptr;
    int capacity = 0;             // entries the table has room for
    int count = 0;                // entries listed
    int top = 0;                  // entry shown on the first row
    int64_t bytes_free = 0;       // as the free-space line shows it
    // The requester's gadgets, linked in list order when it opens (the
    // fields' buffers are the caller's and are put in then), and the title.
    //                                next kind          grp   x    y    id    st text
    Gadget title_button{nullptr, gadget_button, 0, 16, 48, requester_title, 0, nullptr};
    Gadget abort_button{nullptr, gadget_button, 0, 328, 48, requester_abort, 0, nullptr};
    Gadget dir_field{nullptr, gadget_string, 0, 104, 76, requester_dir, 0, nullptr,
                     static_cast<int16_t>(dir_buffer_size - 1), 0, 32};
    Gadget name_field{nullptr, gadget_string, 0, 104, 102, requester_name, 0, nullptr,
                      static_cast<int16_t>(name_buffer_size - 1), 0, 12};
    Gadget spec_field{nullptr, gadget_string, 0, 264, 102, requester_spec, 0, nullptr,
                      static_cast<int16_t>(spec_buffer_size - 1), 0, 12};
    Gadget page_up_button{nullptr, gadget_button, 0, 320, 144, requester_page_up, 0, nullptr};
    Gadget line_up_button{nullptr, gadget_button, 0, 320, 172, requester_line_up, 0, nullptr};
    Gadget page_down_button{nullptr, gadget_button, 0, 320, 448, requester_page_down, 0, nullptr};
    Gadget line_down_button{nullptr, gadget_button, 0, 320, 420, requester_line_down, 0, nullptr};
    Gadget home_button{nullptr, gadget_button, 0, 40, 144, requester_home, 0, nullptr};
    Gadget root_button{nullptr, gadget_button, 0, 40, 172, requester_root, 0, nullptr};
    Gadget drive_gadget[drive_buttons];
    char title_text[128] = {};
};

// 1 title button (path = dir joined with name), -2 "Abort", 0 no memory for
// the listing (nothing drawn). The buffers are at least dir_buffer_size,
// name_buffer_size, spec_buffer_size and result_path_size bytes; the first
// three keep whatever the user left in them in every case.
int file_requester(const char* title, char* dir, char* name, char* spec, char* path);
inline int file_requester(const char* title, FileChoice& c) {
    return file_requester(title, c.dir, c.name, c.spec, c.path);
}

// A file chosen without the requester (dropped on the window): `c` as if
// the requester had chosen it, so that the next opening starts in its
// directory. A path too long for the buffers leaves `c` as it was.
void choose_file(FileChoice& c, const char* path);

// The listing of `dir`: sub-directories (spec ignored) then the files that
// match `spec`, sorted; draws the free-space line. 0 entries when the
// directory does not exist or the table cannot grow (or be had at all).
int read_directory(const char* dir, const char* spec);
// The drive buttons: the places of the host that exist, at most ten.
void relabel_drive_buttons();
void free_requester_table();  // the table and its entries (also after an abandoned run)

// The requester of a file to be written: the name field cleared, then a
// typed name (and the path) get the default extension. 1 with `c.path` to
// be written (the caller asks about a file that is there); -1 when cancelled.
int save_file_requester(const char* title, FileChoice& c, const char* extension);

// The layer's record, which holds the state of this header.
#include "ui/state.h"
