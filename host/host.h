// The platform stand-in: the services a PC with DOS, a VGA card, a VESA BIOS,
// a mouse driver and the BIOS keyboard and clock would give the program.
// Nothing above this layer includes SDL or POSIX headers; nothing above it
// knows which backend runs.
//
// Three backends: `sdl` (a real window, mouse and keyboard), `web` (a canvas
// in a browser page, built with Emscripten) and `headless` (no window;
// scripted input; used by tests and by the batch command line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_atomic.h"  // every file the program writes goes through it

// ---------------------------------------------------------------------------
// Start and end of the process

enum class HostBackend { headless, sdl, web };

struct HostConfig {
    HostBackend backend = HostBackend::headless;
    bool mouse_present = true;       // false: the mouse reset reports no driver
    bool panel_mode_present = true;  // false: mode 0x12 cannot be set
    uint32_t vesa_modes_missing = 0; // bit i set: VESA driver i (1..4) absent
    bool vesa_shared_window = true;  // one window serves reads and writes
    const char* fail_alloc_tag = nullptr;  // host_alloc of this tag fails
    uint64_t starve_limit = 0;  // headless: empty input polls before giving up (0 = never)
    bool interrupt_quits = false;  // SIGINT asks to quit like SIGTERM (batch runs); else ignored
    bool leave_signals = false;    // embedded in a program that owns the signals: none are touched
};

// Also sets up the signals (unless `leave_signals`): SIGTERM and SIGHUP ask the program to quit (a
// SIGHUP ignored by whoever started it stays ignored, and so does SIGINT);
// SIGINT is ignored unless `interrupt_quits`.
void host_init(const HostConfig& config);
const HostConfig& host_config();

// Ends the process with the exit code. Tests install a hook that does not
// return to the caller (it throws a test-only value); host_init keeps it.
[[noreturn]] void host_exit(int code);


// Called (once) from an input poll after a quitting signal or a window
// close; the program installs its orderly shutdown here.
using HostQuitHandler = void (*)();
void host_set_quit_handler(HostQuitHandler handler);
void host_request_quit();  // what the window close does
void host_check_quit();    // runs the handler now if a quit is pending (a poll without input)
int host_quit_signal();    // the signal that asked to quit, 0 for none or a window close
const char* host_signal_name(int number);  // "SIGTERM", "SIGINT", "SIGHUP", ...

// Memory; `tag` names the buffer so that a test can make one allocation fail.
void* host_alloc(size_t bytes, const char* tag);
void host_free(void* block);

// Several programs in one process (an embedding): the whole host of one of
// them (machine, memory, input, clock, environment, temporary directory
// claim) parked while another runs.
struct HostSession;
HostSession* host_session_new();  // the host as before the first host_init
void host_session_delete(HostSession* session);
void host_session_swap(HostSession& session);  // it and the running host trade places

// An Esc key press ahead of all input, from outside the program (a signal
// handler may call it); the next keyboard read takes it.
void host_press_escape();
void host_cancel_escape();  // one not taken yet goes

// ---------------------------------------------------------------------------
// Video BIOS and VGA memory

constexpr int panel_mode = 0x12;
constexpr int text_mode = 0x03;
constexpr int vga_picture_mode = 0x13;
constexpr int plane_bytes = 80 * 480;  // one bit plane of mode 0x12
constexpr int linear_bytes = 1024 * 768;

// The card's registers and the mode they set.
struct HostVideoRegisters {
    int mode = text_mode;                  // INT 10h AH=0Fh
    int width = 80, height = 25;           // pixels (text mode: cells)
    uint8_t* linear = nullptr;             // picture modes, width bytes a row
    uint8_t dac[256][3] = {};              // 6-bit components
    uint8_t attribute[16] = {};            // attribute controller palette
    bool paging16 = false;                 // colour select: 16 pages of 16
    int colour_page = 0;
    bool dirty = true;                     // changed since the last present
};

// The card: its registers and the memory of mode 0x12.
struct HostVideo : HostVideoRegisters {
    uint8_t planes[4][plane_bytes] = {};   // bit 7 leftmost
    // No plane byte has been written since the planes were last cleared, so
    // that a clear need not touch them: a batch run, which draws nothing,
    // never brings their 150 KB into memory. Whatever writes a plane sets
    // it false first.
    bool planes_blank = true;
};
HostVideo& host_video();

// Sets a BIOS mode (3, 0x12, 0x13) or a VESA mode (0x100, 0x101, 0x103,
// 0x105); clears the memory and loads the BIOS default palette. Returns false
// when the mode does not exist on this host.
bool host_set_mode(int mode);
// The DAC register a pixel value of mode 0x12 shows, through the attribute
// palette and the colour paging.
int host_dac_index_for_pixel(int value);
void host_mark_dirty();
// A progress line was drawn: the window shows it now unless a frame was
// shown a moment ago (then the next poll shows it).
void host_show_progress();

// INT 10h AH=0Ah in a graphics mode: one character cell in the BIOS font
// (8 x 16 in mode 0x12 and the VESA modes, 8 x 8 in mode 0x13).
void host_bios_put_char(int row, int column, uint8_t ch, uint8_t colour);
int host_bios_cell_height();  // BIOS data byte 0040:0085 for the current mode

// The character sets the INT 43h vector points to (code page 437 shapes).
extern const uint8_t bios_font_8x16[256 * 16];
extern const uint8_t bios_font_8x8[256 * 8];

// VESA BIOS extensions: AX=4F00h, 4F01h, 4F02h (through host_set_mode),
// 4F05h. Each returns the AX value (0x004F on success).
int host_vesa_controller_info(uint8_t info[256]);
int host_vesa_mode_info(int mode, uint8_t info[256]);
int host_vesa_set_window(int window, int position);  // position in granules
// The 64 KB of picture memory a window currently shows (segment A000h).
uint8_t* host_vesa_window(int window);

// The entry `entry` of the program's library `library` (loaded the first
// time, beside the executable or in the program's library directory); null
// with the loader's reason when it cannot be had.
void* host_module_entry(const char* library, const char* entry, std::string& reason);

// Runs work(0, context) here and work(1..count - 1) (at most 64) in copies
// of this process, which have every record as it is now and share only the
// picture memory with it; returns work(0)'s result when all have ended. A
// result of -1 ends the copies at once. A share without a copy runs here
// afterwards. Where there are cores enough each copy is kept to one of its own.
int host_share_out(int count, int (*work)(int index, void* context), void* context);

// Runs work(0..count - 1, context) (at most 64) at once on threads of this
// process (work 0 here) and returns when all have ended. The work shares every record:
// each call must write only its own. The threads are kept for the next
// call. Where no thread can be had, or a call is already running, the rest
// runs here, one after another.
void host_run_parallel(int count, void (*work)(int index, void* context), void* context);
// The items work(index) of such a call takes of n in order: first..end - 1,
// the shares as even as can be.
struct HostShare {
    int32_t first, end;
};
inline HostShare host_share_of(int32_t n, int index, int count) {
    return {static_cast<int32_t>(int64_t{n} * index / count), static_cast<int32_t>(int64_t{n} * (index + 1) / count)};
}
// item(k) for k = 0..n - 1 on `count` threads, each a share of them in order.
template <class Item>
void host_run_shares(int count, int32_t n, Item& item) {
    struct Call {
        Item& item;
        int32_t n;
        int count;
    } call{item, n, count};
    host_run_parallel(
        count,
        [](int index, void* context) {
            const Call& c = *static_cast<const Call*>(context);
            const HostShare share = host_share_of(c.n, index, c.count);
            for (int32_t k = share.first; k < share.end; ++k) c.item(k);
        },
        &call);
}

// Zeroed memory shared with the copies host_share_out makes: what one
// process writes into it later, the others see. Null when none can be had
// (a tag as for host_alloc).
void* host_alloc_shared(size_t bytes, const char* tag);
void host_free_shared(void* block, size_t bytes);

// Writes the current screen as a PNG (true colours through the DAC).
// Returns false when the file cannot be written (nothing is left behind).
bool host_save_png(const char* path);
// Writes an 8-bit RGB image, row after row from the top, as a PNG.
bool host_write_png(const char* path, int width, int height, const uint8_t* rgb);

// ---------------------------------------------------------------------------
// Mouse driver (INT 33h functions 0, 1, 2, 3, 5, 6, 9)

bool host_mouse_reset();  // true when a driver is installed
void host_mouse_show();
void host_mouse_hide();
void host_mouse_state(int& x, int& y, int& buttons);
void host_mouse_position(int& x, int& y);  // where the pointer is, taking no input
// Position of the last press / release of `button` (0 left, 1 right); the
// count of presses / releases since the last call is reset.
void host_mouse_press_info(int button, int& x, int& y, int& buttons, int& count);
void host_mouse_release_info(int button, int& x, int& y, int& buttons, int& count);
void host_mouse_set_shape(int hot_x, int hot_y, const uint16_t masks[32]);
// Wheel clicks since the last call, as of the last input service (it takes
// no input itself): positive away from the person.
int host_mouse_wheel();

// ---------------------------------------------------------------------------
// The window: its title and the files dropped on it (the headless backend
// keeps the title for the tests; its drops come from the test)

void host_set_title(const char* title);  // UTF-8; also the title of a window opened later
const char* host_window_title();
bool host_drop_pending();
bool host_take_dropped_path(std::string& path);  // the oldest drop; false when none waits

// ---------------------------------------------------------------------------
// BIOS keyboard (INT 16h) and clock (INT 1Ah)

constexpr uint32_t host_ticks_per_day = 0x1800B0;  // the BIOS count at midnight, back to 0

uint16_t host_key_read();  // next key code (scan << 8 | char), 0 when none
// A key the BIOS has no code of its own for: Z's release scan code with
// Ctrl-Z's character.
constexpr uint16_t host_key_ctrl_shift_z = 0xAC1A;
uint32_t host_clock_ticks();  // ticks since midnight, about 18.2 a second
// Ticks from `start` to now (one reading of the clock), across midnight.
uint32_t host_ticks_since(uint32_t start);
double host_seconds();  // the real monotonic clock in seconds, for rates shown to a person

// INT 2Fh AX=1680h: the program waits for the person and gives back the rest
// of its time slice. The only service that may sleep (until input arrives,
// a moment at most, or `longest_ms` when given); the input services never
// wait, so that work polling for an abort runs at full speed.
void host_release_time_slice(int longest_ms = 0);

// Beyond the BIOS, for steering by hand (the fly mode): whether the key with
// this BIOS scan code is held down now, as of the last input service (it
// takes no input itself), and a millisecond clock. A backend reports its
// key-down and key-up events through host_key_held (backend.h).
bool host_key_down(uint8_t scan);
uint32_t host_time_ms();  // monotonic, takes no input; headless adds the scripted waits

// Shows the screen now, once, in step with the display where the backend
// can; the polls that follow do not show it again.
void host_present_frame();

// ---------------------------------------------------------------------------
// DOS services on POSIX: environment, directories, free space, shell

const std::vector<std::string>& host_environment();  // "NAME=value" strings
void host_set_environment(const std::vector<std::string>& env);

bool host_current_directory(char* out, size_t size);  // ends without '/'
uint64_t host_free_space(const char* directory);      // bytes, 0 if unknown
bool host_make_directory(const char* path);
bool host_directory_exists(const char* path);
bool host_is_root(const char* directory);
// The file at `path` made to hold `bytes` zero bytes (its old contents gone),
// their room on the disk taken without writing them: 1 done, 0 the file
// cannot be created or opened, -1 there is no room for it (or the file size
// limit is passed).
int host_zero_file(const char* path, uint32_t bytes);
int64_t host_file_size(const char* path);  // -1 when there is no such file

struct HostDirEntry {
    std::string name;
    bool directory = false;
    uint64_t size = 0;
};
// Entries of `directory` whose names match the DOS pattern (case-insensitive
// wildcards; "*.*" matches every name). Listings hold "." and ".." except at
// the root. `directories_only` keeps sub-directories only, otherwise only
// files are returned. Returns -3 when the directory does not exist.
int host_find_entries(const char* directory, const char* pattern, bool directories_only,
                      std::vector<HostDirEntry>& out);
bool host_wildcard_match(const char* pattern, const char* name);

// Runs the interpreter with no arguments in the terminal that started the
// program and waits for it; the result is ignored.
void host_run_shell(const char* interpreter);
bool host_shell_available();  // false where there is no shell (a browser page)

// A private directory under the system's temporary directory (batch runs).
bool host_make_temp_directory(std::string& out);
// The temporary directory of this process: `dir` itself when no other
// running program holds it (a lock in it is taken), else a private
// directory made inside it, locked too. `out` receives the one to use
// (`dir` unchanged when neither can be had). Claiming the same `dir` again
// keeps what was claimed.
void host_claim_temp_directory(const std::string& dir, std::string& out);
// Gives the claim up: the lock file goes, a private directory with all in
// it too. host_exit does this as well.
void host_release_temp_directory();
void host_remove_tree(const char* path);
bool host_stderr_is_terminal();
