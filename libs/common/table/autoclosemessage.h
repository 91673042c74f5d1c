#pragma once

#include "groundwork/frame/timer.h"

#include <cstdint>
#include <memory>

class CDialog;
class CResData;

// A message box (window 22 of "xrs/message.xrs", text in control 12) that
// closes and deletes itself after a time. Made only through
// CreateAutoCloseMessageBox, which hands it over to itself.
class CAutoCloseMessage : public CTimer {
public:
    CAutoCloseMessage(CAutoCloseMessage const&) = delete;
    CAutoCloseMessage& operator=(CAutoCloseMessage const&) = delete;

    // Shows the box with `text` and starts the timer of `ms`; the window
    // takes `flags`. 0 when the resources, the box or its text control fail.
    int Init(char const* text, int32_t ms, int32_t flags);
    // On the last call of a pass: closes the box and deletes the object.
    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;

private:
    friend int CreateAutoCloseMessageBox(char const* text, int32_t ms, int32_t flags);
    CAutoCloseMessage();
    ~CAutoCloseMessage() override;

    std::unique_ptr<CResData> m_res;
    std::unique_ptr<CDialog> m_box;
};

// Shows a box that closes itself `ms` milliseconds later; the caller keeps
// nothing. 1 when shown; 0 (nothing shown, nothing left behind) otherwise.
int CreateAutoCloseMessageBox(char const* text, int32_t ms, int32_t flags);
