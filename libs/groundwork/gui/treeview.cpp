/*
 * Shows a tree of items as rows of cells in columns, scrolled by whole rows. Levels hang in a
 * chain below the root level and give the items on them their indent and columns, and their
 * children a sort order. Each item keeps in below the number of rows it shows when expanded, so a
 * row is found without walking the whole tree. A change updates these counts first, then
 * UpdateSlider sets the range, then UpdateControlPositions lays out the rows from the slider's
 * value. Messages go to the cells and buttons before the tree handles them. Levels must exist
 * before their items.
 */
#include "groundwork/gui/treeview.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/button.h"
#include "groundwork/gui/keyboardevent.h"
#include "groundwork/gui/rowsorter.h"
#include "groundwork/gui/rowunder.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/static.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/log/log.h"
#include "groundwork/render/bitmapclip.h"

#include <algorithm>
#include <climits>

namespace {

ox::log::Log const log("gui.control.treeview");

} // namespace

// Destroys the expand button, so it needs the full CButton type included above.
TreeView::Item::~Item() = default;

TreeView::TreeView()
{
    // The root is no row itself. It stays expanded so that its below count is the number of rows
    // in the whole view, and its level leads to that of the top items.
    m_root.expanded = true;
    m_root.level = &m_rootLevel;
    m_lastClick.Update();
}

TreeView::~TreeView()
{
    // Holders of raw pointers go before what they point to: the shown list and the selection
    // before the items, the items before their cells and levels, and the levels before the
    // columns.
    m_shown.clear();
    m_selection = nullptr;
    m_items.clear();
    m_madeCells.clear();
    m_levels.clear();
    m_columns.clear();
    m_slider.reset();
}

int32_t TreeView::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t itemHeight,
    int32_t scrollBarWidth, int32_t scrollBarButtonSize, int32_t flags)
{
    // The rows in view are the height divided by it.
    if (itemHeight < 1) {
        log.Error("TreeView::Create: Invalid item height(%d)", itemHeight);
        return 0;
    }
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_scrollBarWidth = scrollBarWidth;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    m_mouseArea.SetXYWH(x, y, w, h);
    m_hotkeyDown = 0;
    // Must be set before UpdateSlider, which divides the height by it.
    m_itemHeight = itemHeight;
    m_slider = std::make_unique<SliderEx>();
    // The slider has the tree's own id, which is the id that message 14 is checked against.
    m_slider->Create(id, x + w - scrollBarWidth, y, scrollBarWidth, h, scrollBarButtonSize, 0);
    m_slider->SetCntrlMessagingSystem(id);
    m_slider->SetParent(m_parentId, m_window);
    UpdateSlider();
    m_slider->SetValue(0);
    // Expand buttons and clickable cells take their ids from this counter: a tree with id 12
    // starts at 3072. The product is taken unsigned so that a large id wraps instead of
    // overflowing.
    m_nextButtonId = static_cast<int32_t>(static_cast<uint32_t>(id) * 256u);
    m_firstEnds = {};
    m_lastEnds = {};
    return 1;
}

// Structure.

TreeView::Level* TreeView::FindLevel(Level const* level, bool withRoot) const
{
    // The caller's pointer is looked up among the tree's own levels before it is used for writing;
    // an unknown one gives null. The root level is returned just to callers that ask for it.
    if (!level)
        return nullptr;
    if (level == &m_rootLevel)
        return withRoot ? const_cast<Level*>(&m_rootLevel) : nullptr;
    for (auto const& own : m_levels)
        if (own.get() == level)
            return own.get();
    return nullptr;
}

TreeView::Level const* TreeView::CreateLevel(Level const* parent, int indent)
{
    // Null means the root level. A level takes a single child level, so a second one for the same
    // parent is refused.
    Level* const owner = FindLevel(parent ? parent : &m_rootLevel, true);
    if (!owner || owner->childLevel)
        return nullptr;
    auto level = std::make_unique<Level>();
    level->indent = indent;
    owner->childLevel = level.get();
    m_levels.push_back(std::move(level));
    return owner->childLevel;
}

bool TreeView::CreateColumn(Level const* level, int width)
{
    // The root level is refused here, as it has no rows to put columns in.
    Level* const owner = FindLevel(level, false);
    if (!owner)
        return false;
    auto column = std::make_unique<Column>();
    column->width = width;
    owner->columns.push_back(column.get());
    m_columns.push_back(std::move(column));
    return true;
}

void TreeView::SetExpandButtonInfo(int width, int height, int xOffset, int yOffset, BitmapClip const* collapsedNormal,
    BitmapClip const* collapsedHighlight, BitmapClip const* expandedNormal, BitmapClip const* expandedHighlight,
    int32_t flags)
{
    // Size and flags go into buttons made after this call, while the offsets and bitmaps are read
    // at each layout and so reach existing buttons too.
    m_buttonWidth = width;
    m_buttonHeight = height;
    m_buttonX = xOffset;
    m_buttonY = yOffset;
    m_collapsedNormal = collapsedNormal;
    m_collapsedHighlight = collapsedHighlight;
    m_expandedNormal = expandedNormal;
    m_expandedHighlight = expandedHighlight;
    m_buttonFlags = flags;
}

void TreeView::SetFirstSelectionBitmap(BitmapClip const* left, BitmapClip const* middle, BitmapClip const* right)
{
    m_firstEnds = { left, middle, right };
}

void TreeView::SetLastSelectionBitmap(BitmapClip const* left, BitmapClip const* middle, BitmapClip const* right)
{
    m_lastEnds = { left, middle, right };
}

bool TreeView::SetLevelSort(Level const* level, int column, SortCompareFunc compare, bool ascending)
{
    Level* const owner = FindLevel(level, false);
    if (!owner)
        return false;
    // The order applies to the children of the items on this level, and the column counts in the
    // children's cells. Nothing is moved yet: the children are marked unsorted, and a later add,
    // removal or SortItems sorts them.
    owner->sortColumn = column;
    owner->compare = compare;
    owner->ascending = ascending;
    for (auto const& entry : m_items)
        if (entry.second->level == owner)
            entry.second->childrenSorted = false;
    return true;
}

// Items.

TreeView::Item* TreeView::Find(Item const* item) const
{
    // The pointer serves as a key and is not dereferenced, so null or an item no longer in the
    // tree gives null.
    auto const found = m_items.find(item);
    return found == m_items.end() ? nullptr : found->second.get();
}

bool TreeView::IsMadeCell(CControlBase const* control) const
{
    return m_madeCells.count(const_cast<CControlBase*>(control)) != 0;
}

// Takes a cell into the tree's books. A cell the tree did not make belongs to the caller and is
// counted, because VisitReactive walks the whole tree while there is one. The cell is hidden
// unless its item is in the current layout.
void TreeView::AdoptCell(Item const& item, CControlBase* cell)
{
    if (!IsMadeCell(cell))
        ++m_foreignCells;
    if (item.shownIn == 0 || item.shownIn != m_layoutPass)
        cell->SetState(XGUI_HIDDEN);
}

// Destroys a cell the tree made. A caller's cell is just uncounted and stays the caller's to
// delete.
void TreeView::DropCell(CControlBase* cell)
{
    auto const made = m_madeCells.find(cell);
    if (made != m_madeCells.end()) {
        m_madeCells.erase(made);
        return;
    }
    if (m_foreignCells > 0)
        --m_foreignCells;
}

// Carries a change in the number of rows up the tree. A collapsed node takes the change but shows
// none of it, so the climb stops there: a child added to a collapsed top item raises that item's
// count to 1 and leaves the root's alone until the item is expanded.
void TreeView::AdjustBelow(Item* node, int32_t delta)
{
    for (;;) {
        node->below += delta;
        if (!node->expanded || !node->parent)
            return;
        node = node->parent;
    }
}

TreeView::Item const* TreeView::AddItem(Item const* parent, CControlBase* control, bool expanded)
{
    if (!control)
        return nullptr;
    // A null parent means the root. A parent whose level has no child level cannot take children.
    Item* const owner = parent ? Find(parent) : &m_root;
    if (!owner || !owner->level || !owner->level->childLevel)
        return nullptr;
    control->SetTextColor(m_textColour);
    control->SetFont(m_font, nullptr);
    return Add(owner, control, expanded);
}

TreeView::Item* TreeView::Add(Item* parent, CControlBase* control, bool expanded)
{
    // Without a window yet, the later SetParent call passes it on to all items.
    if (m_window)
        control->SetParent(m_parentId, m_window);
    auto item = std::make_unique<Item>();
    Item* const added = item.get();
    added->expanded = expanded;
    added->level = parent->level->childLevel;
    added->cells.push_back(control);
    added->parent = parent;
    added->expandButton = std::make_unique<CButton>();
    CButton& button = *added->expandButton;
    button.Create(m_nextButtonId, "", 0, 0, m_buttonWidth, m_buttonHeight, XKEY_NONE, m_buttonFlags);
    // Message 2 carries the button's id, and this map leads from it back to the item.
    m_expandIds[m_nextButtonId] = added;
    m_nextButtonId = static_cast<int32_t>(static_cast<uint32_t>(m_nextButtonId) + 1u);
    button.SetFont(m_font, nullptr);
    button.SetTextColor(m_textColour);
    button.SetCntrlMessagingSystem(m_id);
    if (m_window)
        button.SetParent(m_parentId, m_window);
    // Layout shows the button once the item is in view and has children.
    button.SetState(XGUI_HIDDEN);
    AdoptCell(*added, control);
    m_items.emplace(added, std::move(item));
    PlaceAmongSiblings(*parent, added);
    // The order matters: the slider's range comes from the count, and the layout starts from the
    // slider's value.
    AdjustBelow(parent, 1);
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
    return added;
}

// Puts a new child where a full sort would leave it, without sorting again. Children of the root
// keep the order in which they were added.
void TreeView::PlaceAmongSiblings(Item& parent, Item* child)
{
    std::vector<Item*>& siblings = parent.m_children;
    Level const* settings = parent.level;
    bool const sorts = &parent != &m_root && settings && settings->compare && settings->sortColumn >= 0;
    if (!sorts) {
        siblings.push_back(child);
        return;
    }
    // With a sort still due there is no order to insert into, so the child is appended and the
    // waiting sorts are done, here and below.
    if (!parent.childrenSorted) {
        siblings.push_back(child);
        SortPending(parent);
        return;
    }
    size_t const column = static_cast<size_t>(settings->sortColumn);
    SortCompareFunc const compare = settings->compare;
    // A child that compares equal to every child stays last, and later ones
    // are ordered after it.
    if (child->cells.size() <= column || ComparesEqualToAll(compare, child->cells[column])) {
        siblings.push_back(child);
        // Such a child divides the list, and runStart marks where the sorted run after it begins.
        // With a, c and then X equal to all, runStart is 3; a later b goes behind X and not
        // between a and c.
        parent.runStart = siblings.size();
        return;
    }
    CControlBase* const cell = child->cells[column];
    int const direction = settings->ascending ? 1 : -1;
    // The exchange passes carry the new child back past every sibling of
    // its run that sorts after it.
    auto const first = siblings.begin() + static_cast<ptrdiff_t>(std::min(parent.runStart, siblings.size()));
    // Goes before the first sibling that sorts after it, so equal ones keep their order of
    // arrival: 20 added to 10, 20, 20, 30 lands before 30. Siblings from runStart on all have a
    // cell in this column, as one without would have ended the run.
    auto const place = std::upper_bound(first, siblings.end(), cell,
        [&](CControlBase* key, Item const* sibling) { return direction * compare(sibling->cells[column], key) > 0; });
    siblings.insert(place, child);
}

void TreeView::SortChildren(Item& item)
{
    Level const* settings = item.level;
    // Set even when there is nothing to sort by, so that the sort no longer counts as due.
    item.childrenSorted = true;
    item.runStart = 0;
    if (&item == &m_root || !settings || !settings->compare || settings->sortColumn < 0)
        return;
    std::vector<std::vector<CControlBase*> const*> rows;
    rows.reserve(item.m_children.size());
    for (Item const* child : item.m_children)
        rows.push_back(&child->cells);
    RowSortSpec spec;
    spec.column = settings->sortColumn;
    spec.compare = settings->compare;
    spec.columnCount = INT_MAX;
    spec.ascending = settings->ascending;
    std::vector<uint32_t> const order = SortRowOrder(rows, spec);
    std::vector<Item*> sorted;
    sorted.reserve(order.size());
    // The result lists old positions: the order 2, 0, 1 puts the third child first.
    for (uint32_t index : order)
        sorted.push_back(item.m_children[index]);
    item.m_children.swap(sorted);
    size_t const column = static_cast<size_t>(settings->sortColumn);
    // Looks from the back for the last child that divides the list. Found at index 2, it makes
    // runStart 3; with none, runStart stays 0 and the whole list is one run.
    for (size_t i = item.m_children.size(); i-- > 0;) {
        std::vector<CControlBase*> const& cells = item.m_children[i]->cells;
        if (cells.size() <= column || ComparesEqualToAll(settings->compare, cells[column])) {
            item.runStart = i + 1;
            break;
        }
    }
}

// Sorts the whole subtree whether due or not, whereas SortPending sorts just the nodes marked
// unsorted but still visits all of them.
void TreeView::SortTree(Item& item)
{
    SortChildren(item);
    for (Item* child : item.m_children)
        SortTree(*child);
}

void TreeView::SortPending(Item& item)
{
    if (!item.childrenSorted)
        SortChildren(item);
    for (Item* child : item.m_children)
        SortPending(*child);
}

void TreeView::SortItems(Item const* item)
{
    Item* const found = Find(item);
    if (!found)
        return;
    // Sorting changes no row count, so the slider keeps its range and only the rows are laid out
    // again. Null is not taken as the root here: it sorts nothing.
    SortTree(*found);
    UpdateControlPositions();
    Invalidate();
}

TreeView::Item const* TreeView::AddItem(Item const* parent, bool expanded, char const* text, CFont* font, int32_t)
{
    Item* const owner = parent ? Find(parent) : &m_root;
    if (!owner || !owner->level || !owner->level->childLevel)
        return nullptr;
    Level const& level = *owner->level->childLevel;
    // The new item sits one level below its parent, and the first column there gives the cell's
    // width.
    if (level.columns.empty() || !level.columns.front()) {
        log.Error("TreeView::AddItem: No column on the level of the item(%s)", text ? text : "");
        return nullptr;
    }
    auto cell = std::make_unique<CStatic>();
    cell->Create("", 0, 0, level.columns.front()->width, m_itemHeight, CNTRL_CENTERV);
    cell->SetText(text);
    CStatic* const control = cell.get();
    // Must be registered before Add, or AdoptCell would count the cell as the caller's.
    m_madeCells.emplace(control, std::move(cell));
    control->SetTextColor(m_textColour);
    control->SetFont(m_font, nullptr);
    Item* const added = Add(owner, control, expanded);
    // A font given for the item replaces the tree's font set above; null keeps the tree's.
    if (font)
        control->SetFont(font, nullptr);
    return added;
}

TreeView::Item const* TreeView::AddClickableItem(
    Item const* parent, bool expanded, char const* text, CFont* font, int32_t)
{
    Item* const owner = parent ? Find(parent) : &m_root;
    if (!owner || !owner->level || !owner->level->childLevel)
        return nullptr;
    Level const& level = *owner->level->childLevel;
    if (level.columns.empty() || !level.columns.front()) {
        log.Error("TreeView::AddClickableItem: No column on the level of the item(%s)", text ? text : "");
        return nullptr;
    }
    auto cell = std::make_unique<CButton>();
    // Shares the counter with the expand buttons, so the two do not collide: at 3072 the cell gets
    // 3072 and the button made in Add gets 3073.
    int32_t const id = m_nextButtonId;
    m_nextButtonId = static_cast<int32_t>(static_cast<uint32_t>(m_nextButtonId) + 1u);
    cell->Create(id, "", 0, 0, level.columns.front()->width, m_itemHeight, XKEY_NONE, CNTRL_CENTERV);
    cell->SetText(text);
    cell->SetCntrlMessagingSystem(m_id);
    cell->EnableMoveText(false);
    CButton* const control = cell.get();
    m_madeCells.emplace(control, std::move(cell));
    control->SetTextColor(m_textColour);
    control->SetFont(m_font, nullptr);
    Item* const added = Add(owner, control, expanded);
    // Message 30 with this id toggles and selects the item. The map can be filled only now, since
    // Add makes the item.
    m_clickIds[id] = added;
    if (font)
        control->SetFont(font, nullptr);
    return added;
}

bool TreeView::SetSubItem(Item const* item, int column, CControlBase* control)
{
    Item* const found = Find(item);
    if (!found || !found->level || !control)
        return false;
    if (column < 0 || size_t(column) >= found->level->columns.size())
        return log.Error("TreeView::SetSubItem: invalid subItemIndex(%d)", column);
    if (m_window)
        control->SetParent(m_parentId, m_window);
    control->SetTextColor(m_textColour);
    control->SetFont(m_font, nullptr);
    size_t const at = static_cast<size_t>(column);
    // Columns skipped over are filled with null: one cell and column 3 give four entries, the two
    // between empty. Users of the cells therefore check for null.
    if (found->cells.size() <= at)
        found->cells.resize(at + 1, nullptr);
    // A replaced cell is dropped. When the caller's same control is set again it is uncounted
    // first, because AdoptCell below counts it once more.
    if (CControlBase* old = found->cells[at]; old && old != control)
        DropCell(old);
    else if (old == control && !IsMadeCell(control) && m_foreignCells > 0)
        --m_foreignCells;
    found->cells[at] = control;
    AdoptCell(*found, control);
    // Its place among its siblings may have changed.
    found->parent->childrenSorted = false;
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
    return true;
}

bool TreeView::SetSubItem(Item const* item, int column, char const* text)
{
    Item* const found = Find(item);
    if (!found || !found->level)
        return false;
    int const count = static_cast<int>(found->level->columns.size());
    if (column < 0 || column >= count)
        return log.Error("TreeView::SetSubItem(): SubItemIndex out of range(%d), index(%d)", count, column);
    Column const* target = found->level->columns[size_t(column)];
    if (!target)
        return log.Error("TreeView::SetSubItem(): Column is NULL! (%d)", column);
    auto cell = std::make_unique<CStatic>();
    cell->Create("", 0, 0, target->width, m_itemHeight, CNTRL_CENTERV);
    cell->SetText(text);
    CStatic* const control = cell.get();
    // Registered first for the same reason as in AddItem. If the cell is then refused, erasing the
    // entry destroys it.
    m_madeCells.emplace(control, std::move(cell));
    if (!SetSubItem(found, column, control)) {
        m_madeCells.erase(control);
        return false;
    }
    return true;
}

bool TreeView::GetSubItem(Item const* item, int column, CControlBase** out) const
{
    Item const* found = Find(item);
    if (!found || !found->level)
        return false;
    // An unknown item leaves the result untouched; from here on every failure leaves it null. With
    // no result pointer the call just tells whether there is a cell.
    if (out)
        *out = nullptr;
    if (column < 0 || size_t(column) >= found->level->columns.size())
        return log.Error("TreeView::GetSubItem: invalid subItemIndex(%d)", column);
    if (size_t(column) >= found->cells.size() || !found->cells[size_t(column)])
        return false;
    if (out)
        *out = found->cells[size_t(column)];
    return true;
}

void TreeView::RemoveTree(Item* item)
{
    // Children go first. Each call takes its item out of this list, so the loop ends, and by then
    // the item counts as a single row.
    while (!item->m_children.empty())
        RemoveTree(item->m_children.back());
    Item* const parent = item->parent;
    for (CControlBase* cell : item->cells)
        if (cell)
            DropCell(cell);
    // Has to happen before the next layout, which hides the rows that dropped out of view and
    // would reach the cells destroyed above.
    m_shown.erase(std::remove(m_shown.begin(), m_shown.end(), item), m_shown.end());
    std::vector<Item*>& siblings = parent->m_children;
    auto const at = std::find(siblings.begin(), siblings.end(), item);
    size_t const index = static_cast<size_t>(at - siblings.begin());
    siblings.erase(at);
    AdjustBelow(parent, -1);
    // Taking out a child that compared equal to all joins two sorted runs.
    if (index + 1 == parent->runStart || !parent->childrenSorted)
        SortChildren(*parent);
    else if (index < parent->runStart)
        --parent->runStart;
    bool const wasSelected = m_selection == item;
    // The selection passes to the parent, and SetSelection then updates the slider and the layout.
    // A top item has no parent row, so nothing stays selected.
    if (wasSelected && parent != &m_root) {
        SetSelection(parent, true);
    } else {
        if (wasSelected)
            m_selection = nullptr;
        UpdateSlider();
        UpdateControlPositions();
        Invalidate();
    }
    if (item->expandButton)
        m_expandIds.erase(item->expandButton->GetID());
    // The item does not keep the id of its clickable cell, so the map is searched by value.
    for (auto entry = m_clickIds.begin(); entry != m_clickIds.end();)
        entry = entry->second == item ? m_clickIds.erase(entry) : std::next(entry);
    // Last, because the steps above still need the item's address and its button's id.
    m_items.erase(item);
}

void TreeView::RemoveItem(Item*& item)
{
    Item* const found = Find(item);
    if (!found)
        return;
    RemoveTree(found);
    item = nullptr;
}

void TreeView::RemoveAllItems()
{
    // The shown list, the id maps and the selection hold raw pointers to items, so they are
    // emptied together with them. Controls supplied by the caller are not deleted, and the id
    // counter runs on.
    m_shown.clear();
    m_root.m_children.clear();
    m_root.cells.clear();
    m_root.below = 0;
    m_root.runStart = 0;
    m_items.clear();
    m_madeCells.clear();
    m_expandIds.clear();
    m_clickIds.clear();
    m_foreignCells = 0;
    m_selection = nullptr;
}

TreeView::Item const* TreeView::GetItemParent(Item const* item) const
{
    Item const* found = Find(item);
    // The root is not handed out: a top item gives null, just as an unknown one does.
    if (!found || found->parent == &m_root)
        return nullptr;
    return found->parent;
}

int TreeView::GetNumChildItems(Item const* parent) const
{
    Item const* owner = parent ? Find(parent) : &m_root;
    return owner ? static_cast<int>(owner->m_children.size()) : 0;
}

TreeView::Item const* TreeView::GetItemByIndex(int index, Item const* parent) const
{
    Item const* owner = parent ? Find(parent) : &m_root;
    if (!owner || index < 0 || size_t(index) >= owner->m_children.size())
        return nullptr;
    return owner->m_children[size_t(index)];
}

// Rows.

bool TreeView::IsShown(Item const* item) const
{
    // Depends on the ancestors alone, not on the item's own state, and does not tell whether the
    // row is scrolled into view.
    for (Item const* node = item->parent; node && node != &m_root; node = node->parent)
        if (!node->expanded)
            return false;
    return true;
}

int TreeView::OrderOf(Item const* item) const
{
    // Each step up adds one row for the node and the full span of every sibling before it. With A
    // expanded over A1 and A2, and B after A, the rows are 0, 1, 2 and 3. The result holds only if
    // all ancestors are expanded.
    int row = -1;
    for (Item const* node = item; node != &m_root; node = node->parent) {
        row += 1;
        for (Item const* sibling : node->parent->m_children) {
            if (sibling == node)
                break;
            row += 1 + (sibling->expanded ? sibling->below : 0);
        }
    }
    return row;
}

int TreeView::IndentOf(Item const* item) const
{
    // A level's indent is relative to its parent level: 10 and then 15 put the second level at 25.
    int indent = 0;
    for (Item const* node = item; node && node != &m_root; node = node->parent)
        indent += node->level ? node->level->indent : 0;
    return indent;
}

void TreeView::SetExpanded(Item& item, bool expanded)
{
    // Without this check the rows would be added to or taken from the ancestors twice.
    if (item.expanded == expanded)
        return;
    item.expanded = expanded;
    // The item's own count does not depend on its state; just the ancestors gain or lose those
    // rows. Collapsing an item with 3 rows below takes 3 from its parent, and so on upwards.
    if (item.parent)
        AdjustBelow(item.parent, expanded ? item.below : -item.below);
}

void TreeView::Toggle(Item& item)
{
    SetExpanded(item, !item.expanded);
    UpdateSlider();
    UpdateControlPositions();
}

// Selection.

bool TreeView::SetSelection(Item const* item, bool scrollIntoView)
{
    Item* const found = Find(item);
    if (!found)
        return false;
    if (found == m_selection)
        return true;
    Item const* const old = m_selection;
    m_selection = found;
    // An item under a collapsed ancestor has no row to scroll to.
    if (scrollIntoView && m_slider && IsShown(found)) {
        int const row = OrderOf(found);
        int const value = m_slider->GetValue();
        // Scrolls no further than needed. A row above the view becomes the top one, and a row
        // below it the bottom one: with 5 visible rows from 0, row 7 sets the value to 3, which
        // shows 3 to 7. The sum is 64-bit so that it cannot overflow.
        if (row < value)
            m_slider->SetValue(row);
        else if (row >= int64_t { value } + m_visibleRows)
            m_slider->SetValue(row - m_visibleRows + 1);
    }
    // The first selection made here sends no notification, nor does selecting the selected item
    // again; a mouse press that selects an item always sends one.
    if (old)
        Notify(15);
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
    return true;
}

void TreeView::SelectNext(Item const* item, bool descend)
{
    Item const* const found = Find(item);
    if (!found)
        return;
    // Moves to the first child when allowed, else to the next sibling, else to the one after the
    // nearest ancestor that has one.
    if (descend && found->expanded && !found->m_children.empty()) {
        SetSelection(found->m_children.front(), true);
    } else {
        std::vector<Item*> const& siblings = found->parent->m_children;
        auto const at = std::find(siblings.begin(), siblings.end(), found);
        if (at == siblings.end() || std::next(at) == siblings.end()) {
            // The parent is searched without descending, otherwise the walk would go back into the
            // children it has just left. After the last item of the tree the selection stays.
            if (found->parent != &m_root)
                SelectNext(found->parent, false);
            return;
        }
        SetSelection(*std::next(at), true);
    }
    UpdateSlider();
    UpdateControlPositions();
}

void TreeView::SelectPrev(Item const* item)
{
    Item const* const found = Find(item);
    if (!found)
        return;
    std::vector<Item*> const& siblings = found->parent->m_children;
    auto const at = std::find(siblings.begin(), siblings.end(), found);
    if (at != siblings.begin() && at != siblings.end()) {
        Item const* previous = *std::prev(at);
        if (previous->expanded && !previous->m_children.empty())
            SetSelection(previous->m_children.back(), true);
        else
            SetSelection(previous, true);
    } else if (found->parent != &m_root) {
        // A first child goes up to its parent, and the first top item keeps the selection.
        SetSelection(found->parent, true);
    }
    UpdateSlider();
    UpdateControlPositions();
}

void TreeView::ExpandCurrentSelection()
{
    if (!m_selection)
        return;
    SetExpanded(*m_selection, true);
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
}

// Layout.

void TreeView::UpdateSlider()
{
    // The slider exists from Create on, so there is nothing to do before that.
    if (!m_slider)
        return;
    int const n = m_root.below;
    // A resource may give a height and a slider value near the ends of the
    // range: their sum and difference are taken in 64 bits.
    int64_t const value = m_slider->GetValue();
    m_visibleRows = GetHeight() / m_itemHeight;
    int const v = m_visibleRows;
    m_slider->SetRange(0, n - 1, n > v ? v : 0);
    // Pulls the view back when rows at the end are gone: 20 rows, 6 visible and a value of 17 give
    // 14, so no empty space is left below the last row.
    if (value + v > n)
        m_slider->SetValue(static_cast<double>(int64_t { n } - v));
    // The slider is shown or hidden only once there is a window; SetParent calls this again then.
    if (!m_window)
        return;
    // When all rows fit the slider is hidden and the view starts at the top. It also starts at the
    // top when the slider appears again.
    if (n <= v) {
        m_slider->SetState(XGUI_HIDDEN);
        m_slider->SetValue(0);
    } else if (m_slider->GetState() == XGUI_HIDDEN) {
        m_slider->SetState(XGUI_RELEASED);
        m_slider->SetValue(0);
    }
}

void TreeView::HideItem(Item& item) const
{
    // 0 marks an item as out of view, since layout passes count from 1.
    item.shownIn = 0;
    if (item.expandButton)
        item.expandButton->SetState(XGUI_HIDDEN);
    for (CControlBase* cell : item.cells)
        if (cell)
            cell->SetState(XGUI_HIDDEN);
}

// Places one item's button and cells in a row of the view, with 0 at the top, and shows them. An
// item without children gets no button.
void TreeView::Layout(Item& item, int row)
{
    int const indent = IndentOf(&item);
    int32_t const top = GetY() + m_itemHeight * row;
    if (CButton* button = item.expandButton.get()) {
        if (item.m_children.empty()) {
            button->SetState(XGUI_HIDDEN);
        } else {
            // Centred in the row before the offset is added: a row of 20 and a button of 12 put it
            // 4 pixels down.
            button->SetPos(GetX() + indent + m_buttonX, top + m_buttonY + (m_itemHeight - m_buttonHeight) / 2);
            if (item.expanded)
                button->SetBitmap(m_expandedNormal, m_expandedNormal, m_expandedHighlight, m_expandedHighlight);
            else
                button->SetBitmap(m_collapsedNormal, m_collapsedNormal, m_collapsedHighlight, m_collapsedHighlight);
            button->SetState(XGUI_RELEASED);
        }
    }
    int32_t left = GetX() + indent;
    // Cells beyond the level's columns are not placed, and Draw stops at the same limit.
    size_t const cells = std::min(item.cells.size(), item.level ? item.level->columns.size() : 0);
    for (size_t k = 0; k < cells; ++k) {
        if (CControlBase* cell = item.cells[k]) {
            cell->SetPos(left, top);
            cell->SetState(XGUI_RELEASED);
        }
        // Moves on for an empty cell as well, so later columns stay aligned.
        left += item.level->columns[k] ? item.level->columns[k]->width : 0;
    }
}

// Finds a row by skipping whole subtrees with their counts. The result is the way down from the
// root as pairs of parent and child index, and is empty for a row out of range. With A expanded
// over A1 and A2, row 2 gives (root, 0), (A, 1).
std::vector<std::pair<TreeView::Item*, size_t>> TreeView::PathToRow(int row) const
{
    std::vector<std::pair<Item*, size_t>> path;
    if (row < 0 || row >= m_root.below)
        return path;
    Item* node = const_cast<Item*>(&m_root);
    for (;;) {
        bool descended = false;
        for (size_t i = 0; i < node->m_children.size(); ++i) {
            Item* child = node->m_children[i];
            path.emplace_back(node, i);
            if (row == 0)
                return path;
            int const span = 1 + (child->expanded ? child->below : 0);
            if (row < span) {
                // One is taken off for the child's own row; its pair stays on the path as the step
                // down.
                row -= 1;
                node = child;
                descended = true;
                break;
            }
            path.pop_back();
            row -= span;
        }
        // If no child holds the row, the empty path ends a loop that would otherwise repeat on the
        // same node.
        if (!descended) {
            path.clear();
            return path;
        }
    }
}

void TreeView::UpdateControlPositions()
{
    if (!m_slider)
        return;
    // Each layout has its own number, and an item in view carries it in shownIn. This tells rows
    // that stay from rows that drop out without clearing marks first.
    uint64_t const pass = ++m_layoutPass;
    int const first = m_slider->GetValue();
    // Room for the rows that are shown: those from the first on, no more
    // than fit. A view may have room for 2^31 rows of one pixel while the
    // tree holds a few.
    int64_t const rows
        = std::min<int64_t>(std::max(m_visibleRows, 0), std::max<int64_t>(int64_t { m_root.below } - first, 0));
    std::vector<Item*> shown;
    shown.reserve(size_t(rows));
    std::vector<std::pair<Item*, size_t>> path = PathToRow(first);
    for (int r = 0; r < m_visibleRows && !path.empty(); ++r) {
        Item* item = path.back().first->m_children[path.back().second];
        item->shownIn = pass;
        shown.push_back(item);
        Layout(*item, r);
        // The path moves on in row order: into the first child of an expanded item, else to the
        // next sibling, leaving each level whose children are used up.
        if (item->expanded && !item->m_children.empty()) {
            path.emplace_back(item, 0);
            continue;
        }
        while (!path.empty() && ++path.back().second >= path.back().first->m_children.size())
            path.pop_back();
    }
    // Just the rows of the last layout can still be showing, so the rest of the tree need not be
    // visited.
    for (Item* item : m_shown)
        if (item->shownIn != pass)
            HideItem(*item);
    m_shown.swap(shown);
}

// Virtual operations.

int32_t TreeView::SetPos(int32_t x, int32_t y)
{
    // Taken before the base changes the position. The slider moves by the difference, while the
    // rows are placed afresh below.
    int32_t const dx = x - GetX();
    int32_t const dy = y - GetY();
    CControlBase::SetPos(x, y);
    if (m_slider)
        m_slider->SetPos(m_slider->GetX() + dx, m_slider->GetY() + dy);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    UpdateControlPositions();
    return 1;
}

int32_t TreeView::SetSize(int32_t w, int32_t h)
{
    CControlBase::SetSize(w, h);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    return 1;
}

template<typename Visit> bool TreeView::VisitDepthFirst(Item const& from, Visit visit)
{
    // Visits a parent before its children. A visit that returns true ends the whole walk.
    for (Item* child : from.m_children) {
        if (visit(*child))
            return true;
        if (VisitDepthFirst(*child, visit))
            return true;
    }
    return false;
}

int32_t TreeView::SetParent(int32_t id, CWindowBase* window)
{
    CControlBase::SetParent(id, window);
    // Covers all items, not just those in view, since rows scrolled in later need the window too.
    VisitDepthFirst(m_root, [&](Item& item) {
        for (CControlBase* cell : item.cells)
            if (cell)
                cell->SetParent(id, window);
        if (item.expandButton)
            item.expandButton->SetParent(id, window);
        return false;
    });
    if (m_slider)
        m_slider->SetParent(id, window);
    // The slider can be shown or hidden now that the window is known.
    UpdateSlider();
    return 1;
}

void TreeView::Invalidate()
{
    CControlBase::Invalidate();
    if (m_slider)
        m_slider->Invalidate();
}

void TreeView::FocusTree()
{
    if (m_window)
        m_window->SetFocus(this);
}

// Offers a message as the depth-first walk does: each item's cells (their
// answers do not count), then its expand button, whose 0 ends the walk.
template<typename Visit> bool TreeView::VisitReactive(Visit visit) const
{
    auto offer = [&](Item& item) {
        // An item counts as shown if it carries the number of the latest layout; before the first
        // layout none does.
        bool const shown = item.shownIn == m_layoutPass && m_layoutPass != 0;
        for (CControlBase* cell : item.cells)
            if (cell && (shown || cell->GetState() != XGUI_HIDDEN || !IsMadeCell(cell)))
                visit(cell);
        return item.expandButton && (shown || item.expandButton->GetState() != XGUI_HIDDEN)
            && visit(item.expandButton.get());
    };
    if (m_foreignCells == 0) {
        // Hidden made cells and hidden buttons never react. A button's
        // notification may lay the rows out again meanwhile.
        std::vector<Item*> const shown = m_shown;
        for (Item* item : shown)
            if (offer(*item))
                return true;
        return false;
    }
    // A caller's control is offered messages even while hidden, so a single one makes the walk
    // cover the whole tree.
    return VisitDepthFirst(m_root, offer);
}

int32_t TreeView::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p)
{
    CControlBase::GuiMsgHandler(msg, a, b, c, p);
    if (m_state == XGUI_DISABLED || !m_slider)
        return 1;
    // A control that answers 0 has used the message, and the tree then does nothing more with it.
    if (VisitReactive([&](CControlBase* control) { return control->GuiMsgHandler(msg, a, b, c, p) == 0; }))
        return 0;
    switch (msg) {
    case 8:
        return HandleMouse(a, b, c);
    case 0:
        return HandleKey(reinterpret_cast<KeyboardEvent const*>(c));
    case 1:
        if (b >= m_id + 10000 && b <= m_id + 10002) {
            FocusTree();
            m_slider->GuiMsgHandler(1, a, b, c, nullptr);
        }
        Invalidate();
        return 1;
    case 2: {
        FocusTree();
        m_slider->GuiMsgHandler(2, a, b, c, nullptr);
        auto const found = m_expandIds.find(static_cast<int32_t>(b));
        if (found != m_expandIds.end()) {
            Item* item = found->second;
            Toggle(*item);
            SetSelection(item, true);
            // SetSelection returns early when the item is already selected, and Toggle does not
            // redraw, so the redraw is asked for here.
            Invalidate();
        }
        return 1;
    }
    case 14:
        if (b == m_id) {
            FocusTree();
            // The layout reads the slider's value afresh, which moves the rows to the new scroll
            // position.
            if (m_slider->GetValue() >= 0) {
                UpdateControlPositions();
                Invalidate();
            }
        }
        return 1;
    case 29:
        m_slider->GuiMsgHandler(29, a, b, c, nullptr);
        return 1;
    case 30: {
        FocusTree();
        m_slider->GuiMsgHandler(30, a, b, c, nullptr);
        auto const found = m_clickIds.find(static_cast<int32_t>(b));
        if (found != m_clickIds.end()) {
            Item* item = found->second;
            Toggle(*item);
            SetSelection(item, true);
            Invalidate();
        }
        return 1;
    }
    default:
        return 1;
    }
}

int32_t TreeView::HandleKey(KeyboardEvent const* event)
{
    // Only presses of special keys are handled. 0 means the key was used, 1 that it was not.
    if (!event || event->state != KeyboardEvent::Pressed || !event->special)
        return 1;
    switch (event->key) {
    case XKEY_DOWN:
        SelectNext(m_selection, true);
        return 0;
    case XKEY_UP:
        SelectPrev(m_selection);
        return 0;
    case XKEY_ENTER:
        // Enter opens or closes the selected item, and counts as used even when nothing is
        // selected.
        if (m_selection)
            SetExpanded(*m_selection, !m_selection->expanded);
        UpdateSlider();
        UpdateControlPositions();
        Invalidate();
        return 0;
    default:
        return 1;
    }
}

int32_t TreeView::HandleMouse(intptr_t x, intptr_t y, intptr_t buttons)
{
    // The slider comes first. When it takes the message the tree is disarmed, and the pointer must
    // be seen over the tree without a press before one counts again.
    if (m_slider->GuiMsgHandler(8, x, y, buttons, nullptr) == 0) {
        m_hotkeyDown = 0;
        return 0;
    }
    if (!m_mouseArea.IsPntInRect(static_cast<int32_t>(x), static_cast<int32_t>(y)))
        return 1;
    // Arms the tree once the pointer is over it with buttons other than 1. Until then a press that
    // began elsewhere and was carried in has no effect.
    if (m_hotkeyDown == 0 && buttons != 1)
        m_hotkeyDown = 1;
    if (m_hotkeyDown != 1)
        return 1;
    if (buttons != 1) {
        m_latch = false;
        return 1;
    }
    // One press acts once, however many messages arrive while it is held; the latch opens when
    // buttons is no longer 1.
    if (m_latch)
        return 1;
    FocusTree();
    // A press below the last row gives no item, leaves the selection as it is and still counts as
    // handled.
    int const row = RowUnder(int64_t { y } - GetY(), m_itemHeight, m_slider->GetValue(), m_root.below);
    std::vector<std::pair<Item*, size_t>> const path = PathToRow(row);
    Item* const item = path.empty() ? nullptr : path.back().first->m_children[path.back().second];
    if (item) {
        if (item != m_selection) {
            m_selection = item;
            m_lastClick.Update();
            Notify(15);
        } else {
            Notify(16);
            // A selecting press starts the clock. With presses at 0, 200 and 500, the second sends
            // 16 and 30; the third sends only 16 and starts the clock again, as a quick press does
            // not restart it.
            if (m_lastClick.Elapsed() < 300)
                Notify(30);
            else
                m_lastClick.Update();
        }
        Invalidate();
    }
    m_latch = true;
    return 0;
}

// Drawing.

void TreeView::DrawSelectionBar(int row, int x0, int y)
{
    int const barWidth = m_slider && m_slider->GetState() != XGUI_HIDDEN ? m_slider->GetWidth() : 0;
    // The top and bottom rows of the view can have their own bitmaps, used only when the middle
    // one is set. If the view has a single row, the first set wins.
    SelectionEnds const* ends = nullptr;
    if (row == 0 && m_firstEnds.middle)
        ends = &m_firstEnds;
    else if (row == m_visibleRows - 1 && m_lastEnds.middle)
        ends = &m_lastEnds;
    if (!ends) {
        TileClip(m_bitmaps[2], x0, y, GetWidth() - barWidth, m_itemHeight, m_opacity);
        return;
    }
    int const leftWidth = ends->left ? ends->left->GetWidth() : 0;
    int const rightWidth = ends->right ? ends->right->GetWidth() : 0;
    // The middle part fills what the slider and both ends leave: a width of 200, a slider of 16
    // and ends of 8 give 168, with the right end at x0 + 176.
    DrawSelectionEnds(*ends, x0, y, GetWidth(), GetWidth() - barWidth - leftWidth - rightWidth, m_itemHeight, true,
        x0 + GetWidth() - barWidth - rightWidth);
}

void TreeView::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    DrawBitmap(m_bitmaps[0], x, y);
    if (m_selection && (m_flags & CNTRL_HASBITMAP) && !(m_flags & CNTRL_READONLY)) {
        // The position in the shown list is the row in the view. A selected item that is scrolled
        // out or under a collapsed one is not found and gets no bar.
        auto const at = std::find(m_shown.begin(), m_shown.end(), m_selection);
        if (at != m_shown.end()) {
            int const row = static_cast<int>(at - m_shown.begin());
            DrawSelectionBar(row, GetX() + m_bitmapX + x, GetY() + y + m_itemHeight * row);
        }
    }
    // Drawn after the background and the selection bar, so that the cells and buttons lie on top
    // of them.
    for (Item const* item : m_shown) {
        size_t const cells = std::min(item->cells.size(), item->level ? item->level->columns.size() : 0);
        for (size_t k = 0; k < cells; ++k)
            if (CControlBase* cell = item->cells[k])
                cell->Draw(x, y);
        if (item->expandButton)
            item->expandButton->Draw(x, y);
    }
    if (m_slider && m_slider->GetState() != XGUI_HIDDEN)
        m_slider->Draw(x, y);
}
