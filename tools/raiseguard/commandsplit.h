#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace raiseguard {

// Longest file, parameter or folder text the start functions take; one more
// byte holds the terminating zero of the interface's fixed buffers.
inline constexpr size_t kMaxText = 259;

// Splits a parameter text into arguments: blanks and tabs separate, a
// double-quoted stretch is part of one argument (the quotes are dropped), and
// an unclosed quote runs to the end. Backslashes are plain characters except in
// front of a double quote, where each pair stands for one backslash and an odd
// one left over makes the quote a plain character.
[[nodiscard]] std::vector<std::string> SplitParameters(std::string_view parameters);

// The parameter text that SplitParameters turns back into exactly `arguments`,
// empty ones and ones holding quotes, blanks or backslashes included.
[[nodiscard]] std::string JoinParameters(std::vector<std::string> const& arguments);

// The file, parameters and folder of a command line in the form of
// RunNonElevatedA: leading blanks skipped; a file in double quotes up to the
// closing quote, else up to the first blank; blanks skipped and the rest is the
// parameters; the folder is the file up to its last '/' or '\\'. False for an
// empty file, an unclosed quote or a part longer than kMaxText.
struct RunCommand {
    std::string file;
    std::string parameters;
    std::string folder;
};
[[nodiscard]] bool SplitRunCommandLine(std::string_view commandLine, RunCommand& command);

} // namespace raiseguard
