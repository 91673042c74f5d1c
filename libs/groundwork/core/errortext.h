#pragma once

#include <string>

// The text of the calling thread's last system error, as
// "OSError:<description>:<number>" in the thread's text buffer, or "Unknown
// error" when the system has no description. Without the thread's globals, or
// for a description too long for the buffer, the empty text. Valid until the
// next call on the same thread.
char* Windows_GetLastErrorString();

// The description of a C library error number, as "OSError:<description>:<number>"
// on a thread with its globals (when that fits 1,023 characters), else the
// description alone; empty for an unknown number.
std::string GetOSErrnoString(int error);
std::string GetOSErrnoString();
