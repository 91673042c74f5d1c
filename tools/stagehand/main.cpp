// stagehand: the console tool that installation scripts call.

#include "libs/platform/system/invokedroot.h"
#include "tools/stagehand/stagehand.h"

int main(int argc, char** argv)
{
    platform::KeepInvokedRootToItsOwn();
    return stagehand::RunStagehand(argc, argv, stdout);
}
