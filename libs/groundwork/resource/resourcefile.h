#pragma once

#include <cstddef>
#include <string>

class ResourceText;

// Reads a whole resource, included or string file through the file layer
// (relocation, '\' separators, mixed case). A file that ends with the
// scrambled-file marker is unscrambled and the marker cut off; a UTF-8 byte
// order mark at the start of a text of at least 4 bytes is dropped. False,
// silently, when the file cannot be opened or read or holds more than
// `maxSize` bytes: callers name the file in their own line.
[[nodiscard]] bool ReadResourceFile(std::string const& name, std::string& text, size_t maxSize);
// The same, appending the text to `text` (left as it was on failure).
[[nodiscard]] bool ReadResourceFile(std::string const& name, ResourceText& text, size_t maxSize);
