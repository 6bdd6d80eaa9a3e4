#include "support/harness.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/app.h"

namespace {
[[noreturn]] void throwing_exit(int code) { throw ProgramExit{code}; }
}  // namespace

void Headless::SetUp() {
    reset_program_state();
    config = HostConfig{};
    config.starve_limit = 2'000'000;
    host_init(config);
    host_set_exit_hook(throwing_exit);
    ASSERT_TRUE(host_make_temp_directory(dir));
    host_set_environment({"ZTEMPDIR=" + dir});
    temp_paths_init(host_environment());
}

void Headless::TearDown() {
    reset_program_state();
    host_remove_tree(dir.c_str());
}

void Headless::start() {
    host_reconfigure(config);
    start_program(nullptr);
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(ch));
        std::fclose(f);
    }
    return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "cannot write " << path;
        return;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        ADD_FAILURE() << "short write of " << path;
    std::fclose(f);
}
