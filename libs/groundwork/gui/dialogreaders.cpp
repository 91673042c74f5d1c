// The readers of the control chunks of a dialog's window chunk: which
// entries each control type takes, in which form, and what they feed.
#include "groundwork/gui/button.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/checkbox.h"
#include "groundwork/gui/comboboxex.h"
#include "groundwork/gui/controlcontainer.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/draghandle.h"
#include "groundwork/gui/edit.h"
#include "groundwork/gui/groupbox.h"
#include "groundwork/gui/listview.h"
#include "groundwork/gui/progressex.h"
#include "groundwork/gui/radiobutton.h"
#include "groundwork/gui/scrolltext.h"
#include "groundwork/gui/slider.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/static.h"
#include "groundwork/gui/textview.h"
#include "groundwork/gui/timeout.h"
#include "groundwork/gui/tooltip.h"
#include "groundwork/gui/transparent.h"
#include "groundwork/gui/url.h"
#include "groundwork/gui/video.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/stringhelpers.h"
#include "groundwork/text/xstring.h"

#include <algorithm>
#include <cstring>
#include <optional>

// Turns the chunks of a dialog resource into working controls. GetCntrl starts from the current
// item: it resolves the type word and id, makes the record and its control, enters the chunk and
// passes both to the reader for that type. The reader takes the Create item first, as the control
// needs its geometry before anything else, then the optional entries and the sub-chunks. The
// readers share the document's position and the m_keywords index: a successful lookup moves the
// document to the item found, so values must be read before the next lookup, and an entered chunk
// must be left again. Containers, group boxes and drop-downs come back to GetCntrl for their
// children, with m_depth counting the open levels.
static ox::log::Log const log("gui.control.dialog");

// The number of an enumerator is the position of its text in kWords, and Find and FindSub pass
// just that number on. Create is 9, so kWords[9] must be "Create". A new word goes into both lists
// at the same place.
enum class CDialog::Word : uint8_t {
    Bitmap,
    Font,
    TextColor,
    State,
    TextArea,
    TextOverflow,
    BackgroundColor,
    Border,
    Cursor,
    Create,
    ShowDelay,
    Timeout,
    Mirrored,
    Downward,
    Tooltip,
    Flags,
    Slider,
    ReleasedMessage,
    MouseWheelDelta,
    ButtonDelta,
    Drag,
    DragBitmap,
    TrackBitmap,
    Button,
    DropList,
    FrameSize,
    FrameBitmap,
    DefaultText,
    DisabledBitmaps,
    ValidInput,
    RegExp,
    Dadur,
    Header,
    Bar,
    BarBitmap,
    DisplayArea,
    Text,
    StartBitmaps,
    EndBitmaps,
    InfoFont,
    ExpandButton,
    Level,
    Indent,
    Up,
    Down,
    Caption,
};

namespace {

// The keywords and sub-chunk names the readers ask a chunk for, in the order of Word.
constexpr char const* kWords[] = {
    "Bitmap",
    "Font",
    "TextColor",
    "State",
    "TextArea",
    "TextOverflow",
    "BackgroundColor",
    "Border",
    "Cursor",
    "Create",
    "ShowDelay",
    "Timeout",
    "Mirrored",
    "Downward",
    "Tooltip",
    "Flags",
    "Slider",
    "ReleasedMessage",
    "MouseWheelDelta",
    "ButtonDelta",
    "Drag",
    "DragBitmap",
    "TrackBitmap",
    "Button",
    "DropList",
    "FrameSize",
    "FrameBitmap",
    "DefaultText",
    "DisabledBitmaps",
    "ValidInput",
    "RegExp",
    "Dadur",
    "Header",
    "Bar",
    "BarBitmap",
    "DisplayArea",
    "Text",
    "StartBitmaps",
    "EndBitmaps",
    "InfoFont",
    "ExpandButton",
    "Level",
    "Indent",
    "Up",
    "Down",
    "Caption",
};
// Caption is the last enumerator with number 45, so the table must hold 46 strings. This catches a
// string added to or missing from one list, but not two strings in the wrong order. A word placed
// after Caption has to replace it here.
static_assert(std::size(kWords) == size_t(CDialog::Word::Caption) + 1);

} // namespace


namespace {

// A record that lends the readers a control it does not own (a tooltip, a
// drop-down's slider or button, a caption): the control goes back on every path.
struct LentRecord {
    // The record has id 0, so messages and Create calls that use record->id see 0 for a lent part,
    // not the id of the control that owns it.
    LentRecord(int32_t type, CControlBase* control)
        : record(type, 0, std::unique_ptr<CControlBase>(control))
    {
    }
    // release gives up the pointer without deleting it. If the record's unique_ptr ran its own
    // destructor with the pointer still inside, it would free a control that another object owns.
    ~LentRecord() { (void)record.control.release(); }
    LentRecord(LentRecord const&) = delete;
    LentRecord& operator=(LentRecord const&) = delete;

    TGuiCtrl record;
};

// The first item of the keyword (or sub-chunk of the name) in the current
// chunk; the readers ask each chunk for many words it mostly lacks.
bool Find(CResData& res, KcblChunkIndex& index, CDialog::Word word) { return index.Find(res, size_t(word)); }

// Success leaves the document on the item that opens the sub-chunk, which is where EnterChunk has
// to be called from.
bool FindSub(CResData& res, KcblChunkIndex& index, CDialog::Word name) { return index.FindChunk(res, size_t(name)); }

// Values first .. first + count - 1 of the current item as 32-bit numbers.
bool Longs(CResData const& res, int32_t first, int32_t count, int32_t* values)
{
    // Stops at the first value that is not a number, with the earlier ones already stored. With
    // first 1 and count 4 it reads values 1 to 4 into values[0] to values[3]. Callers give up on
    // false, so a half-filled array is not used; places that accept gaps call GetLong value by
    // value instead.
    for (int32_t i = 0; i < count; ++i)
        if (!res.GetLong(first + i, &values[i]))
            return false;
    return true;
}

// Value `index` as a key of the document's strings: its text, or the key
// itself (with `fallback`) or nothing when the strings have none.
std::string TextOf(CResData const& res, int32_t index, bool fallback = true)
{
    // A missing value gives an empty text and not a failure, so a control whose Create item lacks
    // a caption is still built.
    char const* key = res.GetString(index);
    if (!key)
        return {};
    // The fallback lets a resource hold literal text: a caption such as "OK" that is no key comes
    // back unchanged. List column titles and the text of a TextView turn it off, so an unknown key
    // shows nothing there.
    return res.GetResString(key, fallback ? key : nullptr);
}

// Flags that are optional: 0 when absent or malformed.
int32_t OptionalFlags(CResData const& res, int32_t index)
{
    // The GetString test comes first so that a value left off the end of an item is not parsed at
    // all. The fixed 0 on failure drops whatever a failed parse may have put into flags.
    int32_t flags = 0;
    if (!res.GetString(index) || !res.GetResFlags(index, &flags))
        return 0;
    return flags;
}

// The counterpart of OptionalFlags for hotkeys: an absent or unreadable value gives XKEY_NONE, so
// the control is built without a key.
SpecialKey OptionalHotkey(CResData const& res, int32_t index)
{
    SpecialKey key = XKEY_NONE;
    if (!res.GetString(index) || !res.GetHotkey(index, &key))
        return XKEY_NONE;
    return key;
}

// GetColor fills a TRGBA, while the background and border setters are given an Rgba. The text
// colour is passed on as TRGBA and needs no conversion.
Rgba PixelOf(TRGBA colour) { return Rgba(colour.r, colour.g, colour.b, colour.a); }

// Handles ASCII letters only and ignores the locale, which is enough to compare with the fixed
// English keywords: 'B' is 66, and 66 - 65 + 97 gives 98, 'b'.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// xStricmp(a, b) == 0 with the first letters compared first: the readers
// test every item of a control against words it rarely holds.
bool SameWord(char const* a, char const* b) { return Lower(a[0]) == Lower(b[0]) && xStricmp(a, b) == 0; }

// A control's resource name, looked up only when a message needs it: most
// controls build without one.
class LazyName {
public:
    // Keeps a reference to the document, so the object must not outlive it. The readers hold it as
    // a local for the length of one call.
    LazyName(CResData const& res, int32_t id)
        : m_res(res)
        , m_id(id)
    {
    }
    [[nodiscard]] char const* c_str() const
    {
        // The first call does the lookup and later calls return the stored text. The pointer stays
        // good as long as this object lives, which covers its use as a log argument.
        if (!m_name)
            m_name = m_res.GetResName(m_id);
        return m_name->c_str();
    }

private:
    CResData const& m_res;
    int32_t m_id;
    mutable std::optional<std::string> m_name;
};

// The value as written, without a lookup in the document's strings. Null becomes "", so the result
// can go straight into a std::string or a %s.
char const* Raw(CResData const& res, int32_t index)
{
    char const* text = res.GetString(index);
    return text ? text : "";
}

} // namespace

KcblChunkIndex::Vocabulary const& CDialog::Words()
{
    // Built on the first call and kept for the life of the program. Its order is that of kWords,
    // which is what makes a Word usable as an index into it.
    static KcblChunkIndex::Vocabulary const words(kWords);
    return words;
}

// Feeds the control's four bitmap slots from the Bitmap item. A control without the item is a
// success, while a bitmap that cannot be found returns 0 without a message, which GetCommon then
// writes with the control's name and kind.
int32_t CDialog::SetBitmaps(CResData* res, TGuiCtrl* record)
{
    if (!Find(*res, m_keywords, Word::Bitmap))
        return 1;
    BitmapClip const* clips[4] {};
    // Exactly four strings mean one bitmap per slot. With any other number only value 0 is read:
    // an item with three names puts the first one in all four slots and ignores the other two.
    int32_t const count = res->GetNumStrings() == 4 ? 4 : 1;
    for (int32_t i = 0; i < count; ++i)
        if (!(clips[i] = res->GetBitmap(i)))
            return 0;
    if (count == 1)
        clips[1] = clips[2] = clips[3] = clips[0];
    CControlBase* control = record->control.get();
    control->SetFlag(CNTRL_HASBITMAP);
    return control->SetBitmap(clips[0], clips[1], clips[2], clips[3]) ? 1 : 0;
}

// Unlike Bitmap, AnimBitmap may occur several times in a chunk, so the items are walked instead of
// looked up by word. Each one holds an animation, the state flags it belongs to and the mode
// flags.
int32_t CDialog::SetAnimBitmaps(CResData* res, TGuiCtrl* record)
{
    // Most controls have no animations: no walk when no keyword can name one.
    if (!m_keywords.AnyKeywordStartsWith(*res, 'a'))
        return 1;
    LazyName const name(*res, record->id);
    CControlBase* control = record->control.get();
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        // Comments and items without a keyword are passed over before the comparison, since
        // SameWord reads the first letter and must not be given null.
        if (res->IsComment() || !keyword || !SameWord(keyword, "AnimBitmap"))
            continue;
        control->SetFlag(CNTRL_HASBITMAP);
        TCntrlAnim* anim = res->GetAnim(0);
        int32_t state = 0;
        int32_t mode = 0;
        // One bad entry fails the whole control. Entries before it have already reached the
        // control, but the failure travels up through GetCommon and the build is given up.
        if (!anim || !res->GetResFlags(1, &state) || !res->GetResFlags(2, &mode))
            return log.Error("Unable to get one of the anim bitmaps in the \"%s\" button", name.c_str());
        control->SetAnimBitmap(anim, state, mode);
    }
    return 1;
}

// Reads the AnimLine items in file order. Value 0 is the state flags, 1 a required name, 2 and 3
// numbers, 4 the animation, 5 and 6 numbers again, 7 a required name, and 8 to 11 are further
// names that may be missing.
int32_t CDialog::SetAnimLines(CResData* res, TGuiCtrl* record)
{
    if (!m_keywords.AnyKeywordStartsWith(*res, 'a'))
        return 1;
    LazyName const name(*res, record->id);
    CControlBase* control = record->control.get();
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        if (res->IsComment() || !keyword || !SameWord(keyword, "AnimLine"))
            continue;
        control->SetFlag(CNTRL_HASBITMAP);
        int32_t state = 0;
        if (!res->GetResFlags(0, &state))
            return log.Error("Unable to get the bitmap type from animLine in the \"%s\" button", name.c_str());
        char const* animName = res->GetString(4);
        if (!animName)
            return log.Error("animationname is invalid in the \"%s\" button", name.c_str());
        TCntrlAnim* anim = nullptr;
        // The word "None" is a valid entry without an animation and passes null on. Any other name
        // must resolve, so a misspelt animation fails the control and is not taken for "None".
        if (xStricmp(animName, "None") != 0 && !(anim = res->GetAnim(4)))
            return log.Error("animation is invalid in the \"%s\" button", name.c_str());
        // The four numbers lie on both sides of the animation name: values 2 and 3 fill times[0]
        // and times[1], values 5 and 6 fill times[2] and times[3].
        int32_t times[4] {};
        if (!res->GetString(1) || !res->GetLong(2, &times[0]) || !res->GetLong(3, &times[1])
            || !res->GetLong(5, &times[2]) || !res->GetLong(6, &times[3]))
            return log.Error("Unable to get one of the animLine bitmaps in the \"%s\" button", name.c_str());
        if (!res->GetString(7))
            return log.Error("Unable to get one of the animLine new object in the \"%s\" button", name.c_str());
        // Values 8 to 11 are handed over just as GetString returns them, unchecked, so SetAnimLine
        // has to cope with absent ones. The numbers were read as signed, and the casts turn -1
        // into 4294967295.
        if (!control->SetAnimLine(state, res->GetString(1), uint32_t(times[0]), uint32_t(times[1]), anim,
                uint32_t(times[2]), uint32_t(times[3]), res->GetString(7), res->GetString(8), res->GetString(9),
                res->GetString(10), res->GetString(11)))
            return log.Error("ctrl->SetAnimLine failed for the \"%s\" button", name.c_str());
    }
    return 1;
}

// Applies the entries that the control types have in common. It must run after the control's
// Create, because the default text area is taken from the control's size. A bad bitmap, animation,
// font, state, text area or cursor fails the control; an unreadable colour or border only falls
// back to a default. The readers also call it for parts lent by another control, so it relies on
// nothing in the record but its id and control.
int32_t CDialog::GetCommon(CResData* res, TGuiCtrl* record, char const* kind)
{
    LazyName const name(*res, record->id);
    CControlBase* control = record->control.get();
    if (!SetBitmaps(res, record))
        return log.Error("Unable to get the Bitmap's in the \"%s\" %s ctrl", name.c_str(), kind);
    if (!SetAnimBitmaps(res, record))
        return log.Error("Unable to get the AnimBitmap's in the \"%s\" %s ctrl", name.c_str(), kind);
    if (!SetAnimLines(res, record))
        return log.Error("Unable to get the AnimLines in the \"%s\" %s ctrl", name.c_str(), kind);
    if (Find(*res, m_keywords, Word::Font)) {
        CFont* font = res->GetFont(0);
        if (!font)
            return log.Error("Unable to get the font in the \"%s\" %s ctrl", name.c_str(), kind);
        control->SetFont(font, nullptr);
    }
    if (Find(*res, m_keywords, Word::TextColor)) {
        TRGBA colour;
        if (!res->GetColor(0, &colour)) {
            log.Warning(
                "Unable to get the text color in the \"%s\" %s ctrl. Using white as default.", name.c_str(), kind);
            // The colour is set again in full because a failed GetColor may have changed part of
            // it.
            colour = TRGBA(255, 255, 255, 255);
        }
        control->SetTextColor(colour);
    }
    if (Find(*res, m_keywords, Word::State)) {
        int32_t state = 0;
        if (!res->GetResFlags(0, &state))
            return log.Error("Unable to get the state value for \"%s\" %s ctrl", name.c_str(), kind);
        // The control is told its window and dialog before its state changes, so that SetState
        // already runs on a control that knows where it belongs. Keep this order.
        control->SetParent(GetID(), this);
        control->SetState(state);
    }
    // Left, top, width and height. Without a TextArea item the start stays at 0, 0 and GetSize
    // fills in the other two: a control of 80 by 24 gets 0, 0, 80, 24. With the item, all four
    // numbers are required.
    int32_t area[4] {};
    if (Find(*res, m_keywords, Word::TextArea)) {
        if (!Longs(*res, 0, 4, area))
            return log.Error("Unable to get the text area values for \"%s\"", name.c_str());
    } else {
        control->GetSize(area[2], area[3]);
    }
    control->SetTextArea(area[0], area[1], area[2], area[3]);
    // Only the word "ellipsis", in any case, turns the shortening on. Another word or an empty
    // item selects TEXT_OVERFLOW_NONE and is not an error.
    if (Find(*res, m_keywords, Word::TextOverflow))
        control->SetTextOverflow(MakeLowerCase(Raw(*res, 0)) == "ellipsis" ? CControlBase::TEXT_OVERFLOW_ELLIPSIS
                                                                           : CControlBase::TEXT_OVERFLOW_NONE);
    if (Find(*res, m_keywords, Word::BackgroundColor)) {
        TRGBA colour;
        if (!res->GetColor(0, &colour)) {
            log.Warning("Unable to get the background color in the \"%s\" %s ctrl. Using black as default.",
                name.c_str(), kind);
            // This fallback has alpha 0, where the one for the text colour has 255.
            colour = TRGBA(0, 0, 0, 0);
        }
        control->SetBackgroundColor(PixelOf(colour));
    }
    // Value 0 is the width and value 1 the colour. Each falls back on its own and silently, the
    // width to 0 and the colour to zeros with alpha 0, so a border with only a width still sets
    // that width.
    if (Find(*res, m_keywords, Word::Border)) {
        int32_t width = 0;
        if (!res->GetLong(0, &width))
            width = 0;
        TRGBA colour;
        if (!res->GetColor(1, &colour))
            colour = TRGBA(0, 0, 0, 0);
        control->SetBorderWidth(width);
        control->SetBorderColor(PixelOf(colour));
    }
    if (Find(*res, m_keywords, Word::Cursor)) {
        char const* cursor = res->GetString(0);
        if (!cursor)
            return log.Error("Unable to get the create data for \"%s\"", name.c_str());
        control->SetCursor(cursor);
    }
    return 1;
}

// Fills a tooltip that its owner has already made. The only caller is ReadTooltipChunk, which has
// entered the sub-chunk and passes a lent record, so record->id is 0 here.
int32_t CDialog::GetTooltip(CResData* res, TGuiCtrl* record, CControlBase* owner)
{
    LazyName const name(*res, record->id);
    auto* tooltip = static_cast<CTooltip*>(record->control.get());
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for tooltip cntrl");
    int32_t geometry[4] {};
    int32_t flags = 0;
    // The flags at value 5 are required here, while buttons and statics may leave theirs out. The
    // text must be present too, although it need not be a key of the document's strings.
    if (!res->GetString(0) || !Longs(*res, 1, 4, geometry) || !res->GetResFlags(5, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    std::string const text = TextOf(*res, 0);
    log.Debug("setting tooltiptext to: %s", text.c_str());
    tooltip->Create(record->id, text.c_str(), geometry[0], geometry[1], geometry[2], geometry[3], flags);
    // The tooltip starts hidden, before it joins the window, so it is not on show as soon as the
    // dialog opens. SetButtonParent ties it to the control it describes.
    tooltip->SetState(XGUI_HIDDEN);
    tooltip->SetButtonParent(owner);
    // The tooltip becomes a control of the window in its own right, at the end of the z-order,
    // while its owner keeps the ownership. No record for it goes into m_records.
    AddCntrl(tooltip, XWIN_ZORDERLAST);
    if (!GetCommon(res, record, "tooltip"))
        return 0;
    int32_t value = 0;
    // An item whose number cannot be read gives 1500; without the item the tooltip keeps the delay
    // it has. Timeout below works the same way.
    if (Find(*res, m_keywords, Word::ShowDelay))
        tooltip->SetDelay(res->GetLong(0, &value) ? uint32_t(value) : 1500u);
    if (Find(*res, m_keywords, Word::Timeout))
        tooltip->SetTimeout(res->GetLong(0, &value) ? uint32_t(value) : 1500u);
    // GetCommon has already used this item for the four bitmap slots. This call passes value 0
    // alone, and it comes after GetCommon so that it has the last word.
    if (Find(*res, m_keywords, Word::Bitmap))
        tooltip->SetBitmap(res->GetBitmap(0));
    // An unreadable value counts as false, because the result of GetBool is tested before `on`. If
    // the item is absent, the setter is not called at all.
    int on = 0;
    if (Find(*res, m_keywords, Word::Mirrored))
        tooltip->SetMirrored(res->GetBool(0, &on) && on);
    if (Find(*res, m_keywords, Word::Downward))
        tooltip->SetDownward(res->GetBool(0, &on) && on);
    return 1;
}

// A template because the tooltip functions are called on the concrete type of the owner, here
// CStatic, CButton or CCheckbox. A control without the sub-chunk gets no tooltip object, since
// SetTooltip is called only once the chunk is entered.
template<typename Owner> int32_t CDialog::ReadTooltipChunk(CResData* res, Owner* owner)
{
    if (!FindSub(*res, m_keywords, Word::Tooltip))
        return 1;
    if (!res->EnterChunk())
        return 0;
    // The control owns its tooltip; the record only lends it to the readers.
    owner->SetTooltip(0, "", 0, 0, 0, 0, 0);
    // SetTooltip must come first: it gives the owner the tooltip that GetTooltip returns here. The
    // zeros and the empty text are placeholders that the Create item then replaces.
    LentRecord transient(GUICTRL_TOOLTIP, owner->GetTooltip());
    transient.record.control->SetParent(GetID(), this);
    int32_t const result = GetTooltip(res, &transient.record, owner);
    // The result is kept in a variable so that the chunk is left after a failure as well as after
    // a success.
    res->ExitChunk();
    return result;
}

// Reads a sub-chunk for a part that its owner has already created. Flags come before the common
// entries, and an unreadable Flags value skips those entries but still leaves the chunk.
int32_t CDialog::ReadPartChunk(CResData* res, CControlBase* control, Word chunk, char const* part, char const* kind)
{
    if (!control || !FindSub(*res, m_keywords, chunk))
        return 1;
    if (!res->EnterChunk())
        return 0;
    // The record says button even when the part is a caption. That does no harm, because GetCommon
    // never looks at the record's type.
    LentRecord transient(GUICTRL_BUTTON, control);
    int32_t result = 1;
    if (Find(*res, m_keywords, Word::Flags)) {
        int32_t flags = 0;
        if (!res->GetResFlags(0, &flags)) {
            result = log.Error("Unable to get the flags for \"%s\" %s", res->GetResName(0).c_str(), part);
        } else {
            // Only the low 16 bits are cleared, so flags above them survive: a part with 0x10003
            // whose item says 0x4 ends with 0x10004. Without this step the new flags would merely
            // be added to the old ones.
            control->RemoveFlag(0xffff);
            control->SetFlag(flags);
        }
    }
    if (result)
        result = GetCommon(res, &transient.record, kind);
    res->ExitChunk();
    return result;
}

// The parts are read in the order up, down, drag, and the first failure stops the chain. A null
// button or a missing sub-chunk counts as success, so a slider may describe just some of the
// three.
int32_t CDialog::ReadSliderButtons(CResData* res, CControlBase* up, CControlBase* down, CControlBase* drag)
{
    return ReadPartChunk(res, up, Word::Up, "up button", "button")
            && ReadPartChunk(res, down, Word::Down, "down button", "button")
            && ReadPartChunk(res, drag, Word::Drag, "drag button", "button")
        ? 1
        : 0;
}

// Serves the scroll bars inside drop-downs, text views, lists and trees. A null slider or a
// missing sub-chunk leaves everything as the control's Create made it.
int32_t CDialog::ReadViewSlider(CResData* res, CControlBase* slider)
{
    if (!slider || !FindSub(*res, m_keywords, Word::Slider))
        return 1;
    if (!res->EnterChunk())
        return 0;
    // GetSliderExCommon casts the lent control to SliderEx, so only a slider of that class may be
    // passed in, even though the record's type is the one used for a stand-alone CSlider.
    LentRecord transient(GUICTRL_SLIDER, slider);
    int32_t const result = GetSliderExCommon(res, &transient.record);
    res->ExitChunk();
    return result;
}

// Value 0 of Create is the text, 1 to 4 are the geometry and 5 the optional flags. The tooltip is
// read last, once the control has its id and common entries.
int32_t CDialog::GetStatic(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for static cntrl");
    int32_t geometry[4] {};
    if (!Longs(*res, 1, 4, geometry))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* control = static_cast<CStatic*>(record->control.get());
    control->Create(
        TextOf(*res, 0).c_str(), geometry[0], geometry[1], geometry[2], geometry[3], uint32_t(OptionalFlags(*res, 5)));
    // CStatic's Create takes no id, so it is set by hand. GetCtrl and the messages depend on the
    // id, and other types without an id in their Create do the same.
    control->SetID(record->id);
    if (!GetCommon(res, record, "static"))
        return 0;
    return ReadTooltipChunk(res, control);
}

// The one-line form of a static: the current item holds the whole control, so there is no lookup
// and no chunk to enter. GetCommon does not run either, and fonts, colours and tooltips need the
// chunk form. The geometry starts at value 2 and the flags at value 6 are required.
int32_t CDialog::GetCreateStatic(CResData* res, TGuiCtrl* record)
{
    int32_t geometry[4] {};
    int32_t flags = 0;
    if (!Longs(*res, 2, 4, geometry) || !res->GetResFlags(6, &flags))
        return log.Error("Unable to get the create data for \"%s\"", Raw(*res, 0));
    auto* control = static_cast<CStatic*>(record->control.get());
    control->Create(TextOf(*res, 0).c_str(), geometry[0], geometry[1], geometry[2], geometry[3], uint32_t(flags));
    return 1;
}

int32_t CDialog::GetButton(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for button cntrl");
    int32_t geometry[4] {};
    if (!Longs(*res, 1, 4, geometry))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* control = static_cast<CButton*>(record->control.get());
    // Hotkey and flags may be left out. The item "OK", 10, 10, 80, 24 makes a button at 10, 10 of
    // 80 by 24 with XKEY_NONE and flags 0.
    control->Create(record->id, TextOf(*res, 0).c_str(), geometry[0], geometry[1], geometry[2], geometry[3],
        OptionalHotkey(*res, 5), OptionalFlags(*res, 6));
    // Each value of the item is one message, in order, and the first absent value ends the list,
    // so an item can hold as many as needed.
    if (Find(*res, m_keywords, Word::ReleasedMessage))
        for (int32_t i = 0; res->GetString(i); ++i)
            control->AddReleaseMessage(res->GetString(i));
    if (!GetCommon(res, record, "button"))
        return 0;
    return ReadTooltipChunk(res, control);
}

// Create carries a fifth number after the geometry, so the hotkey moves to value 6 and the flags
// to value 7, one further than for a button. Both may be left out.
int32_t CDialog::GetCheckbox(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for checkbox cntrl");
    int32_t values[5] {};
    if (!Longs(*res, 1, 5, values))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* control = static_cast<CCheckbox*>(record->control.get());
    control->Create(record->id, TextOf(*res, 0).c_str(), values[0], values[1], values[2], values[3], values[4],
        OptionalHotkey(*res, 6), OptionalFlags(*res, 7));
    if (!GetCommon(res, record, "checkbox"))
        return 0;
    // The caption is a text control that belongs to the checkbox. It is read through a lent record
    // and does not become a record of the dialog.
    if (!ReadPartChunk(res, control->GetCaption(), Word::Caption, "textfield", "static"))
        return 0;
    return ReadTooltipChunk(res, control);
}

// Walks the chunk of a group box or container and hands over its children one at a time. Create is
// skipped because the caller has read it. Entries such as Font give no child, but a sub-chunk must
// be a control: a Tooltip sub-chunk placed directly in a container fails the build.
template<typename Take> int32_t CDialog::ReadChildren(CResData* res, TGuiCtrl* parent, Take&& take)
{
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        if (res->IsComment() || !keyword || xStricmp(keyword, "Create") == 0)
            continue;
        std::unique_ptr<TGuiCtrl> child;
        // GetCntrl reports success as 0, the opposite of the readers. A record it made before
        // failing is freed here with `child`.
        if (GetCntrl(res, child, parent) != 0)
            return 0;
        // GetCntrl leaves `child` empty for an item that builds nothing, so `take` only receives
        // real records.
        if (child)
            take(std::move(child));
    }
    return 1;
}

// Reads the container's own Create, then its children, then the common entries. Hotkey and flags
// are required here, at values 5 and 6.
int32_t CDialog::GetControlContainer(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for menu cntrl");
    int32_t geometry[4] {};
    SpecialKey hotkey = XKEY_NONE;
    int32_t flags = 0;
    if (!Longs(*res, 1, 4, geometry) || !res->GetHotkey(5, &hotkey) || !res->GetResFlags(6, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* container = static_cast<CControlContainer*>(record->control.get());
    container->Create(record->id, geometry[0], geometry[1], geometry[2], geometry[3], hotkey, flags);
    if (!ReadChildren(res, record, [this, container](std::unique_ptr<TGuiCtrl> child) {
            // The container gets a plain pointer while the record, and with it the ownership, goes
            // to the dialog. The pointer must be taken before the move below, which empties
            // `child`.
            if (child->control)
                container->Add(child->control.get());
            AddGuiCtrl(std::move(child), XWIN_ZORDERLAST);
        }))
        return 0;
    return GetCommon(res, record, "controlcontainer");
}

// A canvas has no text, so its geometry starts at value 0. GetCommon is not called, so entries
// such as Font or Bitmap in the chunk have no effect.
int32_t CDialog::GetCanvas(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for static cntrl");
    int32_t geometry[4] {};
    if (!Longs(*res, 0, 4, geometry))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* canvas = static_cast<Canvas*>(record->control.get());
    canvas->Create(geometry[0], geometry[1], geometry[2], geometry[3]);
    canvas->SetID(record->id);
    return 1;
}

// Read like a canvas: geometry from value 0, the id set by hand, and no common entries or tooltip.
int32_t CDialog::GetDragHandle(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for drag handle cntrl");
    int32_t geometry[4] {};
    if (!Longs(*res, 0, 4, geometry))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* handle = static_cast<DragHandle*>(record->control.get());
    handle->Create(geometry[0], geometry[1], geometry[2], geometry[3]);
    handle->SetID(record->id);
    return 1;
}

// The SliderEx counterpart of GetSliderCommon, with wheel and button steps and thumb bitmaps on
// top. It does no Create, because the owner of the slider has already made and placed it.
int32_t CDialog::GetSliderExCommon(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    auto* slider = static_cast<SliderEx*>(record->control.get());
    if (!GetCommon(res, record, "slider"))
        return 0;
    if (Find(*res, m_keywords, Word::Flags)) {
        int32_t flags = 0;
        if (!res->GetResFlags(0, &flags))
            return log.Error("Unable to get the flags for \"%s\" slider", name.c_str());
        // The flags are added to the ones the slider has. Nothing is removed first, unlike in
        // ReadPartChunk.
        slider->SetFlag(flags);
    }
    int32_t value = 0;
    // An unreadable number is ignored and the slider keeps its present step. ButtonDelta is
    // treated the same way.
    if (Find(*res, m_keywords, Word::MouseWheelDelta) && res->GetLong(0, &value))
        slider->SetMouseWheelDelta(value);
    if (Find(*res, m_keywords, Word::ButtonDelta) && res->GetLong(0, &value))
        slider->SetButtonDelta(value);
    if (!ReadSliderButtons(res, slider->GetUpButton(), slider->GetDownButton(), slider->GetDragButton()))
        return 0;
    // The Drag sub-chunk is entered a second time. ReadSliderButtons has read it as a button with
    // common entries, and this pass takes only the bitmaps of the thumb and its track.
    if (FindSub(*res, m_keywords, Word::Drag) && res->EnterChunk()) {
        // Bitmaps that are not given stay null, and the slider is told even if both entries are
        // missing. An item DragBitmap = a, b, c reaches SetThumbBitmaps as a, c, b.
        BitmapClip const* drag[3] {};
        BitmapClip const* track[3] {};
        if (Find(*res, m_keywords, Word::DragBitmap))
            for (int32_t i = 0; i < 3; ++i)
                drag[i] = res->GetString(i) ? res->GetBitmap(i) : nullptr;
        if (Find(*res, m_keywords, Word::TrackBitmap))
            for (int32_t i = 0; i < 3; ++i)
                track[i] = res->GetString(i) ? res->GetBitmap(i) : nullptr;
        // The second and third of each entry reach the slider swapped.
        slider->SetThumbBitmaps(drag[0], drag[2], drag[1], track[0], track[2], track[1]);
        res->ExitChunk();
    }
    return 1;
}

// Builds the box first and then its parts: scroll bar, drop button, list and entries. The order
// matters, since the button's position is computed from the box's geometry and the default text is
// selected only when the entries are in.
int32_t CDialog::GetComboboxEx(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for combobox cntrl");
    int32_t values[8] {};
    SpecialKey hotkey = XKEY_NONE;
    int32_t flags = 0;
    if (!Longs(*res, 0, 8, values) || !res->GetHotkey(8, &hotkey) || !res->GetResFlags(9, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* box = static_cast<CComboboxEx*>(record->control.get());
    // Rows are the box's height: without one there is no list to read into.
    if (!box->Create(record->id, values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
            hotkey, flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    if (!GetCommon(res, record, "comboboxex"))
        return 0;
    // This is the item GetCommon has just used for the control's own text area. The box also wants
    // it for the entry it shows as selected.
    if (Find(*res, m_keywords, Word::TextArea)) {
        int32_t area[4] { 0, 0, -1, -1 };
        for (int32_t i = 0; i < 4; ++i)
            if (!res->GetLong(i, &area[i]))
                area[i] = i < 2 ? 0 : -1;
        box->SetSelItemTextArea(area[0], area[1], area[2], area[3]);
    }
    if (!ReadViewSlider(res, box->GetSlider()))
        return 0;
    // The sub-chunk has two forms: a Flags item, which keeps the button where the box put it, or a
    // Create item, which also moves and resizes it. If both are there, Flags wins and Create is
    // not looked at. With neither, the build fails.
    if (FindSub(*res, m_keywords, Word::Button)) {
        if (!res->EnterChunk())
            return 0;
        CButton* button = box->GetDropButton();
        int32_t result = 1;
        if (Find(*res, m_keywords, Word::Flags)) {
            int32_t buttonFlags = 0;
            if (!res->GetResFlags(0, &buttonFlags)) {
                result = log.Error("Unable to get the flags for \"%s\" button", name.c_str());
            } else {
                button->RemoveFlag(0xffff);
                button->SetFlag(buttonFlags);
            }
        } else if (!Find(*res, m_keywords, Word::Create)) {
            result = log.Error("Unable to get the data for \"%s\" button control", name.c_str());
        } else {
            int32_t b[4] {};
            // The hotkey has to be readable, as in any button's Create item, but its value is
            // dropped.
            SpecialKey unused = XKEY_NONE;
            int32_t buttonFlags = 0;
            if (!Longs(*res, 1, 4, b) || !res->GetHotkey(5, &unused) || !res->GetResFlags(6, &buttonFlags)) {
                result = log.Error("Unable to get the create data for \"%s\" button control", name.c_str());
            } else {
                // The x offset counts from the box's right edge. With a box at 10, 50 that is 200
                // wide and a button of 0, 2, 20, 20, x is 10 + 200 + 0 - 20 = 190 and y is 50 + 2
                // = 52, so the two right edges meet. A negative offset moves the button to the
                // left.
                button->SetPos(values[0] + values[2] + b[0] - b[2], values[1] + b[1]);
                button->SetSize(b[2], b[3]);
                button->RemoveFlag(0xffff);
                button->SetFlag(buttonFlags);
            }
        }
        if (result) {
            // Runs after the button has its final size, because GetCommon takes the default text
            // area from it.
            LentRecord transient(GUICTRL_BUTTON, button);
            result = GetCommon(res, &transient.record, "button");
        }
        res->ExitChunk();
        if (!result)
            return 0;
    }
    // Each step below tests `result` first, so bad flags skip the rest while the code still
    // reaches ExitChunk.
    if (FindSub(*res, m_keywords, Word::DropList)) {
        if (!res->EnterChunk())
            return 0;
        int32_t result = 1;
        if (Find(*res, m_keywords, Word::Flags)) {
            int32_t listFlags = 0;
            if (!res->GetResFlags(0, &listFlags))
                result = log.Error("Unable to get the flags for \"%s\" droplist", name.c_str());
            else
                box->SetDroplistFlags(listFlags);
        }
        if (result && Find(*res, m_keywords, Word::Bitmap)) {
            // Four separate bitmaps, where a missing one is null. A single name is not spread over
            // the four slots as SetBitmaps does.
            BitmapClip const* clips[4] {};
            for (int32_t i = 0; i < 4; ++i)
                clips[i] = res->GetString(i) ? res->GetBitmap(i) : nullptr;
            box->SetListBitmap(clips[0], clips[1], clips[2], clips[3]);
        }
        if (result && Find(*res, m_keywords, Word::TextArea)) {
            // An unreadable start becomes 0 and an unreadable length -1. An item with only 4, 2
            // therefore passes 4, 2, -1, -1. The value is assigned again after a failure so that
            // nothing a failed GetLong wrote is kept.
            int32_t area[4] { 0, 0, -1, -1 };
            for (int32_t i = 0; i < 4; ++i)
                if (!res->GetLong(i, &area[i]))
                    area[i] = i < 2 ? 0 : -1;
            box->SetListItemTextArea(area[0], area[1], area[2], area[3]);
        }
        int32_t value = 0;
        if (result && Find(*res, m_keywords, Word::FrameSize))
            box->SetFrameHeight(res->GetLong(0, &value) ? value : 0);
        if (result && Find(*res, m_keywords, Word::FrameBitmap))
            box->SetFrameBitmap(res->GetString(0) ? res->GetBitmap(0) : nullptr);
        res->ExitChunk();
        if (!result)
            return 0;
    }
    // Plain text entries are gathered and added in one call after the walk. They therefore come
    // after the entries built from chunks, wherever they stand in the file.
    std::vector<std::string> texts;
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        if (res->IsComment() || !keyword || xStricmp(keyword, "Create") == 0 || res->ItemType() == 2)
            continue;
        if (xStricmp(keyword, "Text") == 0) {
            texts.push_back(TextOf(*res, 0));
            continue;
        }
        std::unique_ptr<TGuiCtrl> entry;
        if (GetCntrl(res, entry, record) != 0)
            return 0;
        if (entry) {
            // The box owns its entries: the record joins the dialog's list
            // without the control, so that nothing deletes it twice.
            if (entry->control)
                box->Add(entry->control.release());
            // Goes straight into the list and not through AddGuiCtrl, which would also add a
            // control to the window. The record stays behind with its id and type but a null
            // control, so code that walks the records must expect that.
            m_records.push_back(std::move(entry));
        }
    }
    if (!texts.empty())
        box->Add(texts);
    // Last on purpose: the box should hold its entries before one of them is selected by its text.
    if (Find(*res, m_keywords, Word::DefaultText))
        box->SetSelected(TextOf(*res, 0).c_str());
    return 1;
}

// Reads the group's Create and then its radio buttons. GetCommon is not called, so common entries
// in the chunk are passed over by the walk.
int32_t CDialog::GetGroupbox(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for groupbox cntrl");
    int32_t geometry[4] {};
    int32_t flags = 0;
    if (!Longs(*res, 1, 4, geometry) || !res->GetResFlags(5, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* group = static_cast<CGroupbox*>(record->control.get());
    group->Create(record->id, TextOf(*res, 0).c_str(), geometry[0], geometry[1], geometry[2], geometry[3], flags);
    // The radio buttons are the group's to draw, not the window's.
    return ReadChildren(res, record, [this, group](std::unique_ptr<TGuiCtrl> child) {
        // The cast is sound only because GetCntrl fails a child of a group box that is not a radio
        // button, and ReadChildren then stops before calling this. The group keeps a plain pointer
        // and the record remains the owner.
        if (child->control)
            group->Add(static_cast<CRadiobutton*>(child->control.get()));
        m_records.push_back(std::move(child));
    });
}

// Five numbers follow the text, as for a checkbox, but the hotkey at value 6 and the flags at
// value 7 are both required.
int32_t CDialog::GetRadiobtn(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for button cntrl");
    int32_t values[5] {};
    SpecialKey hotkey = XKEY_NONE;
    int32_t flags = 0;
    if (!Longs(*res, 1, 5, values) || !res->GetHotkey(6, &hotkey) || !res->GetResFlags(7, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* radio = static_cast<CRadiobutton*>(record->control.get());
    radio->Create(
        record->id, TextOf(*res, 0).c_str(), values[0], values[1], values[2], values[3], values[4], hotkey, flags);
    if (!GetCommon(res, record, "radio button"))
        return 0;
    // Either bitmap may be missing and is then passed as null. Value 0 is the first argument and
    // value 1 the second.
    if (Find(*res, m_keywords, Word::DisabledBitmaps))
        radio->SetDisabledBitmaps(
            res->GetString(0) ? res->GetBitmap(0) : nullptr, res->GetString(1) ? res->GetBitmap(1) : nullptr);
    return ReadPartChunk(res, radio->GetLabel(), Word::Caption, "textfield", "static");
}

int32_t CDialog::GetEdit(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for edit cntrl (\"%s\")", name.c_str());
    int32_t values[5] {};
    int32_t flags = 0;
    if (!Longs(*res, 1, 5, values) || !res->GetResFlags(6, &flags))
        return log.Error("Unable to get the cntrl create data for \"%s\"", name.c_str());
    auto* edit = static_cast<Edit*>(record->control.get());
    edit->Create(record->id, TextOf(*res, 0), values[0], values[1], values[2], values[3], values[4], flags);
    int32_t state = 0;
    // Value 7 still belongs to the Create item, so it must be read before the next lookup moves
    // the document. A State item in the chunk is applied later by GetCommon and so comes after
    // this one.
    if (res->GetString(7) && res->GetResFlags(7, &state))
        edit->SetState(state);
    if (Find(*res, m_keywords, Word::ValidInput) && res->GetString(0))
        edit->SetValidInputFilter(res->GetString(0));
    // The expression is looked up in the document's strings and may differ per string set, whereas
    // the ValidInput filter above is used exactly as written.
    if (Find(*res, m_keywords, Word::RegExp))
        edit->SetRegularExpression(TextOf(*res, 0));
    return GetCommon(res, record, "edit");
}

int32_t CDialog::GetScrolltext(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for scrolltext cntrl");
    int32_t values[5] {};
    int32_t flags = 0;
    if (!Longs(*res, 1, 5, values) || !res->GetResFlags(6, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* text = static_cast<CScrollText*>(record->control.get());
    text->Create(TextOf(*res, 0).c_str(), values[0], values[1], values[2], values[3], values[4], flags);
    text->SetID(record->id);
    // Text and Delay are acted on in file order, each time they occur. Text is taken as written,
    // without the lookup that the text in Create gets.
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        if (!keyword)
            continue;
        if (xStricmp(keyword, "Text") == 0) {
            text->SetText(Raw(*res, 0));
        } else if (xStricmp(keyword, "Delay") == 0) {
            // An unreadable delay still starts the text, with 0.
            uint32_t delay = 0;
            if (!res->GetULong(0, &delay))
                delay = 0;
            text->Start(delay);
        }
    }
    return GetCommon(res, record, "scrolltext");
}

// There is no text, so the seven numbers start at value 0 and the required flags are value 7.
int32_t CDialog::GetTimeout(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for timeout cntrl (\"%s\")", name.c_str());
    int32_t values[7] {};
    int32_t flags = 0;
    if (!Longs(*res, 0, 7, values) || !res->GetResFlags(7, &flags))
        return log.Error("Unable to get the cntrl create data for \"%s\"", name.c_str());
    static_cast<CTimeout*>(record->control.get())
        ->Create(record->id, values[0], values[1], values[2], values[3], values[4], values[5], values[6], flags);
    return GetCommon(res, record, "timeout");
}

int32_t CDialog::GetURL(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for button cntrl");
    int32_t geometry[4] {};
    SpecialKey hotkey = XKEY_NONE;
    int32_t flags = 0;
    // Both strings must be present, and both go through the document's strings, falling back to
    // themselves. The geometry therefore starts at value 2.
    if (!res->GetString(0) || !res->GetString(1) || !Longs(*res, 2, 4, geometry) || !res->GetHotkey(6, &hotkey)
        || !res->GetResFlags(7, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* link = static_cast<CURL*>(record->control.get());
    link->Create(record->id, TextOf(*res, 0).c_str(), TextOf(*res, 1).c_str(), geometry[0], geometry[1], geometry[2],
        geometry[3], hotkey, flags);
    if (!GetCommon(res, record, "URL"))
        return 0;
    int on = 0;
    // Only a true value selects the separate browser window.
    if (Find(*res, m_keywords, Word::Dadur))
        link->SetGizmo(res->GetBool(0, &on) && on == 1);
    // Taken as written. An item without a value sets an empty header, while a missing item leaves
    // the header alone.
    if (Find(*res, m_keywords, Word::Header))
        link->SetHeader(std::string(Raw(*res, 0)));
    return 1;
}

int32_t CDialog::GetProgressEx(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for progress cntrl (\"%s\")", name.c_str());
    int32_t geometry[4] {};
    int32_t flags = 0;
    if (!Longs(*res, 1, 4, geometry) || !res->GetResFlags(5, &flags))
        return log.Error("Unable to get the cntrl create data for \"%s\"", name.c_str());
    auto* bar = static_cast<CProgressEx*>(record->control.get());
    bar->Create(record->id, geometry[0], geometry[1], geometry[2], geometry[3], flags);
    // CProgressEx's Create has no parameter for the text, so value 0 of the same item is passed
    // separately. This has to happen before GetCommon moves the document.
    bar->SetText(TextOf(*res, 0));
    if (!GetCommon(res, record, "progressex"))
        return 0;
    // Unlike other sub-chunks, Bar is required: a progress control without it fails.
    if (!FindSub(*res, m_keywords, Word::Bar) || !res->EnterChunk())
        return 0;
    if (Find(*res, m_keywords, Word::BarBitmap))
        bar->SetBarBitmap(Raw(*res, 0), OptionalFlags(*res, 1));
    // Numbers that are missing or unreadable stay 0, so without a DisplayArea item Init receives
    // 0, 0, 0, 0.
    int32_t area[4] {};
    if (Find(*res, m_keywords, Word::DisplayArea))
        for (int32_t i = 0; i < 4; ++i)
            if (!res->GetLong(i, &area[i]))
                area[i] = 0;
    // Init runs after the bar bitmap has been set, and its outcome decides the result of the whole
    // control. It is stored first so that the chunk is left either way.
    int32_t const result = bar->Init(area[0], area[1], area[2], area[3]) ? 1 : 0;
    res->ExitChunk();
    return result;
}

// Only a position is read, at values 1 and 2, and no size. Value 0 is passed on as written, and
// the flags at value 3 may be left out.
int32_t CDialog::GetVideo(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for static cntrl");
    int32_t position[2] {};
    if (!Longs(*res, 1, 2, position))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    static_cast<CVideo*>(record->control.get())
        ->Create(record->id, position[0], position[1], Raw(*res, 0), 1, uint32_t(OptionalFlags(*res, 3)));
    return GetCommon(res, record, "static");
}

int32_t CDialog::GetTransparent(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for static cntrl");
    int32_t geometry[4] {};
    if (!Longs(*res, 0, 4, geometry))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* host = static_cast<CTransparent*>(record->control.get());
    // This Create also takes the dialog itself, so the control holds a link back to it. The flags
    // at value 4 may be left out.
    host->Create(geometry[0], geometry[1], geometry[2], geometry[3], uint32_t(OptionalFlags(*res, 4)), this);
    host->SetID(record->id);
    return GetCommon(res, record, "transparent");
}

// Kept apart from GetSliderExCommon because the control is a CSlider here, and the cast must
// match. The common entries come first, then the flags, which are added to those from Create, and
// then the three buttons.
int32_t CDialog::GetSliderCommon(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    auto* slider = static_cast<CSlider*>(record->control.get());
    if (!GetCommon(res, record, "slider"))
        return 0;
    if (Find(*res, m_keywords, Word::Flags)) {
        int32_t flags = 0;
        if (!res->GetResFlags(0, &flags))
            return log.Error("Unable to get the flags for \"%s\" slider", name.c_str());
        slider->SetFlag(flags);
    }
    return ReadSliderButtons(res, slider->GetUpButton(), slider->GetDownButton(), slider->GetDragButton());
}

// Eight numbers from value 0 and the flags at value 8, all required. The chunk is also where
// GetSliderCommon looks for the Up, Down and Drag parts.
int32_t CDialog::GetSlider(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for button cntrl");
    int32_t values[8] {};
    int32_t flags = 0;
    if (!Longs(*res, 0, 8, values) || !res->GetResFlags(8, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    static_cast<CSlider*>(record->control.get())
        ->Create(
            record->id, values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], flags);
    return GetSliderCommon(res, record);
}

int32_t CDialog::GetTextView(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for TextView cntrl");
    int32_t values[6] {};
    int32_t flags = 0;
    if (!Longs(*res, 0, 6, values) || !res->GetResFlags(6, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* view = static_cast<TextView*>(record->control.get());
    view->Create(record->id, values[0], values[1], values[2], values[3], values[4], values[5], flags);
    // The fallback is off, so a key that the document's strings lack leaves the view empty instead
    // of showing the key.
    if (Find(*res, m_keywords, Word::Text))
        view->SetText(TextOf(*res, 0, false));
    if (!GetCommon(res, record, "TextView"))
        return 0;
    return ReadViewSlider(res, view->GetSlider());
}

namespace {

// Values 0 to 2 of the entry as the left, middle and right selection
// bitmaps; false when the entry is absent.
bool SelectionBitmaps(CResData& res, KcblChunkIndex& index, CDialog::Word keyword, BitmapClip const* (&clips)[3])
{
    if (!Find(res, index, keyword))
        return false;
    // All three slots are written, with null for a missing name. A caller can therefore use one
    // array for two entries without keeping a bitmap from the first. On false the array is left
    // untouched.
    for (int32_t i = 0; i < 3; ++i)
        clips[i] = res.GetString(i) ? res.GetBitmap(i) : nullptr;
    return true;
}

// Keeps a column's text area inside its header button: a start inside the
// button, -1 for the whole length, never past the far edge.
void ClampArea(int32_t& start, int32_t& length, int32_t size)
{
    // The start must be settled before the length, which depends on it. With a size of 100, a
    // start of -5 becomes 0 and one of 130 becomes 99. A size below 1 has no valid start and gives
    // 0, which also keeps std::clamp from being called with an upper bound below the lower one.
    start = size < 1 ? 0 : std::clamp(start, 0, size - 1);
    if (length == -1)
        length = size;
    // Cuts the length at the far edge. With size 100, start 90 and length 50 leave 10, and start
    // 20 with length -1 gives 80. The outer max turns other negative lengths into 0.
    length = std::max(std::min(length, size - start), 0);
}

// Restores the document's restart mode on every path out of a reader.
class RestartModeScope {
public:
    explicit RestartModeScope(CResData& res)
        : m_res(res)
        , m_saved(res.GetRestartMode())
    {
        // The mode in force has been saved by the initialiser above, so the switch to 0 can be
        // undone.
        res.RestartMode(0);
    }
    ~RestartModeScope() { m_res.RestartMode(m_saved); }
    // A copy would restore the saved mode a second time, at a moment nobody expects.
    RestartModeScope(RestartModeScope const&) = delete;
    RestartModeScope& operator=(RestartModeScope const&) = delete;

private:
    CResData& m_res;
    int32_t m_saved;
};

} // namespace

// Builds a list in this order: Create, common entries, selection bitmaps, scroll bar, columns,
// rows. The columns and rows each get a walk of their own over the chunk's items.
int32_t CDialog::GetListView(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for ListView cntrl");
    int32_t values[8] {};
    int32_t flags = 0;
    if (!Longs(*res, 0, 8, values) || !res->GetResFlags(8, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* list = static_cast<ListView*>(record->control.get());
    // Rows divide by their height: the list refuses (and logs) one below 1.
    if (!list->Create(
            record->id, values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], flags))
        return 0;
    if (!GetCommon(res, record, "ListView"))
        return 0;
    BitmapClip const* clips[3] {};
    if (SelectionBitmaps(*res, m_keywords, Word::StartBitmaps, clips))
        list->SetFirstSelectionBitmap(clips[0], clips[1], clips[2]);
    if (SelectionBitmaps(*res, m_keywords, Word::EndBitmaps, clips))
        list->SetLastSelectionBitmap(clips[0], clips[1], clips[2]);
    if (!ReadViewSlider(res, list->GetSlider()))
        return 0;

    // Covers both walks below and is undone on return, including the returns on failure.
    RestartModeScope const restart(*res);
    // The last number of Create. ReadListColumn needs it to limit the text area of a column's
    // header.
    int32_t const headerHeight = values[7];
    int column = 0;
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        char const* chunk = res->GetString(0);
        // Accepts only sub-chunks named Column. The brace is compared exactly and the name without
        // regard to case, and the null tests come before both.
        if (!keyword || std::strcmp(keyword, "{") != 0 || !chunk || xStricmp(chunk, "Column") != 0)
            continue;
        if (!res->EnterChunk())
            return 0;
        // The column number is used only in messages, counts from 0 and goes up even if the list
        // later refuses the column.
        int32_t const result = ReadListColumn(res, list, column++, headerHeight);
        res->ExitChunk();
        if (!result)
            return 0;
    }
    // The second walk starts over from the first item, so the rows are added once the columns
    // exist, even if the file has its Text items first.
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        if (res->IsComment() || !keyword || xStricmp(keyword, "Text") != 0)
            continue;
        CFont* font = res->GetFont(0);
        if (!font)
            return log.Error("Unable to get the font in the \"%s\" ListView column.", name.c_str());
        // Value 0 of a Text item is the font of the row and value 1 its first cell, used as
        // written.
        int const row = list->AddItem(Raw(*res, 1), font, 0x1000);
        // The further cells: value 2 goes to sub-item 1, value 3 to sub-item 2, and so on until
        // the first absent value.
        for (int32_t i = 2; res->GetString(i); ++i)
            list->SetSubItem(row, i - 1, res->GetString(i));
    }
    return 1;
}

// Reads one column from the sub-chunk the caller has entered and will leave, so the returns here
// need no clean-up. Create, Bitmap and Flags items are required; the colours, text area and fonts
// have defaults.
int32_t CDialog::ReadListColumn(CResData* res, ListView* list, int column, int32_t headerHeight)
{
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("CDialog::GetListView: Could not find create tag for column.");
    std::string const title = TextOf(*res, 0, false);
    // An unreadable width counts as 0, and ClampArea then brings the text area down to nothing.
    int32_t width = 0;
    if (!res->GetLong(1, &width))
        width = 0;
    TRGBA colour(0, 0, 0, 255);
    if (Find(*res, m_keywords, Word::TextColor) && !res->GetColor(0, &colour))
        colour = TRGBA(0, 0, 0, 255);
    // The default area is the whole header button: a width of 120 and a header height of 20 give
    // 0, 0, 120, 20. A TextArea item must supply all four numbers.
    int32_t area[4] { 0, 0, width, headerHeight };
    if (Find(*res, m_keywords, Word::TextArea) && !Longs(*res, 0, 4, area))
        return log.Error("CDialog::GetListView: Incorrect TextArea format. Expected left,top,width,height.");
    // The area is ordered left, top, width, height, so the horizontal pair is 0 and 2 and the
    // vertical pair 1 and 3.
    ClampArea(area[0], area[2], width);
    ClampArea(area[1], area[3], headerHeight);
    if (!Find(*res, m_keywords, Word::Bitmap))
        return log.Error("CDialog::GetListView: Could not find bitmap tag for column.");
    // All nine bitmaps are required and the first one missing fails the column, and with it the
    // list.
    BitmapClip const* bitmaps[9] {};
    for (int32_t i = 0; i < 9; ++i)
        if (!res->GetString(i) || !(bitmaps[i] = res->GetBitmap(i)))
            return 0;
    if (!Find(*res, m_keywords, Word::Flags))
        return log.Error("CDialog::GetListView: Could not find flags tag for column.");
    // The item itself must be there, but a value that cannot be read counts as 0.
    int32_t flags = 0;
    if (!res->GetResFlags(0, &flags))
        flags = 0;
    // Both fonts are optional. If one is named but cannot be loaded, the error is logged, the
    // pointer stays null and the column is added all the same.
    CFont* font = nullptr;
    if (Find(*res, m_keywords, Word::Font) && !(font = res->GetFont(0)))
        log.Error("Unable to get the font for the column %d in control %d", column, list->GetID());
    CFont* infoFont = nullptr;
    if (Find(*res, m_keywords, Word::InfoFont) && !(infoFont = res->GetFont(0)))
        log.Error("Unable to get the information font for the column %d in control %d", column, list->GetID());
    // A column the list refuses leaves the others as they are.
    list->AddColumn(title.c_str(), width, area[0], area[1], area[2], area[3], colour, bitmaps[0], bitmaps[1],
        bitmaps[2], bitmaps[3], bitmaps[4], bitmaps[5], bitmaps[6], bitmaps[7], bitmaps[8], flags, font, infoFont);
    return 1;
}

// Runs in the same order as GetListView up to the scroll bar, then reads the nested levels and the
// expand button.
int32_t CDialog::GetTreeView(CResData* res, TGuiCtrl* record)
{
    LazyName const name(*res, record->id);
    if (!Find(*res, m_keywords, Word::Create))
        return log.Error("\"Create\" keyword missing for TreeView cntrl");
    int32_t values[7] {};
    int32_t flags = 0;
    if (!Longs(*res, 0, 7, values) || !res->GetResFlags(7, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* tree = static_cast<TreeView*>(record->control.get());
    if (!tree->Create(record->id, values[0], values[1], values[2], values[3], values[4], values[5], values[6], flags))
        return 0;
    if (!GetCommon(res, record, "TreeView"))
        return 0;
    BitmapClip const* clips[3] {};
    if (SelectionBitmaps(*res, m_keywords, Word::StartBitmaps, clips))
        tree->SetFirstSelectionBitmap(clips[0], clips[1], clips[2]);
    if (SelectionBitmaps(*res, m_keywords, Word::EndBitmaps, clips))
        tree->SetLastSelectionBitmap(clips[0], clips[1], clips[2]);
    if (!ReadViewSlider(res, tree->GetSlider()))
        return 0;

    RestartModeScope const restart(*res);
    // A null parent makes the outermost Level chunk the first level of the tree. A tree without
    // Level chunks is accepted.
    if (!GetTreeViewLevels(tree, res, nullptr))
        return 0;
    // The button is optional, but once named it must be complete: values 0 to 3 are its geometry,
    // 4 to 7 its bitmaps and 8 its flags.
    if (Find(*res, m_keywords, Word::ExpandButton)) {
        int32_t geometry[4] {};
        if (!Longs(*res, 0, 4, geometry))
            return log.Error("Unable to get width / height ExpandButton.(%s)", name.c_str());
        BitmapClip const* bitmaps[4] {};
        for (int32_t i = 0; i < 4; ++i)
            if (!res->GetString(4 + i) || !(bitmaps[i] = res->GetBitmap(4 + i)))
                return 0;
        int32_t buttonFlags = 0;
        if (!res->GetResFlags(8, &buttonFlags))
            return log.Error("Unable to get the flags for column in ListView. id(%s)", name.c_str());
        tree->SetExpandButtonInfo(geometry[0], geometry[1], geometry[2], geometry[3], bitmaps[0], bitmaps[1],
            bitmaps[2], bitmaps[3], buttonFlags);
    }
    return 1;
}

int32_t CDialog::GetTreeViewLevels(TreeView* view, CResData* res, TreeView::Level const* parent, int depth)
{
    // Only the first "Level" at each depth counts; its siblings are ignored.
    if (!FindSub(*res, m_keywords, Word::Level))
        return 1;
    // Tested only when another Level has been found, so a tree of exactly 32 levels passes with
    // depths 0 to 31, and the 33rd fails. The bound also limits the recursion below.
    if (depth >= kMaxNesting)
        return log.Error(
            "CDialog::GetTreeViewLevels: Levels nested deeper than %d in tree %d", kMaxNesting, view->GetID());
    if (!res->EnterChunk())
        return 0;
    // A missing or unreadable indent counts as 0.
    int32_t indent = 0;
    if (!Find(*res, m_keywords, Word::Indent) || !res->GetLong(0, &indent))
        indent = 0;
    // The level has to exist before its columns and its child level, as both are attached through
    // this pointer.
    TreeView::Level const* level = view->CreateLevel(parent, indent);
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        int32_t width = 0;
        // A Column item without a readable width is skipped and does not fail the tree.
        if (!res->IsComment() && keyword && xStricmp(keyword, "Column") == 0 && res->GetLong(0, &width))
            view->CreateColumn(level, width);
    }
    // Called while this chunk is still open, so the lookup at the top finds the Level nested
    // inside it. With none inside, it returns 1 and ends the chain.
    int32_t const result = GetTreeViewLevels(view, res, level, depth + 1);
    res->ExitChunk();
    return result;
}

namespace {

// One row per type word: the word in the file, the type stored in the record and a function that
// makes the empty control. A new type needs a row in kTypes and a case in the switch of GetCntrl.
struct ControlType {
    char const* word;
    int32_t type;
    std::unique_ptr<CControlBase> (*make)();
};

// Gives the different control classes one function signature, so that their constructors can sit
// in a table as plain pointers.
template<typename T> std::unique_ptr<CControlBase> Make() { return std::make_unique<T>(); }

// The type words this build knows, compared without regard to case.
ControlType const kTypes[] = {
    { "Static", GUICTRL_STATIC, &Make<CStatic> },
    { "Button", GUICTRL_BUTTON, &Make<CButton> },
    { "Checkbox", GUICTRL_CHECKBOX, &Make<CCheckbox> },
    { "ControlContainer", GUICTRL_CONTROLCONTAINER, &Make<CControlContainer> },
    { "Canvas", GUICTRL_CANVAS, &Make<Canvas> },
    { "Groupbox", GUICTRL_GROUPBOX, &Make<CGroupbox> },
    { "Radio", GUICTRL_RADIO, &Make<CRadiobutton> },
    { "ComboboxEx", GUICTRL_COMBOBOXEX, &Make<CComboboxEx> },
    { "Edit", GUICTRL_EDIT, &Make<Edit> },
    { "Scrolltext", GUICTRL_SCROLLTEXT, &Make<CScrollText> },
    { "Timeout", GUICTRL_TIMEOUT, &Make<CTimeout> },
    { "URL", GUICTRL_URL, &Make<CURL> },
    { "Video", GUICTRL_VIDEO, &Make<CVideo> },
    { "ProgressEx", GUICTRL_PROGRESSEX, &Make<CProgressEx> },
    { "DragHandle", GUICTRL_DRAGHANDLE, &Make<DragHandle> },
    { "Transparent", GUICTRL_TRANSPARENT, &Make<CTransparent> },
    { "Slider", GUICTRL_SLIDER, &Make<CSlider> },
    { "TextView", GUICTRL_TEXTVIEW, &Make<TextView> },
    { "ListView", GUICTRL_LISTVIEW, &Make<ListView> },
    { "TreeView", GUICTRL_TREEVIEW, &Make<TreeView> },
};

} // namespace

// Returns 0 for success, while the readers return 1, so their results are turned round here. An
// item that is no control returns 0 and leaves `record` empty. On failure `record` may already be
// filled, and the caller's unique_ptr frees it.
int32_t CDialog::GetCntrl(CResData* res, std::unique_ptr<TGuiCtrl>& record, TGuiCtrl* parent)
{
    char const* keyword = res->GetKeyword();
    if (!keyword)
        return 0;
    // Handled before the test for a brace because this form has no chunk of its own. It therefore
    // neither counts towards the nesting nor needs an ExitChunk.
    if (SameWord(keyword, "CreateStatic")) {
        std::string const name = Raw(*res, 0);
        int32_t id = 0;
        if (!res->GetResId(name.c_str(), &id)) {
            log.Error("Missing control id for : %s", name.c_str());
            return 1;
        }
        // A group box holds radio buttons only.
        if (parent && parent->type == GUICTRL_GROUPBOX) {
            log.Error("Unable to add a %s to a groupbox", "CreateStatic");
            return 1;
        }
        record = std::make_unique<TGuiCtrl>(GUICTRL_STATIC, id, std::make_unique<CStatic>());
        return GetCreateStatic(res, record.get()) ? 0 : 1;
    }
    // Entries such as Font or Create end here with success and no record, since the readers look
    // those up themselves.
    if (std::strcmp(keyword, "{") != 0 || !res->GetString(0))
        return 0;
    // Both words are copied, because they are needed for SetResID and the messages after the
    // document has moved into the chunk and the reader has run.
    std::string const word = res->GetString(0);
    std::string const name = Raw(*res, 1);
    int32_t id = 0;
    if (!res->GetString(1) || !res->GetResId(name.c_str(), &id)) {
        log.Error("Missing control id for : %s, %s", word.c_str(), name.c_str());
        return 1;
    }
    // m_depth is the number of control chunks now open, so 32 nested controls are accepted and the
    // next is refused. The test comes before EnterChunk, and the return needs no ExitChunk.
    if (m_depth >= kMaxNesting) {
        log.Error("CDialog::GetCntrl: Controls nested deeper than %d levels (%s, %s)", kMaxNesting, word.c_str(),
            name.c_str());
        return 1;
    }
    // Stays null for an unknown word. The record is then made with type 0 and no control, and the
    // error is logged below.
    ControlType const* type = nullptr;
    for (ControlType const& known : kTypes)
        if (SameWord(word.c_str(), known.word)) {
            type = &known;
            break;
        }
    record = std::make_unique<TGuiCtrl>(type ? type->type : 0, id, type ? type->make() : nullptr);
    if (!res->EnterChunk()) {
        log.Error("CDialog::GetCntrl: Unable to enter the chunk of %s, %s", word.c_str(), name.c_str());
        return 1;
    }
    int32_t result = 0;
    // Nothing returns between here and the matching decrement, so the count is right again after a
    // reader fails. Children are built inside the reader call and so see the higher value.
    ++m_depth;
    if (!type) {
        log.Error("Unknown window control type (%s) for GetKeyword (%s) for id=%d", word.c_str(), keyword, id);
        result = 1;
    } else {
        // The readers share one signature, so a single call below serves them all. A type listed
        // in kTypes but without a case leaves this null and fails the control.
        int32_t (CDialog::*reader)(CResData*, TGuiCtrl*) = nullptr;
        switch (type->type) {
        case GUICTRL_STATIC:
            reader = &CDialog::GetStatic;
            break;
        case GUICTRL_BUTTON:
            reader = &CDialog::GetButton;
            break;
        case GUICTRL_CHECKBOX:
            reader = &CDialog::GetCheckbox;
            break;
        case GUICTRL_CONTROLCONTAINER:
            reader = &CDialog::GetControlContainer;
            break;
        case GUICTRL_CANVAS:
            reader = &CDialog::GetCanvas;
            break;
        case GUICTRL_GROUPBOX:
            reader = &CDialog::GetGroupbox;
            break;
        case GUICTRL_RADIO:
            reader = &CDialog::GetRadiobtn;
            break;
        case GUICTRL_COMBOBOXEX:
            reader = &CDialog::GetComboboxEx;
            break;
        case GUICTRL_EDIT:
            reader = &CDialog::GetEdit;
            break;
        case GUICTRL_SCROLLTEXT:
            reader = &CDialog::GetScrolltext;
            break;
        case GUICTRL_TIMEOUT:
            reader = &CDialog::GetTimeout;
            break;
        case GUICTRL_URL:
            reader = &CDialog::GetURL;
            break;
        case GUICTRL_VIDEO:
            reader = &CDialog::GetVideo;
            break;
        case GUICTRL_PROGRESSEX:
            reader = &CDialog::GetProgressEx;
            break;
        case GUICTRL_DRAGHANDLE:
            reader = &CDialog::GetDragHandle;
            break;
        case GUICTRL_TRANSPARENT:
            reader = &CDialog::GetTransparent;
            break;
        case GUICTRL_SLIDER:
            reader = &CDialog::GetSlider;
            break;
        case GUICTRL_TEXTVIEW:
            reader = &CDialog::GetTextView;
            break;
        case GUICTRL_LISTVIEW:
            reader = &CDialog::GetListView;
            break;
        case GUICTRL_TREEVIEW:
            reader = &CDialog::GetTreeView;
            break;
        default:
            break;
        }
        // Reads as (reader && call) ? 0 : 1, which turns the reader's 1 for success into this
        // function's 0.
        result = reader && (this->*reader)(res, record.get()) ? 0 : 1;
    }
    --m_depth;
    // Null for an unknown type, which has no control to name.
    if (record->control)
        record->control->SetResID(name);
    // Applied after the reader has run and regardless of its result. GetGroupbox depends on this
    // test: it casts the children it is given to CRadiobutton without looking at their type.
    if (parent && parent->type == GUICTRL_GROUPBOX && record->type != GUICTRL_RADIO) {
        log.Error("Unable to add a %s to a groupbox", word.c_str());
        result = 1;
    }
    // Reached on success and failure alike once the chunk has been entered, so the caller can
    // carry on with the next item.
    res->ExitChunk();
    return result;
}
