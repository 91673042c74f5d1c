#pragma once

#include "common/dialogs/optionitem.h"
#include "groundwork/container/blist.h"
#include "groundwork/gui/guictrl.h"

#include <cstdint>
#include <memory>
#include <string>

// A group of options on a settings page, with an optional label control.
// The game's dialog fills it and uses the two texts as it likes.
class CSettingsGroup {
public:
    explicit CSettingsGroup(int32_t groupId);
    virtual ~CSettingsGroup();
    CSettingsGroup(CSettingsGroup const&) = delete;
    CSettingsGroup& operator=(CSettingsGroup const&) = delete;

    // The group owns the item from now on; a null item is refused.
    virtual bool AddOptionItem(COptionItem* item);
    // Appends to `out` every item whose control is in `state`, in the order
    // they were added. The items stay the group's, so `out` is switched to
    // not deleting its items (a list that owned items before must not be
    // passed).
    virtual void GetSelected(BList<COptionItem>& out, int32_t state) const;
    virtual void ChangeOptionState(int32_t controlId, int32_t state);
    // The first item whose control has the id, or null.
    [[nodiscard]] virtual COptionItem* GetOptionItem(int32_t controlId) const;

    [[nodiscard]] int32_t GetGroupId() const { return m_groupId; }
    [[nodiscard]] BList<COptionItem> const& GetOptionItems() const { return m_items; }
    void SetLabel(std::unique_ptr<TGuiCtrl> label) { m_label = std::move(label); }
    [[nodiscard]] TGuiCtrl* GetLabel() const { return m_label.get(); }

    // Two texts of the game's own, empty at first.
    [[nodiscard]] std::string const& GetText(int index) const { return index == 0 ? m_text1 : m_text2; }
    void SetText(int index, std::string const& text) { (index == 0 ? m_text1 : m_text2) = text; }

private:
    int32_t m_groupId;
    std::string m_text1;
    std::string m_text2;
    BList<COptionItem> m_items { true };
    std::unique_ptr<TGuiCtrl> m_label;
};
