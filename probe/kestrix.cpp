// The command: pick the machine, probe it, report.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kestrix.h"

KestrixState kestrix;

namespace {

constexpr const char* machine_variable = "KESTRIX_MACHINE";

void list_machines(std::FILE* err)
{
    int count = 0;
    const MachineSpec* machines = machine_table(count);
    // "host" gets its own line because kestrix_main resolves it before find_machine is asked.
    std::fprintf(err, "  %-26s %s\n", "host", "the machine this host looks like (the default)");
    for (int i = 0; i < count; ++i) {
        std::fprintf(err, "  %-26s %s\n", machines[i].name, machines[i].summary);
    }
}

}  // namespace

int kestrix_run(PcHardware& pc, const char* dir, std::FILE* out, std::FILE* err)
{
    // Displays found, skipped steps and shared test answers would otherwise carry over from an
    // earlier run in this process.
    kestrix = KestrixState{};
    run_probes(kestrix, pc);
    return write_report(kestrix, dir, out, err);
}

int kestrix_main(int argc, char** argv, std::FILE* out, std::FILE* err)
{
    if (argc > 1) {
        std::fprintf(err, "kestrix: takes no arguments (got \"%s\")\n"
                          "usage: kestrix\n"
                          "Set %s to probe a simulated machine instead of this host.\n",
                     argv[1], machine_variable);
        return 2;
    }

    const char* name = std::getenv(machine_variable);
    // The null test has to come first; an empty value counts as unset.
    if (name == nullptr || *name == '\0' || std::strcmp(name, "host") == 0) {
        name = detect_host_machine(host_pci_devices_dir);
    }
    // A detected name takes the same lookup as a typed one, so every name detect_host_machine
    // returns must be in the machine table, or the run ends with code 2.
    const MachineSpec* spec = find_machine(name);
    if (spec == nullptr) {
        std::fprintf(err, "kestrix: unknown machine \"%s\" in %s; the machines are:\n", name,
                     machine_variable);
        list_machines(err);
        return 2;
    }

    const std::unique_ptr<PcHardware> pc = make_sim_machine(*spec);
    int code = kestrix_run(*pc, ".", out, err);
    // Flushing brings out write errors still hidden in the buffer, and ferror catches earlier
    // ones. An error code from kestrix_run is kept; otherwise the report file is already in place
    // when this gives 1.
    if ((std::fflush(out) != 0 || std::ferror(out) != 0) && code == 0) {
        std::fprintf(err, "kestrix: cannot write the standard output: %s\n", std::strerror(errno));
        code = 1;
    }
    return code;
}
