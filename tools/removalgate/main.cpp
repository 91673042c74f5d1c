// removalgate: installed under the uninstaller's name, starts the real
// uninstaller that lies beside it.

#include "libs/platform/system/invokedrun.h"
#include "tools/launchers/launch.h"
#include "tools/ownfile.h"

int main()
{
    // What it starts applies the same rules as the platform library loads; the
    // start itself, as root, must go by neither the environment nor the
    // current folder of an invoking user either.
    platform::KeepInvokedRunToItsOwn();
    std::string const original = launchers::OriginalUninstaller(tools::OwnFile());
    if (original.empty())
        return 1;
    launchers::Launch(original);
    return 0;
}
