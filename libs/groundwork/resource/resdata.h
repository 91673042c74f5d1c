#pragma once

#include "groundwork/gui/guivocabulary.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/render/trgba.h"
#include "groundwork/resource/resourceanimations.h"
#include "groundwork/resource/resourcearchives.h"
#include "groundwork/resource/resourcebitmaps.h"
#include "groundwork/resource/resourcecolors.h"
#include "groundwork/resource/resourcecursors.h"
#include "groundwork/resource/resourcedefaults.h"
#include "groundwork/resource/resourcedefines.h"
#include "groundwork/resource/resourcefonts.h"
#include "groundwork/resource/resourceitems.h"
#include "groundwork/resource/resourcestringtable.h"
#include "groundwork/resource/resourcevalues.h"

#include <cstdint>
#include <string>
#include <vector>

// A ".xrs" resource document. Load reads the file, expands its include
// directives (IncludeExpander) and parses the text as KCBL; then each kind of
// well-known chunk is handed to its reader, in this order, and the first
// failure ends the load: archives, defines, strings, values, fonts, bitmaps
// (with their templates), animations, the window manager's defaults, colours,
// cursors.
// After a load the chunks "Defines", "Strings", "Values", "Bitmaps" and
// "Animations" are removed; the rest of the document ("Data" with the screens,
// a library's configuration chunks) is read with the KCBL cursor and the
// getters below.
//
// What the readers register in process-wide services (strings in the shared
// string list named after the file, fonts, templates, text colours) stays
// there; what this object holds (define and value tables, opened archives,
// bitmaps and their clips, animations, the composite clips GetBm made) goes
// with Free or destruction, so what the getters hand out is valid until then.
// Results are 1 for success and 0 for failure; each failure is logged once
// where it was found. Main thread only: the process-wide services are not
// locked.
class BitmapClip;
class CFont;

class CResData : public CKCBL {
public:
    CResData();
    ~CResData() override;
    CResData(CResData const&) = delete;
    CResData& operator=(CResData const&) = delete;

    // Loads and sets up the file (see above); everything held before is freed.
    int32_t Load(char const* fileName) override;
    // Frees everything, parses the text (no include expansion) and sets up
    // its resources. The text ends at its first NUL, or after `length` bytes
    // when that is not negative.
    int32_t Import(char const* text, int32_t length = -1);
    // Frees the document and what the readers hold, closing the archives this
    // object opened. The file name stays. Always 1.
    int32_t Free();

    // Enters the chunk "Data" of the main chunk (logged when missing).
    int32_t EnterDataChunk();
    int32_t ExitDataChunk();
    // The items of the current chunk, comments included, from its current
    // item on, for the readers of large chunks. Valid until the next call
    // or the end of the load.
    ResourceItems const& ChunkItems();
    // The name given to Load; also the name of the file's string list.
    [[nodiscard]] std::string GetFileName() const { return m_fileName; }

    // 1 and the id of the define (exact case); 0 for an unknown name or a
    // null argument.
    int32_t GetResId(char const* name, int32_t* id) const;
    // The first define name of the id; empty when there is none.
    [[nodiscard]] std::string GetResName(int32_t id) const;
    // The value of the id; 0, logged, when it has none.
    [[nodiscard]] int32_t GetResValue(int32_t id) const;

    // The text of the key in the file's string list (the default list takes
    // priority); when that is empty, `defaultText` if given. A null key
    // counts as the empty key.
    [[nodiscard]] std::string GetResString(char const* key, char const* defaultText = nullptr) const;
    [[nodiscard]] std::string GetSecondResString(char const* key, char const* defaultText = nullptr) const;
    // The same through the id a "Strings" item gave the key; empty (or the
    // default) when no key has that id.
    [[nodiscard]] std::string GetResString(int32_t id) const;
    [[nodiscard]] std::string GetResString(int32_t id, char const* defaultText) const;
    [[nodiscard]] std::string GetSecondResString(int32_t id) const;

    // Value `index` of the current item read as flag names (window and
    // control flags, control states, animation modes) or as a key name; 0,
    // with 0 stored, when the value is missing or holds an unknown name.
    int32_t GetResFlags(int32_t index, int32_t* flags) const;
    int32_t GetHotkey(int32_t index, SpecialKey* key) const;

    // The clip of a bitmap of this file (name without regard to case), with
    // its two values in `a` and `b` where given (x and y for a clip of a
    // file group, else 0 and 0). A template of that name, of any file, comes
    // first: each call makes a new composite clip of it (sized by its first
    // Resize; `a` and `b` untouched). Null for a null name; null, logged,
    // for an unknown one. Valid until Free.
    BitmapClip const* GetBm(char const* name, int32_t* a = nullptr, int32_t* b = nullptr);
    // GetBm of value `index` of the current item; null when it is missing.
    BitmapClip const* GetBitmap(int32_t index, int32_t* a = nullptr, int32_t* b = nullptr);
    // The cached font named by value `index` of the current item, or by
    // `name`; null, logged, when the cache has none of that name. The font
    // belongs to the font cache.
    [[nodiscard]] CFont* GetFont(int32_t index) const;
    static CFont* GetFont(char const* name);
    // The animation named by value `index` of the current item (without
    // regard to case); null, logged, when missing or unknown. Valid until Free.
    [[nodiscard]] TCntrlAnim* GetAnim(int32_t index) const;
    // Value `index` of the current item as a text colour's name, else as a
    // colour text; 0 when missing or neither.
    int32_t GetColor(int32_t index, TRGBA* colour) const;

private:
    // The defines, values and strings chunks that Import took from the text.
    struct TakenChunk {
        TKCBLChunk const* chunk;
        ResourceItems items;
    };

    bool ImportTakingChunks(char const* text, int32_t length);
    bool SetUp();
    void RemoveLoadedChunks();

    std::string m_fileName;
    ResourceArchives m_archives;
    ResourceDefines m_defines;
    ResourceStringTable m_strings;
    ResourceValues m_values;
    ResourceFonts m_fonts;
    ResourceBitmaps m_bitmaps;
    ResourceAnimations m_animations;
    ResourceDefaults m_defaults;
    ResourceColors m_colors;
    ResourceCursors m_cursors;
    // The readers in set-up order; they are members of this object.
    std::vector<ResourceChunkReader*> m_readers;
    std::vector<TakenChunk> m_taken;
    ResourceItems m_chunkItems;
};
