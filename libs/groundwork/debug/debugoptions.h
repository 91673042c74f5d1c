#pragma once

class LanguageTool;

// Reads the debug-options file: one "key=value" per line, keys and values
// compared without regard to case and trimmed of everything but ASCII
// letters and digits at both ends. The foundation's own options set fields of
// the process globals (`glb`): "validate", "debugscreen", "debugflag",
// "activeserver", "loglaggtime", "logforcecrash", "logdebughere" (at most 15
// characters kept). Every other pair is offered to the translator overlay and
// then, when it does not take it, to `callback` (may be null; both texts are
// writable and valid for the call only). A missing file changes nothing.
void xGetDebugOptions(char const* fileName, void (*callback)(char* key, char* value));

// The translator overlay of the GUI layer takes its options through this
// parser, called with the overlay of the process globals; true when it took
// the pair. Until one is registered (null restores that), and while the
// globals hold no overlay, "showtextframes" is taken and kept here for it.
using DebugOptionsOverlayParser = bool (*)(LanguageTool* tool, char const* key, char const* value);
void SetDebugOptionsOverlayParser(DebugOptionsOverlayParser parser);

// True when the last "showtextframes" kept here was "yes".
[[nodiscard]] bool xGetDebugOptionShowTextFrames();
