#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/selectionbar.h"
#include "groundwork/gui/sortcomparison.h"
#include "groundwork/value/rect.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CButton;
class CFont;
class SliderEx;

// A multi-column list: rows of cells under a row of column header buttons,
// with a vertical scroll bar of its own. Every cell is a control: one the
// caller hands in (it stays the caller's) or a static text the list makes
// (and deletes). The cells, headers and bar are not in the window's
// control list: the list lays them out, shows the rows in view, hides the
// others, draws them and offers them every message first.
//
// A text cell the list makes is kept as its text and the style it was made
// with until a control is needed: when its row is drawn or asked about
// while in view, when GetSubItem hands it out or its user values are set,
// or when a host's own comparison sorts by it. A cell that has been handed
// out stays a control; the others become text again when their row leaves
// the view. Nothing a caller can see tells the two forms apart.
//
// Notifications (list id, messaging-system id): 3 highlighted row changed,
// 14 scrolled, 15 selection changed, 16 click on the selected row, 30 such a
// click within 300 ms of the last. The scroll bar has the list's id (its
// children id + 10000..10002), header k id + 20000 + k. Rows are indexes:
// adding keeps the selection and highlight, sorting moves the selection with
// its row.
//
// A header becomes clickable once its column has a comparison function
// (SetColumnSort): clicks sort ascending, then alternate. The direction is
// read back from the header's bitmaps.
//
// Work follows what changes: adding, scrolling and layout touch the rows
// entering or leaving the view; messages and cursor queries go to the rows
// in view (and to hidden cells of the caller's own, which may still react).
// A view with room for more rows than the list holds costs what its rows
// cost, not what its height would hold.
class ListView : public CControlBase {
public:
    using CControlBase::Create;
    using CControlBase::SetBitmap;

private:
    // One cell: empty, a caller's control, or a text cell the list made.
    struct Cell {
        // The caller's control; not owned, unless it is a control this list
        // made for another cell and handed out, which moved here with it.
        CControlBase* foreign { nullptr };
        std::unique_ptr<CControlBase> adopted;
        // The made text cell's control while it has one.
        std::unique_ptr<CControlBase> made;
        // The made text cell's text and style (kNoText: no made cell).
        std::string text;
        uint32_t style { kNoText };
        // Handed out: stays a control until it is replaced or removed.
        bool pinned { false };

        static constexpr uint32_t kNoText = UINT32_MAX;
        [[nodiscard]] bool IsMade() const { return style != kNoText; }
        [[nodiscard]] CControlBase* Control() const { return foreign ? foreign : made.get(); }
        [[nodiscard]] bool IsEmpty() const { return !foreign && !IsMade(); }
    };

    // A row's cells, the first few inside the row itself: a row of a
    // usual list then costs one allocation and one cache miss to reach.
    class CellRow {
    public:
        [[nodiscard]] size_t size() const { return m_size; }
        Cell& operator[](size_t k) { return k < kInline ? m_inline[k] : m_more[k - kInline]; }
        Cell const& operator[](size_t k) const { return k < kInline ? m_inline[k] : m_more[k - kInline]; }
        // Grows only: rows never lose cells.
        void resize(size_t n)
        {
            if (n <= m_size)
                return;
            if (n > kInline)
                m_more.resize(n - kInline);
            m_size = n;
        }

        template<typename Row, typename Value> class Iterator {
        public:
            Iterator(Row& row, size_t at)
                : m_row(&row)
                , m_at(at)
            {
            }
            Value& operator*() const { return (*m_row)[m_at]; }
            Iterator& operator++()
            {
                ++m_at;
                return *this;
            }
            bool operator!=(Iterator const& other) const { return m_at != other.m_at; }

        private:
            Row* m_row;
            size_t m_at;
        };
        Iterator<CellRow, Cell> begin() { return { *this, 0 }; }
        Iterator<CellRow, Cell> end() { return { *this, m_size }; }
        Iterator<CellRow const, Cell const> begin() const { return { *this, 0 }; }
        Iterator<CellRow const, Cell const> end() const { return { *this, m_size }; }

    private:
        static constexpr size_t kInline = 4;
        Cell m_inline[kInline];
        std::vector<Cell> m_more;
        size_t m_size { 0 };
    };

public:
    class Item {
    public:
        virtual ~Item() = default;
        uint32_t data { 0 };

    private:
        friend class ListView;
        // Entry k is the cell of column k; the sequence may be shorter than
        // the columns.
        CellRow cells;
        // The layout pass that last showed the row (0: hidden).
        uint64_t shownIn { 0 };
    };

    class Column {
    public:
        virtual ~Column();
        int32_t width { -1 };
        std::unique_ptr<CButton> header;
        // Normal, highlight, pressed each; not owned.
        BitmapClip const* normal[3] {};
        BitmapClip const* ascending[3] {};
        BitmapClip const* descending[3] {};
        CFont* font { nullptr };
        CFont* itemFont { nullptr };
        SortCompareFunc compare { nullptr };
        int secondaryColumn { -1 };
        SortCompareFunc secondaryCompare { nullptr };
        TRGBA itemColour { 0, 0, 0, 0 };
        CRect textArea;
    };

    ListView();
    ~ListView() override;

    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t SetParent(int32_t id, CWindowBase* window) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    void Invalidate() override;
    // XGUI_HIDDEN makes the list invisible, XGUI_RELEASED visible again.
    int32_t SetState(int32_t s) override;
    bool GetCurrentCursor(int x, int y, std::string& name) override;

    // A negative header height turns the headers off. 0 (logged) for an item
    // height below 1.
    int32_t Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t itemHeight, int32_t scrollBarWidth,
        int32_t scrollBarButtonSize, int headerHeight, int32_t flags);

    // The nine bitmaps (normal, ascending and descending sets, each normal,
    // highlight, pressed) are all required: false (logged) otherwise.
    bool AddColumn(char const* name, int width, int textX, int textY, int textWidth, int textHeight, TRGBA& textColour,
        BitmapClip const* normal, BitmapClip const* normalHighlight, BitmapClip const* normalPressed,
        BitmapClip const* ascending, BitmapClip const* ascendingHighlight, BitmapClip const* ascendingPressed,
        BitmapClip const* descending, BitmapClip const* descendingHighlight, BitmapClip const* descendingPressed,
        int32_t buttonFlags, CFont* headerFont, CFont* itemFont);
    bool SetColumnTextArea(int column, int32_t x, int32_t y, int32_t w, int32_t h);
    [[nodiscard]] CRect GetColumnTextArea(int column) const;
    [[nodiscard]] int32_t GetColumnWidth(int column) const;
    [[nodiscard]] int GetNumColumns() const { return static_cast<int>(m_columns.size()); }
    void SetColumnHeaderHeight(int height);
    void ShowColumnHeaders(bool show);
    // A bad column is logged and ignored (the colour and font then stay).
    void SetFontAndColorForItems(int32_t column, TRGBA const& colour, CFont const* font);
    void GetFontAndColorForItems(int32_t column, TRGBA& colour, CFont*& font) const;
    void SetColumnColor(TRGBA const& colour) { m_columnColour = colour; }
    void SetItemColor(TRGBA const& colour) { m_itemColour = colour; }
    [[nodiscard]] TRGBA GetColumnColor() const { return m_columnColour; }
    [[nodiscard]] TRGBA GetItemColor() const { return m_itemColour; }
    // Valid until Clear; null outside the columns.
    [[nodiscard]] CButton* GetColumnHeader(int column) const;

    // The new row's index, or -1. The control stays the caller's.
    int AddItem(CControlBase* control, CFont* font);
    // A text row (-1 without columns), the cell made and owned by the list.
    int AddItem(char const* text, TRGBA& colour, CFont* font, int32_t flags);
    int AddItem(char const* text, CFont* font, int32_t flags);
    // With applyStyle the control takes the list's colour, the column's item
    // font and the list's overflow mode. A made cell it replaces is deleted.
    bool SetSubItem(int row, int column, CControlBase* control, bool applyStyle);
    bool SetSubItem(int row, int column, char const* text, TRGBA& colour, CFont* font);
    bool SetSubItem(int row, int column, char const* text);
    bool GetSubItem(int row, int column, CControlBase** out) const;
    [[nodiscard]] uint32_t GetSubItemData(int row, int column) const;
    void SetSubItemData(int row, int column, uint32_t value);
    [[nodiscard]] std::string GetSubItemStrData(int row, int column) const;
    void SetSubItemStrData(int row, int column, std::string const& value);
    [[nodiscard]] uint32_t GetItemData(int row) const;
    void SetItemData(int row, uint32_t value);
    [[nodiscard]] int GetNumItems() const { return static_cast<int>(m_items.size()); }
    [[nodiscard]] int GetNumVisibleItems() const { return m_visibleCount; }
    [[nodiscard]] int32_t GetItemHeight() const { return m_itemHeight; }
    [[nodiscard]] int32_t GetSliderWidth() const { return m_scrollBarWidth; }
    [[nodiscard]] int IndexOf(Item const* item) const;
    // Deletes the rows and the made cells; columns, highlight and sort stay.
    void RemoveAllItems();
    // RemoveAllItems, then the columns and their headers.
    void Clear();

    [[nodiscard]] int GetSelection() const { return m_selection; }
    [[nodiscard]] int GetHighlight() const { return m_highlight; }
    bool SetSelection(int row, bool scrollIntoView);
    void ClearSelection();
    void ClearHighlight();
    bool SetHighlight(int row);
    void HighlightOnOff(bool on) { m_highlightOn = on; }
    void KeylistenerOnOff(bool on) { m_keyListenerOn = on; }
    [[nodiscard]] int GetScrollPos() const;
    void SetScrollPos(int value);
    // While off, rows added are not laid out; switching it on lays out once.
    void EnableUpdateSlider(bool on);
    void SetFirstSelectionBitmap(BitmapClip const* left, BitmapClip const* middle, BitmapClip const* right);
    void SetLastSelectionBitmap(BitmapClip const* left, BitmapClip const* middle, BitmapClip const* right);
    void SetVisible(bool visible) { m_visible = visible; }
    // Valid while the list lives; null before Create.
    [[nodiscard]] SliderEx* GetSlider() const { return m_slider.get(); }

    // Sorting: the column becomes clickable with a comparison (disabled
    // without). Does not sort.
    void SetColumnSort(int column, SortCompareFunc compare, int secondaryColumn, SortCompareFunc secondaryCompare);
    bool SetColumnSorting(int column, bool ascending);
    // Sorts by the sorted column in the direction its header shows; the
    // selection follows its row (15 when its index changed).
    void SortItems();
    [[nodiscard]] int GetSortedColumn() const { return m_sortedIndex; }

private:
    // How a made text cell was made: what it needs to become a control.
    struct TextStyle {
        uint32_t flags { 0 };
        int32_t width { 0 };
        int32_t height { 0 };
        int32_t areaX { 0 };
        int32_t areaY { 0 };
        int32_t areaWidth { 0 };
        CFont* font { nullptr };
        TRGBA colour { 0, 0, 0, 0 };
        TextOverflow overflow { TEXT_OVERFLOW_NONE };
        bool operator==(TextStyle const& other) const = default;
    };

    [[nodiscard]] Item* GetItemAt(int row) const;
    // The rows both in view and held: indexes begin to end (exclusive), the
    // view starting at row `first` (the scroll position). A view may have
    // room for 2^31 rows of one pixel while holding a few: layout, drawing
    // and messages walk these rows only.
    struct RowsInView {
        int first;
        int begin;
        int end;
    };
    [[nodiscard]] RowsInView ViewRows() const;
    [[nodiscard]] int HeaderOffset() const { return m_showHeaders ? m_headerHeight : 0; }
    void UpdateColumnHeaders();
    void UpdateSlider();
    void UpdateControlPositions();
    // Where the cells of the row at place r in view go.
    void PlaceRow(Item& item, int r);
    void HideRow(Item& item);
    [[nodiscard]] TextStyle CellStyle(Column const& column, uint32_t flags, CFont* font, TRGBA const& colour) const;
    // A made text cell with the column's style of the moment.
    void SetTextCell(Item& item, size_t column, char const* text, TextStyle const& style);
    // Drops what the cell holds: a made control is deleted, a caller's kept.
    void DropCell(Cell& cell);
    // The cell's control, made from its text when it has none yet. A made
    // cell in a row in view is placed there; elsewhere it is hidden.
    CControlBase* MakeControl(int row, size_t column);
    // Hands the cell out: it stays a control from now on.
    CControlBase* PinCell(int row, size_t column);
    // Takes a handed-out made control from the cell that made it; null for
    // any other control.
    std::unique_ptr<CControlBase> TakeHandedOut(CControlBase* control);
    class SortView;
    // Every text cell of the rows in view becomes a control.
    void MakeViewControls();
    void InvalidateRows();
    void ShowSet(Column& column, BitmapClip const* const (&set)[3]) const;
    void SortItems(
        int column, SortCompareFunc compare, int secondaryColumn, SortCompareFunc secondaryCompare, bool ascending);
    void HeaderClick(int column);
    int32_t HandleMouse(intptr_t x, intptr_t y, intptr_t buttons);
    int32_t HandleKey(KeyboardEvent const* event);
    // The row held under the point at y; -1 for none.
    [[nodiscard]] int RowAt(intptr_t y) const;
    void FocusList();
    // Calls `visit` with each cell that can react, rows in order and columns
    // within a row, until it returns true.
    template<typename Visit> bool VisitReactiveCells(Visit visit) const;
    void DrawSelectionBar(int row, int first, int x0, int y, int barWidth);

    std::unique_ptr<SliderEx> m_slider;
    std::vector<std::unique_ptr<Item>> m_items;
    std::vector<std::unique_ptr<Column>> m_columns;
    // The styles of the made text cells, each once in a row.
    std::vector<TextStyle> m_textStyles;
    // How many cells of the rows are the caller's.
    size_t m_foreignCells { 0 };
    // The made controls handed out (GetSubItem and the like): only these can
    // come back through SetSubItem into another cell.
    std::unordered_set<CControlBase const*> m_handedOut;
    int32_t m_itemHeight { 0 };
    int32_t m_scrollBarWidth { 20 };
    int m_selection { -1 };
    int m_highlight { -1 };
    int m_visibleCount { 0 };
    bool m_showHeaders { true };
    int m_headerHeight { 0 };
    Column* m_sortedColumn { nullptr };
    int m_sortedIndex { -1 };
    Tick m_lastClick;
    bool m_latch { false };
    bool m_sliderUpdates { true };
    SelectionEnds m_lastEnds;
    SelectionEnds m_firstEnds;
    bool m_visible { false };
    TRGBA m_itemColour { 0, 0, 0, 255 };
    TRGBA m_columnColour { 0, 0, 0, 255 };
    bool m_highlightOn { false };
    bool m_keyListenerOn { true };
    // The rows the last layout showed, and that layout's number.
    std::vector<Item*> m_shown;
    uint64_t m_layoutPass { 0 };
    // Rows in view hold text cells that are no controls yet.
    bool m_viewHasText { false };
};
