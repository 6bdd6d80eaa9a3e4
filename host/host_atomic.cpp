// Files written whole or not at all: a new file beside the target, synced,
// then renamed over it.
#include "host/host_atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Pending {
    std::FILE* file;
    std::string temp;    // the new file
    std::string target;  // what it replaces at the commit
};

std::vector<Pending>& pending() {
    static std::vector<Pending> open_files;
    return open_files;
}

bool take(std::FILE* f, Pending& out) {
    std::vector<Pending>& p = pending();
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i].file == f) {
            out = p[i];
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int why() { return errno != 0 ? errno : EIO; }

bool finish(std::FILE* f, bool cut, uint64_t length) {
    Pending p;
    if (!take(f, p)) {
        std::fclose(f);
        errno = EBADF;
        return false;
    }
    // A second descriptor outlives fclose, which may still write what a
    // failed flush kept buffered: a cut is made after it. A cut ignores
    // those failures, as they lie past `length`.
    errno = 0;
    const int fd = dup(fileno(f));
    int error = fd < 0 ? why() : 0;
    if (std::ferror(f) && !error && !cut) error = EIO;  // a write failed before
    if (std::fflush(f) != 0 && !error && !cut) error = why();
    if (std::fclose(f) != 0 && !error && !cut) error = why();
    if (!error && cut && ftruncate(fd, static_cast<off_t>(length)) != 0) error = why();
    if (!error && fsync(fd) != 0) error = why();
    if (fd >= 0) close(fd);
    if (!error && rename(p.temp.c_str(), p.target.c_str()) != 0) error = why();
    // The directory is not synced: a crash before it reaches the disk
    // leaves the old file, whole, which is all this promises.
    if (error) {
        unlink(p.temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace

std::FILE* host_atomic_open(const char* path) {
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    std::string target = path;
    struct stat st {};
    bool exists = false;
    if (lstat(path, &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // what the link points to is replaced; the link stays
            char resolved[PATH_MAX];
            if (!realpath(path, resolved) || stat(resolved, &st) != 0) return nullptr;
            target = resolved;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            errno = EEXIST;
            return nullptr;
        }
        exists = true;
    } else if (errno != ENOENT) {
        return nullptr;
    }
    const std::string dir = directory_of(target);
    const std::string name = target.substr(dir.size());
    std::string temp = dir + "." + name.substr(0, 200) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The new file takes the old one's owner and mode, or the mode a new
    // file would get.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 0777;
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // not ours to give: the file stays with its writer
        }
    } else {
#ifdef __EMSCRIPTEN__
        mode = 0666;  // a browser's file system has no umask (its stub reports 0777)
#else
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
#endif
    }
    fchmod(fd, mode);
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int error = errno;
        close(fd);
        unlink(temp.c_str());
        errno = error;
        return nullptr;
    }
    pending().push_back({f, temp, target});
    return f;
}

bool host_atomic_commit(std::FILE* f) { return finish(f, false, 0); }

bool host_atomic_commit_prefix(std::FILE* f, uint64_t length) { return finish(f, true, length); }

void host_atomic_abort(std::FILE* f) {
    const int error = errno;
    Pending p;
    const bool known = take(f, p);
    std::fclose(f);
    if (known) unlink(p.temp.c_str());
    errno = error;
}

void host_atomic_abort_all() {
    while (!pending().empty()) host_atomic_abort(pending().back().file);
}

bool host_atomic_pending(std::FILE* f) {
    for (const Pending& p : pending())
        if (p.file == f) return true;
    return false;
}
