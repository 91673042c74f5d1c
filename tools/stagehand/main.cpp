// stagehand: the console tool that installation scripts call.

#include "tools/stagehand/stagehand.h"

int main(int argc, char** argv) { return stagehand::RunStagehand(argc, argv, stdout); }
