/*
 * Keeps the chosen cursor and shows it through SDL. A CursorHandle points into a constant table,
 * so handles stay valid and need no freeing. The SDL cursors are made on first use and cached
 * until FreeDisplayCursors, while the choice itself outlives them.
 */
#include "platform/cursor.h"

#include "platform/sdlwindow.h"

#include <SDL2/SDL.h>

namespace platform {

struct CursorRecord {
    SystemCursor kind;
    SDL_SystemCursor sdlKind;
};

namespace {

    // Entries must follow the enum's values, because LoadSystemCursor and the cache use the kind
    // as an index.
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
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return;
        // A null handle means a hidden pointer.
        if (!state.current) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        int const index = static_cast<int>(state.current->kind);
        // A cursor that could not be made stays null, so the next Apply tries again.
        if (!state.made[index])
            state.made[index] = SDL_CreateSystemCursor(state.current->sdlKind);
        if (state.made[index])
            SDL_SetCursor(state.made[index]);
        SDL_ShowCursor(SDL_ENABLE);
    }

} // namespace

void FreeDisplayCursors()
{
    for (SDL_Cursor*& cursor : State().made) {
        if (cursor)
            SDL_FreeCursor(cursor);
        // Clearing the slot lets a later Apply make the cursor anew.
        cursor = nullptr;
    }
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
