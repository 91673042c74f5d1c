/*
 * Draws a table's recent results as symbol pictures on a dialog canvas. Create reads the layout,
 * sizes the base class's history from it and makes two bitmaps as large as the canvas:
 * m_background keeps the clean picture, m_canvasBitmap is what the canvas shows.
 * ProcessIncomingData only fills the entries; ShowHistory then wipes m_canvasBitmap with the clean
 * picture, draws the entries over it and asks the canvas to repaint. SetShowPosition moves the
 * canvas and refills the clean picture. Destroy and a failing Create both go through Reset.
 */
#include "common/widgets/clienthistoryled.h"

#include "groundwork/gui/canvas.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "wirelink/node/commnode.h"

#include <algorithm>
#include <cstring>

static ox::log::Log const log("game.general.clienthistoryled");

namespace {

// Leaves the chunk it entered on every path out.
class ChunkScope {
public:
    explicit ChunkScope(CResData& res)
        : m_res(res)
    {
    }
    ~ChunkScope()
    {
        if (m_entered)
            m_res.ExitChunk();
    }
    ChunkScope(ChunkScope const&) = delete;
    ChunkScope& operator=(ChunkScope const&) = delete;
    // To be called only once EnterChunk has succeeded; without it the destructor leaves nothing.
    void Entered() { m_entered = true; }

private:
    CResData& m_res;
    bool m_entered { false };
};

// Enters the data chunk on construction and leaves it on destruction if that worked. A failed
// entry shows only in Entered(), so ask it before reading.
class DataChunkScope {
public:
    explicit DataChunkScope(CResData& res)
        : m_res(res)
        , m_entered(res.EnterDataChunk() != 0)
    {
    }
    ~DataChunkScope()
    {
        if (m_entered)
            m_res.ExitDataChunk();
    }
    DataChunkScope(DataChunkScope const&) = delete;
    DataChunkScope& operator=(DataChunkScope const&) = delete;
    [[nodiscard]] bool Entered() const { return m_entered; }

private:
    CResData& m_res;
    bool m_entered;
};

} // namespace

// Inside a destructor the virtual call runs this class's Destroy, even when the object was of a
// derived class.
CClientHistoryLed::~CClientHistoryLed() { Destroy(); }

int CClientHistoryLed::Create(CDialog* dialog, CResData* res, Bitmap* background)
{
    if (m_created)
        return 1;
    if (!dialog || !res) {
        log.Error("CClientHistoryLed::Create: No dialog or resources");
        return 0;
    }
    m_dialog = dialog;
    // The order matters: GetData supplies the length and symbol count for the base class, the
    // bitmap name for LoadBitmaps and the canvas id for InitStatic. The first step that fails
    // stops the rest.
    if (!GetData(res) || !CHistoryLed::Create(m_length, m_symbols) || !LoadBitmaps(res) || !InitStatic(background)) {
        Reset();
        return 0;
    }
    m_created = true;
    return 1;
}

void CClientHistoryLed::Destroy()
{
    Reset();
    CHistoryLed::Destroy();
}

// Puts back the state before Create, except the dialog, canvas id, orientation and bitmap name,
// which the next Create overwrites. A second call finds no canvas bitmap and so does not touch the
// dialog, which may be gone by then.
void CClientHistoryLed::Reset()
{
    // The canvas must not keep showing a bitmap that goes now.
    if (m_dialog && m_canvasBitmap)
        if (auto* canvas = dynamic_cast<Canvas*>(m_dialog->GetCtrl(m_canvasId));
            canvas && canvas->GetBitmap() == m_canvasBitmap.get())
            canvas->SetBitmap(nullptr);
    m_symbolPositions.clear();
    m_symbolSizes.clear();
    m_playerPositions.clear();
    m_spaces = { 0, 0 };
    m_canvasBitmap.reset();
    m_background.reset();
    m_symbolsBitmap = nullptr;
    m_columns = 0;
    m_playerPositionCount = 0;
    m_length = 0;
    m_symbols = 0;
    m_entries.clear();
    m_created = false;
}

// Finds the named subchunk of the current chunk and calls read(0), read(1) and so on with the
// resource standing on the matching item. It leaves the subchunk again, so the caller can search
// for its sibling next.
template<typename Read>
int CClientHistoryLed::ReadSubChunk(CResData* res, char const* name, uint32_t count, Read&& read)
{
    res->FirstItem();
    if (!res->FindItem("{", name)) {
        log.Error("CClientHistoryLed::GetData: Could not find subchunk %s.", name);
        return 0;
    }
    if (!res->EnterChunk()) {
        log.Error("CClientHistoryLed::GetData: Could not enter subchunk %s.", name);
        return 0;
    }
    // Items past the count are ignored; missing ones leave their entries unset.
    uint32_t index = 0;
    for (bool more = res->FirstItem() != 0; more && index < count; more = res->NextItem(0) != 0) {
        // Skipped items do not advance the index, so a comment between two entries does not shift
        // the symbol numbers.
        if (res->IsComment() || res->ItemType() != 1)
            continue;
        read(index++);
    }
    res->ExitChunk();
    return 1;
}

int CClientHistoryLed::GetData(CResData* res)
{
    // Declared before the scope of the inner chunk, so it is destroyed after it: the chunks are
    // left in the reverse order of entering, on early returns too.
    DataChunkScope const data(*res);
    if (!data.Entered()) {
        log.Error("CClientHistoryLed::GetData: Could not enter datachunk.");
        return 0;
    }
    res->FirstItem();
    if (!res->FindItem("{", "HistoryLed")) {
        log.Error("CClientHistoryLed::GetData: Could not find subchunk %s.", "HistoryLed");
        return 0;
    }
    if (!res->EnterChunk()) {
        log.Error("CClientHistoryLed::GetData: Could not enter subchunk %s.", "HistoryLed");
        return 0;
    }
    ChunkScope chunk(*res);
    chunk.Entered();

    // Each search starts again at the first item, so the items may stand in any order in the
    // chunk.
    auto const item = [res](char const* keyword) {
        res->FirstItem();
        if (!res->FindItem(keyword)) {
            log.Error("CClientHistoryLed::GetData: Could not find %s item.", keyword);
            return false;
        }
        return true;
    };
    auto const count = [&](char const* keyword, uint32_t& value) {
        if (!item(keyword))
            return false;
        if (!res->GetULong(0, &value)) {
            log.Error("CClientHistoryLed::GetData: Could not get %s item.", keyword);
            return false;
        }
        return true;
    };
    uint32_t layout = 0;
    if (!count("Layout", layout))
        return 0;
    // Any layout other than 1 becomes 0, so ShowHistory has just two cases to tell apart.
    m_orientation = layout == 1 ? 1 : 0;
    if (!item("SymbolsBitmap"))
        return 0;
    if (!res->GetString(0)) {
        log.Error("CClientHistoryLed::GetData: Could not get %s item.", "SymbolsBitmap");
        return 0;
    }
    m_bitmapName = res->GetString(0);
    uint32_t canvasId = 0;
    uint32_t length = 0;
    uint32_t columns = 0;
    uint32_t symbols = 0;
    uint32_t players = 0;
    if (!count("CanvasId", canvasId) || !count("NumHistory", length) || !count("NumSymbolPositions", columns)
        || !count("NumSymbols", symbols) || !count("NumPlayerPositions", players))
        return 0;
    // The counts size the arrays: a document must not make them huge or empty.
    for (uint32_t const value : { length, columns, symbols, players })
        if (value == 0 || value > kMaxCount) {
            log.Error("CClientHistoryLed::GetData: The counts %u, %u, %u, %u are not all within 1 to %u",
                unsigned(length), unsigned(columns), unsigned(symbols), unsigned(players), unsigned(kMaxCount));
            return 0;
        }
    m_canvasId = static_cast<int32_t>(canvasId);
    // The members are set only after the range check. The length later caps what
    // ProcessIncomingData takes, and the column count bounds the inner loops of the drawing.
    m_length = length;
    m_columns = columns;
    m_symbols = symbols;
    m_playerPositionCount = players;
    if (!item("SymbolSpaces"))
        return 0;
    if (!res->GetLong(0, &m_spaces.first) || !res->GetLong(1, &m_spaces.second)) {
        log.Error("CClientHistoryLed::GetData: Could not get %s item.", "SymbolSpaces");
        return 0;
    }
    // CreateArrays: every entry unset until its item is read.
    m_symbolPositions.assign(symbols, std::vector<Position>(columns));
    m_symbolSizes.assign(symbols, Size {});
    // Given as 0, 0 on purpose: a default Position has x -1, the mark for a picture that is not
    // shown, which has no such meaning for a place of the canvas.
    m_playerPositions.assign(players, Position { 0, 0 });

    // A missing subchunk ends the chain and fails Create, while a subchunk with too few items does
    // not. With 37 symbols and 30 position items, symbols 30 to 36 keep x -1 and are not drawn.
    return ReadSubChunk(res, "SymbolPositions", symbols,
               [&](uint32_t symbol) {
                   for (uint32_t column = 0; column < columns; ++column) {
                       Position& at = m_symbolPositions[symbol][column];
                       int32_t x = 0;
                       int32_t y = 0;
                       // Column 0 reads values 0 and 1 of the item, column 1 reads values 2 and 3.
                       // Both must read, or the position stays unset as a whole.
                       if (res->GetLong(int32_t(2 * column), &x) && res->GetLong(int32_t(2 * column + 1), &y))
                           at = { x, y };
                   }
               })
            && ReadSubChunk(res, "SymbolSizes", symbols,
                [&](uint32_t symbol) {
                    Size& size = m_symbolSizes[symbol];
                    int32_t h = 0;
                    int32_t w = 0;
                    if (res->GetLong(0, &h) && res->GetLong(1, &w))
                        size = { h, w };
                })
            && ReadSubChunk(res, "PlayerPositions", players,
                [&](uint32_t player) {
                    int32_t x = 0;
                    int32_t y = 0;
                    if (res->GetLong(0, &x) && res->GetLong(1, &y))
                        m_playerPositions[player] = { x, y };
                })
        ? 1
        : 0;
}

int CClientHistoryLed::LoadBitmaps(CResData* res)
{
    // The picture belongs to the resources, so Reset only drops the pointer and does not free it.
    m_symbolsBitmap = res->GetBm(m_bitmapName.c_str());
    if (!m_symbolsBitmap) {
        log.Error("Couldn't get symbols bitmap: %s", m_bitmapName.c_str());
        return 0;
    }
    return 1;
}

int CClientHistoryLed::InitStatic(Bitmap* background)
{
    // The cast also fails for a control of that id that is no canvas, which is then reported like
    // a missing one.
    auto* canvas = dynamic_cast<Canvas*>(m_dialog->GetCtrl(m_canvasId));
    if (!canvas) {
        log.Error("CClientHistoryLed::InitStatic: No canvas control of id %d in the dialog", m_canvasId);
        return 0;
    }
    int32_t w = 0;
    int32_t h = 0;
    canvas->GetSize(w, h);
    BitmapManager& bitmaps = BitmapManager::Instance();
    m_canvasBitmap.reset(bitmaps.Create(w, h));
    m_background.reset(bitmaps.Create(w, h));
    if (!m_canvasBitmap || !m_background) {
        log.Error("CClientHistoryLed::InitStatic: Unable to make bitmaps of %d x %d", w, h);
        return 0;
    }
    Render& render = Render::Instance();
    // Both bitmaps start with the part of the background that lies under the canvas, so the canvas
    // blends in before any history is drawn.
    render.Copy(background, m_canvasBitmap.get(), 0, 0, canvas->GetX(), canvas->GetY(), w, h);
    render.Copy(background, m_background.get(), 0, 0, canvas->GetX(), canvas->GetY(), w, h);
    // Comes last, after everything that can fail, so a failed Create has not given the canvas a
    // bitmap.
    canvas->SetBitmap(m_canvasBitmap.get());
    return 1;
}

int CClientHistoryLed::ProcessIncomingData(CCommNode* node)
{
    if (!node)
        return 0;
    CKCBL& document = node->recvKCBL;
    document.FirstItem();
    // A document without the array is a normal case: the entries stay and the call succeeds.
    if (!document.FindItem("WinHistoryArray"))
        return 1;
    int32_t available = 0;
    std::vector<uint32_t> entries;
    if (document.GetNumArrayItems(0, &available) && available > 0) {
        // Takes the first values up to the length: of 8 values with a length of 5, the first 5.
        // Before Create the length is 0, which leaves the vector empty and ends in the error
        // below.
        entries.resize(std::min(uint32_t(available), m_length));
        if (!entries.empty() && !document.GetULongArray(0, entries.data(), int32_t(entries.size())))
            entries.clear();
    }
    if (entries.empty()) {
        log.Error("CClientHistoryLed::ProcessIncomingData: Failed to get 'WINHISTORYARRAY' item.");
        return 0;
    }
    if (!ReplaceEntries(entries.data(), uint32_t(entries.size()))) {
        log.Error("CClientHistoryLed::ProcessIncomingData: 'WINHISTORYARRAY' holds a symbol not below %u.",
            unsigned(m_symbols));
        return 0;
    }
    return 1;
}

int32_t CClientHistoryLed::GetHistorySize() const
{
    int32_t size = 0;
    for (uint32_t entry : m_entries) {
        // The last symbol number is the empty mark. With 37 symbols it is 36, so entries 5, 12,
        // 36, 36 give a size of 2.
        if (entry == m_symbols - 1)
            break;
        ++size;
    }
    return size;
}

int CClientHistoryLed::SetShowPosition(uint32_t index, Bitmap* source)
{
    // Without a successful Create there are no player positions, so every index is turned away
    // here, before the dialog is used.
    if (index >= m_playerPositions.size() || !m_background || !source)
        return 0;
    auto* canvas = dynamic_cast<Canvas*>(m_dialog->GetCtrl(m_canvasId));
    if (!canvas)
        return 0;
    Position const at = m_playerPositions[index];
    canvas->SetPos(at.x, at.y);
    int32_t w = 0;
    int32_t h = 0;
    canvas->GetSize(w, h);
    // The canvas position is also the place in the source to read from, so the source must use the
    // same coordinates as the dialog's controls.
    Render::Instance().Blit(source, m_background.get(), 0, 0, at.x, at.y, w, h, 255);
    // This wipes the drawn symbols too; ShowHistory has to run again to bring them back.
    Clear();
    return 1;
}

void CClientHistoryLed::ShowHistory()
{
    Clear();
    // Without entries there is no newest one to post, but the canvas is still wiped and repainted.
    if (m_length > 0 && !m_entries.empty()) {
        msgcoord::Message message("HistoryLed.LastNumber");
        message.AddArgument(std::to_string(m_entries[0]));
        msgcoord::Coordinator::Instance().SendAsync(std::move(message));
    }
    if (m_orientation == 0)
        ShowVertical();
    else if (m_orientation == 1)
        ShowHorizontal();
    Invalidate();
}

void CClientHistoryLed::Clear()
{
    // Both bitmaps were made in the same size, so the copy covers the old symbols completely.
    if (m_background && m_canvasBitmap)
        Render::Instance().Copy(m_background.get(), m_canvasBitmap.get(), 0, 0);
}

void CClientHistoryLed::DrawSymbol(uint32_t entry, uint32_t column, int32_t i, int32_t j)
{
    // Entries index both the positions and the sizes, which GetData gives the same length. The
    // column is not checked here: the callers keep it below m_columns.
    if (entry >= m_symbolPositions.size() || !m_canvasBitmap)
        return;
    Position const from = m_symbolPositions[entry][column];
    Size const size = m_symbolSizes[entry];
    if (from.x == -1)
        return;
    // The step from cell to cell is the symbol's own size plus the spacing. A symbol 20 wide with
    // a spacing of 2 lands at x = 66 for i = 3. Symbols of different sizes therefore get different
    // steps.
    int64_t const x = int64_t(m_spaces.first + size.width) * i;
    int64_t const y = int64_t(m_spaces.second + size.height) * j;
    // The products are formed in 64 bits and tested before they are narrowed; a cell outside the
    // int range is skipped.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return;
    Render::Instance().Blit(
        m_symbolsBitmap, m_canvasBitmap.get(), int(x), int(y), from.x, from.y, size.width, size.height, 255);
}

// The column runs along x and the entry along y: with steps of 22, entry 3 in column 1 is drawn at
// (22, 66).
void CClientHistoryLed::ShowVertical()
{
    for (uint32_t i = 0; i < m_entries.size(); ++i)
        for (uint32_t j = 0; j < m_columns; ++j)
            DrawSymbol(m_entries[i], j, int32_t(j), int32_t(i));
}

// The same with the axes exchanged: entry 3 in column 1 is drawn at (66, 22).
void CClientHistoryLed::ShowHorizontal()
{
    for (uint32_t i = 0; i < m_entries.size(); ++i)
        for (uint32_t j = 0; j < m_columns; ++j)
            DrawSymbol(m_entries[i], j, int32_t(i), int32_t(j));
}

void CClientHistoryLed::Invalidate()
{
    // The dialog pointer is null until the first Create that was given one.
    if (!m_dialog)
        return;
    if (CControlBase* canvas = m_dialog->GetCtrl(m_canvasId))
        canvas->Invalidate();
}
