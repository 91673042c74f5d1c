#pragma once

#include "groundwork/kcbl/itemarena.h"
#include "groundwork/kcbl/kcblarguments.h"
#include "groundwork/kcbl/kcblchunk.h"
#include "groundwork/kcbl/kcblkeyword.h"
#include "groundwork/kcbl/kcbltypecodes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class xmoney;

// A KCBL document: the system's text format for configuration, resource,
// module-list and node-packet documents. A document is a tree of chunks of
// items (a keyword with text values); an item "{" opens a nested chunk. The
// document keeps a cursor (a current chunk and, in it, a current item) that
// navigation, searches and edits move; Export and Save leave it in place.
//
// Results are 1 for success and 0 for failure unless said otherwise; each
// failure writes one line to the "container.kcbl" channel. Keywords and
// values are compared without regard to (ASCII) case. Not locked: one thread
// at a time per document.
//
// Typed argument lists (NewItem, NewChunk, ReplaceItem, GetItem) are checked
// while compiling: NewItem("Limit", KULONG, id, KSTRING, name, KEND).
class CKCBL {
public:
    CKCBL();
    virtual ~CKCBL();
    CKCBL(CKCBL const&) = delete;
    CKCBL& operator=(CKCBL const&) = delete;

    // ---- whole documents ----

    // Reads the whole file (a leading UTF-8 byte order mark is skipped) and
    // parses it with Import.
    virtual int32_t Load(char const* fileName);
    // Parses KCBL text into a fresh document. The text ends at its first NUL,
    // or after `length` bytes when length is not negative. On success the
    // cursor stands on the first item of the main chunk; on failure the
    // document holds the lines read before the failing one.
    int32_t Import(char const* text, int32_t length);
    // Writes the document as KCBL text into `buffer` (`size` bytes, the NUL
    // included); `length` receives the byte count without the NUL. With
    // measureOnly nothing is written and size is not looked at. A text that
    // does not fit fails with length -1. An uninitialised document is the
    // empty text with length 1.
    int32_t Export(char* buffer, int32_t size, int32_t* length, int32_t measureOnly);
    // The byte count Export will write, without its NUL.
    int32_t ExportSize(int32_t* length);
    // The text Export writes, as a string (empty for an uninitialised document).
    [[nodiscard]] std::string ExportString();
    int32_t Save(char const* fileName);
    // Deletes everything; the document becomes uninitialised.
    void Free();

    // ---- settings ----

    void SetTabSize(uint32_t spaces) { m_tabSize = spaces; }
    // 0 sets 1000000, a positive value sets it, a negative one is ignored.
    void SetMaxLineLength(int32_t length);
    // Fraction digits of written floats (unused by this class) and doubles: 0
    // to 10 (more count as 10), negative for the default of 6.
    void SetFloatPrecision(int32_t digits);
    void SetDoublePrecision(int32_t digits);
    // Fraction digits of written money values, taken as unsigned and capped
    // at 10 (so -1 gives 10).
    void SetMoneyPrecision(int32_t digits);
    // When not 0, FindItem goes on from the first item after reaching the end.
    void RestartMode(int32_t mode) { m_restartMode = mode; }
    [[nodiscard]] int32_t GetRestartMode() const { return m_restartMode; }

    // ---- navigation ----

    void MainChunk() { m_current = &m_main; }
    int32_t FirstItem()
    {
        m_current->First();
        return m_current->Next();
    }
    // Without walk: the next item of the current chunk (0 at its end). With
    // walk: into the item's chunk, or to the next item, or out of a finished
    // chunk past its item in the parent (then 0). Walkers of the whole tree
    // go on while ItemExists holds.
    int32_t NextItem(int32_t walk) { return walk ? NextItemWalking() : m_current->Next(); }
    [[nodiscard]] int32_t ItemExists() const { return m_current->Exists(); }
    // 0 no item, 2 the item carries a chunk, 1 any other item.
    [[nodiscard]] int32_t ItemType() const;
    int32_t EnterChunk();
    // Enters the top-level chunk whose value 0 is `name`; sets restart mode 1.
    int EnterChunk(char const* name, bool logFailure);
    int32_t ExitChunk();
    void PushChunk();
    void PopChunk();
    // Searches the current chunk, from the current item on, for an item with
    // the keyword and the given (non-null) values 0, 1 and 2.
    int32_t FindItem(
        char const* keyword, char const* value0 = nullptr, char const* value1 = nullptr, char const* value2 = nullptr);
    int32_t FindSubChunk(char const* value0, char const* value1 = nullptr, char const* value2 = nullptr)
    {
        return FindItem("{", value0, value1, value2);
    }
    int32_t FindRawdata(char const* value0, char* value1 = nullptr, char* value2 = nullptr)
    {
        return FindItem("[", value0, value1, value2);
    }
    int32_t GetRawdata(void*& /*data*/, char*, char*, char*) { return 1; }

    // ---- the current item ----

    // Null when the cursor stands on no item. Valid until the item is deleted.
    [[nodiscard]] char* GetKeyword() const
    {
        TKCBLKeyword const* item = Current();
        return item ? item->keyword : nullptr;
    }
    [[nodiscard]] TKCBLKeyword* GetCurKeyword() const { return Current(); }
    [[nodiscard]] int32_t GetNumStrings() const;
    // Value n (an array gives its first element); null when absent.
    [[nodiscard]] char* GetString(int32_t n) const
    {
        TKCBLKeyword const* item = Current();
        return item && n >= 0 && n < item->numValues ? item->values[n] : nullptr;
    }
    // Finds the item and hands out a copy of its value 0 (release with
    // delete[]); the buffer *copy held before is released.
    int GetString(char const* keyword, char** copy, bool logFailure);
    // 0 no current item; 2 value n absent or plain text; 3 array; 1 comment.
    [[nodiscard]] int32_t GetDataType(int32_t n) const;
    // 1 when the keyword begins with ';', a blank or a tab, or is empty.
    [[nodiscard]] int32_t IsComment() const
    {
        TKCBLKeyword const* item = Current();
        if (!item)
            return 0;
        char const first = item->keyword[0];
        return first == ';' || first == ' ' || first == '\t' || first == '\0';
    }

    // Locale-independent scans of value n as the C library's %ld, %lu, %f
    // and %lf read it (leading blanks, a sign, trailing text ignored); 0
    // when the value is absent, an array, out of range or not a number, or
    // the pointer is null. Values are untouched on failure.
    int32_t GetLong(int32_t n, int32_t* value) const;
    int32_t GetULong(int32_t n, uint32_t* value) const;
    int32_t GetFloat(int32_t n, float* value) const;
    int32_t GetDouble(int32_t n, double* value) const;
    // "TRUE", "1", "YES" give 1 and "FALSE", "0", "NO" give 0, ignoring case.
    int32_t GetBool(int32_t n, int* value) const;
    // Fails when the value is not a decimal number that xmoney takes.
    int32_t GetMoney(int32_t n, xmoney* value) const;
    // The first `count` elements of array value n.
    int32_t GetBoolArray(int32_t n, int* values, int32_t count) const;
    int32_t GetLongArray(int32_t n, int32_t* values, int32_t count) const;
    int32_t GetULongArray(int32_t n, uint32_t* values, int32_t count) const;
    int32_t GetDoubleArray(int32_t n, double* values, int32_t count) const;
    int32_t GetMoneyArray(int32_t n, xmoney* values, int32_t count) const;
    int32_t GetNumArrayItems(int32_t n, int32_t* count) const;
    // Element i of array value n; null when absent.
    [[nodiscard]] char const* GetArrayItem(int32_t n, int32_t i) const;

    // Reads a whole item: GetItem("Limit", KULONG, &id, KSTRING, 31, name,
    // KEND). With a keyword the item is found first (FindItem); with null the
    // current item is read. 0 when an item or value is missing or a value
    // does not convert.
    template<typename... Args> int32_t GetItem(char const* keyword, Args... args)
    {
        KcblArgument list[sizeof...(Args)];
        kcbl_detail::PackRead(list, args...);
        KcblArgumentList cursor { list };
        return GetItemVA(keyword, cursor);
    }
    int32_t GetItemVA(char const* keyword, KcblArgumentList& arguments);

    // ---- editing ----

    // Adds an item after the current one (at the end when there is none) and
    // makes it current: NewItem("Flags", KBOOL, a, KBOOL, b, KEND). A "{"
    // item opens a chunk that becomes current.
    template<typename... Args> int32_t NewItem(char const* keyword, Args const&... args)
    {
        KcblArgument list[sizeof...(Args)];
        kcbl_detail::PackWrite(list, args...);
        KcblArgumentList cursor { list };
        return CreateNewItem(keyword, cursor, KTYPEINLIST);
    }
    // Adds a "{" item with the given values and enters its new chunk:
    // NewChunk(KSTRING, "LimitTypes", KEND); ExitChunk returns to the parent.
    template<typename First, typename... Args> int32_t NewChunk(First const& firstTypeCode, Args const&... args)
    {
        KcblArgument list[1 + sizeof...(Args)];
        kcbl_detail::PackWrite(list, firstTypeCode, args...);
        KcblArgumentList cursor { list };
        return CreateNewItem("{", cursor, KTYPEINLIST);
    }
    // Replaces the item `keyword` (found with FindItem), or the current item
    // when keyword is null, by a new one with the given values, in its place.
    template<typename... Args> int32_t ReplaceItem(char const* keyword, Args const&... args)
    {
        KcblArgument list[sizeof...(Args)];
        kcbl_detail::PackWrite(list, args...);
        KcblArgumentList cursor { list };
        return ReplaceItemVA(keyword, cursor);
    }
    int32_t ReplaceItemVA(char const* keyword, KcblArgumentList& arguments);
    // With firstTypeCode KTYPEINLIST the first code is taken from the list.
    int32_t CreateNewItem(char const* keyword, KcblArgumentList& arguments, uint32_t firstTypeCode);
    // Adds an item of text values after the current one and makes it current,
    // as NewItem with KSTRING values does (a "{" item opens its chunk), its
    // block taken from the document's item arena: for writers that build a
    // whole document at once. The space of such an item is only given back
    // by Free. A value holding a NUL byte is refused.
    int32_t NewTextItem(char const* keyword, std::span<std::string_view const> values);
    // Deletes the current item (and its chunk); the cursor moves to the next.
    int32_t KillItem();
    // Deletes every item of the chunk and their chunks; the sentinel goes too.
    // Items of a document's arena are unlinked; their memory goes with it.
    static void FreeChunkContent(TKCBLChunk* chunk);

protected:
    // Free, the main chunk current, initialised, its sentinel added.
    int32_t Init();
    // Parses the logical line at `text` (ending at `end` at the latest) into
    // the current chunk; the characters it took, or -1 on failure.
    int32_t AddLine(char const* text, char const* end);
    // Writes (or measures) the line of the current item and moves the cursor
    // on as Export does; the byte count, -1 at the end of the document, 0 on
    // failure. The line's indentation is kept in *indent between calls.
    int32_t GetLine(char* buffer, int32_t size, int32_t* indent, int32_t measureOnly, int32_t keepCursor);
    int32_t InsertIDontExist();

    [[nodiscard]] TKCBLChunk* CurrentChunk() const { return m_current; }

private:
    class ItemBuilder;
    class LineReader;

    [[nodiscard]] TKCBLKeyword* Current() const { return static_cast<TKCBLKeyword*>(m_current->Get()); }
    int32_t NextItemWalking();
    // Builds an item from a typed argument list; null after logging why.
    TKCBLKeyword* BuildItem(char const* keyword, KcblArgumentList& arguments, uint32_t firstTypeCode);
    // Links the item in after the current item (or, with `before`, in its
    // place) and makes it current; a "{" item's new chunk is entered.
    int32_t InsertItem(TKCBLKeyword* item, bool before);
    int32_t OpenChunk(TKCBLKeyword* item);
    void DropStackedChunksBelow(TKCBLChunk const* chunk);
    template<typename Write> int32_t WriteDocument(Write&& write);

    TKCBLChunk* m_current;
    TKCBLChunk m_main;
    int32_t m_initialised { 0 };
    int32_t m_floatDigits { -1 };
    int32_t m_doubleDigits { -1 };
    int32_t m_moneyPrecision { 10 };
    int32_t m_maxLineLength { 1000000 };
    uint32_t m_tabSize { 1 };
    std::vector<TKCBLChunk*> m_chunkStack;
    int32_t m_restartMode { 1 };
    // The text and value starts of the item being built, reused from item
    // to item so that building one costs no allocation of its own.
    std::vector<char> m_scratchText;
    std::vector<uint32_t> m_scratchStarts;
    // Holds what Import reads; items added later live on the heap, and once
    // there is one, Free has to walk the tree to find them.
    ItemArena m_arena;
    bool m_hasHeapItems { false };
};
