/*
 * Borrows the event callback of a registered page and reads layout and control definitions from a
 * resource file. CreateSettings saves the page's callback and loads the file, GetSettingsPosition
 * and GetControl then read its "Data" chunk, and DestroySettings hands the callback back and frees
 * the file. Both readers fail until a load has succeeded. The groups stay in place after
 * DestroySettings and go with the destructor.
 */
#include "common/dialogs/settings.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/xstring.h"

#include <cstring>

static ox::log::Log const log("game.general.settings");

namespace {

CWinCtrl* Manager() { return glb ? glb->windowManager : nullptr; }

bool SameText(char const* a, char const* b) { return a && b && xStricmp(a, b) == 0; }

} // namespace

CSettings::~CSettings()
{
    // Comes first so that the page stops sending events to this object before its groups are
    // deleted.
    CSettings::DestroySettings();
    // The game may have put the option and label controls into this dialog;
    // they are deleted with the groups and must not stay listed.
    for (CSettingsGroup* group : m_groups) {
        if (TGuiCtrl* label = group->GetLabel(); label && label->control)
            RemoveCntrl(label->control.get());
        for (COptionItem* item : group->GetOptionItems())
            if (CControlBase* control = item->GetCtrl())
                RemoveCntrl(control);
    }
    m_groups.RemoveAll(true);
}

int CSettings::CreateSettings(CDialog* dialog, char const* fileName, WindowCallback callback)
{
    m_descCtrl = nullptr;
    m_own = { dialog, callback, this };
    m_dialog = dialog;
    CWinCtrl* manager = Manager();
    WindowCallback current = nullptr;
    void* user = nullptr;
    // The id lookup must give back this very dialog: a different window registered under the same
    // id would otherwise lose its callback to this object.
    if (!dialog || !manager || manager->GetWindow(dialog->GetID()) != dialog
        || !manager->GetWindowCallback(dialog->GetID(), current, user))
        return log.Error("CSettings::CreateSettings() - Failed to find dialog callback!");
    if (current == callback)
        return log.Error("CSettings::CreateSettings() - Callbacks are equal.");
    // A second call on the same page keeps the first saved record: the
    // current one is ours.
    if (!m_taken || user != this) {
        m_saved = { dialog, current, user };
        m_taken = true;
    }
    manager->SetWindowCallback(dialog->GetID(), callback, this);
    m_res = std::make_unique<CResData>();
    // A null name is handled like a failed load. Dropping m_res makes the two readers report an
    // error instead of using a file that did not load.
    if (!fileName || m_res->Load(fileName) != 1) {
        m_res.reset();
        return log.Error("CSettings::CreateSettings() - Failed to load resource file");
    }
    return 1;
}

void CSettings::DestroySettings()
{
    if (m_taken) {
        CWinCtrl* manager = Manager();
        WindowCallback current = nullptr;
        void* user = nullptr;
        // Only while the page is still registered and still carries this
        // object: a page destroyed meanwhile, or taken over again, is left.
        if (manager && m_saved.window) {
            int32_t const id = m_saved.window->GetID();
            if (manager->GetWindow(id) == m_saved.window && manager->GetWindowCallback(id, current, user)
                && user == this)
                manager->SetWindowCallback(id, m_saved.callback, m_saved.user);
        }
        // Cleared even when nothing was given back, so a second call leaves the page alone.
        m_saved = {};
        m_taken = false;
    }
    m_res.reset();
}

int CSettings::GetSettingsPosition(TSettingsCoords& out)
{
    out = {};
    if (!m_res || !m_res->EnterChunk("Data", false))
        return log.Error("CSettings::GetSettingsPosition - Failed to enter datachunk!");
    struct Pair {
        char const* keyword;
        int32_t* x;
        int32_t* y;
    };
    Pair const pairs[] = {
        { "SETTINGSPOS", &out.settingsX, &out.settingsY },
        { "GROUPOFFSET", &out.groupX, &out.groupY },
        { "OPTIONSOFFSET", &out.optionsX, &out.optionsY },
        { "DESCOFFSET", &out.descX, &out.descY },
        { "LABELOFFSET", &out.labelX, &out.labelY },
    };
    for (Pair const& pair : pairs) {
        // The search is rewound for each keyword, so the items may stand in the file in any order.
        m_res->FirstItem();
        if (!m_res->FindItem(pair.keyword))
            continue;
        int32_t x = 0;
        int32_t y = 0;
        // Both numbers are read before either is stored: "SETTINGSPOS = 10, 20" gives settingsX 10
        // and settingsY 20, while an item with only one readable number leaves both at 0.
        if (m_res->GetLong(0, &x) && m_res->GetLong(1, &y)) {
            *pair.x = x;
            *pair.y = y;
        }
    }
    m_res->ExitChunk();
    return 1;
}

std::unique_ptr<CControlBase> CSettings::GetControl(char const* type, char const* name)
{
    if (!m_res) {
        log.Error("CSettings::GetControl - No resdata object!");
        return nullptr;
    }
    if (!m_res->EnterChunk("Data", false)) {
        log.Error("CSettings::GetControl - Failed to enter datachunk!");
        return nullptr;
    }
    std::unique_ptr<CControlBase> result;
    for (bool more = m_res->FirstItem() != 0; more; more = m_res->NextItem(0) != 0) {
        if (m_res->IsComment())
            continue;
        char const* keyword = m_res->GetKeyword();
        // An item "{ = Checkbox, IDC_SOUND" has the keyword "{", the type as string 0 and the name
        // as string 1. SameText is false for a null, so a null argument matches nothing.
        if (!keyword || std::strcmp(keyword, "{") != 0 || !SameText(m_res->GetString(0), type)
            || !SameText(m_res->GetString(1), name))
            continue;
        std::unique_ptr<TGuiCtrl> record;
        // A failed build ends the search but keeps a control built from an earlier match.
        if (GetCntrl(m_res.get(), record, nullptr) != 0)
            break;
        // A later match replaces an earlier one, which is freed here rather
        // than lost.
        if (record && record->control)
            result = std::move(record->control);
    }
    m_res->ExitChunk();
    return result;
}

CSettingsGroup* CSettings::GetOptionsGroup(int32_t groupId) const
{
    for (CSettingsGroup* group : m_groups)
        if (group->GetGroupId() == groupId)
            return group;
    return nullptr;
}

void CSettings::ShowDescText(COptionItem const* item)
{
    if (!m_descCtrl || !m_descCtrl->control || !item)
        return;
    m_descCtrl->control->SetText(item->GetDescription());
    m_descCtrl->control->SetState(XGUI_RELEASED);
    CControlBase const* control = item->GetCtrl();
    // An option without a control records -1, the same value as when no description is shown.
    m_descId = control ? control->GetID() : -1;
}

void CSettings::HideDescText()
{
    if (!m_descCtrl || !m_descCtrl->control)
        return;
    m_descCtrl->control->SetState(XGUI_HIDDEN);
    m_descId = -1;
}
