#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text of an application-server message as it may go to a log: the
// content of every secret element ("Password", "Token",
// "AuthenticationToken", "SessionKey"; any case of the name, with or without
// attributes) becomes ten asterisks; an element that the text cuts off is
// hidden to the end. Everything else stays byte for byte.
//
// With `from`, only text[from..] is given back, masked as part of the whole
// text: a receive step that logs the bytes it added passes everything
// received so far, so that a secret element that started in an earlier step
// stays hidden in this one.
[[nodiscard]] std::string MaskSecretElements(std::string_view text, size_t from = 0);
