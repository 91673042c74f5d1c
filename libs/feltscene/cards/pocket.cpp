/*
 * Holds one pile of cards as two parallel lists, objects and codes, and draws them in one of two
 * ways. Without controls a card is drawn straight into the caller's bitmap through the table; with
 * controls it is rendered into a shared temporary bitmap, and its clip region is copied to a
 * canvas of its own in a dialog. The move lists are borrowed and supply the pose for Draw, while
 * Redraw shows cards at rest. Card numbers start at 1 throughout, and a table must be set before
 * cards are added.
 */
#include "feltscene/cards/pocket.h"

#include "feltscene/cards/cardtable.h"
#include "feltscene/move/3dmove.h"
#include "feltscene/move/3dmovelist.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/guictrl.h"
#include "groundwork/log/log.h"
#include "groundwork/render/render.h"
#include "groundwork/value/rect.h"

#include <algorithm>

static ox::log::Log const log("game.components.card.pocket");

namespace {

constexpr int32_t kShown = 2;
constexpr int32_t kHidden = 5;
constexpr int kTempWidth = 800;
constexpr int kTempHeight = 600;

// Stamps every polygon of the object for one resting draw and puts the
// stamps back afterwards.
class StampScope {
public:
    // The old stamps are read before StampObject overwrites them, one per polygon and in polygon
    // order, so that the destructor can match them by index.
    explicit StampScope(CObject& object)
        : m_object(object)
    {
        for (int32_t i = 0; i < object.GetNumPolygons(); ++i)
            m_stamps.push_back(object.GetPolygon(i)->IsStamp());
        object.StampObject();
    }
    ~StampScope()
    {
        // The second bound keeps the loop within the saved stamps if the object has gained
        // polygons in the meantime. The object must outlive this scope.
        for (int32_t i = 0; i < m_object.GetNumPolygons() && size_t(i) < m_stamps.size(); ++i)
            m_object.GetPolygon(i)->SetStamp(m_stamps[size_t(i)]);
    }
    StampScope(StampScope const&) = delete;
    StampScope& operator=(StampScope const&) = delete;

private:
    CObject& m_object;
    std::vector<int32_t> m_stamps;
};

} // namespace

// A card shown as a control of the dialog. The record owns both the canvas and the bitmap it
// displays; index is the card number that FindStatic searches for.
struct CPocket::StaticCard {
    std::unique_ptr<Canvas> control;
    ManagedBitmap bitmap;
    int32_t index;
};

// Shared by all pockets and created on first use. RedrawStaticCard erases the part it used, so the
// next card starts on an empty area.
Bitmap* CPocket::m_drawBitmap = nullptr;

CPocket::CPocket() = default;

CPocket::~CPocket()
{
    // The move lists are the caller's and may have gone already.
    m_moveLists.clear();
    // With the move lists already forgotten, RemoveCards below finds no moves to detach and does
    // not touch a list that may be gone. The controls leave their window while the pocket is still
    // whole.
    RemoveAllCardControls();
    DestroyTempBitmap();
    RemoveCards();
}

Bitmap* CPocket::GetTempBitmap()
{
    if (!m_drawBitmap)
        m_drawBitmap = BitmapManager::Instance().Create(kTempWidth, kTempHeight);
    return m_drawBitmap;
}

void CPocket::DestroyTempBitmap()
{
    if (m_drawBitmap)
        BitmapManager::Instance().Destroy(m_drawBitmap);
}

// Maps the public card number to the list position, so with 5 cards 1 to 5 are valid and 0 or 6
// give null. The other methods rely on this check before they index m_codes.
CObject* CPocket::CardAt(int32_t index) const
{
    if (index < 1 || index > int32_t(m_cards.size()))
        return nullptr;
    return m_cards[size_t(index - 1)].get();
}

// Guards the division by the column count and reports the reason for a refusal under the caller's
// name.
bool CPocket::CodeHasPicture(int32_t code, char const* method) const
{
    if (!m_table)
        return log.Error("CPocket::%s: No table for card %d", method, code);
    int32_t const columns = m_table->GetColumns();
    if (columns < 1)
        return log.Error("CPocket::%s: The table has no card columns for card %d", method, code);
    // Only the sheet's own cells: an index of 0 or below would otherwise
    // quietly show the first card.
    int32_t const count = m_useAdditional ? 0 : m_table->GetNumCardTextures();
    // A count of 0, with the additional set in use or no sheet loaded, turns off the upper limit.
    // Codes that are too high are then caught in AddCard, when GetCardObj returns null.
    if (code < 0 || (count > 0 && code >= count))
        return log.Error("CPocket::%s: Card %d is not on the sheet of %d cards", method, code, count);
    return true;
}

// Splits the code into a cell: with 13 columns, code 31 gives row 31 / 13 = 2 and column 31 % 13 =
// 5. The face-down code becomes row -1, which makes GetCardObj use the back picture.
int32_t CPocket::AddCard(int32_t code)
{
    if (code != CCardTable::kFaceDownCode && !CodeHasPicture(code, "AddCard"))
        return 0;
    // Still needed here, because a face-down card skips CodeHasPicture and with it the test for a
    // table.
    if (!m_table)
        return 0;
    int32_t const columns = m_table->GetColumns();
    int32_t const row = code == CCardTable::kFaceDownCode ? -1 : code / std::max(columns, 1);
    int32_t const column = code == CCardTable::kFaceDownCode ? -1 : code % std::max(columns, 1);
    std::unique_ptr<CObject> object(m_table->GetCardObj(row, column, 0.0, 0.0, 1.0, 1.0, m_useAdditional));
    if (!object)
        return log.Error("CPocket::AddCard: No picture for card %d", code);
    object->SetCamera(m_camera);
    // Object and code are added together, and only after nothing can fail any more; the two lists
    // must keep the same length and order.
    m_cards.push_back(std::move(object));
    m_codes.push_back(code);
    return 1;
}

int32_t CPocket::ChangeCard(int32_t index, int32_t code)
{
    CObject* object = CardAt(index);
    if (!object)
        return 0;
    bool const saved = m_useAdditional;
    // The new picture is taken from the main sheet even if the pocket uses the additional one, so
    // the code is checked against the main sheet. The flag is restored before any return.
    m_useAdditional = 0;
    bool const known = CodeHasPicture(code, "ChangeCard");
    m_useAdditional = saved;
    if (!known)
        return 0;
    m_codes[size_t(index - 1)] = code;
    int32_t const columns = m_table->GetColumns();
    m_table->ChangeCard(object, code / columns, code % columns, 0);
    // Renders the card's control anew if it has one; without controls this does nothing and the
    // new picture appears with the next draw.
    ForceRedrawStatic(index);
    return 1;
}

// Swaps only the picture; the stored code stays, so passing 0 later finds the plain face again. A
// card's control keeps its old image until ForceRedrawStatic runs.
int32_t CPocket::SetShaded(int32_t index, int32_t shaded)
{
    CObject* object = CardAt(index);
    if (!object || !m_table || m_table->GetColumns() < 1)
        return 0;
    int32_t const code = m_codes[size_t(index - 1)];
    int32_t const columns = m_table->GetColumns();
    if (shaded)
        m_table->SetShaded(object, code / columns, code % columns);
    else
        m_table->ChangeCard(object, code / columns, code % columns, 0);
    return 1;
}

int32_t CPocket::GetCard() const
{
    return m_codes.empty() ? -1 : m_codes.back();
}

// On an empty pocket the result is -1 and the caller's pointer is left unchanged, so test the
// result before using the object.
int32_t CPocket::GetCard(CObject*& object) const
{
    if (m_codes.empty())
        return -1;
    object = m_cards.back().get();
    return m_codes.back();
}

int32_t CPocket::GetCard(CObject*& object, int32_t index) const
{
    CObject* card = CardAt(index);
    if (!card)
        return -1;
    object = card;
    return m_codes[size_t(index - 1)];
}

int32_t CPocket::GetCard(int32_t index) const
{
    return CardAt(index) ? m_codes[size_t(index - 1)] : -1;
}

// The order of adding matters, because DrawCard picks the list by position. The list stays the
// caller's and must live until RemoveMoves or the end of the pocket.
int32_t CPocket::AddMove(C3DMoveList* list)
{
    if (!list)
        return 0;
    m_moveLists.push_back(list);
    return 1;
}

C3DMoveList* CPocket::GetMove(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_moveLists.size()))
        return nullptr;
    return m_moveLists[size_t(index)];
}

int32_t CPocket::RemoveMoves()
{
    m_moveLists.clear();
    return 1;
}

void CPocket::SetCamera(CCamera* camera)
{
    m_camera = camera;
    for (auto& card : m_cards)
        card->SetCamera(camera);
}

// Returns 1 even for an unknown card and then leaves rect as it was, so callers should preset it
// to tell the cases apart.
int32_t CPocket::GetClip(int32_t index, CRect*& rect) const
{
    if (CObject* card = CardAt(index))
        rect = card->GetClip();
    return 1;
}

int32_t CPocket::GetClearPoly(int32_t index, CPolygon*& polygon) const
{
    if (CObject* card = CardAt(index))
        polygon = card->GetClearPoly();
    return 1;
}

// The caller supplies the rectangle that is filled. An empty pocket leaves its contents unchanged.
int32_t CPocket::GetTotalClip(CRect*& rect) const
{
    if (!rect)
        return 1;
    bool first = true;
    for (auto const& card : m_cards) {
        CRect region = *card->GetClip();
        if (first) {
            // The first clip is copied, not joined, so whatever the caller's rectangle held before
            // does not enlarge the result.
            rect->Copy(&region);
            first = false;
        } else {
            // A copy serves as the source, so Union does not read the rectangle it is writing.
            CRect joined = *rect;
            rect->Union(&joined, &region);
        }
    }
    log.Info("FinalClip: %d %d %d %d\n", rect->left, rect->top, rect->right, rect->bottom);
    return 1;
}

// All removals of single cards go through here, which keeps objects and codes in step. The
// position counts from 0 and must be valid.
void CPocket::DeleteCard(size_t position)
{
    // The moves that still aim at the card must not reach it after it went.
    CObject* card = m_cards[position].get();
    for (C3DMoveList* list : m_moveLists)
        for (int32_t i = 0; i < list->GetNumMoves(); ++i)
            if (C3DMove* move = list->MoveAt(i); move->GetObjectTarget() == card)
                move->SetObjectTarget(nullptr);
    m_cards.erase(m_cards.begin() + std::ptrdiff_t(position));
    m_codes.erase(m_codes.begin() + std::ptrdiff_t(position));
}

void CPocket::RemoveCard()
{
    if (!m_cards.empty())
        DeleteCard(m_cards.size() - 1);
    RemoveLastCardControl();
}

// Cards above the removed one move down by a number: after removing card 2 of 5, the former card 3
// is card 2. The control is removed even when no such card exists.
int32_t CPocket::RemoveCard(int32_t index)
{
    bool const exists = CardAt(index) != nullptr;
    if (exists)
        DeleteCard(size_t(index - 1));
    RemoveCardControl(index);
    return exists ? 1 : 0;
}

int32_t CPocket::RemoveCards()
{
    while (!m_cards.empty())
        DeleteCard(m_cards.size() - 1);
    RemoveAllCardControls();
    return 1;
}

void CPocket::DrawCard(int32_t index, int32_t moveOffset, Bitmap* bitmap)
{
    CObject* card = CardAt(index);
    // Card numbers start at 1 and list positions at 0: card 3 with an offset of 2 uses list 3 + 2
    // - 1 = 4. The sum is done in 64 bits, so an extreme offset cannot overflow; a position
    // without a list draws nothing.
    int64_t const position = int64_t(index) + moveOffset - 1;
    C3DMoveList* list = position >= 0 && position < int64_t(m_moveLists.size()) ? m_moveLists[size_t(position)] : nullptr;
    if (!card || !list || !m_table)
        return;
    // With controls in use the caller's bitmap is ignored, and a card that already has a control
    // is merely shown again, not rendered anew.
    if (m_useControls)
        AddStaticCard(card, index, list);
    else
        m_table->DrawLastFrame(list, card, bitmap);
}

void CPocket::Draw(int32_t moveOffset, Bitmap* bitmap)
{
    for (int32_t i = 1; i <= GetNumCards(); ++i)
        DrawCard(i, moveOffset, bitmap);
}

void CPocket::RedrawCard(int32_t index, Bitmap* bitmap)
{
    if (m_useControls) {
        if (StaticCard* record = FindStatic(index)) {
            // An existing control still holds the card's image, so showing it is enough. Use
            // ForceRedrawStatic when the image itself has to change.
            record->control->SetState(kShown);
            return;
        }
    }
    CObject* card = CardAt(index);
    if (!card || !m_table)
        return;
    // Must stay in scope until the drawing below is done; AddStaticCard renders the card before it
    // returns, so the stamps also apply there.
    StampScope stamps(*card);
    if (m_useControls)
        AddStaticCard(card, index, nullptr);
    else
        card->Draw(m_table, bitmap);
}

void CPocket::Redraw(Bitmap* bitmap)
{
    // May become -1 for an empty pocket, in which case the loop does not run.
    int32_t const count = GetNumCards() - (m_skipLastOnRedraw ? 1 : 0);
    for (int32_t i = 1; i <= count; ++i)
        RedrawCard(i, bitmap);
}

// Both pointers are needed; if either is null the pocket goes back to drawing into bitmaps.
// Controls made earlier are not removed by this call.
void CPocket::SetUseControls(CDialog* dialog, CControlBase* reference)
{
    m_dialog = dialog;
    m_reference = reference;
    m_useControls = dialog && reference ? 1 : 0;
}

CPocket::StaticCard* CPocket::FindStatic(int32_t index) const
{
    for (auto const& record : m_statics)
        if (record->index == index)
            return record.get();
    return nullptr;
}

// Keeps at most one control per card number. A list means the last frame of that move is rendered,
// null means the card as it stands now.
bool CPocket::AddStaticCard(CObject* object, int32_t index, C3DMoveList* list)
{
    if (!m_useControls || !object)
        return false;
    if (StaticCard* record = FindStatic(index)) {
        record->control->SetState(kShown);
        return true;
    }
    auto record = std::make_unique<StaticCard>();
    record->index = index;
    // Starts empty, since the size is known only after the card has been rendered;
    // RedrawStaticCard then sizes it to the clip region.
    record->bitmap.reset(BitmapManager::Instance().Create(0, 0));
    record->control = std::make_unique<Canvas>();
    if (!record->bitmap || !record->control->Create(0, 0, 0, 0, 0))
        return false;
    record->control->SetBitmap(record->bitmap.get());
    m_dialog->AddCntrlBefore(record->control.get(), m_reference);
    m_statics.push_back(std::move(record));
    RedrawStaticCard(*m_statics.back(), object, list);
    return true;
}

// Renders the card first, because only the drawing settles its clip region, and then cuts that
// region out of the temporary bitmap. Without a region the control ends up with an empty bitmap.
void CPocket::RedrawStaticCard(StaticCard& record, CObject* object, C3DMoveList* list)
{
    Bitmap* temp = GetTempBitmap();
    if (!temp || !m_table)
        return;
    if (list)
        m_table->DrawLastFrame(list, object, temp);
    else
        object->Draw(m_table, temp);
    CRect const* region = object->GetClip();
    int32_t w = region ? region->Width() : -1;
    int32_t h = region ? region->Height() : -1;
    int32_t const left = region ? std::max(region->left, 0) : 0;
    int32_t const top = region ? std::max(region->top, 0) : 0;
    record.bitmap->Realloc(std::max(w, 0), std::max(h, 0));
    // Limits the copy to what lies inside the temporary bitmap: at left 750 with width 100, only
    // 800 - 750 = 50 columns are copied, though the card's bitmap stays 100 wide.
    w = std::clamp(w, 0, std::max(temp->GetWidth() - left, 0));
    h = std::clamp(h, 0, std::max(temp->GetHeight() - top, 0));
    if (w > 0 && h > 0)
        Render::Instance().Copy(temp, record.bitmap.get(), 0, 0, left, top, w, h);
    // The bitmap was resized above, so the control is given it again along with the new size.
    record.control->SetBitmap(record.bitmap.get());
    record.control->SetSize(record.bitmap->GetWidth(), record.bitmap->GetHeight());
    if (region)
        record.control->SetPos(region->left, region->top);
    // Erases a margin of one pixel around the copied part, cut off at the edges: 70 x 100 at (300,
    // 200) clears 72 x 102 from (299, 199). Remains left here would show up in the next card.
    int32_t const clearLeft = std::max(left - 1, 0);
    int32_t const clearTop = std::max(top - 1, 0);
    render::Rectangle<int> clear(clearLeft, clearTop, std::min(w + 2, temp->GetWidth() - clearLeft),
        std::min(h + 2, temp->GetHeight() - clearTop));
    temp->ClearRect(clear);
}

// Renders the card at rest into its existing control. If the card is gone, the control keeps its
// old image and is only repainted.
void CPocket::ForceRedrawStatic(int32_t index)
{
    if (!m_useControls)
        return;
    StaticCard* record = FindStatic(index);
    if (!record || !record->control || !record->bitmap)
        return;
    if (CObject* card = CardAt(std::max(index, 0))) {
        StampScope stamps(*card);
        RedrawStaticCard(*record, card, nullptr);
    }
    record->control->Invalidate();
}

void CPocket::ForceRedrawStatics()
{
    // The numbers are collected first, so the second loop does not depend on iterators into
    // m_statics.
    std::vector<int32_t> indices;
    for (auto const& record : m_statics)
        indices.push_back(record->index);
    for (int32_t index : indices)
        ForceRedrawStatic(index);
}

// Changes only the control's state; the card stays in the pocket, and the next Draw or Redraw that
// reaches it shows it again.
void CPocket::ShowCard(int32_t index, bool show)
{
    if (!m_useControls)
        return;
    if (StaticCard* record = FindStatic(index))
        record->control->SetState(show ? kShown : kHidden);
}

void CPocket::LiftCard(int32_t index)
{
    if (!m_useControls)
        return;
    if (StaticCard* record = FindStatic(index)) {
        // Taking the control out and putting it back directly before the reference places it after
        // the other cards that were inserted there.
        m_dialog->RemoveCntrl(record->control.get());
        m_dialog->AddCntrlBefore(record->control.get(), m_reference);
        record->control->Invalidate();
    }
}

void CPocket::ChangeZOrder(int32_t index, CControlBase* control)
{
    if (!m_useControls)
        return;
    if (StaticCard* record = FindStatic(index)) {
        m_dialog->RemoveCntrl(record->control.get());
        m_dialog->AddCntrlAfter(record->control.get(), control);
        record->control->Invalidate();
    }
}

// Invalidates the control while it still belongs to its window, and takes it out of the window
// before the record frees it. The iterator is no longer usable after this call.
void CPocket::RemoveRecord(std::vector<std::unique_ptr<StaticCard>>::iterator record)
{
    if (Canvas* control = (*record)->control.get()) {
        control->Invalidate();
        // Asked of the control: the dialog may have gone first (it let the
        // control go then), or the pocket moved on to another dialog.
        if (CWindowBase* window = control->GetParentWindow())
            window->RemoveCntrl(control);
    }
    m_statics.erase(record);
}

void CPocket::RemoveAllCardControls()
{
    while (!m_statics.empty())
        RemoveRecord(m_statics.end() - 1);
}

void CPocket::RemoveLastCardControl()
{
    if (!m_statics.empty())
        RemoveRecord(m_statics.end() - 1);
}

void CPocket::RemoveCardControl(int32_t index)
{
    for (auto it = m_statics.begin(); it != m_statics.end();) {
        if ((*it)->index == index) {
            RemoveRecord(it);
            // The erase has invalidated the iterator, so the search starts again from the front.
            it = m_statics.begin();
        } else {
            ++it;
        }
    }
}

bool CPocket::StaticCardMember(int32_t index) const
{
    return FindStatic(index) != nullptr;
}

// The canvas remains the pocket's; the pointer is good only until that card's control is removed.
Canvas* CPocket::GetStaticCardControl(int32_t index) const
{
    StaticCard* record = FindStatic(index);
    return record ? record->control.get() : nullptr;
}
