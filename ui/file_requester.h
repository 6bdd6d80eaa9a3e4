// The file requester on the large panel, and the path helpers the
// file-saving commands share. Paths use '/', the host's separator.
#pragma once

#include <cstddef>
#include <cstdint>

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

// 1 title button (path set), -2 "Abort", 0 no memory for the listing.
int file_requester(const char* title, char* dir, char* name, char* spec, char* path);
inline int file_requester(const char* title, FileChoice& c) {
    return file_requester(title, c.dir, c.name, c.spec, c.path);
}

int append_backslash(char* path, size_t size = dir_buffer_size);  // appends '/'; 1 if added
int parent_directory(char* path);                       // 1 done, 0 cannot go up
void add_extension(char* name, const char* extension, size_t size = result_path_size);
void join_path(const char* directory, const char* name, char* out, size_t size = result_path_size);
void make_path_dirs(const char* path);                  // every directory along the path
