/*
 * Starts the separate browser program with its settings as command-line arguments and reports the
 * new process through an output parameter. Nothing is launched without a URL or a program path.
 * Chat settings are added only as a complete set.
 */
#include "groundwork/process/browserwindow.h"

#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "groundwork/process/process.h"
#include "platform/file/programfolder.h"
#include "platform/window/window.h"

#include <vector>

namespace {

ox::log::Log const log("system.process");

constexpr uint32_t kNoProcess = 0xFFFFFFFFu;

} // namespace

int xStartGizmo(std::string const& url, bool isOpened, std::string const& config, std::string const& title,
    uint32_t& process, std::string const& chatConfig, std::string const& messageServer, uint32_t messageServerPort,
    std::string const& chatUserName, std::string const& chatPartnerId, std::string const& chatToken,
    std::string const& gameSystemUid, std::string const& gameClientUid)
{
    // Set before the first return, so every failure leaves this value for the caller.
    process = kNoProcess;
    if (url.empty())
        return 0;
    std::string program;
    if (!platform::ProgramPathInProgramFolder("browser.exe", program))
        return log.Error("xStartGizmo: No program folder: %s", "browser.exe");
    // The main window's caption, as the browser window shows it beside its own.
    std::string caption;
    // Without a main window the caption stays empty; a 300-character one is cut to 254.
    if (sglb && sglb->mainWindow)
        caption = platform::GetWindowTitle(static_cast<platform::WindowHandle>(sglb->mainWindow)).substr(0, 254);
    // Switches and values alternate, so an empty value still takes its place.
    std::vector<std::string> arguments { "/URL", url, "/BUDDY", caption, "/TITLE", title, "/CONFIG", config,
        "/ISOPENED", isOpened ? "isOpened" : "" };
    // One missing chat value drops the whole group; the port counts as missing only at 0xFFFFFFFF,
    // so 0 is passed on.
    bool const chat = !chatConfig.empty() && !messageServer.empty() && !chatUserName.empty() && !chatPartnerId.empty()
        && !chatToken.empty() && !gameSystemUid.empty() && !gameClientUid.empty() && messageServerPort != kNoProcess;
    if (chat) {
        arguments.insert(arguments.end(),
            { "/CHATCONFIG", chatConfig, "/GPMESSAGESERVER", messageServer, "/GPMESSAGESERVERPORT",
                std::to_string(messageServerPort), "/CHATUSERNAME", chatUserName, "/CHATPLXPARTNERID", chatPartnerId,
                "/CHATTOKEN", chatToken, "/PLXGAMESYSTEMUID", gameSystemUid, "/PLXGAMECLIENTUID", gameClientUid });
    }
    uint32_t started = 0;
    // A nonzero result means failure; the id goes through a local so that `process` changes only
    // on success.
    if (xExecuteFile(program.c_str(), arguments, started) != 0)
        return 0;
    process = started;
    return 1;
}
