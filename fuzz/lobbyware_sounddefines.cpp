// Sound definition files of the installation: the input is written as a
// definition file and loaded by a sound player on SDL's dummy audio driver,
// then unloaded again. Nothing crashes, and a file either loads or is refused.
#include "common/sound/soundplayer.h"
#include "groundwork/sound/miles.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

class FuzzPlayer : public common::SoundPlayer {
public:
    FuzzPlayer() = default;
};

struct Session {
    Session()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        CMiles::SetCloseWaitForTesting(0);
        std::ofstream(folder / "a.wav", std::ios::binary) << "RIFF";
        player.Init();
    }
    HostGlobals globals;
    ScratchFolder folder;
    FuzzPlayer player;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static Session session;
    std::string const path = session.folder / "sounds.xrs";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char const*>(data), std::streamsize(size));
    if (session.player.LoadDefineFile(path) && !session.player.UnloadDefineFile(path))
        std::abort();
    (void)session.player.Play("GUI_CONFIRM", true, false, false);
    return 0;
}
