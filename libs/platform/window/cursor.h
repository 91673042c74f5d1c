#pragma once

// The pointer's shape over the program's windows.
namespace platform {

enum class SystemCursor { Arrow, Wait, IBeam, SizeAll, Hand };

struct CursorRecord;
// Shared for the life of the process; never destroyed by the caller.
using CursorHandle = CursorRecord const*;

[[nodiscard]] CursorHandle LoadSystemCursor(SystemCursor kind);
[[nodiscard]] SystemCursor KindOf(CursorHandle cursor);
// Shows `cursor` over the windows; null hides the pointer.
void SetCursor(CursorHandle cursor);
// What SetCursor was last given (null: hidden, as at start).
[[nodiscard]] CursorHandle GetCursor();

} // namespace platform
