// removalgate: installed under the uninstaller's name, starts the real
// uninstaller that lies beside it.

#include "tools/launchers/launch.h"
#include "tools/ownfile.h"

int main()
{
    std::string const original = launchers::OriginalUninstaller(tools::OwnFile());
    if (original.empty())
        return 1;
    launchers::Launch(original);
    return 0;
}
