#pragma once

#include "groundwork/render/bitmapmanager.h"

#include <cstdint>
#include <memory>
#include <vector>

class C3DMoveList;
class CCamera;
class CCardTable;
class CControlBase;
class CDialog;
class CObject;
class CPolygon;
class CRect;
class Canvas;

// One place on the table where cards lie (a hand, the board): the codes and
// objects of its cards in order, one move list per card, and the cards'
// pictures either drawn into a bitmap or shown as picture controls of a
// dialog ("static cards"). Card indices are 1-based.
class CPocket {
public:
    // The 800 x 600 drawing surface that every pocket's static cards are
    // drawn through; made on first use, freed by any pocket that goes.
    static Bitmap* m_drawBitmap;

    CPocket();
    ~CPocket();
    CPocket(CPocket const&) = delete;
    CPocket& operator=(CPocket const&) = delete;

    // Nonzero: Redraw leaves the last card out.
    int32_t m_skipLastOnRedraw { 0 };

    // The table this pocket lies on; not owned.
    void SetTable(CCardTable* table) { m_table = table; }
    [[nodiscard]] CCardTable* GetTable() const { return m_table; }

    // Appends a card of that code (100: face down). 0, with a line, for a
    // code that names no picture of the table's sheet.
    int32_t AddCard(int32_t code);
    // The card at `index` shows `code`'s picture. 0 when there is no such
    // card, or, with a line, when the code names no picture.
    int32_t ChangeCard(int32_t index, int32_t code);
    int32_t SetShaded(int32_t index, int32_t shaded);
    // The last card's code (and object); -1 without cards.
    [[nodiscard]] int32_t GetCard() const;
    int32_t GetCard(CObject*& object) const;
    int32_t GetCard(CObject*& object, int32_t index) const;
    [[nodiscard]] int32_t GetCard(int32_t index) const;
    [[nodiscard]] int32_t GetNumCards() const { return int32_t(m_codes.size()); }

    // Move lists are the caller's and must outlive their use here.
    int32_t AddMove(C3DMoveList* list);
    [[nodiscard]] C3DMoveList* GetMove(int32_t index) const;
    int32_t RemoveMoves();

    // Given to every card object, now and later; not owned.
    void SetCamera(CCamera* camera);
    void SetUseAdditionalTexture(int32_t use) { m_useAdditional = use; }
    [[nodiscard]] int32_t GetUseAdditionalTexture() const { return m_useAdditional; }

    // The card's region and clear polygon (owned by the card); the output is
    // untouched when there is no such card. 1.
    int32_t GetClip(int32_t index, CRect*& rect) const;
    int32_t GetClearPoly(int32_t index, CPolygon*& polygon) const;
    // The union of every card's region, into `rect`. 1.
    int32_t GetTotalClip(CRect*& rect) const;

    void RemoveCard();
    int32_t RemoveCard(int32_t index);
    int32_t RemoveCards();

    void Draw(int32_t moveOffset, Bitmap* bitmap);
    void DrawCard(int32_t index, int32_t moveOffset, Bitmap* bitmap);
    void Redraw(Bitmap* bitmap);
    void RedrawCard(int32_t index, Bitmap* bitmap);

    // Static cards: picture controls inserted into `dialog` before
    // `reference`. The dialog is used while cards are added, lifted and
    // reordered; removing them no longer needs it (a control leaves the
    // window that lists it, if any), so the pocket may outlive it.
    void SetUseControls(CDialog* dialog, CControlBase* reference);
    bool AddStaticCard(CObject* object, int32_t index, C3DMoveList* list);
    void ShowCard(int32_t index, bool show);
    void LiftCard(int32_t index);
    void ChangeZOrder(int32_t index, CControlBase* control);
    void ForceRedrawStatic(int32_t index);
    void ForceRedrawStatics();
    void RemoveAllCardControls();
    void RemoveLastCardControl();
    void RemoveCardControl(int32_t index);
    [[nodiscard]] bool StaticCardMember(int32_t index) const;
    [[nodiscard]] Canvas* GetStaticCardControl(int32_t index) const;

private:
    // A static card's picture control and bitmap (both owned) and index.
    struct StaticCard;

    static Bitmap* GetTempBitmap();
    static void DestroyTempBitmap();

    [[nodiscard]] CObject* CardAt(int32_t index) const;
    [[nodiscard]] StaticCard* FindStatic(int32_t index) const;
    void RedrawStaticCard(StaticCard& record, CObject* object, C3DMoveList* list);
    void RemoveRecord(std::vector<std::unique_ptr<StaticCard>>::iterator record);
    void DeleteCard(size_t position);
    bool CodeHasPicture(int32_t code, char const* method) const;

    std::vector<C3DMoveList*> m_moveLists;
    std::vector<int32_t> m_codes;
    std::vector<std::unique_ptr<CObject>> m_cards;
    CCardTable* m_table { nullptr };
    CCamera* m_camera { nullptr };
    int32_t m_useAdditional { 0 };
    std::vector<std::unique_ptr<StaticCard>> m_statics;
    CDialog* m_dialog { nullptr };
    uint8_t m_useControls { 0 };
    CControlBase* m_reference { nullptr };
};
