#pragma once

#include "casino_test_paths.h"
#include "common/messagedialog/messagedialog.h"
#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/filesystem.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// The demo installation's message-box resource file in `folder`/xrs, with its
// picture sheet drawn by the seed's script into `folder`/gfx; false when that
// fails (ImageMagick missing).
inline bool InstallMessageDialogResources(std::string const& folder)
{
    // The data folder need not exist: the path is taken apart by hand.
    std::string const source
        = (std::filesystem::path(CASINO_TEST_DATA_DIR) / "../../../..").lexically_normal().string();
    std::filesystem::create_directories(folder + "/xrs");
    std::error_code error;
    std::filesystem::copy_file(source + "/demo/seed/xrs/gui_common_messagedialog.xrs",
        folder + "/xrs/gui_common_messagedialog.xrs", std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return false;
    std::string const command = source + "/demo/seed/gfx/make-messagedialog-gfx.sh " + folder + "/gfx >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Makes the current folder a scratch folder for the scope's life.
class CurrentFolder {
public:
    explicit CurrentFolder(std::string const& folder)
    {
        platform::GetCurrentFolder(m_previous);
        m_changed = platform::SetCurrentFolder(folder);
    }
    ~CurrentFolder()
    {
        if (m_changed)
            platform::SetCurrentFolder(m_previous);
    }
    CurrentFolder(CurrentFolder const&) = delete;
    CurrentFolder& operator=(CurrentFolder const&) = delete;
    [[nodiscard]] bool Changed() const { return m_changed; }

private:
    std::string m_previous;
    bool m_changed { false };
};

// The shown box's dialog, found through the window manager; null when none.
inline CDialog* ShownMessageDialog()
{
    if (!glb || !glb->windowManager)
        return nullptr;
    return dynamic_cast<CDialog*>(glb->windowManager->GetWindow(common::MessageDialog::kDialogId));
}
