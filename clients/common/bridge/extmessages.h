#pragma once

// The bus names of the external message bridge's family ("ExtMessages.*").

namespace common::messages {

constexpr char const* kExtMessagesAddIgnore = "ExtMessages.AddIgnore";
constexpr char const* kExtMessagesCloseDown = "ExtMessages.CloseDown";

} // namespace common::messages
