// stagehand: the console tool that installation scripts call.

#include "libs/platform/system/invokedrun.h"
#include "tools/stagehand/stagehand.h"

int main(int argc, char** argv)
{
    platform::KeepInvokedRunToItsOwn();
    return stagehand::RunStagehand(argc, argv, stdout);
}
