#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ResourceText;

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
    [[nodiscard]] bool Preprocess(std::string const& fileName, ResourceText& text);
    [[nodiscard]] bool Preprocess(std::string const& fileName, std::string& text);

    // The name by which include cycles are found: the absolute, normalised
    // and case-resolved path, lower-cased.
    [[nodiscard]] static std::string Identity(std::string const& fileName);

private:
    // Expands the file read onto the end of m_text from `start` on.
    bool ExpandTail(size_t start, std::string const& fileName, int depth);
    // True, after logging the cycle, when the file is one of the including
    // files of the current path.
    bool LoggedCycle(std::string const& fileName) const;
    bool Append(std::string_view piece, std::string const& fileName);

    // The including files of the current path, outermost first.
    std::vector<std::string> m_chain;
    ResourceText* m_text { nullptr };
};
