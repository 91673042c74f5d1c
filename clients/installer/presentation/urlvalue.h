#pragma once

#include <string>

namespace installer {

// The value with every byte outside the unreserved characters of an address
// (letters, digits, '-', '.', '_', '~') written as '%' and two upper-case
// hex digits, so that typed text cannot add parameters or paths.
[[nodiscard]] std::string PercentEncode(std::string const& value);

// Puts the encoded value in the place of every "{tag}" of the address; the
// number of places.
int ReplaceUrlTag(std::string& url, std::string const& tag, std::string const& value);

} // namespace installer
