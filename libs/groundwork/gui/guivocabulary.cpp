#include "groundwork/gui/guivocabulary.h"

#include "groundwork/log/log.h"

#include <cctype>
#include <string>

namespace {

ox::log::Log const log("gui.vocabulary");

GuiName const s_flags[] = {
    { "XWIN_FRAME", XWIN_FRAME },
    { "XWIN_CLOSE", XWIN_CLOSE },
    { "XWIN_MODAL", XWIN_MODAL },
    { "XWIN_SIZE", XWIN_SIZE },
    { "XWIN_DRAG", XWIN_DRAG },
    { "XWIN_CENTER", XWIN_CENTER },
    { "XWIN_POPUP", XWIN_POPUP },
    { "XWIN_AUTORESIZE", XWIN_AUTORESIZE },
    { "XWIN_BORDER", XWIN_BORDER },
    { "XWIN_ALPHA", XWIN_ALPHA },
    { "XWIN_HIGHLIGHTIFINACTIVE", XWIN_HIGHLIGHTIFINACTIVE },
    { "XWIN_ZORDERFIRST", XWIN_ZORDERFIRST },
    { "XWIN_ZORDERLAST", XWIN_ZORDERLAST },
    { "XWIN_ZORDER", XWIN_ZORDER },
    { "XWIN_ALWAYSLAST", XWIN_ALWAYSLAST },
    { "XWIN_ISSTATIC", XWIN_ISSTATIC },
    { "XWIN_ISHIDDEN", XWIN_ISHIDDEN },
    { "XWIN_ISMOVING", XWIN_ISMOVING },
    { "CNTRL_NONE", CNTRL_NONE },
    { "CNTRL_TRANSPARENT", CNTRL_TRANSPARENT },
    { "CNTRL_HASBITMAP", CNTRL_HASBITMAP },
    { "CNTRL_TILED", CNTRL_TILED },
    { "CNTRL_ANIMNORMAL", CNTRL_ANIMNORMAL },
    { "CNTRL_ANIMPRESSED", CNTRL_ANIMPRESSED },
    { "CNTRL_ANIMHIGHLIGHT", CNTRL_ANIMHIGHLIGHT },
    { "CNTRL_ALPHA", CNTRL_ALPHA },
    { "CNTRL_BMTRANS", CNTRL_BMTRANS },
    { "CNTRL_NOPASTE", CNTRL_NOPASTE },
    { "CNTRL_CHECKED", CNTRL_CHECKED },
    { "CNTRL_HSLIDER", CNTRL_HSLIDER },
    { "CNTRL_CENTERH", CNTRL_CENTERH },
    { "CNTRL_CENTERV", CNTRL_CENTERV },
    { "CNTRL_MULTILINE", CNTRL_MULTILINE },
    { "CNTRL_READONLY", CNTRL_READONLY },
    { "CNTRL_TABSTOP", CNTRL_TABSTOP },
    { "CNTRL_BUTTONBORDER", CNTRL_BUTTONBORDER },
    { "CNTRL_EDITVSLIDER", CNTRL_EDITVSLIDER },
    { "CNTRL_EDITHSLIDER", CNTRL_EDITHSLIDER },
    { "CNTRL_PASSWORD", CNTRL_PASSWORD },
    { "CNTRL_NOWORDWRAP", CNTRL_NOWORDWRAP },
    { "CNTRL_BTNTRANSCLICK", CNTRL_BTNTRANSCLICK },
    { "CNTRL_INITIALCAPITAL", CNTRL_INITIALCAPITAL },
    { "CNTRL_UPPERCASE", CNTRL_UPPERCASE },
    { "CNTRL_LOWERCASE", CNTRL_LOWERCASE },
    { "CNTRL_NUMERIC", CNTRL_NUMERIC },
    { "CNTRL_TRIMLEFT", CNTRL_TRIMLEFT },
    { "CNTRL_TRIMRIGHT", CNTRL_TRIMRIGHT },
    { "CNTRL_CLIPBYPARENT", CNTRL_CLIPBYPARENT },
    { "CNTRL_RIGHTJUSTIFIED", CNTRL_RIGHTJUSTIFIED },
    { "XGUI_PRESSED", XGUI_PRESSED },
    { "XGUI_RELEASED", XGUI_RELEASED },
    { "XGUI_HIGHLIGHT", XGUI_HIGHLIGHT },
    { "XGUI_DISABLED", XGUI_DISABLED },
    { "XGUI_HIDDEN", XGUI_HIDDEN },
    { "XGUI_CHECKED", XGUI_CHECKED },
    { "XGUI_UNCHECKED", XGUI_UNCHECKED },
    { "ANIM_ONCE", ANIM_ONCE },
    { "ANIM_LOOP", ANIM_LOOP },
    { "ANIM_PINGPONG", ANIM_PINGPONG },
    { "ANIM_REVERSE", ANIM_REVERSE },
    { "ANIM_LOOPREVERSE", ANIM_LOOPREVERSE },
    { "ANIM_STOP", ANIM_STOP },
    { "", 0 },
};

GuiName const s_keys[] = {
    { "NULL", XKEY_NONE },
    { "XKEY_NONE", XKEY_NONE },
    { "XKEY_BSPACE", XKEY_BSPACE },
    { "XKEY_TAB", XKEY_TAB },
    { "XKEY_ENTER", XKEY_ENTER },
    { "XKEY_SPACE", XKEY_SPACE },
    { "XKEY_ESC", XKEY_ESC },
    { "XKEY_INSERT", XKEY_INSERT },
    { "XKEY_DELETE", XKEY_DELETE },
    { "XKEY_HOME", XKEY_HOME },
    { "XKEY_END", XKEY_END },
    { "XKEY_PAGEUP", XKEY_PAGEUP },
    { "XKEY_PAGEDOWN", XKEY_PAGEDOWN },
    { "XKEY_LEFT", XKEY_LEFT },
    { "XKEY_UP", XKEY_UP },
    { "XKEY_RIGHT", XKEY_RIGHT },
    { "XKEY_DOWN", XKEY_DOWN },
    { "XKEY_F1", XKEY_F1 },
    { "XKEY_F2", XKEY_F2 },
    { "XKEY_F3", XKEY_F3 },
    { "XKEY_F4", XKEY_F4 },
    { "XKEY_F5", XKEY_F5 },
    { "XKEY_F6", XKEY_F6 },
    { "XKEY_F7", XKEY_F7 },
    { "XKEY_F8", XKEY_F8 },
    { "XKEY_F9", XKEY_F9 },
    { "XKEY_F10", XKEY_F10 },
    { "XKEY_F11", XKEY_F11 },
    { "XKEY_F12", XKEY_F12 },
    { "", 0 },
};

bool IsSeparator(char c) { return c == ' ' || c == '|' || c == '\t'; }

bool SameName(std::string_view a, char const* b)
{
    size_t i = 0;
    for (; i < a.size(); ++i) {
        if (b[i] == '\0'
            || std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return b[i] == '\0';
}

} // namespace

GuiName const* GuiFlagTable() { return s_flags; }

GuiName const* GuiKeyTable() { return s_keys; }

bool ReadGuiFlags(std::string_view text, GuiName const* table, int32_t& value)
{
    value = 0;
    if (!text.empty() && text.front() == '0')
        return true;
    size_t position = 0;
    while (position < text.size() && IsSeparator(text[position]))
        ++position;
    int32_t result = 0;
    for (;;) {
        size_t end = position;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        std::string_view const name = text.substr(position, end - position);
        GuiName const* entry = table;
        while (entry->name[0] != '\0' && !SameName(name, entry->name))
            ++entry;
        if (name.empty() || entry->name[0] == '\0')
            return log.Error("Unknown flag");
        result |= entry->value;
        if (end >= text.size())
            break;
        // A run of separators between two names counts as one; after the
        // last name it leaves an empty name, which refuses the text.
        position = end;
        while (position < text.size() && IsSeparator(text[position]))
            ++position;
        if (position >= text.size())
            return log.Error("Unknown flag");
    }
    value = result;
    return true;
}
