// setupdesk: the installer program. It takes the command line as one text
// (the arguments joined, or the packed form as its only argument) and runs
// from the program's own folder's installation in the current folder.

#include "installer/startup/commandline.h"
#include "installer/startup/installerprogram.h"

#include "platform/file/programfolder.h"

#include <string>

int main(int argc, char** argv)
{
    std::string const commandLine = argc == 2 && installer::CommandLine::IsPacked(argv[1])
        ? std::string(argv[1])
        : installer::CommandLine::Join(argc, argv);
    std::string const ownFileName = platform::ProgramFolder() + "/setupdesk";
    installer::InstallerProgram program;
    return program.Run(commandLine, ownFileName);
}
