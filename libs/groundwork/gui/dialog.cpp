/*
 * Builds a window and its controls from resource data or from another dialog, and owns the
 * controls through a list of records. Create checks its input and runs Build, which reads the
 * frame settings, adds one record per item that yields a control and only then registers the
 * window with the manager. Empty undoes all of this and serves failed builds, failed clones,
 * Destroy and the destructor alike. One cursor into the records is shared by the First, Next and
 * Exists walk and by the lookups by id, which move it.
 */
#include "groundwork/gui/dialog.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/keystealer.h"
#include "groundwork/gui/tooltip.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

#include <algorithm>

static ox::log::Log const log("gui.control.dialog");

namespace {

CWinCtrl* Manager() { return glb ? glb->windowManager : nullptr; }

} // namespace

CDialog::CDialog()
    : m_keywords(Words())
{
}

CDialog::~CDialog()
{
    ReleaseAllQuietly();
    // Only a dialog that holds a window, which a nonzero id shows, announces its end.
    Empty(GetID() != 0);
    // The window part's own teardown has nothing more to announce.
    SetFlag(XWIN_ISHIDDEN);
}

int32_t CDialog::Create(CResData* res, int32_t id, WindowCallback callback, int32_t flags, void* user)
{
    if (GetID() != 0)
        return 0;
    if (!res)
        return log.Error("CDialog::Create: No resource data for id %d.", id);
    m_keywords.Reset();
    int32_t const result = Build(res, id, callback, flags, user);
    m_keywords.Reset();
    // Build can return from inside the window's chunk, so the document is brought back to its main
    // chunk whatever the result.
    res->MainChunk();
    // A failed build may already have created the window and some of its controls; they are taken
    // down without an announcement.
    if (!result)
        Empty(false);
    return result;
}

int32_t CDialog::Build(CResData* res, int32_t id, WindowCallback callback, int32_t flags, void* user)
{
    std::string const name = res->GetResName(id);
    if (name.empty())
        return log.Error("CDialog::Create: Unknown id: %d.", id);
    res->RestartMode(1);
    res->MainChunk();
    res->FirstItem();
    if (!res->FindItem("{", "Window", name.c_str()) || !res->EnterChunk())
        return log.Error("Unable to find specified window in the resource data %s", name.c_str());
    res->FirstItem();
    if (!res->FindItem("Create"))
        return log.Error("\"Create\" keyword missing for window");
    int32_t geometry[4] {};
    int32_t windowFlags = 0;
    // Values 1 to 4 of the "Create" item are the numbers passed on to CWindow::Create, and value 5
    // holds the window flags. One unreadable value fails the whole build.
    for (int32_t i = 0; i < 4; ++i)
        if (!res->GetLong(i + 1, &geometry[i]))
            return log.Error("Unable to get the windows create data");
    if (!res->GetResFlags(5, &windowFlags))
        return log.Error("Unable to get the windows create data");
    CWindow::Create(res->GetFileName(), id, geometry[0], geometry[1], geometry[2], geometry[3], windowFlags);
    SetResID(name);
    if (!ReadFrame(res))
        return 0;

    // Room for a record and a control per item, so that neither list grows
    // (and moves) a dozen times while a large dialog builds.
    size_t items = 0;
    // Comment items are counted as well, so the count is an upper limit for the records made from
    // these items.
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0)
        ++items;
    m_records.reserve(items);
    ReserveCntrls(items);
    for (bool more = res->FirstItem() != 0; more; more = res->NextItem(0) != 0) {
        if (res->IsComment())
            continue;
        std::unique_ptr<TGuiCtrl> record;
        // A nonzero answer ends the build, while zero without a record is an item that adds no
        // control, and the loop goes on.
        if (GetCntrl(res, record, nullptr) != 0)
            return 0;
        if (record)
            AddGuiCtrl(std::move(record), XWIN_ZORDERLAST);
    }

    CWinCtrl* manager = Manager();
    // The window is registered only when its controls are in place; if the manager refuses it,
    // Create empties the dialog again.
    if (!manager || !manager->AddWindow(this, callback, user))
        return 0;
    // The manager has just invalidated the window and every control when it
    // took the window shown and kept it: showing or hiding it need not pass
    // over a large dialog's controls a second time.
    bool const repaint = IsHidden() || !manager->IsValidWindow(this);
    if (flags & 1)
        Hide(repaint);
    else
        Show(repaint);
    m_created = true;
    return 1;
}

// Each setting is optional and keeps its present value when its keyword is missing, but a keyword
// whose value cannot be read fails the build.
int32_t CDialog::ReadFrame(CResData* res)
{
    res->FirstItem();
    if (res->FindItem("FrameFlags")) {
        int32_t frameFlags = 0;
        if (!res->GetResFlags(0, &frameFlags))
            return log.Error("Unable to get the frame flags");
        SetFrameFlag(frameFlags);
        // 4 is both CNTRL_HASBITMAP and XWIN_CLOSE in the flag table: a titlebar bitmap.
        if (frameFlags & 4) {
            res->FirstItem();
            if (!res->FindItem("FrameBitmap"))
                return log.Error("Unable to find the titlebar bitmap keyword");
            BitmapClip const* clip = res->GetBitmap(0);
            if (!clip)
                return log.Error("Unable to get all the titlebar bitmaps");
            SetBitmap(clip);
        }
    }
    res->FirstItem();
    if (res->FindItem("Opacity")) {
        uint32_t opacity = 0;
        if (!res->GetULong(0, &opacity))
            return log.Error("Unable to get the opacity value");
        // Only the low eight bits count: 255 stays 255, while 300 becomes 44.
        SetOpacity(static_cast<unsigned char>(opacity & 0xff));
        Invalidate();
    }
    res->FirstItem();
    if (res->FindItem("DragArea")) {
        int32_t area[4] {};
        for (int32_t i = 0; i < 4; ++i)
            if (!res->GetLong(i, &area[i]))
                return log.Error("Unable to get the drag area");
        CRect rect;
        rect.SetXYWH(area[0], area[1], area[2], area[3]);
        SetDragArea(rect);
    }
    return 1;
}

int32_t CDialog::Destroy()
{
    if (!glb)
        return 0;
    Empty(GetID() != 0);
    return 1;
}

void CDialog::Empty(bool notify)
{
    // The manager lets go of the window first, before its controls and records are taken apart.
    if (CWinCtrl* manager = Manager())
        manager->RemoveWindow(this);
    // A window that never showed has nothing to announce.
    if (!notify)
        SetFlag(XWIN_ISHIDDEN);
    CWindow::Destroy();
    // The window lists the controls without owning them: emptied first.
    m_records.clear();
    m_cursor = 0;
    m_created = false;
    // These calls put back what ReadFrame and Build may have set, so that a later Create does not
    // inherit the old titlebar bitmap, opacity, drag area or name. The cast picks the overload
    // that takes a clip.
    SetBitmap(static_cast<BitmapClip const*>(nullptr));
    SetOpacity(255);
    SetDragArea(CRect());
    SetResID({});
}

CControlBase* CDialog::GetCtrl(int32_t id)
{
    // Several controls may share the id -1, so the one under the cursor is preferred, which lets a
    // walk with First and Next reach each of them.
    if (id == -1 && m_cursor < m_records.size() && m_records[m_cursor]->id == -1)
        return m_records[m_cursor]->control.get();
    // The control itself is asked, so a part inside a composite can be found; the cursor then
    // rests on the composite's record. After a miss it stands past the end and Exists gives 0.
    for (m_cursor = 0; m_cursor < m_records.size(); ++m_cursor)
        if (CControlBase* control = m_records[m_cursor]->control.get())
            if (CControlBase* found = control->GetCtrl(id))
                return found;
    return nullptr;
}

TGuiCtrl* CDialog::GetGuiCtrl(int32_t id)
{
    // Unlike in GetCtrl, -1 means the record under the cursor whatever its id, or null past the
    // end. Other ids are compared with the record's own id, so parts of composites are not found
    // here.
    if (id == -1)
        return m_cursor < m_records.size() ? m_records[m_cursor].get() : nullptr;
    for (m_cursor = 0; m_cursor < m_records.size(); ++m_cursor)
        if (m_records[m_cursor]->id == id)
            return m_records[m_cursor].get();
    return nullptr;
}

bool CDialog::SetCtrlState(int32_t id, int32_t state)
{
    CControlBase* control = GetCtrl(id);
    // False means that there is no such control or that SetState gave 0, as the base does for a
    // state already set.
    return control && control->SetState(state) != 0;
}

bool CDialog::SetText(int32_t id, char const* text)
{
    // The lookup moves the cursor unless the id is -1, so setting a text by id during a walk
    // changes where Next goes on.
    TGuiCtrl* record = GetGuiCtrl(id);
    return record && record->control && record->control->SetText(text);
}

bool CDialog::SetText(int32_t id, std::string const& text)
{
    TGuiCtrl* record = GetGuiCtrl(id);
    return record && record->control && record->control->SetText(text);
}

std::string CDialog::GetText(int32_t id)
{
    TGuiCtrl* record = GetGuiCtrl(id);
    return record && record->control ? record->control->GetText() : std::string();
}

int32_t CDialog::First()
{
    m_cursor = 0;
    return Exists();
}

int32_t CDialog::Exists() const { return m_cursor < m_records.size() ? 1 : 0; }

int32_t CDialog::Next()
{
    // The cursor stops at the number of records, so further calls at the end change nothing.
    if (m_cursor < m_records.size())
        ++m_cursor;
    return Exists();
}

void CDialog::AddGuiCtrl(std::unique_ptr<TGuiCtrl> record, int32_t flags)
{
    if (!record)
        return;
    // The pointer is fetched now because the record is moved into the list before the window gets
    // the control.
    CControlBase* control = record->control.get();
    if (flags & XWIN_ZORDERFIRST)
        m_records.insert(m_records.begin(), std::move(record));
    else
        m_records.push_back(std::move(record));
    if (control)
        AddCntrl(control, flags);
}

std::unique_ptr<TGuiCtrl> CDialog::RemoveGuiCntrl(TGuiCtrl* record)
{
    auto const found = std::find_if(m_records.begin(), m_records.end(),
        [record](std::unique_ptr<TGuiCtrl> const& held) { return held.get() == record; });
    if (found == m_records.end())
        return nullptr;
    // Ownership passes to the caller, and dropping the returned record deletes the control.
    std::unique_ptr<TGuiCtrl> taken = std::move(*found);
    m_records.erase(found);
    // With three records and the cursor at the end (3), removing one brings it to 2, again the
    // end.
    m_cursor = std::min(m_cursor, m_records.size());
    if (CControlBase* control = taken->control.get()) {
        // The tooltip goes with its control, which the caller may delete.
        if (CTooltip* tooltip = control->GetTooltip())
            RemoveCntrl(tooltip);
        RemoveCntrl(control);
    }
    return taken;
}

void CDialog::AddKeyStealer()
{
    AddGuiCtrl(std::make_unique<TGuiCtrl>(GUICTRL_KEYSTEALER, 0, std::make_unique<CKeyStealer>()), XWIN_ZORDERLAST);
}

bool CDialog::Clone(CDialog& source, WindowCallback callback, void* user)
{
    if (GetID() != 0 || !m_records.empty())
        return log.Error("CDialog::Clone: The dialog(%s) already holds a window.", GetResID().c_str());
    CWindow::Clone(source);
    SetOpacity(source.GetOpacity());
    // The copy takes over the source's flag, so IsShowing can answer for it without a Build.
    m_created = source.m_created;
    // Copying in list order and adding each record last keeps the source's order of controls. A
    // record without a control is copied as a bare record.
    for (auto const& record : source.m_records) {
        auto copy = std::make_unique<TGuiCtrl>(record->type, record->id);
        if (record->control) {
            copy->control.reset(record->control->Clone());
            if (!copy->control) {
                log.Error(
                    "CDialog::Clone: Failed to clone dialog(%s), control(%s)'s type does not support cloning atm.",
                    GetResID().c_str(), record->control->GetResID().c_str());
                // This frees the controls copied so far.
                Empty(false);
                return false;
            }
        }
        AddGuiCtrl(std::move(copy), XWIN_ZORDERLAST);
    }
    CWinCtrl* manager = Manager();
    if (!manager || !manager->AddWindow(this, callback, user)) {
        Empty(false);
        return false;
    }
    return true;
}

// A dialog counts as showing only once it was built or cloned from a built one, so the window is
// not reported during Build.
bool CDialog::IsShowing() const { return m_created && (GetFlags() & XWIN_ISHIDDEN) == 0; }

CDialog::operator int() const
{
    // One failing record decides the answer; otherwise the window's own test does.
    for (auto const& record : m_records)
        if (!static_cast<int>(*record))
            return 0;
    return CWindowBase::operator int();
}
