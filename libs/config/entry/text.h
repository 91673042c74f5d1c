#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small text helpers of the configuration library. Blanks and tabs are the
// only white space of the configuration language.
namespace ox2::config::text {

void TrimLeft(std::string& text);
void TrimRight(std::string& text);
void Trim(std::string& text);
[[nodiscard]] std::string Trimmed(std::string_view text);

[[nodiscard]] bool EqualsNoCase(std::string_view a, std::string_view b);
[[nodiscard]] std::string ToLower(std::string_view text);

// Replaces every occurrence of `what`, scanning on behind each replacement,
// so the inserted text is never searched again.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with);

// printf into a string of any length.
[[nodiscard]] std::string Format(char const* format, ...) __attribute__((format(printf, 1, 2)));

// Leading decimal numbers as the C library's "%ld", "%lu" and "%lf" read them
// (leading white space and a sign accepted, trailing text ignored), held to
// the 32-bit ranges the stored files were written for: a number outside them is
// refused rather than cut. "%lu" takes a negative number modulo 2^32 as the
// C library does. `end` receives the offset behind the number.
[[nodiscard]] bool ScanInt32(std::string_view text, int32_t& value, size_t* end = nullptr);
[[nodiscard]] bool ScanUInt32(std::string_view text, uint32_t& value, size_t* end = nullptr);
[[nodiscard]] bool ScanDouble(std::string_view text, double& value);

} // namespace ox2::config::text
