/*
 * Keeps the options of one settings group in the order added and finds or changes them through
 * their controls. Items without a control are passed over, so they are never reported as selected
 * or found by id.
 */
#include "common/dialogs/settingsgroup.h"

#include "groundwork/gui/controlbase.h"

CSettingsGroup::CSettingsGroup(int32_t groupId)
    : m_groupId(groupId)
{
}

CSettingsGroup::~CSettingsGroup()
{
    m_label.reset();
    m_items.RemoveAll(true);
}

bool CSettingsGroup::AddOptionItem(COptionItem* item) { return m_items.Add(item); }

void CSettingsGroup::GetSelected(BList<COptionItem>& out, int32_t state) const
{
    // Set before the first Add, since two owning lists would delete the same item twice.
    out.SetDeleteItems(false);
    for (COptionItem* item : m_items) {
        CControlBase const* control = item->GetCtrl();
        if (control && control->GetState() == state)
            out.Add(item);
    }
}

void CSettingsGroup::ChangeOptionState(int32_t controlId, int32_t state)
{
    if (COptionItem* item = GetOptionItem(controlId))
        if (CControlBase* control = item->GetCtrl())
            control->SetState(state);
}

COptionItem* CSettingsGroup::GetOptionItem(int32_t controlId) const
{
    for (COptionItem* item : m_items) {
        CControlBase const* control = item->GetCtrl();
        if (control && control->GetID() == controlId)
            return item;
    }
    return nullptr;
}
