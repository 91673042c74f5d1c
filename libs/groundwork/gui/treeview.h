#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/selectionbar.h"
#include "groundwork/gui/sortcomparison.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CButton;
class CFont;
class SliderEx;

// A tree list: items in rows, each with children shown and hidden by an
// expand button in front of its row. Items sit on levels (level 1 under the
// invisible root, level 2 below, ...); each level has its own indentation
// and columns, and its sort settings order the children of its items (level
// 1 keeps the order of adding). Every cell is a control: the caller's, a
// static text or a clickable button the tree makes. Cells, expand buttons
// and the vertical scroll bar are not in the window's control list: the
// tree lays them out, shows the rows in view, draws them and offers them
// every message first.
//
// Notifications (tree id, messaging-system id): 15 selection changed (not for
// the first selection of a tree without one), 16 click on the selected item,
// 30 such a click within 300 ms. Scrolling sends nothing. Expand buttons and
// clickable items take ids from tree id × 256 on.
//
// Items are found through a set. Adding to a level that is in order places
// the item among its siblings by a binary search, as the exchange passes of
// a full sort would; a cell's text changed directly on its control (not
// through SetSubItem) is ordered by the next SortItems of its parent. Layout,
// drawing and messages touch the rows in view (and hidden cells of the
// caller's own, which may still react).
class TreeView : public CControlBase {
public:
    using CControlBase::Create;

    class Column {
    public:
        virtual ~Column() = default;
        int32_t width { -1 };
    };

    class Level {
    public:
        virtual ~Level() = default;
        int indent { 0 };
        bool ascending { false };
        int sortColumn { -1 };
        SortCompareFunc compare { nullptr };
        // Not owned (the tree owns every level).
        Level* childLevel { nullptr };
        std::vector<Column*> columns;
    };

    class Item {
    public:
        virtual ~Item();
        // Cell k belongs to column k of the item's level; null is empty.
        std::vector<CControlBase*> cells;
        std::vector<Item*> m_children;
        Level* level { nullptr };
        bool expanded { false };
        std::unique_ptr<CButton> expandButton;
        Item* parent { nullptr };

    private:
        friend class TreeView;
        // Rows below the item while it is expanded.
        int32_t below { 0 };
        // The layout pass that last showed the item (0: hidden).
        uint64_t shownIn { 0 };
        // The children are in the order of the level's settings, in sorted
        // runs from the last child that compares equal to all on.
        bool childrenSorted { true };
        size_t runStart { 0 };
    };

    TreeView();
    ~TreeView() override;

    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t SetParent(int32_t id, CWindowBase* window) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    void Invalidate() override;

    // 0 (logged) for an item height below 1.
    int32_t Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t itemHeight, int32_t scrollBarWidth,
        int32_t scrollBarButtonSize, int32_t flags);
    // Null parent: below the root level. Null when the parent is no level of
    // this tree or has a child level already.
    Level const* CreateLevel(Level const* parent, int indent);
    bool CreateColumn(Level const* level, int width);
    // The clips are not owned; buttons made afterwards use them.
    void SetExpandButtonInfo(int width, int height, int xOffset, int yOffset, BitmapClip const* collapsedNormal,
        BitmapClip const* collapsedHighlight, BitmapClip const* expandedNormal, BitmapClip const* expandedHighlight,
        int32_t flags);
    void SetFirstSelectionBitmap(BitmapClip const* left, BitmapClip const* middle, BitmapClip const* right);
    void SetLastSelectionBitmap(BitmapClip const* left, BitmapClip const* middle, BitmapClip const* right);
    // The settings of a level order the children of its items. Does not sort.
    bool SetLevelSort(Level const* level, int column, SortCompareFunc compare, bool ascending);

    // Null parent: level 1. Null for a null control, a parent not in the
    // tree, or a parent level without child level.
    Item const* AddItem(Item const* parent, CControlBase* control, bool expanded);
    // A text cell as wide as column 0 of the new item's level; null (logged,
    // no cell made) when that level has no column.
    Item const* AddItem(Item const* parent, bool expanded, char const* text, CFont* font, int32_t flags);
    // The same with a button as cell; a double click on it toggles the item.
    Item const* AddClickableItem(Item const* parent, bool expanded, char const* text, CFont* font, int32_t flags);
    bool SetSubItem(Item const* item, int column, CControlBase* control);
    bool SetSubItem(Item const* item, int column, char const* text);
    bool GetSubItem(Item const* item, int column, CControlBase** out) const;
    // Removes the item and its subtree; the pointer becomes null. A removed
    // selection passes to its parent (none on level 1).
    void RemoveItem(Item*& item);
    void RemoveAllItems();
    [[nodiscard]] Item const* GetItemParent(Item const* item) const;
    [[nodiscard]] int GetNumChildItems(Item const* parent) const;
    [[nodiscard]] Item const* GetItemByIndex(int index, Item const* parent) const;
    [[nodiscard]] int32_t GetItemHeight() const { return m_itemHeight; }
    [[nodiscard]] Item const* GetSelection() const { return m_selection; }
    [[nodiscard]] int GetNumRows() const { return m_root.below; }
    [[nodiscard]] int GetNumVisibleRows() const { return m_visibleRows; }
    // Valid while the tree lives; null before Create.
    [[nodiscard]] SliderEx* GetSlider() const { return m_slider.get(); }

    bool SetSelection(Item const* item, bool scrollIntoView);
    void SelectNext(Item const* item, bool descend);
    void SelectPrev(Item const* item);
    void ExpandCurrentSelection();
    // Orders the item's children by its level's settings, then theirs in turn.
    void SortItems(Item const* item);

private:
    [[nodiscard]] Item* Find(Item const* item) const;
    [[nodiscard]] Level* FindLevel(Level const* level, bool withRoot) const;
    [[nodiscard]] bool IsShown(Item const* item) const;
    [[nodiscard]] int OrderOf(Item const* item) const;
    [[nodiscard]] int IndentOf(Item const* item) const;
    [[nodiscard]] bool IsMadeCell(CControlBase const* control) const;
    Item* Add(Item* parent, CControlBase* control, bool expanded);
    void PlaceAmongSiblings(Item& parent, Item* child);
    void SortChildren(Item& item);
    void SortTree(Item& item);
    // Sorts the children wherever their order is not known to hold.
    void SortPending(Item& item);
    // The walk to a row: each parent with the index of the child on the way.
    [[nodiscard]] std::vector<std::pair<Item*, size_t>> PathToRow(int row) const;
    void RemoveTree(Item* item);
    void SetExpanded(Item& item, bool expanded);
    void Toggle(Item& item);
    static void AdjustBelow(Item* node, int32_t delta);
    void HideItem(Item& item) const;
    void AdoptCell(Item const& item, CControlBase* cell);
    void DropCell(CControlBase* cell);
    void UpdateSlider();
    void UpdateControlPositions();
    void Layout(Item& item, int row);
    int32_t HandleMouse(intptr_t x, intptr_t y, intptr_t buttons);
    int32_t HandleKey(KeyboardEvent const* event);
    void FocusTree();
    template<typename Visit> bool VisitReactive(Visit visit) const;
    template<typename Visit> static bool VisitDepthFirst(Item const& from, Visit visit);
    void DrawSelectionBar(int row, int x0, int y);

    std::unique_ptr<SliderEx> m_slider;
    Item m_root;
    Level m_rootLevel;
    // The cells the tree made, owned; every other cell is the caller's.
    std::unordered_map<CControlBase*, std::unique_ptr<CControlBase>> m_madeCells;
    size_t m_foreignCells { 0 };
    int32_t m_itemHeight { 0 };
    int32_t m_scrollBarWidth { 20 };
    Item* m_selection { nullptr };
    int m_visibleRows { 0 };
    Tick m_lastClick;
    bool m_latch { false };
    std::vector<std::unique_ptr<Column>> m_columns;
    std::vector<std::unique_ptr<Level>> m_levels;
    // Every item but the root, owned, and the set the lookups go through.
    std::unordered_map<Item const*, std::unique_ptr<Item>> m_items;
    // Which item an expand button or a clickable cell belongs to.
    std::unordered_map<int32_t, Item*> m_expandIds;
    std::unordered_map<int32_t, Item*> m_clickIds;
    int32_t m_buttonWidth { 0 };
    int32_t m_buttonHeight { 0 };
    int32_t m_buttonX { 0 };
    int32_t m_buttonY { 0 };
    int32_t m_nextButtonId { 0 };
    BitmapClip const* m_collapsedNormal { nullptr };
    BitmapClip const* m_collapsedHighlight { nullptr };
    BitmapClip const* m_expandedNormal { nullptr };
    BitmapClip const* m_expandedHighlight { nullptr };
    int32_t m_buttonFlags { 0 };
    SelectionEnds m_lastEnds;
    SelectionEnds m_firstEnds;
    // The items the last layout showed, in row order, and its number.
    std::vector<Item*> m_shown;
    uint64_t m_layoutPass { 0 };
};
