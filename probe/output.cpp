// KESTRIX.TXT and the screen: the report goes to the file first, and what
// the screen shows is the file read back, so the user sees what was kept.
#include <cerrno>
#include <cstring>
#include <string>

#include "host/host_atomic.h"
#include "kestrix.h"

namespace {

constexpr int screen_clear_lines = 25;

// The one report of a failed file operation: what, on which file, and why.
int file_error(std::FILE* err, const char* operation, const std::string& path, int error)
{
    std::fprintf(err, "kestrix: cannot %s \"%s\": %s\n", operation, path.c_str(),
                 std::strerror(error != 0 ? error : EIO));
    return 1;
}

bool write_line(std::FILE* file, const char* text, std::size_t length)
{
    return std::fwrite(text, 1, length, file) == length && std::fwrite("\r\n", 1, 2, file) == 2;
}

}  // namespace

int write_report(const KestrixState& state, const char* dir, std::FILE* out, std::FILE* err)
{
    std::string path = report_file_name;
    if (dir != nullptr && *dir != '\0' && std::strcmp(dir, ".") != 0) {
        path = std::string(dir) + "/" + report_file_name;
    }

    // binary: the CR LF line ends are part of the file's format on any host.
    // The new report goes beside an old one and replaces it only when whole.
    errno = 0;
    std::FILE* file = host_atomic_open(path.c_str());
    if (file == nullptr) {
        return file_error(err, "create", path, errno);
    }
    bool written = write_line(file, "", 0);
    for (int number = 1; written && number <= state.line_count; ++number) {
        written = write_line(file, state.report_lines.line(number), report_width);
    }
    // flush here so a full disk is told as a write error, not a close error
    if (written) {
        written = std::fflush(file) == 0;
    }
    if (!written) {
        const int error = errno;
        host_atomic_abort(file);
        return file_error(err, "write", path, error);
    }
    errno = 0;
    if (!host_atomic_commit(file)) {
        return file_error(err, "close", path, errno);
    }

    for (int i = 0; i < screen_clear_lines; ++i) {
        std::fputc('\n', out);
    }

    errno = 0;
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return file_error(err, "open for reading back", path, errno);
    }
    // each line as read back, with the host's line end on the screen
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::size_t length = std::strlen(buffer);
        const bool line_end = length > 0 && buffer[length - 1] == '\n';
        if (line_end) {
            --length;
            if (length > 0 && buffer[length - 1] == '\r') {
                --length;
            }
        }
        std::fwrite(buffer, 1, length, out);
        if (line_end) {
            std::fputc('\n', out);
        }
    }
    if (std::ferror(file) != 0) {
        const int error = errno;
        std::fclose(file);
        return file_error(err, "read back", path, error);
    }
    errno = 0;
    if (std::fclose(file) != 0) {
        return file_error(err, "close", path, errno);
    }

    std::fprintf(out, "\a>> This has been written to file %s <<\a", report_file_name);
    return 0;
}
