#pragma once

#include <string>

// The text of a socket error number: its symbolic name, a colon and a
// one-sentence description; "Unknown error" for a number without one.
std::string const& WSAErrorText(int code);
// The text of the calling thread's last socket error.
std::string const& LastWSAErrorText();
