// The batch progress bar.
#include "app/progress.h"

#include <cstdio>

#include "host/host.h"

namespace {

// Draws a one-line progress bar over itself on standard error, paced by the time of the last draw.
// progress_start resets the shared record and sets its clock, progress_step redraws the line from
// it, and progress_end closes the line and marks it undrawn.
constexpr int bar_cells = 30;

std::string clock_text(double seconds) {
    // Rounded to whole seconds before the split, so 59.6 gives 1:00 and not 0:60.
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string progress_line(int32_t done, int32_t total, double seconds) {
    const int32_t shown_total = total > 0 ? total : done;
    // The product is taken in 64 bits because 30 * done can pass the 32-bit range; 37 of 100 gives
    // 1110 / 100, so 11 cells.
    const int filled = shown_total > 0 ? static_cast<int>(static_cast<int64_t>(bar_cells) * done / shown_total) : 0;
    std::string bar(static_cast<size_t>(bar_cells), '.');
    // With done beyond total, filled exceeds 30, and the second test keeps the writes inside the
    // bar.
    for (int i = 0; i < filled && i < bar_cells; ++i) bar[static_cast<size_t>(i)] = '#';
    char text[160];
    if (seconds > 0 && done > 0) {
        const double rate = done / seconds;
        const double left = total > done ? (total - done) / rate : 0;
        std::snprintf(text, sizeof text, "%5d/%d [%s] %6.1f fps %s left", static_cast<int>(done),
                      static_cast<int>(shown_total), bar.c_str(), rate, clock_text(left).c_str());
    } else {
        std::snprintf(text, sizeof text, "%5d/%d [%s]    --- fps -:-- left", static_cast<int>(done),
                      static_cast<int>(shown_total), bar.c_str());
    }
    return text;
}

void progress_start() {
    progress = ProgressState{};
    progress.start = host_seconds();
}

void progress_step(int32_t done, int32_t total) {
    if (!host_stderr_is_terminal()) return;
    const double now = host_seconds();
    // The last step is drawn however soon it comes, and a negative drawn lets the first through.
    if (done < total && progress.drawn >= 0 && now - progress.drawn < 0.1) return;
    progress.drawn = now;
    // Padded so that it covers a longer status line before it.
    std::fprintf(stderr, "\r%-72s", progress_line(done, total, now - progress.start).c_str());
    std::fflush(stderr);
}

void progress_end() {
    if (progress.drawn >= 0 && host_stderr_is_terminal()) std::fputc('\n', stderr);
    progress.drawn = -1;
}
