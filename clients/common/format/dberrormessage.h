#pragma once

#include <cstdint>
#include <string>

namespace common {

// The server's refusal of a player name that another account already has.
inline constexpr int kDBErrorUserNameTaken = 24101;

// The player's text for a numeric database error of a server answer: the
// error is mapped to a resource string name by the "id" items of
// "xrs/config_message_mapping.xrs" (read on every call; the first item of a
// number wins), the string's text is taken from the shared string lists and
// its tags are filled in: the player name and a suggested alternative name
// for 24101, 24401 and 24613, the device id for 24117 and 24618, the e-mail
// address for 24303 and 24304. Empty, silently, when the file, the mapping or
// the string is missing. `name` and `email` may be null.
std::string GetDBErrorMessage(int error, std::string const* name, std::string const* email, uint32_t deviceId);

} // namespace common
