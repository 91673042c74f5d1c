#pragma once

#include "installer/presentation/setupview.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

namespace installer {

// The choice of the installer's language (window 4100: drop-down list
// 4101, info text 4103, NEXT 4120, CANCEL 4121). NEXT applies a language
// other than the current one and posts "Language.Changed".
class LanguageSelectionView : public SetupView {
public:
    static constexpr int32_t kWindow = 4100;
    static constexpr int32_t kList = 4101;
    static constexpr int32_t kInfo = 4103;
    static constexpr int32_t kNext = 4120;
    static constexpr int32_t kCancel = 4121;
    static constexpr char const* kFile = "xrs/gui_installer_languageselection.xrs";

    explicit LanguageSelectionView(ViewServices& services);
    ~LanguageSelectionView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }

    static void DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t value, void* user);

private:
    void FillAndSelect();
    void ApplySelection();

    CResData m_resources;
    CDialog m_dialog;
};

} // namespace installer
