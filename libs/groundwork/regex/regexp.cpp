#include "groundwork/regex/regexp.h"

#include "groundwork/log/log.h"

#include <climits>
#include <pcre.h>

namespace {

ox::log::Log const log("regex.regexp");

// Patterns may come from outside: a backtracking pattern must fail, not take
// minutes or overflow the stack (the matcher recurses once per nested step).
constexpr unsigned long kMatchLimit = 1000000;
constexpr unsigned long kStackBudget = 256 * 1024;

unsigned long RecursionLimit()
{
    // A null pattern asks the library for the stack size of one recursion.
    static unsigned long const limit = [] {
        int const frame = -pcre_exec(nullptr, nullptr, nullptr, -999, -999, 0, nullptr, 0);
        return frame > 0 ? kStackBudget / static_cast<unsigned long>(frame) : 1000ul;
    }();
    return limit;
}

} // namespace

RegExp::~RegExp() { Cleanup(); }

void RegExp::Cleanup()
{
    delete[] m_ovector;
    m_ovector = nullptr;
    m_ovectorLength = 0;
    m_result = 0;
    if (m_compiled)
        pcre_free(m_compiled);
    m_compiled = nullptr;
    m_subject.clear();
}

bool RegExp::Compile(std::string const& pattern)
{
    if (m_compiled)
        pcre_free(m_compiled);
    m_compiled = nullptr;
    if (pattern.find('\0') != std::string::npos)
        return log.Error("RegExp::Compile: Pattern holds a NUL character: %zu bytes", pattern.size());
    char const* error = nullptr;
    int offset = 0;
    m_compiled = pcre_compile(pattern.c_str(), 0, &error, &offset, nullptr);
    return m_compiled != nullptr;
}

bool RegExp::Match(std::string const& subject, std::string const& pattern)
{
    Cleanup();
    m_subject = subject;
    if (!Compile(pattern))
        return false;
    if (subject.size() > static_cast<size_t>(INT_MAX))
        return log.Error("RegExp::Match: Subject too long: %zu bytes", subject.size());
    int groups = 0;
    if (pcre_fullinfo(m_compiled, nullptr, PCRE_INFO_CAPTURECOUNT, &groups) == 0) {
        m_ovectorLength = (groups + 1) * 3;
        m_ovector = new int[static_cast<size_t>(m_ovectorLength)]();
    }
    pcre_extra limits {};
    limits.flags = PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    limits.match_limit = kMatchLimit;
    limits.match_limit_recursion = RecursionLimit();
    m_result = pcre_exec(
        m_compiled, &limits, m_subject.data(), static_cast<int>(m_subject.size()), 0, 0, m_ovector, m_ovectorLength);
    return m_result >= 0;
}

int RegExp::GetCaptureCount() const { return m_result != 0 ? m_result : m_ovectorLength / 3; }

std::string RegExp::GetCapturedSubstring(int number) const
{
    if (!m_ovector || m_result < 0 || number < 0)
        return {};
    char const* text = nullptr;
    int const length = pcre_get_substring(m_subject.data(), m_ovector, GetCaptureCount(), number, &text);
    if (length < 0)
        return {};
    std::string copy(text, static_cast<size_t>(length));
    pcre_free_substring(text);
    return copy;
}

std::string RegExp::GetCapturedSubstring(std::string const& name) const
{
    if (!m_compiled || name.find('\0') != std::string::npos)
        return {};
    int const number = pcre_get_stringnumber(m_compiled, name.c_str());
    if (number < 0)
        return {};
    return GetCapturedSubstring(number);
}
