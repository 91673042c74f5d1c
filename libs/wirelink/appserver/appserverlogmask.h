#pragma once

#include <string>
#include <string_view>

// The text of an application-server message as it may go to a log: the
// content of every "Password" element (any case of the name, with or without
// attributes) becomes ten asterisks; an element that the text cuts off is
// hidden to the end. Everything else stays byte for byte.
[[nodiscard]] std::string MaskPasswordElements(std::string_view text);
