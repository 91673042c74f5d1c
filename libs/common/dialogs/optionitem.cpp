/*
 * Pairs one settings control with its description text. The control lives inside the owned record,
 * so selection is read from the control's live state, and an item without a record counts as
 * unselected.
 */
#include "common/dialogs/optionitem.h"

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/guivocabulary.h"

COptionItem::~COptionItem() { COptionItem::Destroy(); }

void COptionItem::Create(std::unique_ptr<TGuiCtrl> record, std::string const& description)
{
    m_record = std::move(record);
    m_description = description;
}

void COptionItem::Destroy()
{
    m_record.reset();
    m_description.clear();
}

int COptionItem::IsSelected() const
{
    CControlBase const* control = GetCtrl();
    return control && control->GetState() == XGUI_CHECKED ? 1 : 0;
}

CControlBase* COptionItem::GetCtrl() const { return m_record ? m_record->control.get() : nullptr; }
