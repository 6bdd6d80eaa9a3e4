// Files written whole or not at all, one set of temporary files a program,
// and the signals that end a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "app/program.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/png_out.h"
#include "support/harness.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "ui/dialog.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Signals that whoever started the tests ignored stay ignored by the
// program (as under nohup): those cases cannot be shown here.
bool ignored_at_start(int number) {
    struct sigaction old {};
    return sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}
const bool interrupt_ignored = ignored_at_start(SIGINT);
const bool hangup_ignored = ignored_at_start(SIGHUP);

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The host's writer

class WrittenWhole : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        host_release_temp_directory();  // the directory holds only what a test writes
    }
    // Writes `text` through the writer; the commit's result.
    static bool write_whole(const std::string& p, const std::string& text) {
        std::FILE* f = host_atomic_open(p.c_str());
        if (!f) return false;
        std::fputs(text.c_str(), f);
        return host_atomic_commit(f);
    }
};

TEST_F(WrittenWhole, TheNewFileTakesTheNameOnlyAtTheCommit) {
    const std::string p = path("A.DEM");
    write_file(p, bytes_of("old"));
    chmod(p.c_str(), 0640);

    std::FILE* f = host_atomic_open(p.c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("new contents", f);
    std::fflush(f);
    EXPECT_EQ(read_file(p), bytes_of("old"));
    EXPECT_EQ(directory_names(dir).size(), 2u);  // the old file and the new one beside it
    ASSERT_TRUE(host_atomic_commit(f));
    EXPECT_EQ(read_file(p), bytes_of("new contents"));
    EXPECT_EQ(mode_of(p), 0640u);  // the old file's mode
    EXPECT_EQ(directory_names(dir), std::vector<std::string>{"A.DEM"});

    // abandoned: the file as it was
    f = host_atomic_open(p.c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("half", f);
    host_atomic_abort(f);
    EXPECT_EQ(read_file(p), bytes_of("new contents"));
    EXPECT_EQ(directory_names(dir), std::vector<std::string>{"A.DEM"});

    // a new name gets the mode a new file gets
    const mode_t mask = umask(022);
    ASSERT_TRUE(write_whole(path("B.DEM"), "b"));
    umask(mask);
    EXPECT_EQ(mode_of(path("B.DEM")), 0644u);

    // only the first bytes
    f = host_atomic_open(p.c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("whole, then cut", f);
    ASSERT_TRUE(host_atomic_commit_prefix(f, 5));
    EXPECT_EQ(read_file(p), bytes_of("whole"));

    // the process ends with files open: they go, the old ones stay
    f = host_atomic_open(p.c_str());
    std::FILE* g = host_atomic_open(path("C.DEM").c_str());
    ASSERT_TRUE(f && g);
    host_atomic_abort_all();
    EXPECT_EQ(read_file(p), bytes_of("whole"));
    EXPECT_EQ(directory_names(dir), (std::vector<std::string>{"A.DEM", "B.DEM"}));
}

TEST_F(WrittenWhole, ALinkKeepsPointingAtTheNewFile) {
    write_file(path("real.pcx"), bytes_of("old"));
    ASSERT_EQ(symlink("real.pcx", path("link.pcx").c_str()), 0);
    ASSERT_TRUE(write_whole(path("link.pcx"), "new"));
    struct stat st {};
    ASSERT_EQ(lstat(path("link.pcx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(path("real.pcx")), bytes_of("new"));
}

TEST_F(WrittenWhole, WhatIsNotARegularFileIsRefused) {
    ASSERT_TRUE(host_make_directory(path("SUB.DEM").c_str()));
    ASSERT_EQ(symlink("/dev/null", path("null.pcx").c_str()), 0);
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {path("SUB.DEM"), EISDIR},
        {"/dev/null", EEXIST},
        {path("null.pcx"), EEXIST},
        {path("no/such/dir/A.DEM"), ENOENT},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(host_atomic_open(c.path.c_str()), nullptr) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    EXPECT_TRUE(host_directory_exists(path("SUB.DEM").c_str()));
    EXPECT_EQ(directory_names(dir), (std::vector<std::string>{"SUB.DEM", "null.pcx"}));
}

// ---------------------------------------------------------------------------
// The program's files on a full disk and at paths that take no file

class SavedFiles : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        ASSERT_EQ(set_picture_mode(), 1);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture_put_pixel(x, y, static_cast<uint8_t>(x * 7 + y * 3));
    }
    struct Writer {
        const char* name;
        std::function<Result(const char*)> write;
        const char* full_message;     // what a failed write says
        const char* refused_message;  // what a refused path says
    };
    std::vector<Writer> writers() const {
        return {
            {"GOOD.DEM", save_dem, "Error writing file!", "Error opening file!"},
            {"GOOD.MAP", save_colour_map, "Error writing file!", "Error opening file!"},
            {"GOOD.PCX", write_pcx, "Error writing file!", "Error writing file!"},
            {"GOOD.PNG", write_png, "Error writing file!", "Error writing file!"},
        };
    }
    // The names in the test's directory that are neither the program's
    // temporary files nor `keep`.
    std::vector<std::string> others(const std::string& keep) const {
        std::vector<std::string> left;
        for (const std::string& n : directory_names(dir))
            if (n != keep && n.size() > 4 && n.compare(n.size() - 4, 4, ".TMP") != 0 && n != "ZELTA.LCK")
                left.push_back(n);
        return left;
    }
};

TEST_F(SavedFiles, AFullDiskKeepsTheOldFileByteForByte) {
    std::vector<uint8_t> old(5000);
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 31);
    for (const Writer& w : writers()) {
        const std::string p = path(w.name);
        write_file(p, old);
        Result result;
        {
            const FileSizeLimit full(1500);  // no new file grows past 1,500 bytes
            result = w.write(p.c_str());
        }
        EXPECT_EQ(result.code, -2) << w.name;
        EXPECT_EQ(result.message, w.full_message) << w.name;
        EXPECT_EQ(read_file(p), old) << w.name;
        EXPECT_EQ(others(w.name), std::vector<std::string>{}) << w.name;
        // with room the same call replaces it
        EXPECT_EQ(w.write(p.c_str()).code, 1) << w.name;
        EXPECT_NE(read_file(p), old) << w.name;
        std::remove(p.c_str());
    }
}

TEST_F(SavedFiles, ADeviceOrADirectoryIsNeverReplaced) {
    ASSERT_TRUE(host_make_directory(path("SUB").c_str()));
    for (const Writer& w : writers()) {
        for (const std::string& p : {std::string("/dev/null"), path("SUB")}) {
            const Result r = w.write(p.c_str());
            EXPECT_EQ(r.code, -2) << w.name << " " << p;
            EXPECT_EQ(r.message, w.refused_message) << w.name << " " << p;
        }
    }
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(host_directory_exists(path("SUB").c_str()));
    EXPECT_EQ(others("SUB"), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// One set of temporary files a program

class TempDirectory : public Headless {
protected:
    // Another running program holding the directory's lock.
    int hold_lock() {
        const int fd = open(path("ZELTA.LCK").c_str(), O_RDWR | O_CREAT, 0666);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    }
    std::string temp_dir() const {
        std::string p = temp_paths.mount;
        return p.substr(0, p.rfind('/'));
    }
};

TEST_F(TempDirectory, ADirectoryInUseGivesAPrivateOneInside) {
    host_release_temp_directory();
    const int other = hold_lock();
    temp_paths_init(host_environment());
    const std::string mine = temp_dir();
    ASSERT_NE(mine, dir);
    EXPECT_EQ(mine.compare(0, dir.size() + 1, dir + "/"), 0) << mine;
    EXPECT_TRUE(file_exists(mine + "/ZELTA.LCK"));
    // claimed again, it stays the same
    temp_paths_init(host_environment());
    EXPECT_EQ(temp_dir(), mine);

    start();
    EXPECT_TRUE(file_exists(temp_paths.mount));
    EXPECT_EQ(exit_code_of([] { shutdown(0); }), 0);
    EXPECT_FALSE(host_directory_exists(mine.c_str()));  // made and removed by this program
    EXPECT_TRUE(file_exists(path("ZELTA.LCK")));        // the other's lock stays
    close(other);
}

TEST_F(TempDirectory, AFreeDirectoryIsUsedAndItsLockGoesAtTheEnd) {
    EXPECT_EQ(temp_dir(), dir);
    EXPECT_TRUE(file_exists(path("ZELTA.LCK")));
    // held: a second claim from elsewhere is refused
    const int probe = open(path("ZELTA.LCK").c_str(), O_RDWR);
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
    close(probe);
    start();
    EXPECT_EQ(exit_code_of([] { shutdown(0); }), 0);
    EXPECT_EQ(directory_names(dir), std::vector<std::string>{});

    // a lock file left by a program that died is taken over
    write_file(path("ZELTA.LCK"), {});
    host_release_temp_directory();
    temp_paths_init(host_environment());
    EXPECT_EQ(temp_dir(), dir);
}

// ---------------------------------------------------------------------------
// Signals

class Signals : public Headless {};

TEST_F(Signals, BatchRunsEndThroughShutdownWithTheSignalsCode) {
    struct Case {
        int signal;
        bool batch;
        int code;  // -1: the signal is ignored
        const char* said;
    };
    const Case cases[] = {
        {SIGTERM, true, 143, "zeltamar: stopped by SIGTERM\n"},
        {SIGINT, true, 130, "zeltamar: stopped by SIGINT\n"},
        {SIGHUP, true, 129, "zeltamar: stopped by SIGHUP\n"},
        {SIGTERM, false, 0, ""},
        {SIGHUP, false, 0, ""},
        {SIGINT, false, -1, ""},  // Ctrl-C in the window
    };
    for (const Case& c : cases) {
        if ((c.signal == SIGINT && c.batch && interrupt_ignored) || (c.signal == SIGHUP && hangup_ignored)) {
            std::printf("signal %d ignored by whoever started the tests: case skipped\n", c.signal);
            continue;
        }
        reset_program_state();
        config.interrupt_quits = c.batch;
        restart_host();
        temp_paths_init(host_environment());
        start();
        if (c.batch) use_batch();
        ASSERT_TRUE(file_exists(temp_paths.mount));
        std::raise(c.signal);
        testing::internal::CaptureStderr();
        const int code = exit_code_of([] {
            int key = host_key_read();  // the next poll
            (void)key;
        });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.signal << " " << c.batch;
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(host_quit_signal(), c.code < 0 ? 0 : c.signal);
        EXPECT_EQ(file_exists(temp_paths.mount), c.code < 0) << c.signal;
        EXPECT_EQ(file_exists(path("ZELTA.LCK")), c.code < 0) << c.signal;
    }
}
