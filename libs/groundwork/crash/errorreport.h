#pragma once

#include <cstdarg>
#include <cstdint>

// Errors meant for the user: each is logged on the "OLD" channel and posted
// as the coordinator message "ERROR" with the text as its one argument, for
// the host program to show. Calls from several threads keep their order.

// Returns 0.
int32_t xErrorTxt2Debug(char const* text, char* file, uint32_t line);
// Formats (up to 5,000 characters); returns 0.
int32_t xErrorfDebug(char const* format, ...) __attribute__((format(printf, 1, 2)));
// Formats (up to 5,000 characters); returns false.
bool ErrorfDebug(char const* format, ...) __attribute__((format(printf, 1, 2)));
// The debug print; this build writes nothing.
void dprintf2(char const* format, va_list arguments) __attribute__((format(printf, 1, 0)));
