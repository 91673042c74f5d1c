#pragma once

#include <string>
#include <vector>

namespace installer {

// The installer's command line: plain text, or the packed form that the
// launcher and the operator's web pages hand over ("Z", four decimal digits
// giving the unpacked length, then UU text of one block of the foundation's
// block compressor, at most 2048 bytes once decoded, whose expansion is the
// command line up to its first zero byte).
class CommandLine {
public:
    static constexpr size_t kMaxPackedBlock = 2048;

    // True when `text` is in the packed form (begins with 'Z').
    [[nodiscard]] static bool IsPacked(std::string const& text) { return !text.empty() && text[0] == 'Z'; }
    // Unpacks a packed command line. False, with `plain` empty, for a text
    // shorter than five characters, a length that is not four digits, a
    // block over 2048 bytes, a block that does not expand to the stated
    // length, or an expansion without a zero byte.
    [[nodiscard]] static bool Unpack(std::string const& packed, std::string& plain);
    // Splits at blanks (tabs are ordinary characters): a double quote begins
    // an argument that runs to the next quote; a quote also ends a plain
    // argument and begins the next; empty arguments are dropped.
    [[nodiscard]] static std::vector<std::string> Split(std::string const& text);
    // The text of argv[1..] as a single command line: each argument that
    // holds a blank is quoted, so Split gives the arguments back.
    [[nodiscard]] static std::string Join(int argc, char const* const* argv);
    // The packed form of a plain command line (what the launcher sends).
    [[nodiscard]] static std::string Pack(std::string const& plain);
};

} // namespace installer
