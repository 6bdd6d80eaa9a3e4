// Libraries of the program loaded when first needed (POSIX dlopen): the
// parts that link large libraries (GDAL, FFmpeg) are kept out of the
// executable, so that a process that uses none of them starts without them.
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "host/host.h"

namespace {

// The directory of the executable, with its '/'.
std::string executable_directory() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    const std::string p(exe, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/') + 1);
}

}  // namespace

void* host_module_entry(const char* library, const char* entry, std::string& reason) {
    // Beside the executable in a build, in the program's library directory
    // when installed, else wherever the dynamic loader looks.
    const std::string dir = executable_directory();
    void* module = nullptr;
    if (!dir.empty())
        for (const std::string& path : {dir + library, dir + ZELTAMAR_MODULES_FROM_BIN "/" + library})
            if (!module) module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!module) module = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
    if (!module) {
        const char* why = dlerror();
        reason = why ? why : library;
        return nullptr;
    }
    void* found = dlsym(module, entry);
    if (!found) reason = std::string(library) + " is not this program's library";
    return found;
}
