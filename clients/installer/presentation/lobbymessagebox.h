/*
 * Adapts the lobby's message dialog to the message box interface of the views by passing each call
 * on to one owned dialog, so views need not know the dialog's type.
 */
#pragma once

#include "installer/presentation/viewservices.h"

#include "common/messagedialog/messagedialog.h"

namespace installer {

// The views' message box as the lobby's message dialog draws it.
class LobbyMessageBox : public MessageBox {
public:
    // PlayerInfoView subscribes to the closed name it gives here, which is how it learns of the
    // answer.
    bool Init(std::string const& closedMessage, std::string const& shownMessage) override
    {
        return m_dialog.Init(closedMessage, shownMessage);
    }
    bool Show(std::string caption, std::string text, int32_t icon, int32_t type, bool closeButton,
        bool restoreQuit) override
    {
        return m_dialog.Show(std::move(caption), std::move(text), icon, type, closeButton, restoreQuit);
    }
    [[nodiscard]] bool IsShowing() const override { return m_dialog.IsShowing(); }
    [[nodiscard]] int32_t GetResult() const override { return m_dialog.GetResult(); }
    void Destroy() override { m_dialog.Destroy(); }

private:
    common::MessageDialog m_dialog;
};

} // namespace installer
