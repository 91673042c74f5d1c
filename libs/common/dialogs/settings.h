#pragma once

#include "common/dialogs/settingsgroup.h"
#include "groundwork/container/blist.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/winctrl.h"

#include <cstdint>
#include <memory>

class CControlBase;
class CResData;
class COptionItem;

// The frame of a game's options page. It takes over the event callback of
// the page (a dialog the game built) so that the page's events reach the
// game's callback with this object as the user pointer, and reads the
// layout and extra controls from a settings resource file of its own. The
// game creates the groups, option items and description control.
//
// The settings file:
//   { = Defines ... }
//   { = Data
//       SETTINGSPOS = 10, 20
//       { = Checkbox, IDC_SOUND
//           Create = ...
class CSettings : public CDialog {
public:
    struct TSettingsCoords {
        int32_t settingsX, settingsY;
        int32_t groupX, groupY;
        int32_t optionsX, optionsY;
        int32_t descX, descY;
        int32_t labelX, labelY;
    };

    CSettings() = default;
    // Gives the page's callback back, then removes the groups' controls
    // from this dialog and deletes them.
    ~CSettings() override;
    CSettings(CSettings const&) = delete;
    CSettings& operator=(CSettings const&) = delete;

    // Takes over the callback of `dialog` (registered with the window
    // manager; not owned, it must outlive this object or DestroySettings)
    // and loads `fileName`. 0 when the dialog is not registered, already has
    // `callback`, or the file does not load; after a load failure the
    // callback stays taken over until DestroySettings.
    virtual int CreateSettings(CDialog* dialog, char const* fileName, WindowCallback callback);
    // Gives the callback back (while the page still carries this object)
    // and frees the settings file.
    virtual void DestroySettings();

    // 1 with the five pairs of the "Data" chunk (a missing item leaves its
    // pair 0); 0 without a loaded file or "Data" chunk.
    int GetSettingsPosition(TSettingsCoords& out);
    // Builds the control of the last item "{ = type, name" of the "Data"
    // chunk (both compared without case) that builds; the caller owns it.
    std::unique_ptr<CControlBase> GetControl(char const* type, char const* name);
    // The first group with the id, or null.
    [[nodiscard]] CSettingsGroup* GetOptionsGroup(int32_t groupId) const;
    // The settings take the group; a null group is refused.
    bool AddOptionsGroup(CSettingsGroup* group) { return m_groups.Add(group); }

    // The text control that shows the description of the option pointed
    // at; not owned, it must stay valid while set.
    void SetDescriptionControl(TGuiCtrl* record) { m_descCtrl = record; }
    void ShowDescText(COptionItem const* item);
    void HideDescText();
    [[nodiscard]] int32_t GetShownDescriptionId() const { return m_descId; }
    [[nodiscard]] CDialog* GetSettingsDialog() const { return m_dialog; }

private:
    struct WindowRecord {
        CWindowBase* window { nullptr };
        WindowCallback callback { nullptr };
        void* user { nullptr };
    };

    WindowRecord m_saved;
    WindowRecord m_own;
    int32_t m_descId { -1 };
    CDialog* m_dialog { nullptr };
    std::unique_ptr<CResData> m_res;
    TGuiCtrl* m_descCtrl { nullptr };
    BList<CSettingsGroup> m_groups { true };
    // Whether m_saved holds a record taken over (its user pointer may be null).
    bool m_taken { false };
};
