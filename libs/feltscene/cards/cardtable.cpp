/*
 * Cuts card pictures out of sheets, builds two-sided card objects from them and passes draw calls
 * on to the pockets. Init sets the layout that CutSheet reads, and the card sizes must also be set
 * before a sheet is loaded; the loads then fill the picture lists that TextureAt indexes by row
 * and column. Card objects only point at these pictures, so Replace parks old ones instead of
 * freeing them, and Exit drops pockets before pictures. Per frame, Handler runs the scene's own
 * step between erasing the old rectangles and reporting the new ones.
 */
#include "feltscene/cards/cardtable.h"

#include "feltscene/cards/pocket.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "groundwork/log/log.h"
#include "groundwork/render/render.h"

#include <algorithm>
#include <cmath>

static ox::log::Log const tableLog("game.card.cardtable");

namespace {

// Every byte of every pixel, alpha included, times the factor (low 8 bits
// of the whole part).
void Shade(Bitmap& bitmap, double factor)
{
    Rgba* pixels = bitmap.GetImage();
    size_t const count = size_t(bitmap.GetWidth()) * size_t(bitmap.GetHeight());
    auto scale = [factor](uint8_t byte) {
        // The product is cut to its whole part and then masked, so a factor above 1 wraps instead
        // of stopping at 255: 200 * 1.5 = 300 gives 300 & 0xFF = 44, while 255 * 0.5 = 127.5 gives
        // 127.
        double const value = std::trunc(double(byte) * factor);
        // Casting a double that the integer type cannot hold is undefined in C++, so NaN,
        // infinities and huge products turn into 0 before the cast below.
        if (!std::isfinite(value) || std::fabs(value) > 2147483647.0)
            return uint8_t(0);
        return uint8_t(int64_t(value) & 0xFF);
    };
    for (size_t i = 0; i < count; ++i) {
        Rgba& p = pixels[i];
        p = Rgba(scale(p.r), scale(p.g), scale(p.b), scale(p.a));
    }
}

} // namespace

// Dropping the old pockets drops their cards too, but loaded pictures stay. The pockets and the
// scene are handed the addresses of this table, its camera and its light, so the table must not
// move in memory afterwards.
int32_t CCardTable::Init(int32_t count, int32_t rows, int32_t columns, int32_t lastRowColumns)
{
    m_pockets.clear();
    m_drawOrder.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto pocket = std::make_unique<CPocket>();
        pocket->SetTable(this);
        m_pockets.push_back(std::move(pocket));
        m_drawOrder.push_back(i);
    }
    m_rows = rows;
    m_columns = columns;
    m_lastRowColumns = lastRowColumns;
    SetActiveCamera(&m_camera);
    SetLight(&m_light);
    return 1;
}

void CCardTable::SetCardSize(int32_t width, int32_t height)
{
    m_cardWidth = width;
    m_cardHeight = height;
}

void CCardTable::SetAdditionalCardSize(int32_t width, int32_t height)
{
    m_additionalWidth = width;
    m_additionalHeight = height;
}

void CCardTable::SetCardDimension(double halfX, double halfY)
{
    m_dimensionX = halfX;
    m_dimensionY = halfY;
}

void CCardTable::SetSurfaceOffset(int32_t x, int32_t y)
{
    m_surfaceX = x;
    m_surfaceY = y;
}

// Walks the sheet row by row, so cell (r, c) ends up at index m_columns * r + c, the order
// TextureAt counts on. Results go only into the caller's vectors; when a step fails halfway, the
// caller drops them and its current pictures stay untouched.
bool CCardTable::CutSheet(Bitmap const& sheet, int32_t cellWidth, int32_t cellHeight, bool shaded, double shadeFactor,
    std::vector<ManagedBitmap>& cells, std::vector<ManagedBitmap>& shadedCells, char const* method,
    std::string const& file) const
{
    // Without a layout there is nothing to cut, which counts as success with empty lists.
    if (m_rows < 1)
        return true;
    int32_t const lastColumns = std::max(m_lastRowColumns, 0);
    // With a single row that row is also the last one, so only lastColumns decides the width
    // needed. For 5 rows of 13 with 3 in the last, cells of 70 x 100 need a sheet of at least 910
    // x 500 and give 4 * 13 + 3 = 55 pictures.
    int32_t const columnsNeeded = m_rows > 1 ? std::max(m_columns, lastColumns) : lastColumns;
    // The products are formed in 64 bits, so large cell sizes cannot overflow and slip past the
    // comparison with the sheet.
    if (cellWidth < 1 || cellHeight < 1 || m_columns < 0
        || int64_t(cellWidth) * columnsNeeded > sheet.GetWidth() || int64_t(cellHeight) * m_rows > sheet.GetHeight())
        return tableLog.Error("CCardTable::%s: Sheet smaller than its cards: %s is %d x %d, cards %d x %d in %d rows of %d",
            method, file.c_str(), sheet.GetWidth(), sheet.GetHeight(), cellWidth, cellHeight, m_rows, m_columns);
    auto& manager = BitmapManager::Instance();
    auto& render = Render::Instance();
    for (int32_t r = 0; r < m_rows; ++r) {
        int32_t const columns = r == m_rows - 1 ? lastColumns : m_columns;
        for (int32_t c = 0; c < columns; ++c) {
            ManagedBitmap cell(manager.Create(cellWidth, cellHeight));
            if (!cell)
                return tableLog.Error("CCardTable::%s: Unable to create a card of %d x %d", method, cellWidth, cellHeight);
            render.Copy(&sheet, cell.get(), 0, 0, cellWidth * c, cellHeight * r, cellWidth, cellHeight);
            if (shaded) {
                // The darkened copy is pushed together with its plain cell, so both lists have the
                // same length and one index finds a card in either of them.
                ManagedBitmap dark(manager.Create(cell.get()));
                if (!dark)
                    return tableLog.Error("CCardTable::%s: Unable to create a card of %d x %d", method, cellWidth, cellHeight);
                Shade(*dark, shadeFactor);
                shadedCells.push_back(std::move(dark));
            }
            cells.push_back(std::move(cell));
        }
    }
    return true;
}

// Both files are loaded and the sheet is cut before any picture member changes, so a failure at
// any of these steps leaves the old set in use. Without rows only the back is replaced.
int32_t CCardTable::LoadTextures(
    std::string const& sheetFile, std::string const& backFile, int32_t makeShaded, double shadeFactor)
{
    m_makeShaded = makeShaded;
    auto& manager = BitmapManager::Instance();
    ManagedBitmap sheet(manager.Load(sheetFile, true));
    ManagedBitmap back(manager.Load(backFile, true));
    if (!sheet || !back)
        return 0;
    std::vector<ManagedBitmap> cells;
    std::vector<ManagedBitmap> shaded;
    if (!CutSheet(*sheet, m_cardWidth, m_cardHeight, makeShaded != 0, shadeFactor, cells, shaded, "LoadTextures",
            sheetFile))
        return 0;
    Replace(m_backTexture, std::move(back));
    // A second load replaces the pictures rather than adding to them.
    if (m_rows >= 1) {
        Replace(m_cardTextures, std::move(cells));
        // When no shading was asked for, this list is empty: the old darkened pictures are parked
        // and GetShadedCardTexture then returns null.
        Replace(m_shadedTextures, std::move(shaded));
    }
    return 1;
}

// Uses the rows and columns from Init but the additional cell size, so this sheet must have the
// same arrangement as the main one. No darkened copies are made, hence the neutral factor and the
// ignored list.
int32_t CCardTable::LoadAdditionalCardTexture(std::string const& file)
{
    ManagedBitmap sheet(BitmapManager::Instance().Load(file, true));
    if (!sheet)
        return 0;
    std::vector<ManagedBitmap> cells;
    std::vector<ManagedBitmap> unused;
    if (!CutSheet(*sheet, m_additionalWidth, m_additionalHeight, false, 1.0, cells, unused,
            "LoadAdditionalCardTexture", file))
        return 0;
    Replace(m_additionalTextures, std::move(cells));
    return 1;
}

bool CCardTable::LoadBackTexture(std::string const& file)
{
    ManagedBitmap back(BitmapManager::Instance().Load(file, true));
    if (!back)
        return false;
    Replace(m_backTexture, std::move(back));
    return true;
}

// Cards already dealt keep pointers to the pictures they show (their
// polygons, clear polygons and copies do not own them): a replaced picture
// stays until the table goes.
void CCardTable::Replace(ManagedBitmap& picture, ManagedBitmap replacement)
{
    if (picture)
        m_replacedTextures.push_back(std::move(picture));
    picture = std::move(replacement);
}

void CCardTable::Replace(std::vector<ManagedBitmap>& pictures, std::vector<ManagedBitmap> replacements)
{
    for (ManagedBitmap& picture : pictures)
        m_replacedTextures.push_back(std::move(picture));
    pictures = std::move(replacements);
}

// The list is flat: with 13 columns, row 2 and column 5 give 13 * 2 + 5 = 31. The sum is done in
// 64 bits so that odd row or column values cannot overflow before the range checks.
Bitmap* CCardTable::TextureAt(std::vector<ManagedBitmap> const& list, int32_t columns, int32_t row, int32_t column)
{
    int64_t const index = int64_t(columns) * row + column;
    if (list.empty())
        return nullptr;
    if (index <= 0)
        return list.front().get();
    return index < int64_t(list.size()) ? list[size_t(index)].get() : nullptr;
}

Bitmap* CCardTable::GetCardTexture(int32_t row, int32_t column) const
{
    return TextureAt(m_cardTextures, m_columns, row, column);
}

Bitmap* CCardTable::GetAdditionalCardTexture(int32_t row, int32_t column) const
{
    return TextureAt(m_additionalTextures, m_columns, row, column);
}

Bitmap* CCardTable::GetShadedCardTexture(int32_t row, int32_t column) const
{
    return TextureAt(m_shadedTextures, m_columns, row, column);
}

// Polygons are held by unique_ptr until the object has accepted them, so each early return frees
// whatever was built so far. Row -1 needs the back picture; for other rows a missing back only
// leaves the back polygon without a texture.
CObject* CCardTable::GetCardObj(int32_t row, int32_t column, double a, double b, double c, double d, int32_t additional)
{
    double const x = m_dimensionX;
    double const y = m_dimensionY;
    auto face = std::make_unique<CPolygon>();
    if (row == -1) {
        Bitmap* back = m_backTexture.get();
        if (!back)
            return nullptr;
        face->SetTexture(back, back->GetWidth(), back->GetHeight(), a, b, c, d);
        // These corners run the same way round as those of a real face but start at the opposite
        // corner, which puts the back picture on this side turned by half a turn.
        face->Set3D(x, -y, 0, -x, -y, 0, -x, y, 0, x, y, 0);
    } else {
        Bitmap* texture = additional ? GetAdditionalCardTexture(row, column) : GetCardTexture(row, column);
        if (!texture)
            return nullptr;
        face->SetTexture(texture, texture->GetWidth(), texture->GetHeight(), a, b, c, d);
        face->Set3D(-x, y, 0, x, y, 0, x, -y, 0, -x, -y, 0);
    }
    auto backPolygon = std::make_unique<CPolygon>();
    if (Bitmap* back = m_backTexture.get())
        backPolygon->SetTexture(back, back->GetWidth(), back->GetHeight(), c, d, a, b);
    // The corners run the opposite way round to those of the face, so the two sides are not drawn
    // at the same time.
    backPolygon->Set3D(x, y, 0, -x, y, 0, -x, -y, 0, x, -y, 0);
    auto object = std::make_unique<CObject>();
    if (!object->AddPolygon(backPolygon.get()))
        return nullptr;
    // Ownership passes to the object only after AddPolygon succeeded; releasing earlier would leak
    // the polygon on failure.
    backPolygon.release();
    if (!object->AddPolygon(face.get()))
        return nullptr;
    face.release();
    return object.release();
}

// Only the texture of the front polygon is swapped; the object's position and its back stay as
// they are. A null object or a missing picture changes nothing.
int32_t CCardTable::ChangeCard(CObject* object, int32_t row, int32_t column, int32_t additional)
{
    CPolygon* front = object ? object->GetFrontPoly() : nullptr;
    Bitmap* texture = additional ? GetAdditionalCardTexture(row, column) : GetCardTexture(row, column);
    if (!front || !texture)
        return 0;
    front->SetTexture(texture, texture->GetWidth(), texture->GetHeight(), 0.0, 0.0, 1.0, 1.0);
    return 1;
}

int32_t CCardTable::SetShaded(CObject* object, int32_t row, int32_t column)
{
    CPolygon* front = object ? object->GetFrontPoly() : nullptr;
    Bitmap* texture = GetShadedCardTexture(row, column);
    if (!front || !texture)
        return 0;
    front->SetTexture(texture, texture->GetWidth(), texture->GetHeight(), 0.0, 0.0, 1.0, 1.0);
    return 1;
}

// Pockets count from 0, unlike the cards inside a pocket, which count from 1.
CPocket* CCardTable::GetPocket(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_pockets.size()))
        return nullptr;
    return m_pockets[size_t(index)].get();
}

// The format must take exactly two integers, the index and the number of pockets, because the
// compiler's check is switched off for this call.
bool CCardTable::PocketInRange(int32_t index, char const* format) const
{
    if (index >= 0 && index < int32_t(m_pockets.size()))
        return true;
    // The format is one of this file's fixed texts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    tableLog.Error(format, index, int32_t(m_pockets.size()));
#pragma GCC diagnostic pop
    return false;
}

void CCardTable::Draw(int32_t moveOffset, Bitmap* bitmap)
{
    for (int32_t index : m_drawOrder)
        DrawPocket(index, moveOffset, bitmap);
}

void CCardTable::Redraw(Bitmap* bitmap)
{
    for (int32_t index : m_drawOrder)
        RedrawPocket(index, bitmap);
}

void CCardTable::DrawPocket(int32_t index, int32_t moveOffset, Bitmap* bitmap)
{
    if (PocketInRange(index, "CCardTable::DrawPocket(%d), index out of range [0,%d]"))
        m_pockets[size_t(index)]->Draw(moveOffset, bitmap);
}

void CCardTable::RedrawPocket(int32_t index, Bitmap* bitmap)
{
    if (PocketInRange(index, "CCardTable::RedrawPocket(%d), index out of range [0,%d]"))
        m_pockets[size_t(index)]->Redraw(bitmap);
}

void CCardTable::DrawCard(int32_t pocket, int32_t cardIndex, int32_t moveOffset, Bitmap* bitmap)
{
    if (PocketInRange(pocket, "CCardTable::DrawCard(%d), pocket-index out of range [0,%d]"))
        m_pockets[size_t(pocket)]->DrawCard(cardIndex, moveOffset, bitmap);
}

void CCardTable::RedrawCard(int32_t pocket, int32_t cardIndex, Bitmap* bitmap)
{
    if (PocketInRange(pocket, "CCardTable::RedrawCard(%d), pocket-index out of range [0,%d]"))
        m_pockets[size_t(pocket)]->RedrawCard(cardIndex, bitmap);
}

// The erase must come first, as it works from the rectangles of the previous frame, which the
// scene step replaces. The invalidation afterwards reads the new ones.
int32_t CCardTable::Handler()
{
    if (HasTargetBitmap())
        EraseLastDrawnRegions();
    CSceneHandler::Handler();
    if (HasTargetBitmap())
        InvalidateDrawnRegions();
    return 1;
}

void CCardTable::EraseLastDrawnRegions()
{
    Bitmap* target = GetTargetBitmap();
    if (!target)
        return;
    auto& render = Render::Instance();
    for (auto it = LastDrawnRectsBegin(); it != LastDrawnRectsEnd(); ++it) {
        // A rectangle reaching past the left or top edge starts at 0 instead, so the fill begins
        // inside the bitmap.
        int32_t const x = it->left >= 1 ? it->left : 0;
        int32_t const y = it->top >= 1 ? it->top : 0;
        // One extra pixel is erased on the right and at the bottom, limited by the bitmap's edge:
        // in a target 800 wide, a rectangle at 790 with width 20 gives min(10, 21) = 10.
        int32_t const w = int32_t(std::min<int64_t>(int64_t(target->GetWidth()) - x, int64_t(it->Width()) + 1));
        int32_t const h = int32_t(std::min<int64_t>(int64_t(target->GetHeight()) - y, int64_t(it->Height()) + 1));
        target->FillRect({ x, y, w, h }, Rgba(0, 0, 0, 0));
        // Rectangles are in target bitmap coordinates, whereas the renderer wants screen
        // coordinates, hence the surface offset.
        render.InvalidateArea(x + m_surfaceX, y + m_surfaceY, w, h);
    }
}

void CCardTable::InvalidateDrawnRegions()
{
    auto& render = Render::Instance();
    for (auto it = LastDrawnRectsBegin(); it != LastDrawnRectsEnd(); ++it)
        render.InvalidateArea(it->left + m_surfaceX, it->top + m_surfaceY, it->Width(), it->Height());
}

// May run more than once, since the destructor calls it again after an explicit call; the second
// run finds empty lists. Layout and card sizes are kept.
void CCardTable::Exit()
{
    // The running move lists are the callers' and may have gone already;
    // the cards leave the scene as their pockets go, before the pictures
    // they show.
    RemoveAllPolygons();
    m_pockets.clear();
    m_drawOrder.clear();
    m_cardTextures.clear();
    m_shadedTextures.clear();
    m_additionalTextures.clear();
    m_backTexture.reset();
    m_replacedTextures.clear();
}
