#pragma once

#include <cstdint>

// Looks for the known infector signatures in a file that unpacked to the
// wrong content although its download was intact, so that the log can tell
// a damaged download from an infected computer. 1 when one occurs anywhere
// in the file (the first of the fixed order wins), with `displayName` set to
// a new text the caller frees with delete[]; 0 otherwise, also when the file
// cannot be read.
int32_t IsSpecificVirus(char const* fileName, char*& displayName);
