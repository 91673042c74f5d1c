#include "groundwork/regex/regexp.h"

#include "groundwork/log/log.h"

#include <climits>
#include <cstdint>
#include <pcre.h>

namespace {

ox::log::Log const log("regex.regexp");

// Patterns may come from outside: a backtracking pattern must fail, not take
// minutes or overflow the stack (the matcher recurses once per nested step).
constexpr unsigned long kMatchLimit = 1000000;
constexpr unsigned long kStackBudget = 256 * 1024;
// The library's own limit starts again at every start position, so an
// unanchored pattern may still take time quadratic in the subject. The steps
// of one whole match are counted through automatic callouts instead, against
// a budget that grows with the subject as a linear matcher's work would.
// A single repeated item ("\w+", "a+" made possessive) scans the subject
// without a callout or a counted step: each step is also charged the
// distance the matcher moved since the last one, so a greedy scan from every
// start position ("\w+\s" over a long word) runs the budget out.
constexpr uint64_t kStepsPerSubjectByte = 64;

struct StepBudget {
    uint64_t left;
    int start { -1 };
    int position { 0 };
};

int CountStep(pcre_callout_block* block)
{
    auto* budget = static_cast<StepBudget*>(block->callout_data);
    if (!budget)
        return 0;
    if (block->start_match != budget->start) {
        budget->start = block->start_match;
        budget->position = block->start_match;
    }
    int64_t const moved = int64_t(block->current_position) - budget->position;
    budget->position = block->current_position;
    uint64_t const cost = 1 + uint64_t(moved < 0 ? -moved : moved);
    if (budget->left < cost) {
        budget->left = 0;
        return PCRE_ERROR_MATCHLIMIT;
    }
    budget->left -= cost;
    return 0;
}

void InstallStepCounter()
{
    // The library calls one process-wide callout function; it is ours from
    // the first match on and reads its budget from each match's own data.
    static bool const installed = [] {
        pcre_callout = &CountStep;
        return true;
    }();
    (void)installed;
}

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
    // Automatic callouts count the matcher's steps; they change no result.
    m_compiled = pcre_compile(pattern.c_str(), PCRE_AUTO_CALLOUT, &error, &offset, nullptr);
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
    InstallStepCounter();
    StepBudget budget { kMatchLimit + kStepsPerSubjectByte * subject.size(), -1, 0 };
    pcre_extra limits {};
    limits.flags = PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION | PCRE_EXTRA_CALLOUT_DATA;
    limits.match_limit = kMatchLimit;
    limits.match_limit_recursion = RecursionLimit();
    limits.callout_data = &budget;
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
