// Process, memory, video memory, VESA, mouse driver, keyboard and clock of
// the platform stand-in, and the headless backend's scripted input.
#include "host/host.h"
#include "host/testing.h"

#include <signal.h>
#include <sched.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "host/backend.h"

#ifndef __EMSCRIPTEN__
#include <sys/mman.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

struct HostState {
    HostConfig config;
    HostExitHook exit_hook = nullptr;
    HostQuitHandler quit_handler = nullptr;
    bool quitting = false;

    // keyboard buffer of the BIOS
    std::deque<uint16_t> keys;

    // the window
    std::string title = "Zeltamar";
    std::deque<std::string> drops;

    // clock
    std::chrono::steady_clock::time_point clock_start{};
    std::time_t clock_start_time = 0;  // the wall clock at start
    uint32_t clock_base = 0;     // ticks since midnight at start, once clock_base_known
    bool clock_base_known = false;
    uint32_t virtual_ticks = 0;  // headless

    // headless input
    std::deque<InputStep> script;
    uint64_t empty_polls = 0;
    bool mouse_hold = false;  // the last mouse step is still being looked at

    // held keys by scan code, from the backend's key-down and key-up events
    bool held[256] = {};
    uint64_t waited_ms = 0;  // headless: the scripted waits taken so far
    uint64_t frames_presented = 0;

    // VESA windows: bank base in bytes
    uint32_t window_base[2] = {0, 0};
    uint64_t window_calls = 0;
};

HostState state;
HostVideo video;
HostMouse mouse;
// The picture memory, with slack so that a window never reads past it;
// shared with the copies a render's bands are drawn in (host_share_out).
constexpr size_t linear_memory_bytes = linear_bytes + 65536;
bool linear_memory_shared = false;
// Zeroed memory that copies made later by fork share; null where there is none.
void* map_shared(size_t bytes) {
#ifndef __EMSCRIPTEN__
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return shared == MAP_FAILED ? nullptr : shared;
#else
    (void)bytes;
    return nullptr;
#endif
}
uint8_t* map_linear_memory() {
    if (void* shared = map_shared(linear_memory_bytes)) {
        linear_memory_shared = true;
        return static_cast<uint8_t*>(shared);
    }
    static uint8_t alone[linear_memory_bytes];  // no sharing to be had: every band is drawn here
    return alone;
}
uint8_t* const linear_memory = map_linear_memory();
// The signal that asked to quit; window_closed for the window's close.
volatile std::sig_atomic_t quit_signal = 0;
constexpr std::sig_atomic_t window_closed = -1;
volatile std::sig_atomic_t escape_pressed = 0;  // host_press_escape

constexpr uint32_t ticks_per_day = host_ticks_per_day;

void on_quit_signal(int number) {
    if (!quit_signal) quit_signal = number;
}

// What the program was started with, before the first host_init changed it.
bool ignored_at_start(int number) {
    static const bool hangup = [] {
        struct sigaction old {};
        return sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
    }();
    static const bool interrupt = [] {
        struct sigaction old {};
        return sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
    }();
    return number == SIGHUP ? hangup : number == SIGINT && interrupt;
}

void catch_signals(bool interrupt_quits) {
    struct sigaction quit {}, ignore {};
    quit.sa_handler = on_quit_signal;
    quit.sa_flags = SA_RESTART;
    sigemptyset(&quit.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTERM, &quit, nullptr);
    sigaction(SIGHUP, ignored_at_start(SIGHUP) ? &ignore : &quit, nullptr);
    // Ctrl-C never stops the window, as Ctrl-Break did not.
    sigaction(SIGINT, interrupt_quits && !ignored_at_start(SIGINT) ? &quit : &ignore, nullptr);
}

void run_quit_handler() {
    if (quit_signal && state.quit_handler && !state.quitting) {
        state.quitting = true;
        state.quit_handler();
    }
}

struct ModeInfo {
    int mode;
    int width, height;
};
constexpr ModeInfo vesa_modes[] = {
    {0x100, 640, 400}, {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}};

void clear_planes() {
    if (video.planes_blank) return;
    std::memset(video.planes, 0, sizeof video.planes);
    video.planes_blank = true;
}

int vesa_index(int mode) {
    for (int i = 0; i < 4; ++i)
        if (vesa_modes[i].mode == mode) return i;
    return -1;
}

bool vesa_present(int index) {
    return !(state.config.vesa_modes_missing & (1u << (index + 1)));
}

// The BIOS loads the EGA-compatible colours into DAC 0..63 for the 16-colour
// modes: each of the six bits rgbRGB adds a third or two thirds of a gun.
void load_ega_dac() {
    std::memset(video.dac, 0, sizeof video.dac);
    for (int i = 0; i < 64; ++i) {
        int r = ((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21;
        int g = ((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21;
        int b = (i & 1) * 42 + ((i >> 3) & 1) * 21;
        video.dac[i][0] = static_cast<uint8_t>(r);
        video.dac[i][1] = static_cast<uint8_t>(g);
        video.dac[i][2] = static_cast<uint8_t>(b);
    }
}

// The 256-colour modes start with the 16 CGA colours, a grey ramp and black.
void load_vga_dac() {
    std::memset(video.dac, 0, sizeof video.dac);
    static const uint8_t cga[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::memcpy(video.dac, cga, sizeof cga);
    for (int i = 0; i < 16; ++i) {
        uint8_t grey = static_cast<uint8_t>(i * 63 / 15);
        video.dac[16 + i][0] = video.dac[16 + i][1] = video.dac[16 + i][2] = grey;
    }
}

bool take_step(PumpFor what) {
    if (state.script.empty()) return false;
    const InputStep step = state.script.front();
    const bool mouse_step = step.kind == InputKind::move || step.kind == InputKind::press ||
                            step.kind == InputKind::release;
    const bool key_step = step.kind == InputKind::key || step.kind == InputKind::key_down ||
                          step.kind == InputKind::key_up || step.kind == InputKind::wait;
    if (what == PumpFor::events) return true;
    if ((mouse_step || step.kind == InputKind::wheel) && what != PumpFor::mouse) return true;
    if (key_step && what != PumpFor::keyboard) return true;
    // A person's press or move lasts a moment: each mouse step is seen by at
    // least two mouse calls before the next one is taken.
    if (mouse_step && state.mouse_hold) {
        state.mouse_hold = false;
        return true;
    }
    state.mouse_hold = mouse_step;
    state.script.pop_front();
    switch (step.kind) {
        case InputKind::move: host_mouse_moved(step.a, step.b); break;
        case InputKind::press: host_mouse_button(step.a, true); break;
        case InputKind::release: host_mouse_button(step.a, false); break;
        case InputKind::key: host_key_pressed(static_cast<uint16_t>(step.a)); break;
        case InputKind::ticks:
            state.virtual_ticks = (state.virtual_ticks + static_cast<uint32_t>(step.a) % ticks_per_day) % ticks_per_day;
            break;
        case InputKind::close: host_request_quit(); break;
        case InputKind::key_down: host_key_held(static_cast<uint8_t>(step.a), true); break;
        case InputKind::key_up: host_key_held(static_cast<uint8_t>(step.a), false); break;
        case InputKind::wheel: host_mouse_wheel_turned(step.a); break;
        case InputKind::wait: state.waited_ms += static_cast<uint32_t>(step.a); break;
    }
    return true;
}

// Every input service passes here: it delivers what the user (or the test
// script) did and lets the window live. It never waits: the abort checks of
// long work poll here.
void pump(PumpFor what) {
    run_quit_handler();
    if (state.config.backend == HostBackend::headless) {
        if (take_step(what)) {
            state.empty_polls = 0;
        } else if (state.config.starve_limit && ++state.empty_polls > state.config.starve_limit) {
            std::fprintf(stderr, "headless: scripted input exhausted\n");
            state.empty_polls = 0;
            host_exit(3);
        }
    } else {
        window_pump(what);
    }
    run_quit_handler();
}

}  // namespace

// ---------------------------------------------------------------------------

HostMouse& host_mouse() { return mouse; }
HostVideo& host_video() { return video; }
const HostConfig& host_config() { return state.config; }

void host_init(const HostConfig& config) {
    // The exit hook belongs to whoever runs the program (a test, a fuzz
    // target) and outlives a new start, as a batch run makes one.
    const HostExitHook exit_hook = state.exit_hook;
    state = HostState{};
    state.exit_hook = exit_hook;
    state.config = config;
    static_cast<HostVideoRegisters&>(video) = HostVideoRegisters{};
    clear_planes();
    video.linear = linear_memory;
    mouse = HostMouse{};
    mouse.installed = config.mouse_present;
    quit_signal = 0;
    if (!config.leave_signals) catch_signals(config.interrupt_quits);

    state.clock_start = std::chrono::steady_clock::now();
    state.clock_start_time = std::time(nullptr);
}

void host_reconfigure(const HostConfig& config) {
    state.config = config;
    mouse.installed = config.mouse_present;
}

struct HostSession {
    HostState state;
    HostVideo video;
    HostMouse mouse;
    std::unique_ptr<uint8_t[]> linear{new uint8_t[linear_memory_bytes]()};
    std::sig_atomic_t quit_signal = 0;
    HostFilesSession* files = host_files_session_new();
};

HostSession* host_session_new() {
    auto* s = new HostSession;
    s->video.linear = linear_memory;  // where the memory is while the session runs
    return s;
}

void host_session_delete(HostSession* session) {
    if (!session) return;
    host_files_session_delete(session->files);
    delete session;
}

void host_session_swap(HostSession& s) {
    std::swap(state, s.state);
    std::swap(video, s.video);
    std::swap(mouse, s.mouse);
    std::swap_ranges(linear_memory, linear_memory + linear_memory_bytes, s.linear.get());
    const std::sig_atomic_t q = quit_signal;
    quit_signal = s.quit_signal;
    s.quit_signal = q;
    host_files_session_swap(*s.files);
}

void host_press_escape() { escape_pressed = 1; }
void host_cancel_escape() { escape_pressed = 0; }

void host_set_exit_hook(HostExitHook hook) { state.exit_hook = hook; }
void host_set_quit_handler(HostQuitHandler handler) { state.quit_handler = handler; }
void host_request_quit() {
    if (!quit_signal) quit_signal = window_closed;
}
void host_check_quit() { run_quit_handler(); }
int host_quit_signal() { return quit_signal > 0 ? quit_signal : 0; }

const char* host_signal_name(int number) {
    switch (number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

void host_exit(int code) {
    // What is being written goes; the temporary directory is given up.
    host_atomic_abort_all();
    host_release_temp_directory();
    if (state.exit_hook) state.exit_hook(code);
    std::fflush(stdout);
    std::fflush(stderr);
    if (state.config.backend != HostBackend::headless) window_close(code);
#ifdef __EMSCRIPTEN__
    web_exiting(code);  // the page learns of every end, a batch run's too
#endif
    std::exit(code);
}

void* host_alloc(size_t bytes, const char* tag) {
    if (state.config.fail_alloc_tag && tag && std::strcmp(state.config.fail_alloc_tag, tag) == 0)
        return nullptr;
    return std::calloc(1, bytes);
}

void host_free(void* block) { std::free(block); }

// ---------------------------------------------------------------------------
// Work shared out over copies of the process (fork): each copy has every
// record of the program as it was, and shares the picture memory.

namespace {

// Cores for the `count` - 1 copies of a share, each its own and none the one
// this process runs on, when it may run on `count` at least: a scheduler
// that packs new processes onto busy cores can otherwise leave two on one
// core for milliseconds. Returns how many were found.
int spare_cores(int count, int* cores) {
    int found = 0;
#ifdef __linux__
    cpu_set_t allowed;
    const int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < count) return 0;
    for (int c = 0; c < CPU_SETSIZE && found < count - 1; ++c)
        if (CPU_ISSET(c, &allowed) && c != here) cores[found++] = c;
#else
    (void)count;
    (void)cores;
#endif
    return found;
}

#ifdef __linux__
void keep_to_core(pid_t pid, int core) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    sched_setaffinity(pid, sizeof one, &one);  // a hint: failing, the copy runs where it was put
}
#else
void keep_to_core(pid_t, int) {}
#endif

}  // namespace

int host_share_out(int count, int (*work)(int index, void* context), void* context) {
    constexpr int most = 64;
    if (count > most) count = most;
    pid_t copies[most] = {};
    int cores[most] = {};
    const int spare = linear_memory_shared ? spare_cores(count, cores) : 0;
    std::fflush(nullptr);  // nothing buffered is written twice
    for (int i = 1; i < count && linear_memory_shared; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
#ifdef __linux__
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the program
#endif
            work(i, context);
            _exit(0);  // no exit handlers: the program's files are the parent's
        }
        copies[i] = pid;  // -1: no copy to be had, done here afterwards
        if (pid > 0 && i - 1 < spare) keep_to_core(pid, cores[i - 1]);
    }
    const int result = work(0, context);
    for (int i = 1; i < count; ++i) {
        if (copies[i] > 0) {
            if (result == -1) kill(copies[i], SIGKILL);  // stopped: the rest is not wanted
            int status = 0;
            while (waitpid(copies[i], &status, 0) < 0 && errno == EINTR) {
            }
        } else if (result != -1) {
            work(i, context);
        }
    }
    return result;
}

#ifdef __EMSCRIPTEN__
void host_run_parallel(int count, void (*work)(int index, void* context), void* context) {
    for (int i = 0; i < count; ++i) work(i, context);
}
#else
namespace {

// Threads kept for host_run_parallel: started as a call first needs them,
// then each waits for the next call. A call made while one runs (from its
// work, or from another thread) runs its work here, one after another. A
// copy made by fork has none of them.
struct ThreadPool {
    static constexpr int most = 64;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t start = PTHREAD_COND_INITIALIZER, done = PTHREAD_COND_INITIALIZER;
    int threads = 0;           // running, for indices 1..threads
    uint64_t calls = 0;        // calls handed out
    uint64_t seen[most] = {};  // the calls a thread had been started after
    int count = 0;             // the indices of the current call that threads run
    int pending = 0;           // of those, not yet ended
    bool busy = false;
    bool fork_handled = false;
    void (*work)(int, void*) = nullptr;
    void* context = nullptr;
};
ThreadPool pool;

void* pool_thread(void* argument) {
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    pthread_mutex_lock(&pool.lock);
    uint64_t seen = pool.seen[index];
    for (;;) {
        while (pool.calls == seen) pthread_cond_wait(&pool.start, &pool.lock);
        seen = pool.calls;
        if (index >= pool.count) continue;
        void (*const work)(int, void*) = pool.work;
        void* const context = pool.context;
        pthread_mutex_unlock(&pool.lock);
        work(index, context);
        pthread_mutex_lock(&pool.lock);
        if (--pool.pending == 0) pthread_cond_signal(&pool.done);
    }
}

// The copy starts without threads; the lock is held across the fork, so
// that no thread holds it in the copy.
void pool_before_fork() { pthread_mutex_lock(&pool.lock); }
void pool_after_fork_in_parent() { pthread_mutex_unlock(&pool.lock); }
void pool_after_fork_in_copy() {
    pool.threads = 0;
    pool.busy = false;
    pthread_cond_init(&pool.start, nullptr);
    pthread_cond_init(&pool.done, nullptr);
    pthread_mutex_unlock(&pool.lock);
}

}  // namespace

void host_run_parallel(int count, void (*work)(int index, void* context), void* context) {
    if (count > ThreadPool::most) count = ThreadPool::most;
    if (count < 1) return;
    pthread_mutex_lock(&pool.lock);
    if (pool.busy) {
        pthread_mutex_unlock(&pool.lock);
        for (int i = 0; i < count; ++i) work(i, context);
        return;
    }
    pool.busy = true;
    if (!pool.fork_handled)
        pool.fork_handled = pthread_atfork(pool_before_fork, pool_after_fork_in_parent, pool_after_fork_in_copy) == 0;
    while (pool.fork_handled && pool.threads < count - 1) {
        const int index = pool.threads + 1;
        pool.seen[index] = pool.calls;
        pthread_t thread;
        if (pthread_create(&thread, nullptr, pool_thread, reinterpret_cast<void*>(static_cast<intptr_t>(index))) != 0)
            break;
        pthread_detach(thread);
        pool.threads = index;
    }
    const int helpers = count - 1 < pool.threads ? count - 1 : pool.threads;
    pool.work = work;
    pool.context = context;
    pool.count = helpers + 1;
    pool.pending = helpers;
    ++pool.calls;
    pthread_cond_broadcast(&pool.start);
    pthread_mutex_unlock(&pool.lock);
    work(0, context);
    for (int i = helpers + 1; i < count; ++i) work(i, context);  // no thread to be had
    pthread_mutex_lock(&pool.lock);
    while (pool.pending > 0) pthread_cond_wait(&pool.done, &pool.lock);
    pool.busy = false;
    pthread_mutex_unlock(&pool.lock);
}
#endif

void* host_alloc_shared(size_t bytes, const char* tag) {
    if (state.config.fail_alloc_tag && tag && std::strcmp(state.config.fail_alloc_tag, tag) == 0) return nullptr;
#ifndef __EMSCRIPTEN__
    return map_shared(bytes);
#else
    return std::calloc(1, bytes);  // no copies to share it with
#endif
}

void host_free_shared(void* block, size_t bytes) {
    if (!block) return;
#ifndef __EMSCRIPTEN__
    munmap(block, bytes);
#else
    (void)bytes;
    std::free(block);
#endif
}

// ---------------------------------------------------------------------------
// Video

bool host_set_mode(int mode) {
    int width, height;
    if (mode == text_mode) {
        width = 80;
        height = 25;
    } else if (mode == panel_mode) {
        if (!state.config.panel_mode_present) return false;
        if (state.config.backend != HostBackend::headless && !window_open()) return false;
        width = 640;
        height = 480;
    } else if (mode == vga_picture_mode) {
        width = 320;
        height = 200;
    } else {
        const int i = vesa_index(mode & 0x7FFF);
        if (i < 0 || !vesa_present(i)) return false;
        width = vesa_modes[i].width;
        height = vesa_modes[i].height;
    }
    video.mode = mode;
    video.width = width;
    video.height = height;
    // Only the memory the mode shows is cleared: the planes, or the picture's
    // bytes (a 320 x 200 picture need not clear the 768 KB of 1024 x 768).
    if (mode == panel_mode || mode == text_mode)
        clear_planes();
    else
        std::memset(linear_memory, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
    static const uint8_t default_attribute[16] = {0,    1,    2,    3,    4,    5,    0x14, 7,
                                                  0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    std::memcpy(video.attribute, default_attribute, sizeof default_attribute);
    video.paging16 = false;
    video.colour_page = 0;
    if (mode == panel_mode || mode == text_mode)
        load_ega_dac();
    else
        load_vga_dac();
    state.window_base[0] = state.window_base[1] = 0;
    host_mark_dirty();
    if (state.config.backend != HostBackend::headless) window_mode_changed();
    return true;
}

int host_dac_index_for_pixel(int value) {
    const int a = video.attribute[value & 15];
    if (video.paging16) return (video.colour_page << 4) | (a & 0x0F);
    return (video.colour_page << 6) | (a & 0x3F);
}

void host_screen_pixels(uint32_t* out, uint32_t (*colour)(const uint8_t dac[3])) {
    uint32_t palette[256];
    if (video.mode == panel_mode) {
        for (int i = 0; i < 16; ++i) palette[i] = colour(video.dac[host_dac_index_for_pixel(i)]);
        for (int y = 0; y < 480; ++y)
            for (int xb = 0; xb < 80; ++xb) {
                const int o = y * 80 + xb;
                const uint8_t p0 = video.planes[0][o], p1 = video.planes[1][o], p2 = video.planes[2][o],
                              p3 = video.planes[3][o];
                uint32_t* row = &out[static_cast<size_t>(y) * 640 + xb * 8];
                for (int b = 0; b < 8; ++b) {
                    const int s = 7 - b;
                    const int value = ((p0 >> s) & 1) | (((p1 >> s) & 1) << 1) | (((p2 >> s) & 1) << 2) |
                                      (((p3 >> s) & 1) << 3);
                    row[b] = palette[value];
                }
            }
        return;
    }
    for (int i = 0; i < 256; ++i) palette[i] = colour(video.dac[i]);
    const size_t n = static_cast<size_t>(video.width) * video.height;
    for (size_t i = 0; i < n; ++i) out[i] = palette[video.linear[i]];
}

void host_mark_dirty() { video.dirty = true; }

void host_show_progress() {
    if (state.config.backend != HostBackend::headless) window_show_progress();
}

void host_release_time_slice(int longest_ms) {
    run_quit_handler();
    if (state.config.backend != HostBackend::headless) window_idle(longest_ms);
    run_quit_handler();
}

int host_bios_cell_height() { return video.mode == vga_picture_mode ? 8 : 16; }

void host_bios_put_char(int row, int column, uint8_t ch, uint8_t colour) {
    const int h = host_bios_cell_height();
    const uint8_t* glyph = h == 8 ? &bios_font_8x8[ch * 8] : &bios_font_8x16[ch * 16];
    const int x0 = column * 8, y0 = row * h;
    if (video.mode == panel_mode) {
        if (x0 < 0 || x0 + 8 > 640 || y0 < 0 || y0 + h > 480) return;
        video.planes_blank = false;
        for (int r = 0; r < h; ++r) {
            const int offset = (y0 + r) * 80 + x0 / 8;
            for (int p = 0; p < 4; ++p)
                video.planes[p][offset] = (colour >> p) & 1 ? glyph[r] : 0;
        }
    } else if (video.mode != text_mode) {
        if (x0 < 0 || x0 + 8 > video.width || y0 < 0 || y0 + h > video.height) return;
        for (int r = 0; r < h; ++r) {
            uint8_t* row_px = linear_memory + (y0 + r) * video.width + x0;
            for (int b = 0; b < 8; ++b) row_px[b] = (glyph[r] & (0x80 >> b)) ? colour : 0;
        }
    }
    host_mark_dirty();
}

// ---------------------------------------------------------------------------
// VESA

int host_vesa_controller_info(uint8_t info[256]) {
    std::memset(info, 0, 256);
    std::memcpy(info, "VESA", 4);
    info[4] = 0x02;  // version 1.2
    info[5] = 0x01;
    // The mode list lies in the same block: the 32-bit value at offset 14
    // gives its offset within the block.
    constexpr int list = 64;
    info[14] = list;
    int p = list;
    for (int i = 0; i < 4; ++i) {
        if (!vesa_present(i)) continue;
        info[p++] = static_cast<uint8_t>(vesa_modes[i].mode & 0xFF);
        info[p++] = static_cast<uint8_t>(vesa_modes[i].mode >> 8);
    }
    info[p++] = 0xFF;
    info[p++] = 0xFF;
    info[18] = 16;  // 16 x 64 KB of memory
    return 0x004F;
}

int host_vesa_mode_info(int mode, uint8_t info[256]) {
    std::memset(info, 0, 256);
    const int i = vesa_index(mode & 0x7FFF);
    if (i < 0 || !vesa_present(i)) return 0x014F;
    const ModeInfo& m = vesa_modes[i];
    info[0] = 0x1B;  // supported, colour, graphics
    if (state.config.vesa_shared_window) {
        info[2] = 0x07;  // window A: exists, readable, writable
        info[3] = 0x00;
    } else {
        info[2] = 0x05;  // window A writes
        info[3] = 0x03;  // window B reads
    }
    info[4] = 64;  // granularity in KB
    info[6] = 64;  // window size in KB
    info[8] = 0x00;
    info[9] = 0xA0;  // segment A000h
    info[10] = 0x00;
    info[11] = 0xA0;
    info[16] = static_cast<uint8_t>(m.width & 0xFF);
    info[17] = static_cast<uint8_t>(m.width >> 8);
    info[18] = static_cast<uint8_t>(m.width & 0xFF);
    info[19] = static_cast<uint8_t>(m.width >> 8);
    info[20] = static_cast<uint8_t>(m.height & 0xFF);
    info[21] = static_cast<uint8_t>(m.height >> 8);
    info[25] = 8;  // bits per pixel
    return 0x004F;
}

int host_vesa_set_window(int window, int position) {
    if (window < 0 || window > 1 || position < 0) return 0x014F;
    ++state.window_calls;
    uint32_t base = static_cast<uint32_t>(position) * 65536u;
    if (base > linear_bytes) base = linear_bytes;
    state.window_base[window] = base;
    if (state.config.vesa_shared_window) state.window_base[1 - window] = base;
    return 0x004F;
}

uint8_t* host_vesa_window(int window) {
    return linear_memory + state.window_base[window & 1];
}

uint64_t host_vesa_window_calls() { return state.window_calls; }

// ---------------------------------------------------------------------------
// Mouse

void host_mouse_moved(int x, int y) {
    mouse.x = x < 0 ? 0 : (x > 639 ? 639 : x);
    mouse.y = y < 0 ? 0 : (y > 479 ? 479 : y);
}

void host_mouse_button(int button, bool down) {
    if (button < 0 || button > 1) return;
    const int bit = 1 << button;
    if (down && !(mouse.buttons & bit)) {
        mouse.buttons |= bit;
        mouse.press_unseen[button] = true;
        mouse.press[button] = {mouse.press[button].count + 1, mouse.x, mouse.y};
    } else if (!down && (mouse.buttons & bit)) {
        mouse.buttons &= ~bit;
        mouse.release[button] = {mouse.release[button].count + 1, mouse.x, mouse.y};
    }
}

bool host_mouse_reset() {
    pump(PumpFor::events);  // a reset observes no input: scripted steps stay queued
    if (!mouse.installed) return false;
    mouse.hide_count = -1;
    for (auto& e : mouse.press) e.count = 0;
    for (auto& e : mouse.release) e.count = 0;
    mouse.shape_changed = true;
    return true;
}

void host_mouse_show() {
    if (mouse.hide_count < 0) {
        ++mouse.hide_count;
        mouse.shape_changed = true;
    }
}

void host_mouse_hide() {
    --mouse.hide_count;
    mouse.shape_changed = true;
}

int host_mouse_hide_count() { return mouse.hide_count; }

void host_mouse_state(int& x, int& y, int& buttons) {
    pump(PumpFor::mouse);
    mouse.press_unseen[0] = mouse.press_unseen[1] = false;
    x = mouse.x;
    y = mouse.y;
    buttons = mouse.buttons;
}

void host_mouse_press_info(int button, int& x, int& y, int& buttons, int& count) {
    pump(PumpFor::mouse);
    mouse.press_unseen[0] = mouse.press_unseen[1] = false;
    HostMouse::Event& e = mouse.press[button & 1];
    x = e.x;
    y = e.y;
    count = e.count;
    e.count = 0;
    buttons = mouse.buttons;
}

void host_mouse_release_info(int button, int& x, int& y, int& buttons, int& count) {
    pump(PumpFor::mouse);
    mouse.press_unseen[0] = mouse.press_unseen[1] = false;
    HostMouse::Event& e = mouse.release[button & 1];
    x = e.x;
    y = e.y;
    count = e.count;
    e.count = 0;
    buttons = mouse.buttons;
}

void host_mouse_wheel_turned(int clicks) { mouse.wheel += clicks; }

int host_mouse_wheel() {
    const int clicks = mouse.wheel;
    mouse.wheel = 0;
    return clicks;
}

void host_mouse_set_shape(int hot_x, int hot_y, const uint16_t masks[32]) {
    std::memcpy(mouse.shape, masks, sizeof mouse.shape);
    mouse.hot_x = hot_x;
    mouse.hot_y = hot_y;
    mouse.shape_changed = true;
}

// ---------------------------------------------------------------------------
// Keyboard and clock

// The BIOS buffer has 16 words, one of them always free: a 16th key waiting
// is dropped.
constexpr size_t key_buffer_keys = 15;

void host_key_pressed(uint16_t code) {
    if (state.keys.size() < key_buffer_keys) state.keys.push_back(code);
}

uint16_t host_key_read() {
    if (escape_pressed) {
        escape_pressed = 0;
        return 0x011B;  // Esc
    }
    pump(PumpFor::keyboard);
    if (state.keys.empty()) return 0;
    const uint16_t code = state.keys.front();
    state.keys.pop_front();
    return code;
}

bool host_key_down(uint8_t scan) { return state.held[scan]; }

void host_key_held(uint8_t scan, bool down) { state.held[scan] = down; }
void host_keys_released() {
    for (bool& h : state.held) h = false;
}

uint32_t host_time_ms() {
    const auto elapsed = std::chrono::steady_clock::now() - state.clock_start;
    const uint64_t ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    return static_cast<uint32_t>(ms + state.waited_ms);
}

void host_present_frame() {
    if (!video.dirty) return;
    ++state.frames_presented;
    if (state.config.backend != HostBackend::headless) window_present_frame();
    video.dirty = false;
}

uint64_t host_frames_presented() { return state.frames_presented; }

uint32_t host_clock_ticks() {
    pump(PumpFor::clock);
    if (state.config.backend == HostBackend::headless) {
        // Each reading moves the virtual clock on by one tick; like the BIOS
        // count it returns to 0 at midnight.
        const uint32_t now = state.virtual_ticks;
        state.virtual_ticks = now + 1 == ticks_per_day ? 0 : now + 1;
        return now;
    }
    // The start's local time becomes ticks when first asked for: only the
    // window reads the real clock, and a batch run need not read and parse
    // the time zone.
    if (!state.clock_base_known) {
        std::tm local{};
        localtime_r(&state.clock_start_time, &local);
        const double since_midnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
        state.clock_base = static_cast<uint32_t>(since_midnight * 1193180.0 / 65536.0) % ticks_per_day;
        state.clock_base_known = true;
    }
    const auto elapsed = std::chrono::steady_clock::now() - state.clock_start;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const uint64_t ticks = state.clock_base + static_cast<uint64_t>(seconds * 1193180.0 / 65536.0);
    return static_cast<uint32_t>(ticks % ticks_per_day);
}

uint32_t host_ticks_since(uint32_t start) {
    const uint32_t now = host_clock_ticks();
    return now >= start ? now - start : now + host_ticks_per_day - start;
}

double host_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------
// Scripted input

void host_push_input(const InputStep& step) { state.script.push_back(step); }
void host_clear_input() {
    state.script.clear();
    state.keys.clear();
    host_keys_released();
}
size_t host_pending_input() { return state.script.size(); }
void host_set_clock(uint32_t ticks) { state.virtual_ticks = ticks % ticks_per_day; }

void input_move(int x, int y) { host_push_input({InputKind::move, x, y}); }
void input_press(int button) { host_push_input({InputKind::press, button, 0}); }
void input_release(int button) { host_push_input({InputKind::release, button, 0}); }
void input_click(int x, int y, int button) {
    input_move(x, y);
    input_press(button);
    input_release(button);
}
void input_key(uint16_t code) { host_push_input({InputKind::key, code, 0}); }
void input_key_down(uint8_t scan) { host_push_input({InputKind::key_down, scan, 0}); }
void input_key_up(uint8_t scan) { host_push_input({InputKind::key_up, scan, 0}); }
void input_wheel(int clicks) { host_push_input({InputKind::wheel, clicks, 0}); }
void input_wait(int ms) { host_push_input({InputKind::wait, ms, 0}); }
void input_drop(const char* path) { host_file_dropped(path); }

// ---------------------------------------------------------------------------
// The window

void host_set_title(const char* title) {
    if (state.title == title) return;
    state.title = title;
    if (state.config.backend != HostBackend::headless) window_title_changed();
}
const char* host_window_title() { return state.title.c_str(); }
void host_file_dropped(const char* path) { state.drops.emplace_back(path); }
bool host_drop_pending() { return !state.drops.empty(); }
bool host_take_dropped_path(std::string& path) {
    if (state.drops.empty()) return false;
    path = std::move(state.drops.front());
    state.drops.pop_front();
    return true;
}

void input_type(const char* text) {
    // Scan codes of the main keyboard, US layout, for the printable characters.
    static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
    static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
    static const int first_scan[] = {0x02, 0x10, 0x1E, 0x2C};
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        int scan = 0;
        if (c == '\r') scan = 0x1C;
        else if (c == ' ') scan = 0x39;
        else if (c == '\\' || c == '|') scan = 0x2B;
        for (int r = 0; r < 4 && !scan; ++r) {
            const char* hit = std::strchr(rows[r], c);
            if (!hit) hit = std::strchr(shifted[r], c);
            if (hit) {
                const char* base = std::strchr(rows[r], c) ? rows[r] : shifted[r];
                scan = first_scan[r] + static_cast<int>(hit - base);
            }
        }
        input_key(static_cast<uint16_t>((scan << 8) | static_cast<uint8_t>(c)));
    }
}

void host_mouse_position(int& x, int& y) {
    x = mouse.x;
    y = mouse.y;
}
