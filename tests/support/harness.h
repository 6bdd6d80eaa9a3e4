// Test harness: a fresh headless host and program state for each test, a
// private temporary directory, and a process exit that a test can catch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/testing.h"
#include "support/program_state.h"

// Thrown by the exit hook: the program asked to end with `code`.
struct ProgramExit {
    int code;
};

// The application's questions and messages answered at once with their
// first choice, as if the person had clicked it, the message kept; or shown
// in the panel's boxes again (as every test starts).
struct Answers {
    std::string last_message;
};
extern Answers answers;
void answer_at_once();
void answer_on_screen();
class Headless : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The temporary files of the program lie in `dir` (ZTEMPDIR).
    std::string dir;
    HostConfig config;
    std::string path(const char* name) const { return dir + "/" + name; }
    // Start-up as far as the command loop.
    void start();
    // A fresh host with `config` (its signals as set up at start), the test's exit hook.
    void restart_host();
};

// Runs `body`; returns the exit code it ended with, or -1 if it returned.
template <typename F>
int exit_code_of(F&& body) {
    try {
        body();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

bool file_exists(const std::string& path);
long file_size(const std::string& path);
std::vector<uint8_t> read_file(const std::string& path);  // empty when it cannot be read
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);  // a test failure if it cannot

// While it lives, no file of the process grows past `bytes` (the write that
// would fails as on a full disk; SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t old_soft_ = 0;
    void (*old_handler_)(int) = nullptr;
};
// The names in `dir` other than "." and "..", sorted.
std::vector<std::string> directory_names(const std::string& dir);
