/*
 * Cuts a sheet of equal cells into clips, row by row from the top left, and keeps them as the
 * frames of one animation. Both CreateCntrlAnim overloads share CutSheet and differ only in how a
 * cell becomes a clip. The animation owns its clips and gives them back to the BitmapManager when
 * destroyed.
 */
#include "groundwork/gui/cntrlanim.h"

#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/bitmapmanager.h"

TCntrlAnim::~TCntrlAnim()
{
    for (BitmapClip*& frame : m_frames)
        BitmapManager::Instance().DestroyClip(frame);
}

void TCntrlAnim::Append(BitmapClip* frame)
{
    // A null clip is dropped, so each stored frame is usable.
    if (frame)
        m_frames.push_back(frame);
}

BitmapClip const* TCntrlAnim::Current() const { return Frame(m_index); }

BitmapClip const* TCntrlAnim::Frame(int32_t index) const
{
    return index >= 0 && index < Count() ? m_frames[static_cast<size_t>(index)] : nullptr;
}

namespace {

template<typename Cut>
std::unique_ptr<TCntrlAnim> CutSheet(int32_t sheetWidth, int32_t sheetHeight, int32_t frameWidth, int32_t frameHeight,
    int32_t count, int32_t columns, int32_t rows, Cut cut)
{
    if (frameWidth < 1 || frameHeight < 1 || count < 0 || columns < 0 || rows < 0)
        return nullptr;
    // Zero means "work it out": count from columns times rows (4 by 2 gives 8), rows without a
    // practical limit, columns from count. If count and either columns or rows are 0, there is
    // nothing to cut.
    if (count == 0)
        count = columns * rows;
    if (rows == 0)
        rows = 99999;
    if (columns == 0)
        columns = count;
    if (count <= 0 || columns <= 0)
        return nullptr;
    auto anim = std::make_unique<TCntrlAnim>();
    for (int32_t row = 0; row < rows && anim->Count() < count; ++row) {
        // Computed in 64 bits, as a large row number times the height could overflow 32.
        int64_t const top = int64_t(row) * frameHeight;
        if (top + frameHeight > sheetHeight)
            break;
        for (int32_t column = 0; column < columns && anim->Count() < count; ++column) {
            int64_t const left = int64_t(column) * frameWidth;
            // A cell that does not fit whole ends the row. With count 6, columns 0, a sheet 100
            // wide and cells of 32, each row gives three frames and the rest come from the next
            // row.
            if (left + frameWidth > sheetWidth)
                break;
            anim->Append(cut(render::Rectangle<int>(int(left), int(top), frameWidth, frameHeight)));
        }
    }
    if (anim->Count() == 0)
        return nullptr;
    return anim;
}

} // namespace

std::unique_ptr<TCntrlAnim> CreateCntrlAnim(
    Bitmap const* sheet, int32_t frameWidth, int32_t frameHeight, int32_t count, int32_t columns, int32_t rows)
{
    if (!sheet)
        return nullptr;
    return CutSheet(sheet->GetWidth(), sheet->GetHeight(), frameWidth, frameHeight, count, columns, rows,
        [sheet](render::Rectangle<int> const& rect) { return BitmapManager::Instance().CreateClip(sheet, rect); });
}

std::unique_ptr<TCntrlAnim> CreateCntrlAnim(
    BitmapClip const* sheet, int32_t frameWidth, int32_t frameHeight, int32_t count, int32_t columns, int32_t rows)
{
    if (!sheet || !sheet->GetSource())
        return nullptr;
    Bitmap const* source = sheet->GetSource();
    int const x = sheet->GetX();
    int const y = sheet->GetY();
    return CutSheet(sheet->GetWidth(), sheet->GetHeight(), frameWidth, frameHeight, count, columns, rows,
        [source, x, y](render::Rectangle<int> const& rect) {
            // Cells are measured from the sheet clip's corner, so its place in the source is
            // added: a cell at 32 in a clip at 64 starts at 96.
            return BitmapManager::Instance().CreateClip(
                source, render::Rectangle<int>(rect.x + x, rect.y + y, rect.width, rect.height));
        });
}
