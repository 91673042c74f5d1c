/*
 * Runs a scrolling list of rows split into columns, with headers that sort on a click, one
 * selected row and one highlighted row. A cell holds a control supplied by the host or plain text;
 * a text cell gets a control of its own once it is drawn, receives input or is asked for. Create
 * comes first, because layout does nothing until it has made the slider. Row changes run
 * UpdateSlider before UpdateControlPositions, which reads the scroll position and row count
 * settled by the first. Each layout pass stamps the rows in view with a fresh number, and other
 * methods compare that stamp to tell whether a row is shown.
 */
#include "groundwork/gui/listview.h"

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

namespace {

ox::log::Log const log("gui.control.listview");

// Geometry from a file may sit at the 32-bit limits: the slider's edges wrap
// there, as CRect's do, instead of overflowing.
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

} // namespace

ListView::Column::~Column() = default;

// Gives the click timer a starting point, so Elapsed can be asked before any row has been clicked.
ListView::ListView() { m_lastClick.Update(); }

// Clear still runs a layout of the emptied list, so the slider is let go after it.
ListView::~ListView()
{
    Clear();
    m_slider.reset();
}

int32_t ListView::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t itemHeight,
    int32_t scrollBarWidth, int32_t scrollBarButtonSize, int headerHeight, int32_t flags)
{
    // The rows in view are the height divided by it.
    if (itemHeight < 1)
        return log.Error("ListView::Create: Invalid item height(%d)", itemHeight) ? 1 : 0;
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_itemHeight = itemHeight;
    m_scrollBarWidth = scrollBarWidth;
    m_headerHeight = headerHeight;
    // A negative header height is the way to ask for a list without headers at creation time.
    if (headerHeight < 0)
        m_showHeaders = false;
    m_bitmapX = 0;
    m_bitmapY = 0;
    // Stays null when there is no window manager yet; cells and headers then get a null font
    // unless the caller names one.
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    m_mouseArea.SetXYWH(x, y, w, h);
    // The slider hugs the right edge below the headers: with x 100, w 200 and a bar of 16 its left
    // edge is 284. From here on a non-null m_slider also means m_itemHeight is at least 1, which
    // the layout methods rely on when they divide by it.
    m_slider = std::make_unique<SliderEx>();
    m_slider->Create(id, Wrapped(int64_t { x } + w - scrollBarWidth), Wrapped(int64_t { y } + HeaderOffset()),
        scrollBarWidth, Wrapped(int64_t { h } - HeaderOffset()), scrollBarButtonSize, 0);
    m_slider->SetCntrlMessagingSystem(id);
    m_slider->SetParent(m_parentId, m_window);
    UpdateControlPositions();
    m_slider->SetValue(0);
    m_firstEnds = {};
    m_lastEnds = {};
    m_visible = true;
    return 1;
}

// Columns.

bool ListView::AddColumn(char const* name, int width, int textX, int textY, int textWidth, int textHeight,
    TRGBA& textColour, BitmapClip const* normal, BitmapClip const* normalHighlight, BitmapClip const* normalPressed,
    BitmapClip const* ascending, BitmapClip const* ascendingHighlight, BitmapClip const* ascendingPressed,
    BitmapClip const* descending, BitmapClip const* descendingHighlight, BitmapClip const* descendingPressed,
    int32_t buttonFlags, CFont* headerFont, CFont* itemFont)
{
    BitmapClip const* const clips[9] = { normal, normalHighlight, normalPressed, ascending, ascendingHighlight,
        ascendingPressed, descending, descendingHighlight, descendingPressed };
    // Checked before anything is built, so a column with a missing bitmap leaves the list as it
    // was.
    for (int i = 0; i < 9; ++i)
        if (!clips[i])
            return log.Error("ListView::AddColumn: Missing bitmap %d of column(%s)", i, name ? name : "");
    int const k = static_cast<int>(m_columns.size());
    auto column = std::make_unique<Column>();
    column->header = std::make_unique<CButton>();
    CButton& header = *column->header;
    // The header's id is the list's id plus 20000 plus the column index; GuiMsgHandler subtracts
    // the same amounts to find the clicked column, so both places must change together.
    header.Create(m_id + 20000 + k, "", 0, 0, width, m_headerHeight, XKEY_NONE, buttonFlags);
    // The header stays disabled until SetColumnSort gives the column a comparison.
    header.SetState(XGUI_DISABLED);
    header.SetFont(headerFont ? headerFont : m_font, nullptr);
    header.SetTextColor(textColour);
    header.SetTextArea(textX, textY, textWidth, textHeight);
    column->textArea.SetXYWH(textX, textY, textWidth, textHeight);
    header.SetText(name);
    // The normal bitmap also fills the fourth, disabled slot, so a column that cannot be sorted
    // looks like an ordinary one.
    header.SetBitmap(normal, normalPressed, normalHighlight, normal);
    header.SetCntrlMessagingSystem(m_id);
    // Without a window the header is neither parented nor placed here; SetParent and the next
    // layout pass do both later.
    if (m_window) {
        header.SetParent(m_parentId, m_window);
        int32_t left = GetX();
        for (auto const& existing : m_columns)
            left += existing->width;
        header.SetPos(left, GetY());
    }
    if (itemFont)
        column->itemFont = itemFont;
    column->width = width;
    // Each set is stored as normal, highlight, pressed: clips 0 to 2 are the plain look, 3 to 5
    // ascending and 6 to 8 descending. ShowSet depends on this order.
    for (int i = 0; i < 3; ++i) {
        column->normal[i] = clips[i];
        column->ascending[i] = clips[3 + i];
        column->descending[i] = clips[6 + i];
    }
    for (BitmapClip const* clip : clips)
        clip->Resize(width, m_headerHeight);
    m_columns.push_back(std::move(column));
    return true;
}

// Changes the header now and the text cells set from now on. Cells already in the list keep the
// area copied into their style when they were set.
bool ListView::SetColumnTextArea(int column, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (column < 0 || column >= GetNumColumns() || !m_columns[size_t(column)])
        return log.Error("ListView::SetColumnTextArea): Invalid column idx(%d)", column);
    Column& target = *m_columns[size_t(column)];
    if (!target.header)
        return log.Error("ListView::SetColumnTextArea): No button in column idx(%d)", column);
    target.header->SetTextArea(x, y, w, h);
    target.header->Invalidate();
    target.textArea.SetXYWH(x, y, w, h);
    return true;
}

CRect ListView::GetColumnTextArea(int column) const
{
    if (column < 0 || column >= GetNumColumns())
        return CRect();
    return m_columns[size_t(column)]->textArea;
}

int32_t ListView::GetColumnWidth(int column) const
{
    if (column < 0 || column >= GetNumColumns()) {
        log.Error("ListView::GetColumnWidth): Invalid column idx(%d)", column);
        return 0;
    }
    return m_columns[size_t(column)]->width;
}

CButton* ListView::GetColumnHeader(int column) const
{
    return column >= 0 && column < GetNumColumns() ? m_columns[size_t(column)]->header.get() : nullptr;
}

void ListView::SetColumnHeaderHeight(int height)
{
    if (height == m_headerHeight)
        return;
    m_headerHeight = height;
    UpdateColumnHeaders();
}

// UpdateColumnHeaders moves the slider and recounts the rows that fit, UpdateSlider then corrects
// the range and position, and only after that are the rows placed again.
void ListView::ShowColumnHeaders(bool show)
{
    if (show == m_showHeaders)
        return;
    m_showHeaders = show;
    UpdateColumnHeaders();
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
}

// Text cells already set keep the font recorded in their style; later ones pick up itemFont
// through CellStyle. The colour is kept for GetFontAndColorForItems, while new cells take theirs
// from the caller or from m_textColour.
void ListView::SetFontAndColorForItems(int32_t column, TRGBA const& colour, CFont const* font)
{
    if (column < 0 || column >= GetNumColumns()) {
        log.Error("ListView::SetFontAndColorForItems: Invalid column idx(%d)", static_cast<int>(column));
        return;
    }
    Column& target = *m_columns[size_t(column)];
    target.itemColour = colour;
    // The fonts are kept without being changed through the list.
    CFont* const chosen = font ? const_cast<CFont*>(font) : m_font;
    target.font = chosen;
    target.itemFont = chosen;
}

void ListView::GetFontAndColorForItems(int32_t column, TRGBA& colour, CFont*& font) const
{
    if (column < 0 || column >= GetNumColumns()) {
        log.Error("ListView::GetFontAndColorForItems: Invalid column idx(%d)", static_cast<int>(column));
        return;
    }
    Column const& target = *m_columns[size_t(column)];
    colour = target.itemColour;
    font = target.font ? target.font : m_font;
}

// Items and cells.

ListView::Item* ListView::GetItemAt(int row) const
{
    return row >= 0 && row < GetNumItems() ? m_items[size_t(row)].get() : nullptr;
}

// Returns the raw scroll position together with a row range clamped to rows that exist. At
// position 95 with 10 rows in view and 100 items the range is 95 up to but not including 100. A
// position of -2 gives rows 0 to 7, and since callers place rows relative to `first`, row 0 lands
// in slot 2. The end is not below the begin, so an empty list gives an empty range.
ListView::RowsInView ListView::ViewRows() const
{
    int const first = GetScrollPos();
    // In 64 bits: the rows in view plus the scroll position may pass 2^31.
    int64_t const end = std::min<int64_t>(int64_t { first } + std::max(m_visibleCount, 0), GetNumItems());
    int const begin = std::max(first, 0);
    return { first, begin, static_cast<int>(std::max<int64_t>(end, begin)) };
}

// A linear search by address; it lets the selection follow a row whose index changed in a sort.
int ListView::IndexOf(Item const* item) const
{
    if (!item)
        return -1;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

// Empties a cell and keeps the list's two records in step: the count of foreign cells and the set
// of handed-out controls. A foreign control is merely forgotten, unless the cell had adopted it,
// in which case it is deleted here.
void ListView::DropCell(Cell& cell)
{
    if (cell.foreign && m_foreignCells > 0)
        --m_foreignCells;
    // Must happen before `made` is reset, while the address is still known. A stale entry would
    // make TakeHandedOut search for a control that is gone.
    if (cell.pinned && cell.made)
        m_handedOut.erase(cell.made.get());
    cell.foreign = nullptr;
    cell.adopted.reset();
    cell.made.reset();
    cell.text.clear();
    cell.style = Cell::kNoText;
    cell.pinned = false;
}

void ListView::SetTextCell(Item& item, size_t column, char const* text, TextStyle const& style)
{
    // The row ends up with exactly column + 1 cells, so rows are filled from left to right:
    // writing column 0 of a three-cell row leaves one cell.
    item.cells.resize(column + 1);
    Cell& cell = item.cells[column];
    DropCell(cell);
    // Only the newest style is compared, which suits runs of equal cells: three alike and one
    // different use two entries. Cells refer to styles by index, so entries are not removed one at
    // a time but dropped together in RemoveAllItems.
    if (m_textStyles.empty() || !(m_textStyles.back() == style))
        m_textStyles.push_back(style);
    cell.style = static_cast<uint32_t>(m_textStyles.size() - 1);
    cell.text = text ? text : "";
    // A row already in view gets no control from this call; the flag tells MakeViewControls that
    // there is work to do before the next drawing or input.
    if (item.shownIn == m_layoutPass && m_layoutPass != 0)
        m_viewHasText = true;
}

// Returns the cell's control, building one from its text and recorded style if needed, or null for
// an empty cell. Row and column must be valid, since neither is checked here. The text and style
// stay in the cell, so the control can be thrown away and built again.
CControlBase* ListView::MakeControl(int row, size_t column)
{
    Item& item = *m_items[size_t(row)];
    Cell& cell = item.cells[column];
    if (CControlBase* control = cell.Control())
        return control;
    if (!cell.IsMade())
        return nullptr;
    TextStyle const& style = m_textStyles[cell.style];
    auto control = std::make_unique<CStatic>();
    control->Create("", 0, 0, style.width, style.height, style.flags);
    // Hidden while it is dressed: a control out of view marks nothing for
    // redrawing.
    control->SetState(XGUI_HIDDEN);
    control->SetText(cell.text);
    control->SetTextArea(style.areaX, style.areaY, style.areaWidth, style.height);
    if (m_window)
        control->SetParent(m_parentId, m_window);
    control->SetFont(style.font, nullptr);
    control->SetTextColor(style.colour);
    control->SetTextOverflow(style.overflow);
    cell.made = std::move(control);
    // A row in view may get its control between two layout passes, so it is placed and shown here
    // exactly as PlaceRow would do it. A row out of view leaves its control hidden. The test
    // against 0 matters before the first pass, when an unstamped row would otherwise match.
    if (item.shownIn == m_layoutPass && m_layoutPass != 0 && m_sliderUpdates) {
        int const r = row - GetScrollPos();
        if (r >= 0 && r < m_visibleCount && column < m_columns.size()) {
            int32_t left = GetX();
            for (size_t k = 0; k < column; ++k)
                left += m_columns[k]->width;
            cell.made->SetPos(left, GetY() + HeaderOffset() + m_itemHeight * r);
            cell.made->SetState(XGUI_RELEASED);
        }
    }
    return cell.made.get();
}

// Gives up ownership of a control that this list made and handed out, or returns null if the
// control is not one of those. The set lookup comes first, so a host's own control does not cost a
// walk over every cell.
std::unique_ptr<CControlBase> ListView::TakeHandedOut(CControlBase* control)
{
    if (!m_handedOut.erase(control))
        return nullptr;
    for (auto& item : m_items)
        for (size_t k = 0; k < item->cells.size(); ++k) {
            Cell& cell = item->cells[k];
            if (cell.made.get() != control)
                continue;
            // The old cell keeps its text and style but is no longer pinned, so it behaves again
            // like a text cell that has not been asked for.
            cell.pinned = false;
            return std::move(cell.made);
        }
    return nullptr;
}

// Makes the cell's control permanent before a caller gets hold of it. HideRow destroys unpinned
// controls when their row scrolls away, which would leave the caller with a dead pointer or lose
// the data stored in the control.
CControlBase* ListView::PinCell(int row, size_t column)
{
    CControlBase* control = MakeControl(row, column);
    Cell& cell = m_items[size_t(row)]->cells[column];
    if (control && !cell.pinned) {
        cell.pinned = true;
        // Foreign controls are pinned too but are kept out of the set, because the list did not
        // make them and cannot pass on their ownership.
        if (cell.made.get() == control)
            m_handedOut.insert(control);
    }
    return control;
}

// Adds a row whose first cell shows the host's control. The list keeps the bare pointer, so the
// control has to outlive its place in the list. Unlike the text overload, this one accepts a list
// without columns, though PlaceRow shows a cell only where a column exists.
int ListView::AddItem(CControlBase* control, CFont* font)
{
    if (!control)
        return -1;
    if (m_window)
        control->SetParent(m_parentId, m_window);
    control->SetFont(font ? font : m_font, nullptr);
    control->SetTextColor(m_textColour);
    auto item = std::make_unique<Item>();
    item->cells.resize(1);
    item->cells[0].foreign = control;
    ++m_foreignCells;
    // Hidden until a layout pass finds the row in view; otherwise a row added below the visible
    // part would show at its old position.
    control->SetState(XGUI_HIDDEN);
    m_items.push_back(std::move(item));
    UpdateSlider();
    UpdateControlPositions();
    return GetNumItems() - 1;
}

// A text cell of `column`: the column's width and text area, the list's row
// height and overflow, the given font before the column's and the list's.
ListView::TextStyle ListView::CellStyle(Column const& column, uint32_t flags, CFont* font, TRGBA const& colour) const
{
    // The style is a snapshot: later changes to the column's width, text area or font do not reach
    // cells that already have one.
    TextStyle style;
    style.flags = flags;
    style.width = column.width;
    style.height = m_itemHeight;
    style.areaX = column.textArea.left;
    style.areaY = column.textArea.top;
    style.areaWidth = column.textArea.Width();
    style.font = font ? font : column.itemFont ? column.itemFont : m_font;
    style.colour = colour;
    style.overflow = m_textOverflow;
    return style;
}

int ListView::AddItem(char const* text, TRGBA& colour, CFont* font, int32_t flags)
{
    // The cell takes its width, text area and font from the first column, so text rows need a
    // column to exist.
    if (m_columns.empty())
        return -1;
    auto item = std::make_unique<Item>();
    SetTextCell(*item, 0, text, CellStyle(*m_columns.front(), static_cast<uint32_t>(flags), font, colour));
    m_items.push_back(std::move(item));
    UpdateSlider();
    UpdateControlPositions();
    return GetNumItems() - 1;
}

int ListView::AddItem(char const* text, CFont* font, int32_t flags)
{
    TRGBA colour = m_textColour;
    return AddItem(text, colour, font, flags);
}

bool ListView::SetSubItem(int row, int column, CControlBase* control, bool applyStyle)
{
    if (!control)
        return false;
    Item* item = GetItemAt(row);
    if (!item)
        return log.Error("ListView::SetSubItem: invalid itemIndex(%d)", row);
    if (column < 0 || column >= GetNumColumns())
        return log.Error("ListView::SetSubItem: invalid subItemIndex(%d)", column);
    if (m_window)
        control->SetParent(m_parentId, m_window);
    if (applyStyle) {
        Column const& target = *m_columns[size_t(column)];
        control->SetTextColor(m_textColour);
        control->SetFont(target.itemFont ? target.itemFont : m_font, nullptr);
        control->SetTextOverflow(m_textOverflow);
    }
    size_t const at = static_cast<size_t>(column);
    item->cells.resize(at + 1);
    Cell& cell = item->cells[at];
    // Setting the control that the cell already shows changes nothing here, so a caller may pass
    // back what GetSubItem returned for the same cell.
    if (cell.Control() != control) {
        // A control this list made for another cell moves here: its first
        // cell gives it up (and makes its own again when shown), so that
        // replacing either cell never deletes what the other one shows.
        std::unique_ptr<CControlBase> adopted = TakeHandedOut(control);
        // Runs after the control was taken from its former cell. DropCell lowers the foreign count
        // if the old content was foreign, and the increment below counts the new one, so replacing
        // one foreign control with another leaves the total unchanged.
        DropCell(cell);
        cell.foreign = control;
        cell.adopted = std::move(adopted);
        ++m_foreignCells;
    }
    // A row in view is placed and shown by the layout below; any other row must not leave its new
    // control visible.
    if (item->shownIn != m_layoutPass || m_layoutPass == 0)
        control->SetState(XGUI_HIDDEN);
    UpdateSlider();
    UpdateControlPositions();
    return true;
}

bool ListView::SetSubItem(int row, int column, char const* text, TRGBA& colour, CFont* font)
{
    if (column < 0 || column >= GetNumColumns())
        return false;
    Item* item = GetItemAt(row);
    if (!item)
        return log.Error("ListView::SetSubItem: invalid itemIndex(%d)", row);
    SetTextCell(*item, size_t(column), text, CellStyle(*m_columns[size_t(column)], CNTRL_CENTERV, font, colour));
    UpdateSlider();
    UpdateControlPositions();
    return true;
}

bool ListView::SetSubItem(int row, int column, char const* text)
{
    TRGBA colour = m_textColour;
    return SetSubItem(row, column, text, colour, nullptr);
}

bool ListView::GetSubItem(int row, int column, CControlBase** out) const
{
    // Cleared first, so the caller sees null on each failing path.
    if (out)
        *out = nullptr;
    Item const* item = GetItemAt(row);
    if (!item)
        return log.Error("ListView::GetSubItem: invalid itemIndex(%d)", row);
    if (column < 0 || column >= GetNumColumns())
        return log.Error("ListView::GetSubItem: invalid subItemIndex(%d)", column);
    // An empty cell is a normal answer and is not logged, unlike an index out of range.
    if (size_t(column) >= item->cells.size() || item->cells[size_t(column)].IsEmpty())
        return false;
    // Handing a cell out is what makes it a control for good; the list
    // looks the same from outside.
    CControlBase* control = const_cast<ListView*>(this)->PinCell(row, size_t(column));
    if (out)
        *out = control;
    return true;
}

uint32_t ListView::GetSubItemData(int row, int column) const
{
    Item const* item = GetItemAt(row);
    if (!item || column < 0 || size_t(column) >= item->cells.size())
        return 0;
    // A text cell that is no control yet has never been given a value.
    CControlBase const* control = item->cells[size_t(column)].Control();
    return control ? control->GetUserData() : 0;
}

void ListView::SetSubItemData(int row, int column, uint32_t value)
{
    Item const* item = GetItemAt(row);
    if (!item || column < 0 || size_t(column) >= item->cells.size())
        return;
    // Storing a value pins the cell, because the value lives in the control and would be lost if
    // the control were rebuilt from its text.
    if (CControlBase* control = PinCell(row, size_t(column)))
        control->SetUserData(value);
}

std::string ListView::GetSubItemStrData(int row, int column) const
{
    Item const* item = GetItemAt(row);
    if (!item || column < 0 || size_t(column) >= item->cells.size())
        return std::string();
    CControlBase const* control = item->cells[size_t(column)].Control();
    return control ? control->GetUserStrData() : std::string();
}

void ListView::SetSubItemStrData(int row, int column, std::string const& value)
{
    Item const* item = GetItemAt(row);
    if (!item || column < 0 || size_t(column) >= item->cells.size())
        return;
    if (CControlBase* control = PinCell(row, size_t(column)))
        control->SetUserStrData(value);
}

uint32_t ListView::GetItemData(int row) const
{
    Item const* item = GetItemAt(row);
    return item ? item->data : 0;
}

void ListView::SetItemData(int row, uint32_t value)
{
    if (Item* item = GetItemAt(row))
        item->data = value;
}

void ListView::RemoveAllItems()
{
    // Holds bare pointers to the items, so it is emptied along with them; the layout below walks
    // it and would otherwise touch deleted rows.
    m_shown.clear();
    m_items.clear();
    // Style indices live only in the cells, so the table can be dropped once the rows are gone.
    m_textStyles.clear();
    m_foreignCells = 0;
    m_viewHasText = false;
    m_selection = -1;
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
}

void ListView::Clear()
{
    RemoveAllItems();
    // The sorted column is a bare pointer into this vector, hence the two resets that follow.
    m_columns.clear();
    m_sortedColumn = nullptr;
    m_sortedIndex = -1;
}

// Selection, highlight and scrolling.

bool ListView::SetSelection(int row, bool scrollIntoView)
{
    // Rejects -1 as well, so removing the selection takes ClearSelection. Selecting the current
    // row again succeeds without a notification or a scroll.
    if (!GetItemAt(row))
        return false;
    if (row == m_selection)
        return true;
    m_selection = row;
    // Scrolls by the least amount that brings the row into view. With 10 rows in view at position
    // 0, selecting row 10 moves to position 1, where it is the last one; a row above the view
    // becomes the first.
    if (scrollIntoView && m_slider) {
        int const value = m_slider->GetValue();
        if (row < value)
            m_slider->SetValue(row);
        else if (row >= int64_t { value } + m_visibleCount)
            m_slider->SetValue(row - m_visibleCount + 1);
    }
    UpdateSlider();
    UpdateControlPositions();
    Notify(15);
    Invalidate();
    return true;
}

// Unlike SetSelection, this sends no notification.
void ListView::ClearSelection()
{
    m_selection = -1;
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
}

void ListView::ClearHighlight()
{
    m_highlight = -1;
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
}

bool ListView::SetHighlight(int row)
{
    if (!GetItemAt(row))
        return false;
    if (row == m_highlight)
        return true;
    m_highlight = row;
    Notify(3);
    Invalidate();
    return true;
}

int ListView::GetScrollPos() const { return m_slider ? m_slider->GetValue() : 0; }

void ListView::SetScrollPos(int value)
{
    if (!m_slider)
        return;
    m_slider->SetValue(value);
    UpdateControlPositions();
}

// Switching updates off suspends both the slider and the row layout, so many rows can be added
// without a pass for each. Switching them back on runs a single pass that catches up.
void ListView::EnableUpdateSlider(bool on)
{
    if (on == m_sliderUpdates)
        return;
    m_sliderUpdates = on;
    if (!on)
        return;
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
}

void ListView::SetFirstSelectionBitmap(BitmapClip const* left, BitmapClip const* middle, BitmapClip const* right)
{
    m_firstEnds = { left, middle, right };
}

void ListView::SetLastSelectionBitmap(BitmapClip const* left, BitmapClip const* middle, BitmapClip const* right)
{
    m_lastEnds = { left, middle, right };
}

// Layout.

void ListView::UpdateColumnHeaders()
{
    // Before Create there is no slider to move and m_itemHeight has not been checked, so the
    // division below must not be reached.
    if (!m_slider)
        return;
    // Only whole rows count: a height of 220 less a header offset of 20, divided by rows of 16,
    // gives 12, and the last 8 pixels stay unused.
    m_visibleCount = Wrapped(int64_t { GetHeight() } - HeaderOffset()) / m_itemHeight;
    m_slider->SetPos(Wrapped(int64_t { GetX() } + GetWidth() - m_scrollBarWidth), Wrapped(int64_t { GetY() } + HeaderOffset()));
    m_slider->SetSize(m_scrollBarWidth, Wrapped(int64_t { GetHeight() } - HeaderOffset()));
}

// Fits the slider to the current number of rows and the height, and sets m_visibleCount, which
// layout, drawing and scrolling into view all read.
void ListView::UpdateSlider()
{
    if (!m_slider || !m_sliderUpdates)
        return;
    int const n = GetNumItems();
    // A resource may give a height and a slider value near the ends of the
    // range: their sum and difference are taken in 64 bits.
    int64_t const value = m_slider->GetValue();
    m_visibleCount = Wrapped(int64_t { GetHeight() } - HeaderOffset()) / m_itemHeight;
    int const v = m_visibleCount;
    m_slider->SetRange(0, n - 1, n > v ? v : 0);
    // Pulls the view back when rows were removed or the list grew taller. With 25 rows, 10 in view
    // and position 20, the sum 30 passes 25 and the position becomes 15, so the last page is full.
    if (value + v > n)
        m_slider->SetValue(static_cast<double>(int64_t { n } - v));
    // Without a window the slider's visibility is left alone; SetParent runs this again once a
    // window is there.
    if (!m_window)
        return;
    // The bar shows only when not every row fits. Both hiding it and bringing it back start the
    // view at row 0, whereas a bar already showing keeps its position.
    if (n <= v) {
        m_slider->SetState(XGUI_HIDDEN);
        m_slider->SetValue(0);
    } else if (m_slider->GetState() == XGUI_HIDDEN) {
        m_slider->SetState(XGUI_RELEASED);
        m_slider->SetValue(0);
    }
}

// Takes a row out of view. Clearing the stamp to 0 keeps it from matching any later pass, since
// passes count up from 1.
void ListView::HideRow(Item& item)
{
    item.shownIn = 0;
    for (Cell& cell : item.cells) {
        if (cell.IsMade() && !cell.pinned) {
            // Out of view a made text cell needs no control.
            cell.made.reset();
            continue;
        }
        // Foreign and pinned controls may be known to the host, so they are hidden rather than
        // destroyed.
        if (CControlBase* control = cell.Control())
            control->SetState(XGUI_HIDDEN);
    }
}

// Lays one row out in slot r of the view, counted from the scroll position. With a header offset
// of 20 and rows of 16, slot 3 starts 68 below the top of the list. Cells beyond the last column
// are left where they are.
void ListView::PlaceRow(Item& item, int r)
{
    int32_t left = GetX();
    int32_t const top = GetY() + HeaderOffset() + m_itemHeight * r;
    size_t const cells = std::min(item.cells.size(), m_columns.size());
    for (size_t k = 0; k < cells; ++k) {
        if (CControlBase* control = item.cells[k].Control()) {
            control->SetPos(left, top);
            control->SetState(XGUI_RELEASED);
        } else if (item.cells[k].IsMade()) {
            // The text cell has no control to place yet; the flag has MakeViewControls build it
            // later.
            m_viewHasText = true;
        }
        left += m_columns[k]->width;
    }
}

void ListView::InvalidateRows()
{
    // The columns together may be wider than the list, so the wider of the two is marked for
    // redrawing.
    int32_t width = GetWidth();
    int32_t columns = 0;
    for (auto const& column : m_columns)
        columns += column->width;
    CRect rows;
    rows.SetXYWH(GetX(), GetY() + HeaderOffset(), std::max(width, columns), m_itemHeight * m_visibleCount);
    InvalidateRect(&rows);
}

void ListView::MakeViewControls()
{
    if (!m_viewHasText)
        return;
    // Cleared before the work, so repeated calls from drawing and input cost nothing until a
    // layout or a new text cell sets it again.
    m_viewHasText = false;
    RowsInView const view = ViewRows();
    for (int i = view.begin; i < view.end; ++i) {
        Item* item = m_items[size_t(i)].get();
        if (item->shownIn != m_layoutPass || m_layoutPass == 0)
            continue;
        size_t const cells = std::min(item->cells.size(), m_columns.size());
        for (size_t k = 0; k < cells; ++k)
            if (!item->cells[k].Control() && item->cells[k].IsMade())
                MakeControl(i, k);
    }
}

// Shows the rows in view, hides those that left it and marks the area for redrawing if anything
// changed. The cost depends on the rows in view, not on the length of the list.
void ListView::UpdateControlPositions()
{
    if (!m_slider || !m_sliderUpdates)
        return;
    if (m_showHeaders) {
        int32_t left = GetX();
        for (auto const& column : m_columns) {
            if (column->header)
                column->header->SetPos(left, GetY());
            left += column->width;
        }
    }
    // A new number makes the stamps of the previous pass stale all at once, with no need to reset
    // them row by row.
    uint64_t const pass = ++m_layoutPass;
    RowsInView const view = ViewRows();
    // Reset here because PlaceRow sets it again for each row in view that still has text without a
    // control.
    m_viewHasText = false;
    std::vector<Item*> shown;
    shown.reserve(size_t(view.end - view.begin));
    for (int i = view.begin; i < view.end; ++i) {
        Item* item = m_items[size_t(i)].get();
        if (size_t(i) + 2 < m_items.size())
            __builtin_prefetch(m_items[size_t(i) + 2].get());
        item->shownIn = pass;
        shown.push_back(item);
        PlaceRow(*item, i - view.first);
    }
    // Compares the rows themselves and their order, so a sort that reorders the visible rows
    // counts as a change even if the scroll position stays.
    bool const changed = shown != m_shown;
    // Rows in view before and now already carry the new stamp and are skipped. Scrolling from 0 to
    // 3 with 10 rows in view hides only rows 0 to 2. The items are separate heap objects, so these
    // pointers survive a reordering of m_items.
    for (Item* item : m_shown)
        if (item->shownIn != pass)
            HideRow(*item);
    m_shown.swap(shown);
    // Text cells in view become controls when they are drawn or asked
    // about; what they will cover is marked for redrawing now.
    if (changed || m_viewHasText)
        InvalidateRows();
}

// Virtual operations.

int32_t ListView::SetPos(int32_t x, int32_t y)
{
    Invalidate();
    // Taken before the base class moves the list, because the slider is shifted by the same
    // distance.
    int32_t const dx = x - GetX();
    int32_t const dy = y - GetY();
    CControlBase::SetPos(x, y);
    if (m_slider)
        m_slider->SetPos(m_slider->GetX() + dx, m_slider->GetY() + dy);
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
    return 1;
}

int32_t ListView::SetSize(int32_t w, int32_t h)
{
    Invalidate();
    CControlBase::SetSize(w, h);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    if (m_slider)
        m_slider->SetSize(m_scrollBarWidth, h - HeaderOffset());
    UpdateSlider();
    Invalidate();
    return 1;
}

int32_t ListView::SetParent(int32_t id, CWindowBase* window)
{
    CControlBase::SetParent(id, window);
    // Reaches only controls that exist now; text cells without one get the parent in MakeControl.
    for (auto const& item : m_items)
        for (Cell const& cell : item->cells)
            if (CControlBase* control = cell.Control())
                control->SetParent(id, window);
    for (auto const& column : m_columns)
        if (column->header)
            column->header->SetParent(id, window);
    if (m_slider)
        m_slider->SetParent(id, window);
    UpdateSlider();
    UpdateControlPositions();
    return 1;
}

// Only hidden and released change m_visible. Other states, such as disabled, keep the list drawn
// as it was.
int32_t ListView::SetState(int32_t s)
{
    if (s == XGUI_HIDDEN)
        m_visible = false;
    else if (s == XGUI_RELEASED)
        m_visible = true;
    return CControlBase::SetState(s);
}

void ListView::Invalidate()
{
    CControlBase::Invalidate();
    if (m_slider)
        m_slider->Invalidate();
}

// Offers cells to `visit` until it returns true, and returns whether it did.
template<typename Visit> bool ListView::VisitReactiveCells(Visit visit) const
{
    if (m_foreignCells == 0) {
        // Only the rows in view hold shown cells, and hidden made cells
        // never react.
        RowsInView const view = ViewRows();
        for (int i = view.begin; i < view.end; ++i)
            for (Cell const& cell : m_items[size_t(i)]->cells)
                if (CControlBase* control = cell.Control(); control && visit(control))
                    return true;
        return false;
    }
    for (auto const& item : m_items) {
        bool const shown = item->shownIn == m_layoutPass && m_layoutPass != 0;
        for (Cell const& cell : item->cells) {
            CControlBase* control = cell.Control();
            // Foreign cells are visited even when hidden and out of view, which is why a single
            // one forces the walk over all rows.
            if (control && (shown || control->GetState() != XGUI_HIDDEN || cell.foreign) && visit(control))
                return true;
        }
    }
    return false;
}

bool ListView::GetCurrentCursor(int x, int y, std::string& name)
{
    // Text cells in view need their controls before they can answer for the cursor.
    MakeViewControls();
    bool const found = VisitReactiveCells([&](CControlBase* cell) { return cell->GetCurrentCursor(x, y, name); });
    return found || CControlBase::GetCurrentCursor(x, y, name);
}

void ListView::FocusList()
{
    if (m_window)
        m_window->SetFocus(this);
}

// Turns a mouse position into a row index by removing the list's top and the header offset.
// Callers still test the result against the row count.
int ListView::RowAt(intptr_t y) const
{
    return RowUnder(int64_t { y } - HeaderOffset() - GetY(), m_itemHeight, GetScrollPos(), GetNumItems());
}

// Returns 0 when the message has been dealt with and 1 when it has not. An invisible list ignores
// messages entirely, while a disabled one still passes them to the base class.
int32_t ListView::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p)
{
    if (!m_visible)
        return 1;
    CControlBase::GuiMsgHandler(msg, a, b, c, p);
    if (m_state == XGUI_DISABLED)
        return 1;
    MakeViewControls();
    // The first cell that answers 0 ends the handling, so an interactive control in a cell keeps
    // its click from also selecting the row.
    if (VisitReactiveCells([&](CControlBase* cell) { return cell->GuiMsgHandler(msg, a, b, c, p) == 0; }))
        return 0;
    switch (msg) {
    case 0:
        return HandleKey(reinterpret_cast<KeyboardEvent const*>(c));
    case 1:
        if (m_slider && b >= m_id + 10000 && b <= m_id + 10002) {
            FocusList();
            m_slider->GuiMsgHandler(1, a, b, c, nullptr);
        }
        Invalidate();
        return 1;
    case 2:
        FocusList();
        if (m_slider)
            m_slider->GuiMsgHandler(2, a, b, c, nullptr);
        // The range check guarantees HeaderClick a valid column index.
        if (b >= m_id + 20000 && b < m_id + 20000 + GetNumColumns())
            HeaderClick(static_cast<int>(b - m_id - 20000));
        return 1;
    case 8:
        return HandleMouse(a, b, c);
    case 14:
        // Create gave the slider the list's own id for its messages, hence the comparison with
        // m_id. The rows are laid out before the notification, so the host sees the new view.
        if (b == m_id && m_slider) {
            FocusList();
            if (m_slider->GetValue() >= 0) {
                UpdateControlPositions();
                Invalidate();
                Notify(14);
            }
        }
        return 1;
    case 29:
        if (m_slider)
            m_slider->GuiMsgHandler(29, a, b, c, nullptr);
        return 1;
    default:
        return 1;
    }
}

int32_t ListView::HandleKey(KeyboardEvent const* event)
{
    if ((m_flags & CNTRL_READONLY) || !m_keyListenerOn || !event)
        return 1;
    if (event->state != KeyboardEvent::Pressed || !event->special)
        return 1;
    if (event->key == XKEY_DOWN) {
        // With nothing selected the selection is -1, so Down picks row 0. At either end
        // SetSelection refuses the index and nothing moves, yet the key still counts as handled.
        SetSelection(m_selection + 1, true);
        return 0;
    }
    if (event->key == XKEY_UP) {
        SetSelection(m_selection - 1, true);
        return 0;
    }
    return 1;
}

int32_t ListView::HandleMouse(intptr_t x, intptr_t y, intptr_t buttons)
{
    // While the slider has the mouse, m_hotkeyDown drops to 0 and rows ignore the pointer until it
    // is seen without button 1. Dragging the slider and slipping onto a row therefore does not
    // select it.
    if (m_slider && m_slider->GuiMsgHandler(8, x, y, buttons, nullptr) == 0) {
        m_hotkeyDown = 0;
        return 0;
    }
    for (size_t k = 0; k < m_columns.size(); ++k) {
        CButton* header = m_columns[k]->header.get();
        // Only a header whose column has a comparison can claim the mouse; with the others the
        // event goes on to the rows.
        if (!header || header->GuiMsgHandler(8, x, y, buttons, nullptr) != 0 || !m_columns[k]->compare)
            continue;
        // The headers before this one have already seen the real position. Those after it get a
        // point outside with no button, so none stays highlighted when the pointer moves to its
        // neighbour.
        for (size_t later = k + 1; later < m_columns.size(); ++later)
            if (CButton* other = m_columns[later]->header.get())
                other->GuiMsgHandler(8, -1, -1, 0, nullptr);
        return 0;
    }
    // Leaving the list drops the highlight and notifies once; further moves outside find -1 and do
    // nothing.
    if (!m_mouseArea.IsPntInRect(static_cast<int32_t>(x), static_cast<int32_t>(y))) {
        if (m_highlight != -1) {
            m_highlight = -1;
            Notify(3);
            Invalidate();
        }
        return 1;
    }
    if (m_hotkeyDown == 0 && buttons != 1)
        m_hotkeyDown = 1;
    if (m_hotkeyDown != 1)
        return 1;
    if (m_highlightOn) {
        FocusList();
        int const row = RowAt(y);
        if (row >= 0 && row < GetNumItems() && row != m_highlight) {
            m_highlight = row;
            Notify(3);
            Invalidate();
        }
    }
    // Releasing the button opens the latch for the next press.
    if (buttons != 1) {
        m_latch = false;
        return 1;
    }
    // One press acts once: as long as the button is held, moving over other rows does not select
    // them.
    if (m_latch)
        return 0;
    FocusList();
    int const row = RowAt(y);
    if (row >= 0 && row < GetNumItems()) {
        if (row != m_selection) {
            m_selection = row;
            // The first click on a row starts the timer that the next click on the same row is
            // measured against.
            m_lastClick.Update();
            Notify(15);
        } else {
            // A click on the selected row sends 16, and 30 as well if it follows within 300.
            // Clicks at 0, 400 and 600 give 16 at 400, which restarts the timer, then 16 and 30 at
            // 600, since only 200 have passed.
            Notify(16);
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

void ListView::DrawSelectionBar(int row, int first, int x0, int y, int barWidth)
{
    // The special ends apply to the top and bottom slots of the view, not to the first and last
    // rows of the list. A set without a middle bitmap counts as absent, and with one row in view
    // the first set wins.
    SelectionEnds const* ends = nullptr;
    if (row == first && m_firstEnds.middle)
        ends = &m_firstEnds;
    else if (row == int64_t { first } + m_visibleCount - 1 && m_lastEnds.middle)
        ends = &m_lastEnds;
    if (!ends) {
        TileClip(m_bitmaps[2], x0, y, GetWidth() - barWidth, m_itemHeight, m_opacity);
        return;
    }
    bool const barHidden = !m_slider || m_slider->GetState() == XGUI_HIDDEN;
    // Works out the width of the middle part. In a list 200 wide with a left end of 10 and a right
    // end of 10 it is 180 while the bar is hidden. With a bar of 16 showing, the right end is not
    // subtracted and it is 174.
    int width = GetWidth() - barWidth;
    if (ends->left)
        width -= ends->left->GetWidth();
    if (ends->right && barHidden)
        width -= ends->right->GetWidth();
    int const rightWidth = ends->right ? ends->right->GetWidth() : 0;
    DrawSelectionEnds(*ends, x0, y, GetWidth(), width, m_itemHeight, barHidden, x0 + GetWidth() - rightWidth);
}

void ListView::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (!m_visible || m_state == XGUI_HIDDEN)
        return;
    // Drawing reads only existing controls, so text cells in view must have theirs by now.
    MakeViewControls();
    if (m_flags & CNTRL_HASBITMAP)
        DrawBitmap(m_bitmaps[0], x, y);
    for (auto const& column : m_columns)
        if (column->header)
            column->header->Draw(x, y);
    RowsInView const view = ViewRows();
    int const first = view.first;
    bool const barShown = m_slider && m_slider->GetState() != XGUI_HIDDEN;
    int const barWidth = barShown ? m_scrollBarWidth : 0;
    int const x0 = GetX() + m_bitmapX + x;
    bool const readOnly = (m_flags & CNTRL_READONLY) != 0;
    // The bars go down before the cells, so text is painted over them. A row both selected and
    // highlighted gets the selection bar alone.
    if (m_flags & CNTRL_HASBITMAP) {
        for (int i = view.begin; i < view.end; ++i) {
            int const top = GetY() + HeaderOffset() + m_itemHeight * (i - first) + y;
            if (i == m_selection && !readOnly)
                DrawSelectionBar(i, first, x0, top, barWidth);
            else if (m_highlightOn && i == m_highlight && !readOnly)
                TileClip(m_bitmaps[1], x0, top, GetWidth() - barWidth, m_itemHeight, m_opacity);
        }
    }
    // How far the columns run under the scroll bar: a list 200 wide with a bar of 16 and columns
    // of 120 and 80 gives 16, and columns ending before the bar give 0.
    int32_t overflow = m_scrollBarWidth - GetWidth();
    for (auto const& column : m_columns)
        overflow += column->width;
    overflow = std::max(overflow, 0);
    bool const cut = GetNumItems() > m_visibleCount && overflow > 0;
    size_t const lastColumn = m_columns.empty() ? 0 : m_columns.size() - 1;
    for (int i = view.begin; i < view.end; ++i) {
        Item const& item = *m_items[size_t(i)];
        size_t const cells = std::min(item.cells.size(), m_columns.size());
        for (size_t k = 0; k < cells; ++k) {
            CControlBase* cell = item.cells[k].Control();
            if (!cell)
                continue;
            if (!cut || k != lastColumn) {
                cell->Draw(x, y);
                continue;
            }
            int32_t tx = 0;
            int32_t ty = 0;
            int32_t tw = 0;
            int32_t th = 0;
            // The last column's text is narrowed only for this one drawing, so it does not run
            // under the bar, and the old area is put back since the bar may be hidden next time.
            cell->GetTextArea(tx, ty, tw, th);
            cell->SetTextArea(tx, ty, tw - overflow, th);
            cell->Draw(x, y);
            cell->SetTextArea(tx, ty, tw, th);
        }
    }
    if (barShown)
        m_slider->Draw(x, y);
}

// Sorting.

void ListView::SetColumnSort(int column, SortCompareFunc compare, int secondaryColumn, SortCompareFunc secondaryCompare)
{
    if (column < 0 || column >= GetNumColumns())
        return;
    Column& target = *m_columns[size_t(column)];
    // A header reacts to clicks only while its column has a comparison; passing null switches
    // sorting by that column off again.
    if (target.header)
        target.header->SetState(compare ? XGUI_RELEASED : XGUI_DISABLED);
    target.compare = compare;
    target.secondaryColumn = secondaryColumn;
    target.secondaryCompare = secondaryCompare;
}

void ListView::ShowSet(Column& column, BitmapClip const* const (&set)[3]) const
{
    if (!column.header)
        return;
    // Slots normal, pressed, highlight; the disabled one stays.
    column.header->SetBitmap(set[0], set[2], set[1], column.header->GetStateBitmap(3));
}

bool ListView::SetColumnSorting(int column, bool ascending)
{
    if (column < 0 || column >= GetNumColumns() || !m_columns[size_t(column)])
        return log.Error("ListView::SetColumnSorting(): Invalid column idx(%d)", column);
    // Only one header shows a direction, so the previous one goes back to its plain look before
    // the pointer is replaced.
    if (m_sortedColumn)
        ShowSet(*m_sortedColumn, m_sortedColumn->normal);
    m_sortedColumn = m_columns[size_t(column)].get();
    m_sortedIndex = column;
    ShowSet(*m_sortedColumn, ascending ? m_sortedColumn->ascending : m_sortedColumn->descending);
    SortItems();
    return true;
}

// A click on the sorted column flips its direction, and a click on another column starts that one
// ascending. The index must be valid.
void ListView::HeaderClick(int column)
{
    Column* clicked = m_columns[size_t(column)].get();
    if (clicked == m_sortedColumn) {
        // The direction has no field of its own: it is read from the bitmap the header now shows,
        // so ShowSet must run before SortItems.
        bool const descending = clicked->header && clicked->header->GetStateBitmap(0) == clicked->descending[0];
        ShowSet(*clicked, descending ? clicked->ascending : clicked->descending);
    } else {
        if (m_sortedColumn)
            ShowSet(*m_sortedColumn, m_sortedColumn->normal);
        m_sortedColumn = clicked;
        m_sortedIndex = column;
        ShowSet(*clicked, clicked->ascending);
    }
    SortItems();
}

void ListView::SortItems()
{
    // Remembered by address, because the index means another row once the sort is done.
    Item const* selected = GetItemAt(m_selection);
    if (m_sortedColumn && m_sortedColumn->compare) {
        bool const ascending
            = m_sortedColumn->header && m_sortedColumn->header->GetStateBitmap(0) == m_sortedColumn->ascending[0];
        SortItems(m_sortedIndex, m_sortedColumn->compare, m_sortedColumn->secondaryColumn,
            m_sortedColumn->secondaryCompare, ascending);
    }
    UpdateSlider();
    UpdateControlPositions();
    // The selection follows its row without scrolling to it. If the row moved, SetSelection also
    // sends its notification; a read-only list keeps the old index.
    if (selected && !(m_flags & CNTRL_READONLY))
        SetSelection(IndexOf(selected), false);
    Invalidate();
}

// The list's rows as the sort reads them: text cells are read as text, and
// only a host's own comparison makes (and hands out) controls.
class ListView::SortView : public SortRows {
public:
    explicit SortView(ListView& list)
        : m_list(list)
    {
    }
    [[nodiscard]] size_t Count() const override { return m_list.m_items.size(); }
    // Returns false when the row is too short to have the column, and true with a null control
    // when the cell is there but empty.
    bool ReadControl(size_t row, size_t column, CControlBase*& out) const override
    {
        Prefetch(row);
        CellRow const& cells = m_list.m_items[row]->cells;
        if (cells.size() <= column)
            return false;
        out = cells[column].IsEmpty() ? nullptr : m_list.PinCell(int(row), column);
        return true;
    }
    // Reads a cell without creating a control, so sorting a long text list stays cheap. A text
    // cell that has no control has no user string either and gives an empty one.
    bool ReadText(size_t row, size_t column, bool userString, std::string& out) const override
    {
        Prefetch(row);
        CellRow const& cells = m_list.m_items[row]->cells;
        if (cells.size() <= column)
            return false;
        Cell const& cell = cells[column];
        if (CControlBase const* control = cell.Control())
            out = userString ? control->GetUserStrData() : control->GetText();
        else if (cell.IsMade() && !userString)
            out = cell.text;
        else
            out.clear();
        return true;
    }

private:
    // The keys are read row by row; the rows themselves lie anywhere.
    void Prefetch(size_t row) const
    {
        if (row + kAhead < m_list.m_items.size())
            __builtin_prefetch(m_list.m_items[row + kAhead].get());
    }

    static constexpr size_t kAhead = 8;
    ListView& m_list;
};

// Sorts a list of indices first and moves the rows once at the end, so m_items does not change
// while SortView reads it.
void ListView::SortItems(
    int column, SortCompareFunc compare, int secondaryColumn, SortCompareFunc secondaryCompare, bool ascending)
{
    RowSortSpec spec;
    spec.column = column;
    spec.compare = compare;
    spec.secondaryColumn = secondaryColumn;
    spec.secondaryCompare = secondaryCompare;
    spec.columnCount = GetNumColumns();
    spec.ascending = ascending;
    std::vector<uint32_t> const order = SortRowOrder(SortView(*this), spec);
    std::vector<std::unique_ptr<Item>> sorted;
    sorted.reserve(m_items.size());
    // Each entry names the old index of the row that belongs at that place: an order of 2, 0, 1
    // puts the former row 2 on top. Every index has to occur exactly once, as a row is moved out
    // when it is taken.
    for (uint32_t index : order)
        sorted.push_back(std::move(m_items[index]));
    m_items.swap(sorted);
}
