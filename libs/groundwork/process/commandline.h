#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a command line into arguments by the rules the system's programs
// have always read their own command lines with: blanks
// separate; double quotes group (and "" inside quotes is one quote);
// 2n backslashes before a quote give n backslashes and the quote acts,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal.
[[nodiscard]] std::vector<std::string> SplitCommandLine(std::string_view commandLine);
