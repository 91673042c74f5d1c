#pragma once

#include <cstdint>

struct FT_LibraryRec_;

// A holder of the process's one FreeType library: the first holder
// initialises it, the last one releases it. Main thread only.
class CFreeType {
public:
    CFreeType();
    CFreeType(CFreeType const& other);
    // Both sides already hold one reference each.
    CFreeType& operator=(CFreeType const&) { return *this; }
    virtual ~CFreeType();

    // The library handle; null only when FreeType could not be initialised.
    operator FT_LibraryRec_*() const;

    [[nodiscard]] static uint16_t GetReferenceCount() { return ms_refCount; }

private:
    static FT_LibraryRec_* ms_ftLibrary;
    static uint16_t ms_refCount;
};
