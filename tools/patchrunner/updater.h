#pragma once

#include "tools/patchrunner/updateconf.h"
#include "tools/shortcuts/shortcutmaintenance.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace patchrunner {

// Where the updater works.
struct UpdaterPaths {
    std::string installation; // absolute, the current folder of the run
    // The per-user folder that stands in for the installation folder where the
    // main program writes (empty: none), and the data root above it ("…/Didiru"),
    // the last folder that its removal may take with it.
    std::string staging;
    std::string stagingRoot;
    std::string ownName; // the updater's own file name, without folder
    std::string ownFile; // the running updater's file, for the hand-over copy
    shortcuts::ShortcutFolders shortcutFolders;
};

// What the updater does to the world outside its files; tests put recorders here.
struct UpdaterHooks {
    std::function<void(uint32_t milliseconds)> sleep;
    std::function<bool(char const* name)> mutexExists;
    std::function<void(std::string const& caption, std::string const& text)> box;
    // Starts the program at the absolute `program` path in the installation
    // folder with the rights of the installation's user.
    std::function<bool(std::string const& program, std::vector<std::string> const& arguments)> start;
};

// The real world: platform sleep, named mutexes, message boxes (standard error
// without a display or with PLATFORM_NONINTERACTIVE=1), and starts through the
// elevation library that never leave the main program running as root unless
// the installation is root's.
[[nodiscard]] UpdaterHooks SystemHooks(std::string const& installation);

// The updater's run: waits for the main program, brings the staged files in,
// keeps the shortcuts' names, and starts the main program again.
class Updater {
public:
    Updater(std::vector<std::string> arguments, UpdaterPaths paths, UpdaterHooks hooks);

    // The process exit code: 1, or 0 after handing over to the updater's copy.
    [[nodiscard]] int Run();

    [[nodiscard]] UpdateConfSettings const& Settings() const { return m_settings; }

private:
    enum class Step { WaitForProgram, ReplaceFiles, Shortcuts, RestartBox, StartApplication, Done };

    bool UpdateStep();
    void WaitForProgram();
    bool ReplaceFiles();
    void RemoveShadowCopies();
    void RemoveEmptyStaging();
    bool HandOver();
    void Information(std::string const& text);
    void StartApplication(std::string const& commandLine);

    // Passed on to the programs the updater starts as they came, one by one.
    std::vector<std::string> m_arguments;
    UpdaterPaths m_paths;
    UpdaterHooks m_hooks;
    UpdateConfSettings m_settings;
    Step m_step { Step::WaitForProgram };
    bool m_handedOver { false };
};

// The program that the settings name, as a path in the installation folder;
// ".exe" is dropped, and a name that is not a plain file name gives false.
[[nodiscard]] bool ApplicationPath(std::string const& installation, std::string name, std::string& path);

} // namespace patchrunner
