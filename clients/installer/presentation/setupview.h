#pragma once

#include "installer/presentation/viewservices.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class CDialog;
class CResData;

namespace ox::log {
class Log;
}

namespace msgcoord {
template<typename T> class SubscriptionHookup;
}

namespace installer {

// The common base of the installer's screens. Each view owns a dialog built
// from a resource file of its own and tells the presentation, through two
// flags, that the player asked to go on (next) or to stop (cancel); each
// take hands a press over once. Validation and server errors reach the
// player in the view's error box (ShowError).
//
// Control states as the GUI toolkit numbers them: 2 enabled, 4 disabled,
// 5 hidden, 6 checked. NEXT is the window id + 20 and CANCEL + 21 unless a
// view says otherwise. Main thread only.
class SetupView {
public:
    static constexpr int32_t kEnabled = 2;
    static constexpr int32_t kDisabled = 4;
    static constexpr int32_t kHidden = 5;
    static constexpr int32_t kChecked = 6;
    static constexpr int32_t kUnchecked = 7;
    static constexpr int32_t kClick = 2;

    // `services` must outlive the view.
    explicit SetupView(ViewServices& services);
    virtual ~SetupView();
    SetupView(SetupView const&) = delete;
    SetupView& operator=(SetupView const&) = delete;

    // Sets up the error box; derived views build their dialog after it.
    virtual bool Init();
    virtual void Exit();
    [[nodiscard]] virtual bool IsNextPressed() const { return m_nextRequested; }
    [[nodiscard]] virtual bool IsCancelPressed() const { return m_cancelRequested; }
    virtual bool TakeNextPressed();
    virtual bool TakeCancelPressed();
    virtual void OnErrorDialogDone(std::list<std::string> const& arguments);
    // One pass of the view's own work; false when it failed.
    virtual bool Tick() { return true; }

    // Shows the texts of both keys in the error box; a key without a text is
    // shown as it stands (so a text built by the caller passes unchanged).
    void ShowError(std::string titleKey, std::string textKey);
    [[nodiscard]] bool IsErrorBoxOpen() const { return m_errorBoxOpen; }

    // The shared resource text of the key; empty when there is none.
    [[nodiscard]] static std::string Text(std::string const& key);

protected:
    // Loads `fileName` into `resources`, builds window `windowId` from it
    // with `user` (the derived view) for the callback and hides it; false with one line on `log`.
    bool BuildDialog(CResData& resources, CDialog& dialog, char const* fileName, int32_t windowId,
        void (*callback)(int32_t, int32_t, intptr_t, intptr_t, void*), void* user, char const* createFailure,
        ox::log::Log const& log);

    ViewServices& m_services;
    bool m_nextRequested { false };
    bool m_cancelRequested { false };
    std::unique_ptr<MessageBox> m_errorBox;
    bool m_errorBoxOpen { false };

private:
    std::unique_ptr<msgcoord::SubscriptionHookup<SetupView>> m_hookup;
};

} // namespace installer
