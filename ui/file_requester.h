// The file requester on the large panel, and the path helpers the
// file-saving commands share. Paths use '/', the host's separator; the host
// has no drive letters, so a ':' is an ordinary character of a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t dir_buffer_size = 4096;   // directory: up to 4,095 characters
constexpr size_t name_buffer_size = 256;   // file name: up to 255
constexpr size_t spec_buffer_size = 256;   // wildcard pattern
constexpr size_t result_path_size = 4096 + 256;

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

// The listing of `dir`: sub-directories (spec ignored) then the files that
// match `spec`, sorted; draws the free-space line. 0 entries when the
// directory does not exist or the table cannot grow (or be had at all).
int read_directory(const char* dir, const char* spec);
// The drive buttons: the places of the host that exist, at most ten.
void relabel_drive_buttons();
void free_requester_table();  // the table and its entries (also after an abandoned run)

// Path helpers. `size` is the size of the buffer being written.
// The requester of a file to be written: the name field cleared, then a
// typed name (and the path) get the default extension, and an existing file
// is overwritten only after "Delete existing file?". 1 when `c.path` may be
// written; -1 when cancelled or refused.
int save_file_requester(const char* title, FileChoice& c, const char* extension);

int append_backslash(char* path, size_t size = dir_buffer_size);  // appends '/'; 1 if added
int parent_directory(char* path);                       // 1 done, 0 cannot go up
// Appends `extension` (".DEM", or "." alone) when the name has no '.' after
// its last '/'; a name that cannot take it stays as it is.
void add_extension(char* name, const char* extension, size_t size = result_path_size);
// out = name when the directory is empty, else directory, '/', name; a
// result that does not fit leaves out empty rather than cut.
void join_path(const char* directory, const char* name, char* out, size_t size = result_path_size);
void make_path_dirs(const char* path);                  // every directory along the path
