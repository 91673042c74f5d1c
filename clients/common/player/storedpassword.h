#pragma once

#include <string>

namespace common {

// The stored form of a password, kept with the user name for the login
// form: the password zero-padded to whole words, Blowfish-enciphered block
// by block (each 8-byte block as two little-endian 32-bit halves, no
// chaining), UU-encoded, followed by the 32-digit MD5 (base 16) of that UU
// text, which shows damage. Other installations read the same form, so it
// stays as it is.

// The built-in key (56 bytes); a setting can replace it.
[[nodiscard]] std::string const& DefaultStoredPasswordKey();

// Values longer than this are not read (a password of over a thousand
// characters); EncodeStoredPassword refuses to make one.
inline constexpr size_t kMaxStoredPasswordValue = 4096;

// The stored text of `password`; empty for an empty password, an empty key
// or a result beyond kMaxStoredPasswordValue.
[[nodiscard]] std::string EncodeStoredPassword(std::string const& password, std::string const& key);

// The password of a stored text; empty when the text is damaged (digest
// mismatch), too short or too long.
[[nodiscard]] std::string DecodeStoredPassword(std::string const& stored, std::string const& key);

} // namespace common
