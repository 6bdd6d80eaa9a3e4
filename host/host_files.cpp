// DOS file and process services on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"

extern char** environ;

namespace {

std::vector<std::string> environment_at_start() {
    std::vector<std::string> e;
    for (char** p = environ; p && *p; ++p) e.emplace_back(*p);
    return e;
}

std::vector<std::string>& environment() {
    static std::vector<std::string> env = environment_at_start();
    return env;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool match_from(const char* p, const char* n) {
    for (; *p; ++p) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            if (!p[1]) return true;
            for (const char* t = n; *t; ++t)
                if (match_from(p + 1, t)) return true;
            return match_from(p + 1, n + std::strlen(n));
        }
        if (!*n) return false;
        if (*p != '?' && lower(*p) != lower(*n)) return false;
        ++n;
    }
    return *n == '\0';
}

// The temporary directory this process holds.
struct TempClaim {
    bool claimed = false;
    std::string asked;      // the directory asked for
    std::string used;       // it, or the private directory made inside it
    std::string lock_path;  // the lock file in `used`
    int lock_fd = -1;
    bool private_dir = false;
};
TempClaim temp_claim;

constexpr const char* lock_name = "ZELTA.LCK";

std::string in_directory(const std::string& dir, const char* name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The lock file at `path`, created if need be and held; -1 with errno
// EWOULDBLOCK when another process holds it.
int take_lock(const std::string& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        // The holder before may have removed the file between our open and
        // our lock: only the file that still stands at the path counts.
        struct stat held {}, now {};
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino)
            return fd;
        close(fd);
    }
    errno = EWOULDBLOCK;
    return -1;
}

}  // namespace

struct HostFilesSession {
    std::vector<std::string> env = environment_at_start();
    TempClaim claim;
};

HostFilesSession* host_files_session_new() { return new HostFilesSession; }
void host_files_session_delete(HostFilesSession* session) { delete session; }

void host_files_session_swap(HostFilesSession& s) {
    std::swap(environment(), s.env);
    std::swap(temp_claim, s.claim);
}

const std::vector<std::string>& host_environment() { return environment(); }
void host_set_environment(const std::vector<std::string>& env) { environment() = env; }

bool host_current_directory(char* out, size_t size) {
    if (!getcwd(out, size)) {
        if (size) out[0] = '\0';
        return false;
    }
    return true;
}

uint64_t host_free_space(const char* directory) {
    struct statvfs fs {};
    if (statvfs(directory && *directory ? directory : ".", &fs) != 0) return 0;
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

bool host_make_directory(const char* path) { return mkdir(path, 0777) == 0; }

bool host_directory_exists(const char* path) {
    struct stat st {};
    return stat(path && *path ? path : ".", &st) == 0 && S_ISDIR(st.st_mode);
}

int host_zero_file(const char* path, uint32_t bytes) {
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    // Where the file system cannot reserve room, posix_fallocate writes the
    // zeros itself; either way a full disk fails here, not at a later write.
    const bool made = ftruncate(fd, 0) == 0 && posix_fallocate(fd, 0, static_cast<off_t>(bytes)) == 0;
    return close(fd) == 0 && made ? 1 : -1;
}

int64_t host_file_size(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

bool host_is_root(const char* directory) {
    char resolved[4096];
    if (!realpath(directory && *directory ? directory : ".", resolved)) return false;
    return std::strcmp(resolved, "/") == 0;
}

// DOS wildcards, case-insensitive. As on DOS, a name without an extension
// has a blank one: an extension pattern of '*' and '?' only accepts it
// ("*.*" matches every name, "README.*" matches README), and a pattern that
// ends in a dot asks for exactly such names ("*." lists the names without
// an extension).
bool host_wildcard_match(const char* pattern, const char* name) {
    if (match_from(pattern, name)) return true;
    if (std::strchr(name, '.')) return false;
    const char* dot = std::strrchr(pattern, '.');
    if (!dot || std::strspn(dot + 1, "*?") != std::strlen(dot + 1)) return false;
    const std::string base(pattern, static_cast<size_t>(dot - pattern));
    return match_from(base.c_str(), name);
}

int host_find_entries(const char* directory, const char* pattern, bool directories_only,
                      std::vector<HostDirEntry>& out) {
    const std::string dir = directory && *directory ? directory : ".";
    DIR* d = opendir(dir.c_str());
    if (!d) return -3;
    const bool root = host_is_root(dir.c_str());
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (root && (name == "." || name == "..")) continue;
        std::string full = dir;
        if (full.back() != '/') full += '/';
        full += name;
        struct stat st {};
        if (stat(full.c_str(), &st) != 0) continue;
        const bool is_dir = S_ISDIR(st.st_mode);
        if (directories_only != is_dir) continue;
        if (!host_wildcard_match(pattern, name.c_str())) continue;
        out.push_back({name, is_dir, is_dir ? 0 : static_cast<uint64_t>(st.st_size)});
    }
    closedir(d);
    return 0;
}

bool host_shell_available() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return true;
#endif
}

void host_run_shell(const char* interpreter) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        execl(interpreter, interpreter, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool host_make_temp_directory(std::string& out) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zeltamar.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return false;
    out = buf.data();
    return true;
}

void host_claim_temp_directory(const std::string& dir, std::string& out) {
    if (temp_claim.claimed && temp_claim.asked == dir) {
        out = temp_claim.used;
        return;
    }
    host_release_temp_directory();
    out = dir;
    const std::string lock = in_directory(dir, lock_name);
    int fd = take_lock(lock);
    if (fd >= 0) {
        temp_claim = {true, dir, dir, lock, fd, false};
        return;
    }
    // A directory that takes no lock file is used as it is; the files of
    // another running program are left alone.
    if (errno != EWOULDBLOCK) return;
    std::string made = in_directory(dir, "zeltamar.XXXXXX");
    if (!mkdtemp(made.data())) return;
    const std::string private_lock = in_directory(made, lock_name);
    fd = take_lock(private_lock);
    temp_claim = {true, dir, made, private_lock, fd, true};
    out = made;
}

void host_release_temp_directory() {
    if (!temp_claim.claimed) return;
    if (temp_claim.lock_fd >= 0) {
        unlink(temp_claim.lock_path.c_str());  // still held: no one else takes this one
        close(temp_claim.lock_fd);
    }
    if (temp_claim.private_dir) host_remove_tree(temp_claim.used.c_str());
    temp_claim = TempClaim{};
}

void host_remove_tree(const char* path) {
    DIR* d = opendir(path);
    if (d) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = std::string(path) + "/" + name;
            struct stat st {};
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                host_remove_tree(full.c_str());
            else
                unlink(full.c_str());
        }
        closedir(d);
    }
    rmdir(path);
}

bool host_stderr_is_terminal() {
#ifdef __EMSCRIPTEN__
    return false;  // the page's console is no terminal to draw progress on
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}
