#pragma once

#include "config/entry/chunk.h"

namespace ox2::config {

class CStore;

// The root of a configuration: "MainChunk", depth 0.
class CMainChunk final : public CChunk {
public:
    CMainChunk()
        : CChunk("MainChunk", 0, std::string())
    {
    }

    // Appends the entries of the whole store (up to its end or a "}" at the
    // top level). On a syntax error the library's error is thrown and the
    // entries read from this store so far are dropped; the root keeps what it
    // held before. Global symbols defined before the error stay defined.
    void Load(CStore& store);
};

} // namespace ox2::config
