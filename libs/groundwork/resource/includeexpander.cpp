#include "groundwork/resource/includeexpander.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resourcefile.h"
#include "groundwork/resource/resourcetext.h"
#include "platform/file/path.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

static ox::log::Log const log("resource.includes");

namespace {

constexpr std::string_view kDirective = "#INCLUDE[";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The position of the next directive keyword at or after `from`, or npos.
size_t FindDirective(std::string_view text, size_t from)
{
    while (from < text.size()) {
        void const* hash = std::memchr(text.data() + from, '#', text.size() - from);
        if (!hash)
            return std::string_view::npos;
        size_t const at = static_cast<size_t>(static_cast<char const*>(hash) - text.data());
        if (text.size() - at >= kDirective.size()) {
            bool same = true;
            for (size_t i = 1; i < kDirective.size() && same; ++i)
                same = Upper(text[at + i]) == kDirective[i];
            if (same)
                return at;
        } else {
            return std::string_view::npos;
        }
        from = at + 1;
    }
    return std::string_view::npos;
}

} // namespace

std::string IncludeExpander::Identity(std::string const& fileName)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path(platform::NormalisePath(fileName));
    if (path.is_relative()) {
        fs::path const here = fs::current_path(error);
        if (!error)
            path = here / path;
    }
    std::string resolved = platform::ResolvePath(path.lexically_normal().string());
    fs::path const canonical = fs::weakly_canonical(resolved, error);
    if (!error)
        resolved = canonical.string();
    std::transform(resolved.begin(), resolved.end(), resolved.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return resolved;
}

bool IncludeExpander::Preprocess(std::string const& fileName, ResourceText& text)
{
    text.Clear();
    m_chain.clear();
    m_text = &text;
    struct Forget {
        ResourceText*& text;
        ~Forget() { text = nullptr; }
    } const forget { m_text };
    if (!ReadResourceFile(fileName, text, kMaxExpandedSize))
        return log.Error("CKCBL::PreprocessFile - Failed to read file %s\n", fileName.c_str());
    try {
        return ExpandTail(0, fileName, 0);
    } catch (std::bad_alloc const&) {
        return log.Error(
            "CKCBL::PreprocessFile - Failed to process include directives for file %s\n", fileName.c_str());
    }
}

bool IncludeExpander::Preprocess(std::string const& fileName, std::string& text)
{
    ResourceText expanded;
    text.clear();
    if (!Preprocess(fileName, expanded))
        return false;
    text.assign(expanded.View());
    return true;
}

bool IncludeExpander::Append(std::string_view piece, std::string const& fileName)
{
    if (piece.size() > kMaxExpandedSize - m_text->Size())
        return log.Error(
            "CKCBL::PreprocessFile - Failed to process include directives for file %s\n", fileName.c_str());
    m_text->Append(piece);
    return true;
}

bool IncludeExpander::LoggedCycle(std::string const& fileName) const
{
    if (std::find(m_chain.begin(), m_chain.end(), Identity(fileName)) == m_chain.end())
        return false;
    log.Error("CResData::ProcessIncludeDirectives - Cyclic includes not allowed");
    return true;
}

// Each file is read straight onto the end of the text. Most hold no
// directive and are done then; the rest of one from its first directive on
// is moved aside and put back piece by piece around the files it includes.
// Only a file with a directive can be part of a cycle, so only such files
// are resolved and checked against the chain, and the others cost no path
// look-ups; a failure on the way names a cycle before anything else, as the
// cycle is what went wrong.
bool IncludeExpander::ExpandTail(size_t start, std::string const& fileName, int depth)
{
    size_t const first = FindDirective(m_text->View().substr(start), 0);
    if (first == std::string_view::npos)
        return true;
    std::string identity = Identity(fileName);
    if (std::find(m_chain.begin(), m_chain.end(), identity) != m_chain.end())
        return log.Error("CResData::ProcessIncludeDirectives - Cyclic includes not allowed");
    m_chain.push_back(std::move(identity));
    struct Pop {
        std::vector<std::string>& chain;
        ~Pop() { chain.pop_back(); }
    } const pop { m_chain };
    std::string const rest(m_text->View().substr(start + first));
    m_text->Truncate(start + first);
    std::string_view const source(rest);

    size_t position = 0;
    for (;;) {
        size_t const directive = FindDirective(source, position);
        if (directive == std::string_view::npos)
            return Append(source.substr(position), fileName);
        size_t nameStart = directive + kDirective.size();
        while (nameStart < source.size() && (source[nameStart] == '"' || source[nameStart] == '\''))
            ++nameStart;
        size_t const nameEnd = source.find_first_of("\"']", nameStart);
        size_t const end = nameEnd == std::string_view::npos ? nameEnd : source.find(']', nameEnd);
        if (end == std::string_view::npos)
            return log.Error("CResData::ProcessIncludeDirectives - Malformed include directive");
        std::string const name(source.substr(nameStart, nameEnd - nameStart));
        if (depth + 1 > kMaxDepth)
            return !LoggedCycle(name)
                && log.Error(
                    "CKCBL::PreprocessFile - Failed to process include directives for file %s\n", name.c_str());
        std::string_view const before = source.substr(position, directive - position);
        if (before.size() > kMaxExpandedSize - m_text->Size())
            return !LoggedCycle(name)
                && log.Error(
                    "CKCBL::PreprocessFile - Failed to process include directives for file %s\n", fileName.c_str());
        m_text->Append(before);
        size_t const at = m_text->Size();
        if (!ReadResourceFile(name, *m_text, kMaxExpandedSize))
            return !LoggedCycle(name)
                && log.Error("CKCBL::ProcessIncludeDirectives: Unable to read file %s", name.c_str());
        // Each copy of a file counts against the cap, so that one file
        // included again and again cannot grow the text without bound.
        if (m_text->Size() - at > kMaxExpandedSize - at)
            return !LoggedCycle(name)
                && log.Error(
                    "CKCBL::PreprocessFile - Failed to process include directives for file %s\n", name.c_str());
        if (!ExpandTail(at, name, depth + 1))
            return false;
        position = end + 1;
    }
}
