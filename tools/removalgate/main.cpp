// removalgate: installed under the uninstaller's name, starts the real
// uninstaller that lies beside it.

#include "libs/platform/system/invokedroot.h"
#include "tools/launchers/launch.h"
#include "tools/ownfile.h"

int main()
{
    // What it starts applies the same rule as the platform library loads; the
    // start itself, as root, must not go by what an invoking user set either.
    platform::KeepInvokedRootToSudosList();
    std::string const original = launchers::OriginalUninstaller(tools::OwnFile());
    if (original.empty())
        return 1;
    launchers::Launch(original);
    return 0;
}
