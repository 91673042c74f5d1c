#pragma once

#include <memory>
#include <string>
#include <vector>

class CResData;

namespace platform {
class NamedMutex;
}

namespace installer {

// The installer program from entry to exit: the process globals, the command
// line, the single instance "KESTRUM_Installer_2", the 800 x 600 main window
// with the common resource files, the business and presentation objects and
// the single-threaded main loop, taken down in a fixed order. Per-user
// installation: it never asks for elevation (run as root it installs into
// root's own folders and says so in the log).
class InstallerProgram {
public:
    static constexpr char const* kMutexName = "KESTRUM_Installer_2";
    static constexpr char const* kAlreadyRunning = "A Kestrum gaming software is already running on this computer!";

    InstallerProgram();
    ~InstallerProgram();
    InstallerProgram(InstallerProgram const&) = delete;
    InstallerProgram& operator=(InstallerProgram const&) = delete;

    // The entry point's work for the command line without the program name;
    // the exit code (0 for a failed start, 1 for a normal end or a second
    // instance).
    int Run(std::string const& commandLine, std::string const& ownFileName);

    // The parts of Run, for the tests.
    // Splits the command line, unpacking a packed one; false when a packed
    // one is refused.
    [[nodiscard]] static bool Arguments(std::string const& commandLine, std::vector<std::string>& arguments);
    // Takes the single-instance mutex; false (after the box) when another
    // installer holds it and "debugflag" is off.
    bool TakeSingleInstance();
    int Main(std::vector<std::string> const& arguments);
    bool Startup();
    void Cleanup();
    // Title bar, frame and full screen from the main GUI document's chunk
    // "Data" (none: no title bar, no frame, full screen); "debugscreen"
    // forces full screen off.
    static void WindowProperties(CResData& mainGui, bool debugScreen, bool& titleBar, bool& frame, bool& fullScreen);

private:
    void LogElevation();

    std::unique_ptr<platform::NamedMutex> m_instance;
    std::unique_ptr<CResData> m_mainGui;
    std::unique_ptr<CResData> m_colors;
    std::unique_ptr<CResData> m_fonts;
};

} // namespace installer
