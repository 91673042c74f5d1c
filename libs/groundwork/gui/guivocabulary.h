#pragma once

#include <cstdint>
#include <string_view>

// Names and numbers that resource files, windows, controls and the keyboard
// share: window flags (XWIN_), control flags (CNTRL_), control states
// (XGUI_), animation modes (ANIM_) and keys (XKEY_).

enum SpecialKey : int32_t {
    XKEY_NONE = 0,
    XKEY_BSPACE = 1,
    XKEY_TAB = 2,
    XKEY_ENTER = 3,
    XKEY_SPACE = 4,
    XKEY_ESC = 5,
    XKEY_INSERT = 6,
    XKEY_DELETE = 7,
    XKEY_HOME = 8,
    XKEY_END = 9,
    XKEY_PAGEUP = 10,
    XKEY_PAGEDOWN = 11,
    XKEY_LEFT = 12,
    XKEY_UP = 13,
    XKEY_RIGHT = 14,
    XKEY_DOWN = 15,
    XKEY_F1 = 16,
    XKEY_F2 = 17,
    XKEY_F3 = 18,
    XKEY_F4 = 19,
    XKEY_F5 = 20,
    XKEY_F6 = 21,
    XKEY_F7 = 22,
    XKEY_F8 = 23,
    XKEY_F9 = 24,
    XKEY_F10 = 25,
    XKEY_F11 = 26,
    XKEY_F12 = 27,
};

inline constexpr int32_t XWIN_FRAME = 0;
inline constexpr int32_t XWIN_CLOSE = 0x4;
inline constexpr int32_t XWIN_MODAL = 0x8;
inline constexpr int32_t XWIN_SIZE = 0x10;
inline constexpr int32_t XWIN_DRAG = 0x20;
inline constexpr int32_t XWIN_CENTER = 0x40;
inline constexpr int32_t XWIN_POPUP = 0x80;
inline constexpr int32_t XWIN_AUTORESIZE = 0x100;
inline constexpr int32_t XWIN_BORDER = 0x200;
inline constexpr int32_t XWIN_ALPHA = 0x400;
inline constexpr int32_t XWIN_HIGHLIGHTIFINACTIVE = 0x800;
inline constexpr int32_t XWIN_ZORDERFIRST = 0x2000;
inline constexpr int32_t XWIN_ZORDERLAST = 0x4000;
inline constexpr int32_t XWIN_ZORDER = 0x8000;
inline constexpr int32_t XWIN_ALWAYSLAST = 0x10000;
inline constexpr int32_t XWIN_ISSTATIC = 0x20000000;
inline constexpr int32_t XWIN_ISHIDDEN = 0x40000000;
inline constexpr int32_t XWIN_ISMOVING = static_cast<int32_t>(0x80000000u);

inline constexpr int32_t CNTRL_NONE = 0;
inline constexpr int32_t CNTRL_TRANSPARENT = 0;
inline constexpr int32_t CNTRL_HASBITMAP = 0x4;
inline constexpr int32_t CNTRL_TILED = 0x8;
inline constexpr int32_t CNTRL_ANIMNORMAL = 0x10;
inline constexpr int32_t CNTRL_ANIMPRESSED = 0x20;
inline constexpr int32_t CNTRL_ANIMHIGHLIGHT = 0x40;
inline constexpr int32_t CNTRL_ALPHA = 0;
inline constexpr int32_t CNTRL_BMTRANS = 0;
inline constexpr int32_t CNTRL_NOPASTE = 0x100;
inline constexpr int32_t CNTRL_CHECKED = 0x200;
inline constexpr int32_t CNTRL_HSLIDER = 0x400;
inline constexpr int32_t CNTRL_CENTERH = 0x800;
inline constexpr int32_t CNTRL_CENTERV = 0x1000;
inline constexpr int32_t CNTRL_MULTILINE = 0x2000;
inline constexpr int32_t CNTRL_READONLY = 0x4000;
inline constexpr int32_t CNTRL_TABSTOP = 0x8000;
inline constexpr int32_t CNTRL_BUTTONBORDER = 0x10000;
inline constexpr int32_t CNTRL_EDITVSLIDER = 0x20000;
inline constexpr int32_t CNTRL_EDITHSLIDER = 0x40000;
inline constexpr int32_t CNTRL_PASSWORD = 0x200000;
inline constexpr int32_t CNTRL_NOWORDWRAP = 0x400000;
inline constexpr int32_t CNTRL_BTNTRANSCLICK = 0x800000;
inline constexpr int32_t CNTRL_INITIALCAPITAL = 0x1000000;
inline constexpr int32_t CNTRL_UPPERCASE = 0x2000000;
inline constexpr int32_t CNTRL_LOWERCASE = 0x4000000;
inline constexpr int32_t CNTRL_NUMERIC = 0x8000000;
inline constexpr int32_t CNTRL_TRIMLEFT = 0x10000000;
inline constexpr int32_t CNTRL_TRIMRIGHT = 0x20000000;
inline constexpr int32_t CNTRL_CLIPBYPARENT = 0x40000000;
inline constexpr int32_t CNTRL_RIGHTJUSTIFIED = static_cast<int32_t>(0x80000000u);

inline constexpr int32_t XGUI_PRESSED = 1;
inline constexpr int32_t XGUI_RELEASED = 2;
inline constexpr int32_t XGUI_HIGHLIGHT = 3;
inline constexpr int32_t XGUI_DISABLED = 4;
inline constexpr int32_t XGUI_HIDDEN = 5;
inline constexpr int32_t XGUI_CHECKED = 6;
inline constexpr int32_t XGUI_UNCHECKED = 7;

inline constexpr int32_t ANIM_ONCE = 1;
inline constexpr int32_t ANIM_LOOP = 2;
inline constexpr int32_t ANIM_PINGPONG = 4;
inline constexpr int32_t ANIM_REVERSE = 8;
inline constexpr int32_t ANIM_LOOPREVERSE = 16;
inline constexpr int32_t ANIM_STOP = 32;

// One entry of a name table; a table ends with an entry whose name is empty.
struct GuiName {
    char const* name;
    int32_t value;
};

// Window flags, control flags, control states and animation modes: any of
// these names may appear in any flag text.
[[nodiscard]] GuiName const* GuiFlagTable();
// The key names ("NULL", "XKEY_NONE", "XKEY_BSPACE" ... "XKEY_F12").
[[nodiscard]] GuiName const* GuiKeyTable();

// Reads a flag text against a table: names separated by blanks, tabs and
// "|" are or-ed together, compared without regard to case. A text whose
// first character is "0" is 0. An unknown or empty name (a separator at the
// end) refuses the whole text: "Unknown flag" is logged and `value` is 0.
[[nodiscard]] bool ReadGuiFlags(std::string_view text, GuiName const* table, int32_t& value);
