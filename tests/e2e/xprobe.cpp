// What the window test cannot see with xdotool and screenshots: the
// pointer's own pixels (XFixes) and how long the window keeps changing after
// a click (XDamage, with the click made through XTest so that the clock
// starts at the press).
//
//   xprobe cursor SCALE
//       the pointer image, one character per SCALE x SCALE block:
//       '.' transparent, '#' black, 'o' white, '?' anything else
//   xprobe grab WINDOW X Y W H
//       prints the pixels of that area of WINDOW (for `until-same` below)
//   xprobe click WINDOW X Y QUIET_MS TIMEOUT_MS [until-same GRAB | until-file PATH]
//       clicks at root position (X, Y) and prints the milliseconds from the
//       press to the last change of WINDOW that is followed by QUIET_MS
//       without one; with a condition, only once the grabbed area shows
//       what it showed when grabbed, or once PATH has been written anew.
//       Exit 1 when the window never settles within TIMEOUT_MS.
//   xprobe settle WINDOW QUIET_MS TIMEOUT_MS
//       waits until WINDOW has not changed for QUIET_MS
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int print_cursor(Display* d, int scale) {
    XFixesCursorImage* c = XFixesGetCursorImage(d);
    if (!c) return 1;
    std::printf("%dx%d hot %d,%d\n", c->width, c->height, c->xhot, c->yhot);
    for (int y = 0; y < c->height; y += scale) {
        std::string row;
        for (int x = 0; x < c->width; x += scale) {
            const unsigned long p = c->pixels[y * c->width + x];
            const unsigned long alpha = (p >> 24) & 0xFF, rgb = p & 0xFFFFFF;
            row += alpha == 0 ? '.' : alpha != 0xFF ? '?' : rgb == 0 ? '#' : rgb == 0xFFFFFF ? 'o' : '?';
        }
        std::printf("%s\n", row.c_str());
    }
    XFree(c);
    return 0;
}

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<unsigned long> pixels;
};

bool grab(Display* d, Window window, Area& a) {
    XImage* image = XGetImage(d, window, a.x, a.y, static_cast<unsigned>(a.w),
                              static_cast<unsigned>(a.h), AllPlanes, ZPixmap);
    if (!image) return false;
    a.pixels.clear();
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) a.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return true;
}

// Follows the damage of the window from `start` until it has been quiet for
// `quiet` ms with `done` true: the time of the last change (`start` when
// none is needed and none came), -1 when that does not happen within
// `timeout`.
double last_change(Display* d, int damage_event, double start, double quiet, double timeout,
                   bool need_change, const std::function<bool()>& done) {
    double last = need_change ? -1 : start, done_at = -1, checked = 0;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damage_event + XDamageNotify) last = now_ms();
        }
        const double t = now_ms();
        if (done_at < 0 && t - checked >= 5) {
            checked = t;
            if (done()) done_at = t;
        }
        if (done_at >= 0 && last >= 0 && t - last >= quiet) return std::max(last, done_at);
        if (t - start > timeout) return -1;
        poll(&fd, 1, 2);
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: xprobe cursor SCALE | grab WINDOW X Y W H |\n"
                 "       click WINDOW X Y QUIET_MS TIMEOUT_MS [until-same GRAB | until-file PATH] |\n"
                 "       settle WINDOW QUIET_MS TIMEOUT_MS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xprobe: no display\n");
        return 2;
    }
    const std::string& what = args[0];
    if (what == "cursor" && args.size() == 2) return print_cursor(d, std::max(1, std::stoi(args[1])));
    if (args.size() < 2) return usage();
    const Window window = std::stoul(args[1], nullptr, 0);

    if (what == "grab" && args.size() == 6) {
        Area a{std::stoi(args[2]), std::stoi(args[3]), std::stoi(args[4]), std::stoi(args[5]), {}};
        if (!grab(d, window, a)) return 1;
        std::printf("%d %d %d %d\n", a.x, a.y, a.w, a.h);
        for (unsigned long p : a.pixels) std::printf("%06lx\n", p);
        return 0;
    }

    int damage_event = 0, damage_error = 0, xtest_event = 0, xtest_error = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(d, &damage_event, &damage_error) ||
        !XTestQueryExtension(d, &xtest_event, &xtest_error, &major, &minor)) {
        std::fprintf(stderr, "xprobe: no DAMAGE or XTEST extension\n");
        return 2;
    }
    const bool click = what == "click" && (args.size() == 6 || args.size() == 8);
    if (!click && !(what == "settle" && args.size() == 4)) return usage();
    const double quiet = std::stod(args[click ? 4 : 2]), timeout = std::stod(args[click ? 5 : 3]);

    std::function<bool()> done = [] { return true; };
    Area wanted, seen;
    std::string path;
    struct stat before{};
    bool existed = false;
    if (click && args.size() == 8) {
        if (args[6] == "until-same") {
            std::ifstream in(args[7]);
            if (!(in >> wanted.x >> wanted.y >> wanted.w >> wanted.h)) return usage();
            std::string hex;
            while (in >> hex) wanted.pixels.push_back(std::stoul(hex, nullptr, 16));
            seen = wanted;
            done = [&] { return grab(d, window, seen) && seen.pixels == wanted.pixels; };
        } else if (args[6] == "until-file") {
            path = args[7];
            existed = stat(path.c_str(), &before) == 0;
            done = [&] {
                struct stat st{};
                if (stat(path.c_str(), &st) != 0) return false;
                return !existed || st.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                       st.st_mtim.tv_nsec != before.st_mtim.tv_nsec || st.st_ino != before.st_ino;
            };
        } else {
            return usage();
        }
    }

    XDamageCreate(d, window, XDamageReportRawRectangles);
    XSync(d, False);
    if (click) {
        XTestFakeMotionEvent(d, -1, std::stoi(args[2]), std::stoi(args[3]), CurrentTime);
        XSync(d, False);
        poll(nullptr, 0, 100);  // the program sees the pointer there before the press
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
    }
    const double start = now_ms();
    if (click) {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XFlush(d);
        poll(nullptr, 0, 30);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
    }
    const double last = last_change(d, damage_event, start, quiet, timeout, click, done);
    if (last < 0) {
        std::printf("unsettled\n");
        return 1;
    }
    std::printf("%.0f\n", last - start);
    return 0;
}
