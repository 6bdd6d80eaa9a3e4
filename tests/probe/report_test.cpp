// Whole reports against fixtures, and what the screen shows.
//
// The fixtures are KESTRIX.TXT files written once with
// KESTRIX_RECORD_FIXTURES=1 and then checked by hand against the layout;
// re-record only on purpose.
#include <cctype>
#include <cstdlib>

#include "kestrix_test_support.h"

namespace {

using kestrix_test::read_file;
using kestrix_test::run_machine;
using kestrix_test::ScratchDir;

struct FixtureCase {
    const char* machine;
    int line_count;  // lines after the empty first one
};

// Each machine shows a different path through the steps.
constexpr FixtureCase fixture_cases[] = {
    {"none", 10},               // nothing answers anywhere
    {"vga", 22},                // step 1 alone: "bl/bh from step 1", all SuperVGA lines "no"
    {"ega-color", 14},          // no VGA BIOS, step 3 skipped, step 4 run
    {"cga", 10},                // "single display is active"
    {"mda", 10},                // MDA without Hercules
    {"mcga", 14},               // PS/2 BIOS without ROM at C000h
    {"hercules-incolor", 10},   // status id bits 50h
    {"mda+cga", 10},            // mode 7: MDA active, pairs swapped
    {"vga-tseng4000-1m", 22},   // Tseng 4000 "FOUND 1meg"
    {"vga-ati-512k", 22},       // ATI "FOUND 512k", "31" in the ROM window
    {"vga+hercules-plus", 22},  // a Hercules Plus beside the VGA
};

void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.machine;
}

std::string fixture_path(const char* machine)
{
    return std::string(KESTRIX_FIXTURES_DIR) + "/" + machine + ".txt";
}

class ReportFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(ReportFixture, FileMatchesByteForByte)
{
    const FixtureCase& c = GetParam();
    ScratchDir dir;
    const kestrix_test::RunResult run = run_machine(c.machine, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    const std::string actual = read_file(dir.file(report_file_name));

    // the shape first: an empty line, then line_count lines of 76 + CR LF
    ASSERT_EQ(actual.size(), 2u + static_cast<std::size_t>(c.line_count) * 78u);
    EXPECT_EQ(actual.substr(0, 2), "\r\n");

    if (std::getenv("KESTRIX_RECORD_FIXTURES") != nullptr) {
        kestrix_test::write_file(fixture_path(c.machine), actual);
        GTEST_SKIP() << "recorded " << fixture_path(c.machine);
    }
    const std::string expected = read_file(fixture_path(c.machine));
    EXPECT_EQ(actual, expected) << "re-record with KESTRIX_RECORD_FIXTURES=1 after checking the change";
}

INSTANTIATE_TEST_SUITE_P(Machines, ReportFixture, testing::ValuesIn(fixture_cases),
                         [](const testing::TestParamInfo<FixtureCase>& param) {
                             std::string name;
                             for (const char* p = param.param.machine; *p != '\0'; ++p) {
                                 name += (std::isalnum(static_cast<unsigned char>(*p)) != 0) ? *p : '_';
                             }
                             return name;
                         });

TEST(ReportScreen, BlankLinesThenTheFileThenTheClosingText)
{
    ScratchDir dir;
    const kestrix_test::RunResult run = run_machine("vga", dir.path());
    ASSERT_EQ(run.exit_code, 0);

    std::string expected(25, '\n');
    const std::string file = read_file(dir.file(report_file_name));
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        expected += file.substr(at, end - at) + "\n";
        at = end + 2;
    }
    expected += "\a>> This has been written to file KESTRIX.TXT <<\a";
    EXPECT_EQ(run.screen, expected);
    EXPECT_EQ(run.errors, "");
}

TEST(ReportFile, SecondRunOverwrites)
{
    ScratchDir dir;
    ASSERT_EQ(run_machine("vga", dir.path()).exit_code, 0);
    ASSERT_EQ(read_file(dir.file(report_file_name)).size(), 2u + 22u * 78u);
    ASSERT_EQ(run_machine("cga", dir.path()).exit_code, 0);
    EXPECT_EQ(read_file(dir.file(report_file_name)), read_file(fixture_path("cga")));
}

}  // namespace
