#pragma once

#include "common/table/historyled.h"
#include "groundwork/render/bitmapmanager.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class BitmapClip;
class CCommNode;
class CDialog;
class CResData;

// A table's win history drawn on a canvas control of a game dialog: each
// entry is its symbol's picture from a symbols bitmap, in one or more
// columns, entries one below the other ("Layout" not 1) or side by side
// ("Layout" 1). The layout comes from the "HistoryLed" chunk of the data
// chunk of the game's resource document:
//
//   { = HistoryLed
//       Layout = 1
//       SymbolsBitmap = Symbols
//       CanvasId = 40
//       NumHistory = 5
//       NumSymbolPositions = 1
//       NumSymbols = 37
//       NumPlayerPositions = 1
//       SymbolSpaces = 2, 2
//       { = SymbolPositions
//           P = 0, 0            ; x, y per column of symbol 0 (x -1: not shown)
//       { = SymbolSizes
//           S = 20, 20          ; height, width of symbol 0
//       { = PlayerPositions
//           P = 100, 10
//
// Counts of 0 or above kMaxCount fail Create. Not copied: the canvas shows
// the bitmap this object owns.
class CClientHistoryLed : public CHistoryLed {
public:
    static constexpr uint32_t kMaxCount = 4096;

    CClientHistoryLed() = default;
    ~CClientHistoryLed() override;
    CClientHistoryLed(CClientHistoryLed const&) = delete;
    CClientHistoryLed& operator=(CClientHistoryLed const&) = delete;

    using CHistoryLed::Create;
    // Reads the layout, makes the history, finds the symbols bitmap and
    // gives the canvas a bitmap of the area of `background` under it. 1 at
    // once when created already; 0 (logged, nothing kept) on any failure,
    // after which Create may run again. `dialog` must outlive this object or
    // its Destroy; `background` is only read.
    int Create(CDialog* dialog, CResData* res, Bitmap* background);
    void Destroy() override;

    // Takes "WinHistoryArray" of the node's received document into the
    // entries (at most the length); 1 without one. 0, logged and nothing
    // changed, when it does not read or holds a value that is no symbol.
    int ProcessIncomingData(CCommNode* node);
    // Redraws the canvas and posts "HistoryLed.LastNumber" with the newest entry.
    void ShowHistory();
    // The entries, newest first; valid until Destroy.
    [[nodiscard]] uint32_t const* GetArray() const { return GetEntries(); }
    // The entries before the first empty mark.
    [[nodiscard]] int32_t GetHistorySize() const;
    // Moves the canvas to the player position and takes the area of
    // `source` under it as the new background. 0 for an index not below the
    // player position count or without a source.
    int SetShowPosition(uint32_t index, Bitmap* source);

    [[nodiscard]] int32_t GetOrientation() const { return m_orientation; }
    [[nodiscard]] bool IsCreated() const { return m_created; }

protected:
    int GetData(CResData* res);
    int LoadBitmaps(CResData* res);
    int InitStatic(Bitmap* background);
    void Clear();
    void ShowVertical();
    void ShowHorizontal();
    void Invalidate();

private:
    struct Position {
        int32_t x { -1 };
        int32_t y { 0 };
    };
    struct Size {
        int32_t height { 0 };
        int32_t width { 0 };
    };
    // Reads the chunk's items, one per entry of `count`, into `read`.
    template<typename Read> int ReadSubChunk(CResData* res, char const* name, uint32_t count, Read&& read);
    // The entry's picture in column `column` at cell (i, j) of the layout.
    void DrawSymbol(uint32_t entry, uint32_t column, int32_t i, int32_t j);
    void Reset();

    uint32_t m_columns { 0 };
    uint32_t m_playerPositionCount { 0 };
    std::vector<std::vector<Position>> m_symbolPositions;
    std::vector<Size> m_symbolSizes;
    std::vector<Position> m_playerPositions;
    std::pair<int32_t, int32_t> m_spaces { 0, 0 };
    int32_t m_canvasId { 0 };
    int32_t m_orientation { 0 };
    CDialog* m_dialog { nullptr };
    std::string m_bitmapName;
    BitmapClip const* m_symbolsBitmap { nullptr }; // the resources', valid until their Free
    ManagedBitmap m_canvasBitmap;
    ManagedBitmap m_background;
    bool m_created { false };
};
