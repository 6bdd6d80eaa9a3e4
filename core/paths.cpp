// Temporary paths and the path helpers.
#include "core/paths.h"

#include <cstdio>
#include <cstring>

#include "host/host.h"

void temp_paths_init(const std::vector<std::string>& environment) {
    char dir[path_capacity];
    host_current_directory(dir, sizeof dir);
    for (const std::string& e : environment) {
        if (e.compare(0, 9, "ZTEMPDIR=") == 0) {
            std::snprintf(dir, sizeof dir, "%s", e.c_str() + 9);
            break;
        }
    }
    // One program, one set of temporary files: a directory another running
    // program uses gives this one a private directory inside it.
    std::string claimed;
    host_claim_temp_directory(dir, claimed);
    std::snprintf(dir, sizeof dir, "%s", claimed.c_str());
    const size_t n = std::strlen(dir);
    const char* separator = (n == 0 || dir[n - 1] == ':' || dir[n - 1] == '/') ? "" : "/";
    auto build = [&](char* out, const char* name) {
        std::snprintf(out, temp_path_capacity, "%s%s%s", dir, separator, name);
    };
    build(temp_paths.mount, "MOUNT.TMP");
    build(temp_paths.color, "COLOR.TMP");
    build(temp_paths.brite, "BRITE.TMP");
    build(temp_paths.picture, "ZELTA.TMP");
    build(temp_paths.topo, "TOPO.TMP");
    forget_zero_files();
}

void delete_temp_files() {
    std::remove(temp_paths.mount);
    std::remove(temp_paths.color);
    std::remove(temp_paths.brite);
    std::remove(temp_paths.picture);
    std::remove(temp_paths.topo);
    forget_zero_files();
}

// ---------------------------------------------------------------------------
// Path helpers

int append_backslash(char* path, size_t size) {
    const size_t n = std::strlen(path);
    if (n == 0 || path[n - 1] == '/' || n + 1 >= size) return 0;
    path[n] = '/';
    path[n + 1] = '\0';
    return 1;
}

int parent_directory(char* path) {
    const size_t n = std::strlen(path);
    // Nothing to cut: empty, the root, or only "." and ".." steps.
    if (n == 0 || std::strspn(path, "/.") == n) return 0;
    size_t end = n;
    while (end > 0 && path[end - 1] == '/') --end;  // a final separator is ignored
    size_t start = end;
    while (start > 0 && path[start - 1] != '/') --start;
    // A last step of "." or ".." is not a directory to leave by cutting:
    // cutting "/a/b/../" would give "/a/b/", a level down instead of up.
    const std::string last(path + start, end - start);
    if (last == "." || last == "..") return 0;
    path[start] = '\0';  // just after the separator, or empty when there is none
    return 1;
}

void add_extension(char* name, const char* extension, size_t size) {
    const char* slash = std::strrchr(name, '/');
    if (std::strchr(slash ? slash + 1 : name, '.')) return;
    const size_t n = std::strlen(name), e = std::strlen(extension);
    if (n + e >= size) return;
    std::memcpy(name + n, extension, e + 1);
}

void join_path(const char* directory, const char* name, char* out, size_t size) {
    std::string joined = directory;
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    if (joined.size() >= size) joined.clear();
    std::memcpy(out, joined.c_str(), joined.size() + 1);
}

void make_path_dirs(const char* path) {
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '/' && i > 0) host_make_directory(std::string(path, i).c_str());  // errors ignored
}

bool file_exists(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}
