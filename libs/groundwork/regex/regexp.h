#pragma once

#include <string>

struct real_pcre;

// One regular expression (Perl syntax, PCRE) matched once against a subject;
// the object keeps the captures of its last match.
class RegExp {
public:
    RegExp() = default;
    ~RegExp();
    RegExp(RegExp const&) = delete;
    RegExp& operator=(RegExp const&) = delete;

    // Compiles `pattern` and matches it against the whole `subject` from its
    // start; true on a match. Everything of an earlier match is dropped first.
    [[nodiscard]] bool Match(std::string const& subject, std::string const& pattern);
    // True when the pattern compiles (no options, default tables). A pattern
    // with a NUL character is refused rather than cut at it.
    [[nodiscard]] bool Compile(std::string const& pattern);
    // After a match: the number of filled captures, the whole match counted;
    // after a failed one the library's negative code.
    [[nodiscard]] int GetCaptureCount() const;
    // Capture `number` (0: the whole match) or the named group; empty when
    // there is no such capture.
    [[nodiscard]] std::string GetCapturedSubstring(int number) const;
    [[nodiscard]] std::string GetCapturedSubstring(std::string const& name) const;
    // Back to the constructed state.
    void Cleanup();

private:
    int* m_ovector { nullptr };
    int m_ovectorLength { 0 };
    int m_result { 0 };
    real_pcre* m_compiled { nullptr };
    std::string m_subject;
};
