#pragma once

#include "groundwork/frame/timer.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

#include <cstdint>
#include <memory>

class CDialog;
class CResData;

// Shows one resource dialog at a time and closes it 20 ms after the player
// releases any control in it, or when "PracticeDialogue.Button.OK" is posted
// in this process (a copy from outside the process is ignored).
class SimpleDialog : public CTimer {
public:
    SimpleDialog();
    ~SimpleDialog() override;
    SimpleDialog(SimpleDialog const&) = delete;
    SimpleDialog& operator=(SimpleDialog const&) = delete;

    // Builds and shows the window `windowId` of `resources` (not owned; used
    // only during the call). False without resources or while a dialog is
    // there; a dialog that fails to build stays there, so that Show keeps
    // failing until this object is destroyed.
    bool Show(CResData* resources, int32_t windowId);

    void OnButtonOK(msgcoord::Message const& message);
    // Removes the closed dialog.
    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;

    [[nodiscard]] int32_t GetWindowId() const { return m_windowId; }
    // The dialog shown (or closed and waiting for its removal); null when none.
    [[nodiscard]] CDialog* GetDialog() const { return m_dialog.get(); }

private:
    static void DialogCallback(int32_t event, int32_t windowId, intptr_t a, intptr_t b, void* user);

    std::unique_ptr<msgcoord::SubscriptionHookup<SimpleDialog>> m_hookup;
    int32_t m_windowId { -1 };
    std::unique_ptr<CDialog> m_dialog;
};
