// Helpers shared by the Kestrix tests: a scratch directory, whole-file
// reads, and a run of the program logic against a named simulated machine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrix.h"

namespace kestrix_test {

// A fresh directory under the system's temporary directory, removed at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Everything written to a FILE* that stands in for stdout or stderr.
class CapturedStream {
public:
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* get() const { return file_; }
    std::string text() const
    {
        std::fflush(file_);
        std::string all;
        std::rewind(file_);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            all.append(buffer, got);
        }
        return all;
    }

private:
    std::FILE* file_;
};

struct RunResult {
    int exit_code = -1;
    std::string screen;   // standard output
    std::string errors;   // standard error
};

// kestrix_run on a fresh simulated machine, writing KESTRIX.TXT into dir.
inline RunResult run_machine(const MachineSpec& spec, const std::string& dir)
{
    CapturedStream out;
    CapturedStream err;
    const std::unique_ptr<PcHardware> pc = make_sim_machine(spec);
    RunResult result;
    result.exit_code = kestrix_run(*pc, dir.c_str(), out.get(), err.get());
    result.screen = out.text();
    result.errors = err.text();
    return result;
}

inline RunResult run_machine(const char* name, const std::string& dir)
{
    const MachineSpec* spec = find_machine(name);
    EXPECT_NE(spec, nullptr) << name;
    return spec != nullptr ? run_machine(*spec, dir) : RunResult{};
}

// The probe steps alone on a fresh simulated machine.
inline KestrixState probe_machine(const MachineSpec& spec)
{
    KestrixState state;
    const std::unique_ptr<PcHardware> pc = make_sim_machine(spec);
    run_probes(state, *pc);
    return state;
}

inline std::string report_line(const KestrixState& state, int number)
{
    return std::string(state.report_lines.line(number), report_width);
}

}  // namespace kestrix_test
