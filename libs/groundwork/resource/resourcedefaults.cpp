/*
 * Looks up the named fonts and bitmaps in the document and gives them to the window manager, while
 * m_given records the bitmaps handed over. Free compares that record with what the manager holds
 * now and clears only the defaults that still match, so one set since by someone else survives.
 * Without a window manager the items are still looked up and recorded, but nothing is set.
 */
#include "groundwork/resource/resourcedefaults.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/xstring.h"

#include <algorithm>
#include <iterator>

static ox::log::Log const log("resource.defaults");

namespace {

// Looked up anew at each use, so Free copes with a window manager that is already gone.
CWinCtrl* Manager() { return glb ? glb->windowManager : nullptr; }

using SetFour = int32_t (CWinCtrl::*)(BitmapClip const*, BitmapClip const*, BitmapClip const*, BitmapClip const*);
using GetFour = BitmapClip const* const* (CWinCtrl::*)() const;

// Ties a keyword to its error text and to the members that set and fetch its four clips, so that
// one ReadFour serves all these slots. The getter's result points to four consecutive clip
// pointers.
struct FourSlot {
    char const* keyword;
    char const* failure;
    SetFour set;
    GetFour get;
};

// In the order of the slots Close, Drop, ArrowUp, ArrowDown.
FourSlot const kFour[] = {
    { "Close", "Unable to get the default close bitmaps", &CWinCtrl::SetDefaultClose, &CWinCtrl::GetDefaultClose },
    { "Drop", "Unable to get the default drop bitmaps", &CWinCtrl::SetDefaultDrop, &CWinCtrl::GetDefaultDrop },
    { "ArrowUp", "Unable to get the default arrow up bitmaps", &CWinCtrl::SetDefaultArrowUp,
        &CWinCtrl::GetDefaultArrowUp },
    { "ArrowDown", "Unable to get the default arrow down bitmaps", &CWinCtrl::SetDefaultArrowDown,
        &CWinCtrl::GetDefaultArrowDown },
};

} // namespace

bool ResourceDefaults::Read(CResData& resources)
{
    if (!resources.EnterChunk("Defaults", false))
        return true;
    bool ok = true;
    for (bool more = resources.ItemExists() != 0; more && ok; more = resources.NextItem(0) != 0) {
        if (resources.IsComment())
            continue;
        char const* keyword = resources.GetKeyword();
        ok = keyword ? ReadItem(resources, keyword) : log.Error("GetKeyword returned error.");
    }
    resources.MainChunk();
    return ok;
}

bool ResourceDefaults::ReadItem(CResData& resources, char const* keyword)
{
    CWinCtrl* manager = Manager();
    if (xStricmp(keyword, "Font") == 0) {
        CFont* font = resources.GetFont(0);
        if (!font)
            return log.Error("Unable to get the default font");
        if (manager)
            manager->SetDefaultFont(font);
        return true;
    }
    // These two slots hold one clip each, so only element 0 of their row in m_given is used.
    for (Slot const slot : { Caret, Check }) {
        if (xStricmp(keyword, slot == Caret ? "Caret" : "Check") != 0)
            continue;
        BitmapClip const* clip = resources.GetBitmap(0);
        if (!clip)
            return log.Error(
                slot == Caret ? "Unable to get the default caret bitmap" : "Unable to get the default check bitmap");
        // A repeated keyword replaces the earlier clip here and in the manager, which keeps the
        // two in step.
        m_given[slot][0] = clip;
        if (manager)
            (slot == Caret ? manager->SetDefaultCaret(clip) : manager->SetDefaultCheck(clip));
        return true;
    }
    // The table must follow the order of the Slot values: "ArrowUp" is at index 2 and Close is 2,
    // which gives slot 4, ArrowUp.
    for (size_t i = 0; i < std::size(kFour); ++i)
        if (xStricmp(keyword, kFour[i].keyword) == 0)
            return ReadFour(resources, static_cast<Slot>(Close + int(i)));
    return true;
}

bool ResourceDefaults::ReadFour(CResData& resources, Slot slot)
{
    FourSlot const& four = kFour[slot - Close];
    BitmapClip const* clips[4] {};
    // All four must be found before any is stored or set, so a missing one leaves the slot
    // unchanged.
    for (int32_t i = 0; i < 4; ++i)
        if (!(clips[i] = resources.GetBitmap(i)))
            return log.Error("%s", four.failure);
    std::copy(std::begin(clips), std::end(clips), m_given[slot]);
    if (CWinCtrl* manager = Manager())
        (manager->*four.set)(clips[0], clips[1], clips[2], clips[3]);
    return true;
}

void ResourceDefaults::Free()
{
    if (CWinCtrl* manager = Manager()) {
        if (m_given[Caret][0] && manager->GetDefaultCaret() == m_given[Caret][0])
            manager->SetDefaultCaret(nullptr);
        if (m_given[Check][0] && manager->GetDefaultCheck() == m_given[Check][0])
            manager->SetDefaultCheck(nullptr);
        for (Slot const slot : { Close, Drop, ArrowUp, ArrowDown }) {
            FourSlot const& four = kFour[slot - Close];
            BitmapClip const* const* held = (manager->*four.get)();
            // All four must still be this document's clips; if even one differs, the whole set is
            // left alone. An unfilled slot is skipped.
            if (m_given[slot][0] && std::equal(held, held + 4, m_given[slot]))
                (manager->*four.set)(nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Done without a manager too, so that a later Free does not compare against clips of an
    // earlier load.
    for (auto& given : m_given)
        std::fill(std::begin(given), std::end(given), nullptr);
}
