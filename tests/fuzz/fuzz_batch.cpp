// libFuzzer target: any bytes as the command line of a batch run, one
// argument a line, through the real batch entry: the checks of the command
// line, then every step it lets through, to the run's exit.
//
// What a run may touch is fenced in: every argument that names a file is
// turned into a plain name inside a private work directory (no '/', never
// "." or ".."), the temporary files lie in a directory of their own, and the
// work directory starts each run afresh with a two-frame script "A.SCR".
// An argument ends at a line end or at a NUL byte, as the program would see it.
// At most a dozen arguments are taken, so a run renders only a few pictures.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch.h"
#include "host/host.h"
#include "host/testing.h"
#include "support/program_state.h"

namespace {

constexpr size_t max_arguments = 12;
constexpr size_t max_name = 32;

// Thrown by the exit hook: the run ended through shutdown.
struct RunEnded {
    int code;
};
[[noreturn]] void end_run(int code) { throw RunEnded{code}; }

std::string root, work, temp;

void remove_root() { host_remove_tree(root.c_str()); }

bool set_up() {
    if (!host_make_temp_directory(root)) std::abort();
    std::atexit(remove_root);
    work = root + "/work";
    temp = root + "/temp";
    if (!host_make_directory(temp.c_str())) std::abort();
    host_set_exit_hook(end_run);
    return true;
}

bool names_a_file(const std::string& step) {
    static const char* const steps[] = {"--load",   "--save",   "--load-cmap", "--save-cmap",
                                        "--render", "--script", "--frames"};
    for (const char* s : steps)
        if (step == s) return true;
    return false;
}

// A file argument as a plain name in the work directory; an argument with
// nothing left stays empty, which the command line refuses.
std::string fenced(const std::string& arg) {
    std::string name;
    for (char c : arg) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        if (plain && name.size() < max_name) name += c;
    }
    if (name.empty()) return name;
    if (name.find_first_not_of('.') == std::string::npos) name.insert(0, "F");
    return work + "/" + name;
}

void fresh_work_directory() {
    host_remove_tree(work.c_str());
    if (!host_make_directory(work.c_str())) std::abort();
    std::FILE* f = std::fopen((work + "/A.SCR").c_str(), "wb");
    if (!f) std::abort();
    std::fputs("Zelta Script File\n CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n"
               " 3000,  1500,   900,    5,   10,   -5,\n"
               " 3600,  2100,  1400,    0,   40,  -10,\n",
               f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    std::vector<std::string> args;
    std::string arg;
    for (size_t i = 0; i <= size && args.size() < max_arguments; ++i) {
        if (i == size || data[i] == '\n') {
            arg.resize(std::strlen(arg.c_str()));  // what the program sees of it
            args.push_back(names_a_file(args.empty() ? "" : args.back()) ? fenced(arg) : arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    fresh_work_directory();
    reset_program_state();
    host_set_environment({"ZTEMPDIR=" + temp});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
        run_batch(static_cast<int>(args.size()), argv.data());
    } catch (const RunEnded&) {
    }
    return 0;
}
