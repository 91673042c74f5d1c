#pragma once

namespace platform {

// The stand-in for a debugger's output window: texts go to standard error
// unless a test has installed a handler.
void WriteDebugOutput(char const* text);

// Test hook: while installed, every text goes to `handler` (with `context`)
// instead of standard error; null restores standard error.
using DebugOutputHandler = void (*)(char const* text, void* context);
void SetDebugOutputHandlerForTesting(DebugOutputHandler handler, void* context);

} // namespace platform
