#include "platform/window/cursor.h"

#include "platform/window/sdlwindow.h"

#include <SDL2/SDL.h>

namespace platform {

struct CursorRecord {
    SystemCursor kind;
    SDL_SystemCursor sdlKind;
};

namespace {

    CursorRecord const s_cursors[] = {
        { SystemCursor::Arrow, SDL_SYSTEM_CURSOR_ARROW },
        { SystemCursor::Wait, SDL_SYSTEM_CURSOR_WAIT },
        { SystemCursor::IBeam, SDL_SYSTEM_CURSOR_IBEAM },
        { SystemCursor::SizeAll, SDL_SYSTEM_CURSOR_SIZEALL },
        { SystemCursor::Hand, SDL_SYSTEM_CURSOR_HAND },
    };
    constexpr int kCursorCount = sizeof(s_cursors) / sizeof(s_cursors[0]);

    // The display's cursors live only while the display is open; some drivers
    // have none, and the choice is still kept so that it takes effect later.
    struct CursorState {
        SDL_Cursor* made[kCursorCount] {};
        // A driver without system cursors fails every time, and each failure
        // formats an error text: asking once per display is enough.
        bool tried[kCursorCount] {};
        // What the display was last given. A moving mouse asks for its cursor
        // at every step; the same choice again changes nothing.
        bool applied { false };
        CursorHandle shown { nullptr };
        CursorHandle current { nullptr };
    };

    CursorState& State()
    {
        static CursorState state;
        return state;
    }

    void Apply()
    {
        CursorState& state = State();
        // Looked at first: the same choice again needs not even SDL.
        if (state.applied && state.shown == state.current)
            return;
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return;
        state.applied = true;
        state.shown = state.current;
        if (!state.current) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        int const index = static_cast<int>(state.current->kind);
        if (!state.made[index] && !state.tried[index]) {
            state.tried[index] = true;
            state.made[index] = SDL_CreateSystemCursor(state.current->sdlKind);
        }
        if (state.made[index])
            SDL_SetCursor(state.made[index]);
        SDL_ShowCursor(SDL_ENABLE);
    }

} // namespace

void FreeDisplayCursors()
{
    CursorState& state = State();
    for (SDL_Cursor*& cursor : state.made) {
        if (cursor)
            SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    for (bool& tried : state.tried)
        tried = false;
    state.applied = false;
}

CursorHandle LoadSystemCursor(SystemCursor kind) { return &s_cursors[static_cast<int>(kind)]; }

SystemCursor KindOf(CursorHandle cursor) { return cursor ? cursor->kind : SystemCursor::Arrow; }

void SetCursor(CursorHandle cursor)
{
    State().current = cursor;
    Apply();
}

CursorHandle GetCursor() { return State().current; }

} // namespace platform
