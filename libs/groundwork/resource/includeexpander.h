#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Reads a resource file and expands its "#INCLUDE[name]" directives (the
// keyword in any case, the name in double, single or no quotes, relative to
// the working folder). An included file's own directives are expanded in its
// context; the inserted text is not searched again. A file that includes
// itself, directly or through others, fails: files are told apart by their
// resolved path (separators, "." and "..", case folded), however they are
// spelt. Nesting deeper than kMaxDepth or an expanded text of more than
// kMaxExpandedSize bytes fails too, so a file cannot expand without bound.
class IncludeExpander {
public:
    static constexpr int kMaxDepth = 32;
    static constexpr size_t kMaxExpandedSize = size_t { 64 } << 20;

    // The expanded text of `fileName` in `text`; false after logging why.
    [[nodiscard]] bool Preprocess(std::string const& fileName, std::string& text);

    // The name by which include cycles are found: the absolute, normalised
    // and case-resolved path, lower-cased.
    [[nodiscard]] static std::string Identity(std::string const& fileName);

private:
    bool Expand(std::string_view source, std::string const& fileName, int depth);
    bool Append(std::string_view piece, std::string const& fileName);

    // The including files of the current path, outermost first.
    std::vector<std::string> m_chain;
    // The texts read so far (a deque, so that views into them stay valid) and
    // the pieces of them that make up the result, joined once at the end.
    std::deque<std::string> m_files;
    std::vector<std::string_view> m_pieces;
    size_t m_size { 0 };
};
