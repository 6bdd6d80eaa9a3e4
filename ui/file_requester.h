// The file requester on the large panel: a directory, a name and a pattern
// field over a listing of the host's directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/paths.h"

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
};
extern FileRequesterState requester;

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
