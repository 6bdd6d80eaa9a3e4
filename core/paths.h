// Paths: the temporary files of the program in the ZTEMPDIR directory, the
// sizes host names and paths need, and the path helpers of the commands that
// write files. Paths use '/', the host's separator; the host has no drive
// letters, so a ':' is an ordinary character of a name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t path_capacity = 4096;     // a directory: up to 4,095 characters
constexpr size_t dir_buffer_size = path_capacity;
constexpr size_t name_buffer_size = 256;   // a file name: up to 255
constexpr size_t spec_buffer_size = 256;   // a wildcard pattern
constexpr size_t result_path_size = dir_buffer_size + name_buffer_size;

// A temporary path: the directory (up to path_capacity - 1 characters), a
// separator and a name of 9 characters always fit.
constexpr size_t temp_path_capacity = path_capacity + 16;

struct TempPaths {
    char mount[temp_path_capacity] = "MOUNT.TMP";
    char color[temp_path_capacity] = "COLOR.TMP";
    char brite[temp_path_capacity] = "BRITE.TMP";
    char picture[temp_path_capacity] = "ZELTA.TMP";
    char topo[temp_path_capacity] = "TOPO.TMP";
};

// The five paths in ZTEMPDIR (from the environment), else in the current directory.
void temp_paths_init(const std::vector<std::string>& environment);
void delete_temp_files();

// Path helpers. `size` is the size of the buffer being written.
int append_backslash(char* path, size_t size = dir_buffer_size);  // appends '/'; 1 if added
int parent_directory(char* path);                       // 1 done, 0 cannot go up
// Appends `extension` (".DEM", or "." alone) when the name has no '.' after
// its last '/'; a name that cannot take it stays as it is.
void add_extension(char* name, const char* extension, size_t size = result_path_size);
// out = name when the directory is empty, else directory, '/', name; a
// result that does not fit leaves out empty rather than cut.
void join_path(const char* directory, const char* name, char* out, size_t size = result_path_size);
void make_path_dirs(const char* path);                  // every directory along the path
bool file_exists(const char* path);                     // it can be opened for reading

// The layer's record, which holds the state of this header.
#include "core/state.h"
