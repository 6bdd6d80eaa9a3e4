// The command around the probes: host detection, machine names, file errors,
// and the built program itself.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "kestrix_test_support.h"

namespace {

using kestrix_test::read_file;
using kestrix_test::run_machine;
using kestrix_test::ScratchDir;
using kestrix_test::write_file;

// ---- Host detection on a made-up /sys/bus/pci/devices ------------------------------

struct PciDevice {
    const char* slot;
    const char* pci_class;
    const char* vendor;
    const char* boot_vga;  // nullptr: no such file
};

// Builds one directory per device under a scratch root, laid out as sysfs does, and runs the
// detection on it. The answer becomes a std::string in the return statement, before `sys` is
// destroyed.
std::string detect(const std::vector<PciDevice>& devices)
{
    ScratchDir sys;
    for (const PciDevice& d : devices) {
        const std::string dir = sys.file(d.slot);
        std::filesystem::create_directories(dir);
        // sysfs ends its attributes with a newline, so the made-up files do too and the detection
        // has to cope with it.
        write_file(dir + "/class", std::string(d.pci_class) + "\n");
        write_file(dir + "/vendor", std::string(d.vendor) + "\n");
        if (d.boot_vga != nullptr) {
            write_file(dir + "/boot_vga", std::string(d.boot_vga) + "\n");
        }
    }
    return detect_host_machine(sys.path().c_str());
}

// Each case pairs a device list with the machine name expected. PCI base class 0x03 is a display
// controller, so the bridge (0x06) and the network card (0x02) alone must give "none".
TEST(HostMachine, DisplayControllersBecomeVgaOfTheirMaker)
{
    const PciDevice bridge{"0000:00:00.0", "0x060000", "0x8086", nullptr};
    const PciDevice network{"0000:00:03.0", "0x020000", "0x1af4", nullptr};
    EXPECT_EQ(detect({}), "none");
    EXPECT_EQ(detect({bridge, network}), "none");
    // A display controller of a vendor without a machine of its own falls back to plain "vga".
    EXPECT_EQ(detect({bridge, {"0000:00:02.0", "0x030000", "0x1234", "1"}}), "vga");
    EXPECT_EQ(detect({{"0000:01:00.0", "0x030000", "0x1002", nullptr}}), "vga-ati-512k");
    // Class 0x0380 is a display controller that is not VGA compatible; it counts as well, so a
    // check for 0x0300 alone would fail here.
    EXPECT_EQ(detect({{"0000:01:00.0", "0x038000", "0x102c", nullptr}}), "vga-ct-512k");
    EXPECT_EQ(detect({{"0000:01:00.0", "0x030000", "0x104e", nullptr}}), "vga-oak-512k");
    EXPECT_EQ(detect({{"0000:01:00.0", "0x030000", "0x101c", nullptr}}), "vga-paradise-512k");
    EXPECT_EQ(detect({{"0000:01:00.0", "0x030000", "0x1023", nullptr}}), "vga-trident");
    // the display the firmware booted on wins over the first in bus order
    EXPECT_EQ(detect({{"0000:01:00.0", "0x030000", "0x1002", "0"},
                      {"0000:02:00.0", "0x030000", "0x100c", "1"}}),
              "vga-tseng4000-1m");
    // A directory that cannot be opened reads as a host without a display, not as an error.
    EXPECT_STREQ(detect_host_machine("/nonexistent/pci/devices"), "none");
}

TEST(HostMachine, ThisHostNamesAKnownMachine)
{
    // Holds on any host the tests run on. Where no display is found the answer is "none", so that
    // name needs a row in the machine table too.
    EXPECT_NE(find_machine(detect_host_machine(host_pci_devices_dir)), nullptr);
}

// ---- Machine names and arguments ---------------------------------------------------

class MachineVariable : public testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("KESTRIX_MACHINE");
        // Kept apart from the text so that TearDown can tell an unset variable from an empty one.
        had_ = old != nullptr;
        // Copied, because a later setenv may invalidate the pointer getenv returned.
        old_ = had_ ? old : "";
    }
    void TearDown() override
    {
        if (had_) {
            setenv("KESTRIX_MACHINE", old_.c_str(), 1);
        } else {
            unsetenv("KESTRIX_MACHINE");
        }
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST_F(MachineVariable, UnknownNameListsTheMachinesAndExits2)
{
    setenv("KESTRIX_MACHINE", "vga-hal9000", 1);
    kestrix_test::CapturedStream out;
    kestrix_test::CapturedStream err;
    char name[] = "kestrix";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(kestrix_main(1, argv, out.get(), err.get()), 2);
    const std::string errors = err.text();
    EXPECT_NE(errors.find("unknown machine \"vga-hal9000\""), std::string::npos) << errors;
    int count = 0;
    const MachineSpec* machines = machine_table(count);
    for (int i = 0; i < count; ++i) {
        // The spaces on both sides make the whole name match: "  vga " is not found in "
        // vga-trident ", so a missing plain "vga" cannot hide behind the longer names.
        EXPECT_NE(errors.find(std::string("  ") + machines[i].name + " "), std::string::npos) << machines[i].name;
    }
    EXPECT_EQ(out.text(), "");
}

TEST_F(MachineVariable, ArgumentsAreRefused)
{
    kestrix_test::CapturedStream out;
    kestrix_test::CapturedStream err;
    char name[] = "kestrix";
    char extra[] = "--help";
    char* argv[] = {name, extra, nullptr};
    EXPECT_EQ(kestrix_main(2, argv, out.get(), err.get()), 2);
    EXPECT_NE(err.text().find("usage: kestrix"), std::string::npos);
}

// Looks each row up by its own name and compares addresses. If two rows shared a name, the lookup
// could return only one of them, and the other row would fail.
TEST(MachineTable, NamesAreUnique)
{
    int count = 0;
    const MachineSpec* machines = machine_table(count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(find_machine(machines[i].name), &machines[i]) << machines[i].name;
    }
}

// ---- File errors ----------------------------------------------------------------------

constexpr const char* closing = ">> This has been written to file";

TEST(FileErrors, CannotCreateInAMissingDirectory)
{
    ScratchDir dir;
    const std::string missing = dir.file("no-such-dir");
    const kestrix_test::RunResult run = run_machine("vga", missing);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(run.errors, "kestrix: cannot create \"" + missing + "/KESTRIX.TXT\": " +
                              std::strerror(ENOENT) + "\n");
    // Creating the report comes before any screen output, so a failure here leaves the screen
    // empty.
    EXPECT_EQ(run.screen, "");
}

TEST(FileErrors, CannotCreateWhereADirectoryHasTheName)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.file(report_file_name));
    const kestrix_test::RunResult run = run_machine("cga", dir.path());
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.errors.find("cannot create"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(std::strerror(EISDIR)), std::string::npos) << run.errors;
    EXPECT_EQ(run.screen.find(closing), std::string::npos);
}

TEST(FileErrors, CannotCreateInAReadOnlyDirectory)
{
    ScratchDir dir;
    chmod(dir.path().c_str(), 0555);
    // Root may write despite mode 0555, and then the expected failure cannot occur. The test is
    // skipped, with the mode put back first.
    if (access(dir.path().c_str(), W_OK) == 0) {
        chmod(dir.path().c_str(), 0755);
        GTEST_SKIP() << "running with rights that ignore directory permissions";
    }
    const kestrix_test::RunResult run = run_machine("vga", dir.path());
    // Put back before the checks, so the directory is writable again whatever they find.
    chmod(dir.path().c_str(), 0755);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.errors.find(std::strerror(EACCES)), std::string::npos) << run.errors;
    EXPECT_EQ(run.screen.find(closing), std::string::npos);
}

// The report's name is a symbolic link to a device. The program must neither write through the
// link nor replace it, hence the checks that both link and device are still what they were.
TEST(FileErrors, ADeviceAtTheNameIsRefused)
{
    ScratchDir dir;
    std::filesystem::create_symlink("/dev/null", dir.file(report_file_name));
    const kestrix_test::RunResult run = run_machine("vga", dir.path());
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(run.errors, "kestrix: cannot create \"" + dir.file(report_file_name) + "\": " +
                              std::strerror(EEXIST) + "\n");
    EXPECT_EQ(run.screen, "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(report_file_name)));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// The disk fills while the report is written: the old report stays as it
// was and nothing else is left in the directory.
TEST(FileErrors, AFailedWriteKeepsTheOldReport)
{
    ScratchDir dir;
    const std::string old(3000, 'o');
    write_file(dir.file(report_file_name), old);
    kestrix_test::RunResult run;
    {
        // Passing the file size limit raises SIGXFSZ, which by default kills the process. Ignored,
        // it lets the write fail with EFBIG, the error expected below.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t before = limit.rlim_cur;
        // Only the soft limit is lowered; the hard limit stays, so an ordinary user can raise the
        // soft one again afterwards.
        limit.rlim_cur = 1000;  // past the errors, short of the report
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        run = run_machine("vga", dir.path());
        // The limit goes back before the signal handler, so no write can meet the low limit with
        // the default action in force.
        limit.rlim_cur = before;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, handler);
    }
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(run.errors, "kestrix: cannot write \"" + dir.file(report_file_name) + "\": " +
                              std::strerror(EFBIG) + "\n");
    EXPECT_EQ(run.screen, "");  // stopped before the screen output
    EXPECT_EQ(read_file(dir.file(report_file_name)), old);
    // Exactly one entry under the report's name: a leftover temporary file would fail both the
    // name check and the count.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), report_file_name);
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// ---- The built program --------------------------------------------------------------

struct ProgramRun {
    int exit_code = -1;
    std::string screen;
    std::string errors;
    std::string report;
};

// Runs the kestrix binary in dir; machine nullptr leaves KESTRIX_MACHINE unset.
ProgramRun run_program(const ScratchDir& dir, const char* machine)
{
    // `env -u` removes the variable altogether, which differs from setting it to an empty value.
    const std::string variable =
        machine == nullptr ? "env -u KESTRIX_MACHINE" : std::string("env KESTRIX_MACHINE='") + machine + "'";
    // The redirections take effect after the cd, so both output files land in the scratch
    // directory beside the report.
    const std::string command = "cd '" + dir.path() + "' && " + variable + " '" + KESTRIX_BINARY +
                                "' > screen.out 2> errors.out";
    const int status = std::system(command.c_str());
    ProgramRun run;
    // std::system returns a wait status, not an exit code; anything but a normal exit becomes -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.screen = read_file(dir.file("screen.out"));
    run.errors = read_file(dir.file("errors.out"));
    run.report = read_file(dir.file(report_file_name));
    return run;
}

TEST(Program, ReportsThisHostInAWellFormedFile)
{
    ScratchDir dir;
    const ProgramRun run = run_program(dir, nullptr);
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    // one empty line, then 10, 14 or 22 lines of 76 characters, all CR LF
    std::vector<std::string> lines;
    // Cuts the report at each CR LF. "\r\nAB\r\n" gives "" (end 0, at 2), then "AB" (end 4, at 6),
    // and stops at the size. Text after the last CR LF finds no end and fails.
    for (std::size_t at = 0; at < run.report.size();) {
        const std::size_t end = run.report.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "line without CR LF";
        lines.push_back(run.report.substr(at, end - at));
        at = end + 2;
    }
    // The counts include the empty first line: 1 + 10, 1 + 14 or 1 + 22. This must be an ASSERT,
    // since lines[9] is read below.
    ASSERT_TRUE(lines.size() == 11 || lines.size() == 15 || lines.size() == 23) << lines.size();
    EXPECT_EQ(lines[0], "");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 76u) << "line " << i;
    }

    // what the host has: its display controller, or none
    const std::string host = detect_host_machine(host_pci_devices_dir);
    const std::string active = lines[9].substr(20);
    if (host == "none") {
        EXPECT_EQ(lines.size(), 11u);
        EXPECT_EQ(active.substr(0, 7), "(none).");
    } else {
        EXPECT_EQ(lines.size(), 23u);
        EXPECT_EQ(active.substr(0, 32), "VGA adapter, PS/2 color monitor.");
    }
    // and exactly what the simulated machine of that name reports
    ScratchDir same;
    // The binary detected the host itself; here the same name is passed explicitly, and both
    // reports must agree byte for byte.
    ASSERT_EQ(run_machine(host.c_str(), same.path()).exit_code, 0);
    EXPECT_EQ(run.report, read_file(same.file(report_file_name)));

    const std::string ending = "\a>> This has been written to file KESTRIX.TXT <<\a";
    // Checked first because the subtraction below is unsigned and would wrap on a shorter screen
    // text.
    ASSERT_GE(run.screen.size(), ending.size());
    EXPECT_EQ(run.screen.substr(run.screen.size() - ending.size()), ending);
}

// The same refusal as in the MachineVariable test, but through the built binary: exit code 2, the
// known names among the errors, and no report.
TEST(Program, UnknownMachineExitsWith2)
{
    ScratchDir dir;
    const ProgramRun run = run_program(dir, "pdp-11");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.errors.find("vga-tseng4000-1m"), std::string::npos) << run.errors;
    EXPECT_EQ(run.report, "");
}

}  // namespace
