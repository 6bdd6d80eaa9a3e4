// BIOS key codes (INT 16h) of key presses, by the key's position on a US
// keyboard, for every backend with a real keyboard.
#include <cstdint>

#include "host/backend.h"
#include "host/host.h"

namespace {

// USB HID keyboard usage ids: what SDL calls scan codes and what a
// browser's KeyboardEvent.code names.
enum UsbKey : int {
    usb_a = 4,
    usb_z = 29,
    usb_1 = 30,
    usb_2 = 31,
    usb_3 = 32,
    usb_4 = 33,
    usb_5 = 34,
    usb_6 = 35,
    usb_7 = 36,
    usb_8 = 37,
    usb_9 = 38,
    usb_0 = 39,
    usb_return = 40,
    usb_escape = 41,
    usb_backspace = 42,
    usb_tab = 43,
    usb_space = 44,
    usb_minus = 45,
    usb_equals = 46,
    usb_leftbracket = 47,
    usb_rightbracket = 48,
    usb_backslash = 49,
    usb_semicolon = 51,
    usb_apostrophe = 52,
    usb_grave = 53,
    usb_comma = 54,
    usb_period = 55,
    usb_slash = 56,
    usb_f1 = 58,
    usb_f10 = 67,
    usb_insert = 73,
    usb_home = 74,
    usb_pageup = 75,
    usb_delete = 76,
    usb_end = 77,
    usb_pagedown = 78,
    usb_right = 79,
    usb_left = 80,
    usb_down = 81,
    usb_up = 82,
    usb_kp_divide = 84,
    usb_kp_multiply = 85,
    usb_kp_minus = 86,
    usb_kp_plus = 87,
    usb_kp_enter = 88,
    usb_kp_1 = 89,
    usb_kp_2 = 90,
    usb_kp_3 = 91,
    usb_kp_4 = 92,
    usb_kp_5 = 93,
    usb_kp_6 = 94,
    usb_kp_7 = 95,
    usb_kp_8 = 96,
    usb_kp_9 = 97,
    usb_kp_0 = 98,
    usb_kp_period = 99,
};

// The BIOS key codes (INT 16h AH=00h) of a key alone, with Shift, with Ctrl
// and with Alt; 0 where that BIOS gives no key. The keypad keys have two
// rows: as cursor keys and as digits (NumLock on, or Shift).
struct BiosKey {
    int key;  // USB usage id
    uint16_t normal, shift, ctrl, alt;
};

//  key                             normal  shift   ctrl    alt
constexpr BiosKey bios_keys[] = {
    {usb_escape,           0x011B, 0x011B, 0x011B, 0},
    {usb_1,                0x0231, 0x0221, 0,      0x7800},
    {usb_2,                0x0332, 0x0340, 0x0300, 0x7900},
    {usb_3,                0x0433, 0x0423, 0,      0x7A00},
    {usb_4,                0x0534, 0x0524, 0,      0x7B00},
    {usb_5,                0x0635, 0x0625, 0,      0x7C00},
    {usb_6,                0x0736, 0x075E, 0x071E, 0x7D00},
    {usb_7,                0x0837, 0x0826, 0,      0x7E00},
    {usb_8,                0x0938, 0x092A, 0,      0x7F00},
    {usb_9,                0x0A39, 0x0A28, 0,      0x8000},
    {usb_0,                0x0B30, 0x0B29, 0,      0x8100},
    {usb_minus,            0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {usb_equals,           0x0D3D, 0x0D2B, 0,      0x8300},
    {usb_backspace,        0x0E08, 0x0E08, 0x0E7F, 0},
    {usb_tab,              0x0F09, 0x0F00, 0,      0},
    {usb_leftbracket,      0x1A5B, 0x1A7B, 0x1A1B, 0},
    {usb_rightbracket,     0x1B5D, 0x1B7D, 0x1B1D, 0},
    {usb_return,           0x1C0D, 0x1C0D, 0x1C0A, 0},
    {usb_semicolon,        0x273B, 0x273A, 0,      0},
    {usb_apostrophe,       0x2827, 0x2822, 0,      0},
    {usb_grave,            0x2960, 0x297E, 0,      0},
    {usb_backslash,        0x2B5C, 0x2B7C, 0x2B1C, 0},
    {usb_comma,            0x332C, 0x333C, 0,      0},
    {usb_period,           0x342E, 0x343E, 0,      0},
    {usb_slash,            0x352F, 0x353F, 0,      0},
    {usb_space,            0x3920, 0x3920, 0x3920, 0x3920},
    // the grey cursor block
    {usb_home,             0x4700, 0x4700, 0x7700, 0},
    {usb_up,               0x4800, 0x4800, 0,      0},
    {usb_pageup,           0x4900, 0x4900, 0x8400, 0},
    {usb_left,             0x4B00, 0x4B00, 0x7300, 0},
    {usb_right,            0x4D00, 0x4D00, 0x7400, 0},
    {usb_end,              0x4F00, 0x4F00, 0x7500, 0},
    {usb_down,             0x5000, 0x5000, 0,      0},
    {usb_pagedown,         0x5100, 0x5100, 0x7600, 0},
    {usb_insert,           0x5200, 0x5200, 0,      0},
    {usb_delete,           0x5300, 0x5300, 0,      0},
    // the keypad's operators and Enter
    {usb_kp_divide,        0x352F, 0x352F, 0,      0},
    {usb_kp_multiply,      0x372A, 0x372A, 0,      0},
    {usb_kp_minus,         0x4A2D, 0x4A2D, 0,      0},
    {usb_kp_plus,          0x4E2B, 0x4E2B, 0,      0},
    {usb_kp_enter,         0x1C0D, 0x1C0D, 0x1C0A, 0},
};

// The keypad's digit keys: their own scan codes, so that they are told
// from the main-keyboard digits.
struct KeypadKey {
    int key;  // USB usage id
    uint16_t cursor, digit, ctrl;
};
//  key                           cursor  digit   ctrl
constexpr KeypadKey keypad_keys[] = {
    {usb_kp_7,           0x4700, 0x4737, 0x7700},
    {usb_kp_8,           0x4800, 0x4838, 0},
    {usb_kp_9,           0x4900, 0x4939, 0x8400},
    {usb_kp_4,           0x4B00, 0x4B34, 0x7300},
    {usb_kp_5,           0,      0x4C35, 0},
    {usb_kp_6,           0x4D00, 0x4D36, 0x7400},
    {usb_kp_1,           0x4F00, 0x4F31, 0x7500},
    {usb_kp_2,           0x5000, 0x5032, 0},
    {usb_kp_3,           0x5100, 0x5133, 0x7600},
    {usb_kp_0,           0x5200, 0x5230, 0},
    {usb_kp_period,      0x5300, 0x532E, 0},
};

// Scan codes of the letters A to Z.
constexpr uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

// Alt comes before Ctrl and Ctrl before Shift, as in the BIOS's keyboard
// handler; Caps Lock turns Shift round for the letters, NumLock for the
// keypad.
uint16_t bios_key_code(int key, int modifiers) {
    const bool alt = modifiers & key_alt, ctrl = modifiers & key_ctrl;
    const bool shift = modifiers & key_shift;
    if (key >= usb_a && key <= usb_z) {
        const int i = key - usb_a;
        const uint16_t scan = static_cast<uint16_t>(letter_scan[i] << 8);
        if (alt) return scan;
        if (ctrl && shift && key == usb_z) return host_key_ctrl_shift_z;
        if (ctrl) return static_cast<uint16_t>(scan | (i + 1));
        const bool upper = shift != ((modifiers & key_caps) != 0);
        return static_cast<uint16_t>(scan | ((upper ? 'A' : 'a') + i));
    }
    if (key >= usb_f1 && key <= usb_f10) {
        const int i = key - usb_f1;
        const int first = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return static_cast<uint16_t>((first + i) << 8);
    }
    for (const KeypadKey& k : keypad_keys) {
        if (k.key != key) continue;
        if (alt) return 0;  // Alt and keypad digits type a character code: not offered
        if (ctrl) return k.ctrl;
        return shift != ((modifiers & key_num) != 0) ? k.digit : k.cursor;
    }
    for (const BiosKey& k : bios_keys)
        if (k.key == key) return alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.normal;
    return 0;
}
