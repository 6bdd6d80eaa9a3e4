/*
 * Gives each test its own host, program state and temporary directory, and turns a program exit
 * into a C++ exception that a test can catch. SetUp builds these in order and TearDown resets the
 * state and removes the directory. Questions go through the function pointers in front_end, so
 * tests can swap the real boxes for immediate answers. The remaining helpers inspect files and
 * make writes fail on demand.
 */
#include "support/harness.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "app/front_end.h"
#include "app/program.h"
#include "core/paths.h"
#include "ui/dialog.h"

namespace {
[[noreturn]] void throwing_exit(int code) { throw ProgramExit{code}; }

int answer_first(const char* message, const char*, const char*) {
    answers.last_message = message;
    return 1;
}

// The number is left as the caller set it, so the caller's own default is what gets accepted.
int answer_first_number(const char* message, const char*, const char*, int32_t&) {
    answers.last_message = message;
    return 1;
}
}  // namespace

Answers answers;

void answer_at_once() {
    front_end.ask = answer_first;
    front_end.ask_number = answer_first_number;
}

void answer_on_screen() {
    front_end.ask = message_box;
    front_end.ask_number = number_box;
}

void Headless::SetUp() {
    reset_program_state();
    answers = Answers{};
    config = HostConfig{};
    config.starve_limit = 2'000'000;
    restart_host();
    ASSERT_TRUE(host_make_temp_directory(dir));
    // The directory must exist before the environment names it, and temp_paths_init reads that
    // environment, so it comes last.
    host_set_environment({"ZTEMPDIR=" + dir});
    temp_paths_init(host_environment());
}

void Headless::TearDown() {
    reset_program_state();
    host_remove_tree(dir.c_str());
}

void Headless::restart_host() {
    host_init(config);
    host_set_exit_hook(throwing_exit);
}

void Headless::start() {
    // Passes on whatever the test changed in config since SetUp.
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
        // The character stays an int until it is compared, so a byte of FFh is not mistaken for
        // EOF.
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

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    // Ignored before the limit is set; otherwise the first write past it would kill the process
    // instead of returning an error.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    old_soft_ = limit.rlim_cur;
    // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise the
    // soft one again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "cannot limit file sizes";
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(old_soft_);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler_);
}

std::vector<std::string> directory_names(const std::string& dir) {
    std::vector<HostDirEntry> found;
    host_find_entries(dir.c_str(), "*.*", true, found);
    host_find_entries(dir.c_str(), "*.*", false, found);
    std::vector<std::string> names;
    for (const HostDirEntry& e : found)
        if (e.name != "." && e.name != "..") names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}
