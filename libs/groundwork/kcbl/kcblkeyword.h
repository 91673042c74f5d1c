#pragma once

#include "groundwork/container/node.h"

#include <cstddef>
#include <cstdint>

struct TKCBLChunk;

// One item of a KCBL document: a keyword and its values. The item is one
// block: this header, the list node that links it into its chunk, the value
// pointer array and the text block, released together by Release. Items read
// by Import sit in their document's item arena and go with it; items added
// later have a heap block of their own.
//
// The text block holds the keyword and a NUL, then per value one kind byte
// (not part of the value's text) followed by the value and a NUL. An array
// value holds its elements, each followed by a NUL, and one more NUL; its
// pointer is its first element. Telling the kinds apart by a byte of their
// own, not by the first character of the text, keeps every byte 0x01-0xFF
// usable inside a value.
struct TKCBLKeyword {
    enum Kind : uint8_t {
        KindPlain = 1,
        KindComment = 2,
        KindArray = 3,
        // Plain text that was read as verbatim lines after "[ = ASCIIDATA".
        KindRaw = 4,
    };
    // Set beside the kind of a plain (or raw) value that the writer may leave bare
    // (not empty, only printable ASCII other than , { } " ; =).
    static constexpr uint8_t kBare = 0x80;

    char* keyword;
    char** values;
    int32_t numValues;
    int32_t textSize; // bytes of the text block
    TKCBLChunk* subChunk; // owned; the chunk this "{" item opens, else null
    CNode node; // links the item into its chunk without a second allocation
    bool inArena; // the block (and its sub-chunk) belong to the document's arena

    [[nodiscard]] Kind GetKind(int32_t n) const { return static_cast<Kind>(values[n][-1] & 0x7F); }
    [[nodiscard]] bool IsBare(int32_t n) const { return (static_cast<uint8_t>(values[n][-1]) & kBare) != 0; }
    // The end of value n inside the text block (one past its last NUL).
    [[nodiscard]] char const* ValueEnd(int32_t n) const
    {
        return n + 1 < numValues ? values[n + 1] - 1 : keyword + textSize;
    }
    // Elements of array value n; 0 for any other value.
    [[nodiscard]] int32_t CountElements(int32_t n) const;

    // Bytes of the block for `numValues` values and `textSize` bytes of text
    // (a multiple of 8); 0 when too large.
    [[nodiscard]] static size_t BlockSize(int32_t numValues, int32_t textSize);
    // Lays the item out in `block` (BlockSize bytes): its pointers set, its
    // text uninitialised.
    static TKCBLKeyword* Place(void* block, int32_t numValues, int32_t textSize, bool inArena);
    // A heap block; null when out of memory.
    [[nodiscard]] static TKCBLKeyword* Allocate(int32_t numValues, int32_t textSize);
    // Frees a heap block (an arena block goes with its arena); the caller
    // has deleted the sub-chunk first.
    static void Release(TKCBLKeyword* item);
    [[nodiscard]] static TKCBLKeyword* FromNode(CNode const* node) { return static_cast<TKCBLKeyword*>(node->item); }
};
