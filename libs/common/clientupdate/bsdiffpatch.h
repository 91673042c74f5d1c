#pragma once

#include <cstdint>

// Applies a BSDIFF40 delta patch: reads `oldPath` and the patch at
// `patchPath` (both found as the file layer reads them) and writes the new
// file at `newPath` (where the file layer writes it), which may be the old
// file itself. The new file is written as the patch produces it, into a
// file of its own beside the target that replaces the target only once the
// whole patch has applied; a failed patch leaves no output and the target
// as it was.
//
// 1 when the patch applied, else 0. Either way the calling thread's message
// buffer (1024 bytes) holds "ok" or the reason, and `message`, when given,
// receives its address (valid until the thread's next patch).
int32_t ApplyBsdiffPatch(
    char const* oldPath, char const* newPath, char const* patchPath, char const** message = nullptr);
