// The readers of the control chunks of a dialog's window chunk: which
// entries each control type takes, in which form, and what they feed.
#include "groundwork/gui/button.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/checkbox.h"
#include "groundwork/gui/controlcontainer.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/static.h"
#include "groundwork/gui/tooltip.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/stringhelpers.h"
#include "groundwork/text/xstring.h"

#include <cstring>

static ox::log::Log const log("gui.control.dialog");

namespace {

// The first item of the keyword (or sub-chunk of the name) in the current chunk.
bool Find(CResData& res, char const* keyword)
{
    res.FirstItem();
    return res.FindItem(keyword) != 0;
}

bool FindSub(CResData& res, char const* name)
{
    res.FirstItem();
    return res.FindItem("{", name) != 0;
}

// Values first .. first + count - 1 of the current item as 32-bit numbers.
bool Longs(CResData const& res, int32_t first, int32_t count, int32_t* values)
{
    for (int32_t i = 0; i < count; ++i)
        if (!res.GetLong(first + i, &values[i]))
            return false;
    return true;
}

// Value `index` as a key of the document's strings: its text, or the key
// itself (with `fallback`) or nothing when the strings have none.
std::string TextOf(CResData const& res, int32_t index, bool fallback = true)
{
    char const* key = res.GetString(index);
    if (!key)
        return {};
    return res.GetResString(key, fallback ? key : nullptr);
}

// Flags that are optional: 0 when absent or malformed.
int32_t OptionalFlags(CResData const& res, int32_t index)
{
    int32_t flags = 0;
    if (!res.GetString(index) || !res.GetResFlags(index, &flags))
        return 0;
    return flags;
}

SpecialKey OptionalHotkey(CResData const& res, int32_t index)
{
    SpecialKey key = XKEY_NONE;
    if (!res.GetString(index) || !res.GetHotkey(index, &key))
        return XKEY_NONE;
    return key;
}

Rgba PixelOf(TRGBA colour) { return Rgba(colour.r, colour.g, colour.b, colour.a); }

char const* Raw(CResData const& res, int32_t index)
{
    char const* text = res.GetString(index);
    return text ? text : "";
}

} // namespace

int32_t CDialog::SetBitmaps(CResData* res, TGuiCtrl* record)
{
    if (!Find(*res, "Bitmap"))
        return 1;
    BitmapClip const* clips[4] {};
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

int32_t CDialog::SetAnimBitmaps(CResData* res, TGuiCtrl* record)
{
    std::string const name = res->GetResName(record->id);
    CControlBase* control = record->control.get();
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        if (res->IsComment() || !keyword || xStricmp(keyword, "AnimBitmap") != 0)
            continue;
        control->SetFlag(CNTRL_HASBITMAP);
        TCntrlAnim* anim = res->GetAnim(0);
        int32_t state = 0;
        int32_t mode = 0;
        if (!anim || !res->GetResFlags(1, &state) || !res->GetResFlags(2, &mode))
            return log.Error("Unable to get one of the anim bitmaps in the \"%s\" button", name.c_str());
        control->SetAnimBitmap(anim, state, mode);
    }
    return 1;
}

int32_t CDialog::SetAnimLines(CResData* res, TGuiCtrl* record)
{
    std::string const name = res->GetResName(record->id);
    CControlBase* control = record->control.get();
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        if (res->IsComment() || !keyword || xStricmp(keyword, "AnimLine") != 0)
            continue;
        control->SetFlag(CNTRL_HASBITMAP);
        int32_t state = 0;
        if (!res->GetResFlags(0, &state))
            return log.Error("Unable to get the bitmap type from animLine in the \"%s\" button", name.c_str());
        char const* animName = res->GetString(4);
        if (!animName)
            return log.Error("animationname is invalid in the \"%s\" button", name.c_str());
        TCntrlAnim* anim = nullptr;
        if (xStricmp(animName, "None") != 0 && !(anim = res->GetAnim(4)))
            return log.Error("animation is invalid in the \"%s\" button", name.c_str());
        int32_t times[4] {};
        if (!res->GetString(1) || !res->GetLong(2, &times[0]) || !res->GetLong(3, &times[1])
            || !res->GetLong(5, &times[2]) || !res->GetLong(6, &times[3]))
            return log.Error("Unable to get one of the animLine bitmaps in the \"%s\" button", name.c_str());
        if (!res->GetString(7))
            return log.Error("Unable to get one of the animLine new object in the \"%s\" button", name.c_str());
        if (!control->SetAnimLine(state, res->GetString(1), uint32_t(times[0]), uint32_t(times[1]), anim,
                uint32_t(times[2]), uint32_t(times[3]), res->GetString(7), res->GetString(8), res->GetString(9),
                res->GetString(10), res->GetString(11)))
            return log.Error("ctrl->SetAnimLine failed for the \"%s\" button", name.c_str());
    }
    return 1;
}

int32_t CDialog::GetCommon(CResData* res, TGuiCtrl* record, char const* kind)
{
    std::string const name = res->GetResName(record->id);
    char const* n = name.c_str();
    CControlBase* control = record->control.get();
    if (!SetBitmaps(res, record))
        return log.Error("Unable to get the Bitmap's in the \"%s\" %s ctrl", n, kind);
    if (!SetAnimBitmaps(res, record))
        return log.Error("Unable to get the AnimBitmap's in the \"%s\" %s ctrl", n, kind);
    if (!SetAnimLines(res, record))
        return log.Error("Unable to get the AnimLines in the \"%s\" %s ctrl", n, kind);
    if (Find(*res, "Font")) {
        CFont* font = res->GetFont(0);
        if (!font)
            return log.Error("Unable to get the font in the \"%s\" %s ctrl", n, kind);
        control->SetFont(font, nullptr);
    }
    if (Find(*res, "TextColor")) {
        TRGBA colour;
        if (!res->GetColor(0, &colour)) {
            log.Warning("Unable to get the text color in the \"%s\" %s ctrl. Using white as default.", n, kind);
            colour = TRGBA(255, 255, 255, 255);
        }
        control->SetTextColor(colour);
    }
    if (Find(*res, "State")) {
        int32_t state = 0;
        if (!res->GetResFlags(0, &state))
            return log.Error("Unable to get the state value for \"%s\" %s ctrl", n, kind);
        control->SetParent(GetID(), this);
        control->SetState(state);
    }
    int32_t area[4] {};
    if (Find(*res, "TextArea")) {
        if (!Longs(*res, 0, 4, area))
            return log.Error("Unable to get the text area values for \"%s\"", n);
    } else {
        control->GetSize(area[2], area[3]);
    }
    control->SetTextArea(area[0], area[1], area[2], area[3]);
    if (Find(*res, "TextOverflow"))
        control->SetTextOverflow(MakeLowerCase(Raw(*res, 0)) == "ellipsis" ? CControlBase::TEXT_OVERFLOW_ELLIPSIS
                                                                           : CControlBase::TEXT_OVERFLOW_NONE);
    if (Find(*res, "BackgroundColor")) {
        TRGBA colour;
        if (!res->GetColor(0, &colour)) {
            log.Warning("Unable to get the background color in the \"%s\" %s ctrl. Using black as default.", n, kind);
            colour = TRGBA(0, 0, 0, 0);
        }
        control->SetBackgroundColor(PixelOf(colour));
    }
    if (Find(*res, "Border")) {
        int32_t width = 0;
        if (!res->GetLong(0, &width))
            width = 0;
        TRGBA colour;
        if (!res->GetColor(1, &colour))
            colour = TRGBA(0, 0, 0, 0);
        control->SetBorderWidth(width);
        control->SetBorderColor(PixelOf(colour));
    }
    if (Find(*res, "Cursor")) {
        char const* cursor = res->GetString(0);
        if (!cursor)
            return log.Error("Unable to get the create data for \"%s\"", n);
        control->SetCursor(cursor);
    }
    return 1;
}

int32_t CDialog::GetTooltip(CResData* res, TGuiCtrl* record, CControlBase* owner)
{
    std::string const name = res->GetResName(record->id);
    auto* tooltip = static_cast<CTooltip*>(record->control.get());
    if (!Find(*res, "Create"))
        return log.Error("\"Create\" keyword missing for tooltip cntrl");
    int32_t geometry[4] {};
    int32_t flags = 0;
    if (!res->GetString(0) || !Longs(*res, 1, 4, geometry) || !res->GetResFlags(5, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    std::string const text = TextOf(*res, 0);
    log.Debug("setting tooltiptext to: %s", text.c_str());
    tooltip->Create(record->id, text.c_str(), geometry[0], geometry[1], geometry[2], geometry[3], flags);
    tooltip->SetState(XGUI_HIDDEN);
    tooltip->SetButtonParent(owner);
    AddCntrl(tooltip, XWIN_ZORDERLAST);
    if (!GetCommon(res, record, "tooltip"))
        return 0;
    int32_t value = 0;
    if (Find(*res, "ShowDelay"))
        tooltip->SetDelay(res->GetLong(0, &value) ? uint32_t(value) : 1500u);
    if (Find(*res, "Timeout"))
        tooltip->SetTimeout(res->GetLong(0, &value) ? uint32_t(value) : 1500u);
    if (Find(*res, "Bitmap"))
        tooltip->SetBitmap(res->GetBitmap(0));
    int on = 0;
    if (Find(*res, "Mirrored"))
        tooltip->SetMirrored(res->GetBool(0, &on) && on);
    if (Find(*res, "Downward"))
        tooltip->SetDownward(res->GetBool(0, &on) && on);
    return 1;
}

template<typename Owner> int32_t CDialog::ReadTooltipChunk(CResData* res, Owner* owner)
{
    if (!FindSub(*res, "Tooltip"))
        return 1;
    if (!res->EnterChunk())
        return 0;
    // The control owns its tooltip; the record only lends it to the readers.
    owner->SetTooltip(0, "", 0, 0, 0, 0, 0);
    TGuiCtrl transient(GUICTRL_TOOLTIP, 0, std::unique_ptr<CControlBase>(owner->GetTooltip()));
    transient.control->SetParent(GetID(), this);
    int32_t const result = GetTooltip(res, &transient, owner);
    (void)transient.control.release();
    res->ExitChunk();
    return result;
}

int32_t CDialog::ReadCaptionChunk(CResData* res, CControlBase* caption)
{
    if (!caption || !FindSub(*res, "Caption"))
        return 1;
    if (!res->EnterChunk())
        return 0;
    TGuiCtrl transient(GUICTRL_BUTTON, 0, std::unique_ptr<CControlBase>(caption));
    int32_t result = 1;
    if (Find(*res, "Flags")) {
        int32_t flags = 0;
        if (!res->GetResFlags(0, &flags)) {
            result = log.Error("Unable to get the flags for \"%s\" textfield", res->GetResName(0).c_str());
        } else {
            caption->RemoveFlag(0xffff);
            caption->SetFlag(flags);
        }
    }
    if (result)
        result = GetCommon(res, &transient, "static");
    (void)transient.control.release();
    res->ExitChunk();
    return result;
}

int32_t CDialog::GetStatic(CResData* res, TGuiCtrl* record)
{
    std::string const name = res->GetResName(record->id);
    if (!Find(*res, "Create"))
        return log.Error("\"Create\" keyword missing for static cntrl");
    int32_t geometry[4] {};
    if (!Longs(*res, 1, 4, geometry))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* control = static_cast<CStatic*>(record->control.get());
    control->Create(
        TextOf(*res, 0).c_str(), geometry[0], geometry[1], geometry[2], geometry[3], uint32_t(OptionalFlags(*res, 5)));
    control->SetID(record->id);
    if (!GetCommon(res, record, "static"))
        return 0;
    return ReadTooltipChunk(res, control);
}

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
    std::string const name = res->GetResName(record->id);
    if (!Find(*res, "Create"))
        return log.Error("\"Create\" keyword missing for button cntrl");
    int32_t geometry[4] {};
    if (!Longs(*res, 1, 4, geometry))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* control = static_cast<CButton*>(record->control.get());
    control->Create(record->id, TextOf(*res, 0).c_str(), geometry[0], geometry[1], geometry[2], geometry[3],
        OptionalHotkey(*res, 5), OptionalFlags(*res, 6));
    if (Find(*res, "ReleasedMessage"))
        for (int32_t i = 0; res->GetString(i); ++i)
            control->AddReleaseMessage(res->GetString(i));
    if (!GetCommon(res, record, "button"))
        return 0;
    return ReadTooltipChunk(res, control);
}

int32_t CDialog::GetCheckbox(CResData* res, TGuiCtrl* record)
{
    std::string const name = res->GetResName(record->id);
    if (!Find(*res, "Create"))
        return log.Error("\"Create\" keyword missing for checkbox cntrl");
    int32_t values[5] {};
    if (!Longs(*res, 1, 5, values))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* control = static_cast<CCheckbox*>(record->control.get());
    control->Create(record->id, TextOf(*res, 0).c_str(), values[0], values[1], values[2], values[3], values[4],
        OptionalHotkey(*res, 6), OptionalFlags(*res, 7));
    if (!GetCommon(res, record, "checkbox"))
        return 0;
    if (!ReadCaptionChunk(res, control->GetCaption()))
        return 0;
    return ReadTooltipChunk(res, control);
}

template<typename Take> int32_t CDialog::ReadChildren(CResData* res, TGuiCtrl* parent, Take&& take)
{
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        char const* keyword = res->GetKeyword();
        if (res->IsComment() || !keyword || xStricmp(keyword, "Create") == 0)
            continue;
        std::unique_ptr<TGuiCtrl> child;
        if (GetCntrl(res, child, parent) != 0)
            return 0;
        if (child)
            take(std::move(child));
    }
    return 1;
}

int32_t CDialog::GetControlContainer(CResData* res, TGuiCtrl* record)
{
    std::string const name = res->GetResName(record->id);
    if (!Find(*res, "Create"))
        return log.Error("\"Create\" keyword missing for menu cntrl");
    int32_t geometry[4] {};
    SpecialKey hotkey = XKEY_NONE;
    int32_t flags = 0;
    if (!Longs(*res, 1, 4, geometry) || !res->GetHotkey(5, &hotkey) || !res->GetResFlags(6, &flags))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* container = static_cast<CControlContainer*>(record->control.get());
    container->Create(record->id, geometry[0], geometry[1], geometry[2], geometry[3], hotkey, flags);
    if (!ReadChildren(res, record, [this, container](std::unique_ptr<TGuiCtrl> child) {
            if (child->control)
                container->Add(child->control.get());
            AddGuiCtrl(std::move(child), XWIN_ZORDERLAST);
        }))
        return 0;
    return GetCommon(res, record, "controlcontainer");
}

int32_t CDialog::GetCanvas(CResData* res, TGuiCtrl* record)
{
    std::string const name = res->GetResName(record->id);
    if (!Find(*res, "Create"))
        return log.Error("\"Create\" keyword missing for static cntrl");
    int32_t geometry[4] {};
    if (!Longs(*res, 0, 4, geometry))
        return log.Error("Unable to get the create data for \"%s\"", name.c_str());
    auto* canvas = static_cast<Canvas*>(record->control.get());
    canvas->Create(geometry[0], geometry[1], geometry[2], geometry[3]);
    canvas->SetID(record->id);
    return 1;
}

namespace {

struct ControlType {
    char const* word;
    int32_t type;
    std::unique_ptr<CControlBase> (*make)();
};

template<typename T> std::unique_ptr<CControlBase> Make() { return std::make_unique<T>(); }

// The type words this build knows, compared without regard to case.
ControlType const kTypes[] = {
    { "Static", GUICTRL_STATIC, &Make<CStatic> },
    { "Button", GUICTRL_BUTTON, &Make<CButton> },
    { "Checkbox", GUICTRL_CHECKBOX, &Make<CCheckbox> },
    { "ControlContainer", GUICTRL_CONTROLCONTAINER, &Make<CControlContainer> },
    { "Canvas", GUICTRL_CANVAS, &Make<Canvas> },
};

} // namespace

int32_t CDialog::GetCntrl(CResData* res, std::unique_ptr<TGuiCtrl>& record, TGuiCtrl* parent)
{
    char const* keyword = res->GetKeyword();
    if (!keyword)
        return 0;
    if (xStricmp(keyword, "CreateStatic") == 0) {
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
    if (std::strcmp(keyword, "{") != 0 || !res->GetString(0))
        return 0;
    std::string const word = res->GetString(0);
    std::string const name = Raw(*res, 1);
    int32_t id = 0;
    if (!res->GetString(1) || !res->GetResId(name.c_str(), &id)) {
        log.Error("Missing control id for : %s, %s", word.c_str(), name.c_str());
        return 1;
    }
    if (m_depth >= kMaxNesting) {
        log.Error("CDialog::GetCntrl: Controls nested deeper than %d levels (%s, %s)", kMaxNesting, word.c_str(),
            name.c_str());
        return 1;
    }
    ControlType const* type = nullptr;
    for (ControlType const& known : kTypes)
        if (xStricmp(word.c_str(), known.word) == 0)
            type = &known;
    record = std::make_unique<TGuiCtrl>(type ? type->type : 0, id, type ? type->make() : nullptr);
    if (!res->EnterChunk()) {
        log.Error("CDialog::GetCntrl: Unable to enter the chunk of %s, %s", word.c_str(), name.c_str());
        return 1;
    }
    int32_t result = 0;
    ++m_depth;
    if (!type) {
        log.Error("Unknown window control type (%s) for GetKeyword (%s) for id=%d", word.c_str(), keyword, id);
        result = 1;
    } else {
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
        default:
            break;
        }
        result = reader && (this->*reader)(res, record.get()) ? 0 : 1;
    }
    --m_depth;
    if (record->control)
        record->control->SetResID(name);
    if (parent && parent->type == GUICTRL_GROUPBOX && record->type != GUICTRL_RADIO) {
        log.Error("Unable to add a %s to a groupbox", word.c_str());
        result = 1;
    }
    res->ExitChunk();
    return result;
}
