// frontgate: starts the main program from the launcher's own folder, or the
// installer when the main program cannot be started.

#include "libs/platform/system/invokedrun.h"
#include "tools/launchers/launch.h"
#include "tools/ownfile.h"
#include "tools/programnames.h"

int main()
{
    // What it starts applies the same rules as the platform library loads; the
    // start itself, as root, must go by neither the environment nor the
    // current folder of an invoking user either.
    platform::KeepInvokedRunToItsOwn();
    std::string const self = tools::OwnFile();
    std::string const folder = self.substr(0, self.rfind('/') + 1);
    if (folder.empty())
        return 0;
    if (!launchers::Launch(folder + tools::kCasinoProgram))
        launchers::Launch(folder + tools::kInstallerProgram);
    return 0;
}
