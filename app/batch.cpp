// The batch command line: the panel's operations in order, without a window.
#include "app/batch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch_steps.h"
#include "app/command_loop.h"
#include "app/front_end.h"
#include "app/map_view.h"
#include "app/program.h"
#include "app/state.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "host/host.h"

namespace {

// Turns the words of a command line into a list of steps and runs them in order, stopping at the
// first that fails. parse_steps checks the whole line against the step table before the program is
// started, so a mistake in the last word leaves nothing half done. run_batch then sets up a
// headless host and a temporary directory, starts the program and leaves through shutdown.
// run_batch_steps uses the same parsing and running on a program already started, and returns
// instead.
struct Step {
    std::string name;
    std::string arg;
    std::vector<std::string> files;  // the file names after the argument
};

// Runs one step; false after printing its message.
bool run_step(const Step& s, const Step* next) {
    // Must come before the step runs, so that last_told() below can't bring up a message from an
    // earlier step.
    forget_told();
    const BatchStepDef* d = batch_step(s.name.c_str());
    // --script and --import get the argument of the --frames or --window that follows them:
    // `--script A --frames B` calls run_script("A", "B"), and run_frames then has nothing left to
    // do.
    const bool taken = next && (next->name == "--frames" || next->name == "--window");
    // A step with file names has run_files set and no run, so this test has to come first.
    const Result result =
        d->run_files ? d->run_files(s.arg.c_str(), s.files) : d->run(s.arg.c_str(), taken ? next->arg.c_str() : nullptr);
    if (result.code == 1) return true;
    const std::string& message = result.message.empty() ? last_told() : result.message;
    std::fprintf(stderr, "%s%s\n", host_stderr_is_terminal() ? "\n" : "",
                 message.empty() ? "Operation failed." : message.c_str());
    return false;
}

// Stays empty when ZTEMPDIR is given by the user, whose directory is then not removed.
std::string private_temp;

// Runs through atexit, which passes no arguments, hence the variable at file level.
void remove_private_temp() {
    if (!private_temp.empty()) host_remove_tree(private_temp.c_str());
}

// The steps of the command line, each checked before anything runs; -1 when
// they can run, else the exit code after the help or the usage.
int parse_steps(int argc, char** argv, std::vector<Step>& steps) {
    if (argc == 0) return batch_usage(2);
    for (int i = 0; i < argc; ++i) {
        // Seen only where a step name is expected: in `--load --help` the second word is the file
        // name.
        if (std::strcmp(argv[i], "--help") == 0) return batch_usage(0);
        const BatchStepDef* d = batch_step(argv[i]);
        if (!d) {
            std::fprintf(stderr, "zeltamar: unknown step %s\n", argv[i]);
            return batch_usage(2);
        }
        Step s{argv[i], ""};
        if (d->argument) {
            std::string why;
            // The bound is tested first, so check() isn't called without an argument. `why` has a
            // meaning only once check() has refused.
            if (i + 1 >= argc || !d->check(argv[i + 1], why)) {
                if (i + 1 >= argc)
                    std::fprintf(stderr, "zeltamar: %s needs %s\n", argv[i], d->argument);
                else if (s.name == "--set")  // names the setting itself
                    std::fprintf(stderr, "zeltamar: --set %s: %s\n", argv[i + 1], why.c_str());
                else
                    std::fprintf(stderr, "zeltamar: %s %s: %s takes %s\n", argv[i], argv[i + 1], argv[i], why.c_str());
                return batch_usage(2);
            }
            s.arg = argv[++i];
            // Each file name moves i on, so that it ends on the last word used. With
            // `--smooth-path 10 A B` from word 0, arg is word 1, the files are words 2 and 3, and
            // the loop goes on at word 4.
            for (int k = 0; k < d->files; ++k) {
                if (i + 1 >= argc || !*argv[i + 1]) {
                    std::fprintf(stderr, "zeltamar: %s needs %s\n", s.name.c_str(), d->argument);
                    return batch_usage(2);
                }
                s.files.push_back(argv[++i]);
            }
        }
        const bool script = s.name == "--script", frames = s.name == "--frames";
        // s isn't in the list yet, so back() is the step before it.
        if (frames && (steps.empty() || steps.back().name != "--script")) {
            std::fprintf(stderr, "zeltamar: --frames comes right after --script FILE\n");
            return batch_usage(2);
        }
        if (s.name == "--window" && (steps.empty() || steps.back().name != "--import")) {
            std::fprintf(stderr, "zeltamar: --window comes right after --import FILE\n");
            return batch_usage(2);
        }
        steps.push_back(s);
        // i now stands on the script's file name, so argv[i + 1] is the next step. With the test
        // above this makes the two steps a fixed pair, while --import may stand without --window.
        if (script && (i + 1 >= argc || std::strcmp(argv[i + 1], "--frames") != 0)) {
            std::fprintf(stderr, "zeltamar: --script FILE needs --frames BASE right after it\n");
            return batch_usage(2);
        }
    }
    return -1;
}

}  // namespace

int batch_usage(int exit_code) {
    // Help that was asked for goes to standard output; the usage after an error goes to standard
    // error.
    std::FILE* out = exit_code == 0 ? stdout : stderr;
    std::fputs(
        "usage: zeltamar [LANDSCAPE.DEM]\n"
        "       zeltamar --batch STEP...\n",
        out);
    if (exit_code != 0) {
        std::fputs("zeltamar --help lists the steps and the settings.\n", out);
        return exit_code;
    }
    std::fputs("\nSteps run in order, each the panel command it is named after:\n", out);
    size_t count = 0;
    const BatchStepDef* defs = batch_steps(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string step = std::string(defs[i].name) + (defs[i].argument ? std::string(" ") + defs[i].argument : "");
        std::fprintf(out, "  %-40s %s\n", step.c_str(), defs[i].help);
    }
    std::fputs(
        "\n"
        "Settings of --set, each worked through its control as the panel does (a value it\n"
        "already has: a field runs its command again, a button stays as it is):\n",
        out);
    std::fputs(batch_settings_help().c_str(), out);
    std::fputs(
        "\n"
        "Questions get the first answer, except where a step or setting gives one.\n"
        "Exit codes: 0 done, 1 a step failed (its message on standard error), 2 usage,\n"
        "128 + N stopped by signal N (SIGTERM, SIGINT, SIGHUP), its temporary files deleted.\n"
        "Temporary files go to ZTEMPDIR, else to a private directory removed at the end.\n",
        out);
    return exit_code;
}

int run_batch(int argc, char** argv) {
    std::vector<Step> steps;
    // Help gives 0 and a usage error 2, so both return here, before the host is touched.
    if (const int r = parse_steps(argc, argv, steps); r >= 0) return r;

    HostConfig config;
    config.backend = HostBackend::headless;
    config.interrupt_quits = true;  // Ctrl-C at a terminal stops a batch run
    host_init(config);
    use_batch();
    std::vector<std::string> env = host_environment();
    bool has_tempdir = false;
    // Compares the first nine characters, the name with its '='. An entry with an empty value
    // counts as given too.
    for (const std::string& e : env) has_tempdir |= e.compare(0, 9, "ZTEMPDIR=") == 0;
    if (!has_tempdir) {
        if (!host_make_temp_directory(private_temp)) {
            std::fprintf(stderr, "zeltamar: cannot make a temporary directory\n");
            return 1;
        }
        // Has to be in the environment before start_program, so that the program starts with it.
        env.insert(env.begin(), "ZTEMPDIR=" + private_temp);
        host_set_environment(env);
        std::atexit(remove_private_temp);
    }
    start_program(nullptr);
    for (size_t i = 0; i < steps.size(); ++i) {
        host_check_quit();  // a signal that came while a step polled nothing
        loop.keep_picture = i + 1 < steps.size();
        // The loop relies on shutdown not returning; otherwise the steps after a failed one would
        // run.
        if (!run_step(steps[i], i + 1 < steps.size() ? &steps[i + 1] : nullptr)) shutdown(1);
    }
    // Catches a signal that came during the last step, which would otherwise end with exit code 0.
    host_check_quit();
    if (host_stderr_is_terminal()) std::fputc('\n', stderr);
    shutdown(0);
}

int run_batch_steps(int argc, char** argv) {
    std::vector<Step> steps;
    if (const int r = parse_steps(argc, argv, steps); r >= 0) return r;
    for (size_t i = 0; i < steps.size(); ++i)
        if (!run_step(steps[i], i + 1 < steps.size() ? &steps[i + 1] : nullptr)) return 1;
    return 0;
}
