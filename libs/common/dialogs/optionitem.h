#pragma once

#include "groundwork/gui/guictrl.h"

#include <cstdint>
#include <memory>
#include <string>

class CControlBase;

// One option of a settings group: a control record (owned with its control)
// and the description shown while the player points at it.
class COptionItem {
public:
    COptionItem() = default;
    virtual ~COptionItem();
    COptionItem(COptionItem const&) = delete;
    COptionItem& operator=(COptionItem const&) = delete;

    // Takes the record and its control; a record held before is deleted.
    virtual void Create(std::unique_ptr<TGuiCtrl> record, std::string const& description);
    // Deletes the record with its control and clears the description. The
    // control must no longer be listed by a window.
    virtual void Destroy();
    // 1 when the control is checked (XGUI_CHECKED).
    [[nodiscard]] virtual int IsSelected() const;
    // Null without a record. Valid until Destroy.
    [[nodiscard]] virtual CControlBase* GetCtrl() const;

    [[nodiscard]] std::string const& GetDescription() const { return m_description; }

private:
    std::unique_ptr<TGuiCtrl> m_record;
    std::string m_description;
};
