#pragma once

#include "tools/patchrunner/folderchain.h"
#include "tools/patchrunner/folderhandle.h"
#include "tools/patchrunner/updateconf.h"
#include "tools/shortcuts/shortcutmaintenance.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace patchrunner {

// Where the updater works.
struct UpdaterPaths {
    // Absolute, the current folder of the run. Only names what the updater
    // hands on (the folder and argv[0] of a started program): the work goes
    // through the folder that the run holds open (see Updater).
    std::string installation;
    // The per-user folder that stands in for the installation folder where the
    // main program writes (empty: none), and the data root above it ("…/Didiru"),
    // the last folder that its removal may take with it. A root run's is root's
    // own: it opens it only along folders that nobody else may change, and
    // brings its files only into an installation folder that nobody else may
    // change either.
    std::string staging;
    std::string stagingRoot;
    std::string ownName; // the updater's own file name, without folder
    std::string ownFile; // the running updater's file, for the hand-over copy (opened as the run starts)
    shortcuts::ShortcutFolders shortcutFolders;
};

// What a start brings up: the installation's program, or the updater's own
// copy that finishes a run which replaces the updater.
enum class StartKind { Program, UpdaterCopy };

// What the updater does to the world outside its files; tests put recorders here.
struct UpdaterHooks {
    std::function<void(uint32_t milliseconds)> sleep;
    std::function<bool(char const* name)> mutexExists;
    std::function<void(std::string const& caption, std::string const& text)> box;
    // Starts the program `name` (a plain file name) of the installation folder,
    // which the run holds open as `installation`, with the rights of the
    // installation's user. False, with the reason in `why` where one is
    // known, when it started nothing.
    std::function<bool(FolderHandle const& installation, std::string const& name, StartKind kind,
        std::vector<std::string> const& arguments, std::string& why)>
        start;
    // Tells whoever runs the updater, in one line, what it did not do that it
    // was asked to (none: nobody is told).
    std::function<void(std::string const& text)> notice;
};

// The real world: platform sleep, named mutexes, message boxes (standard error
// without a display or with PLATFORM_NONINTERACTIVE=1), and starts through the
// elevation library, and notices as a line on standard error (the updater's
// only log) and, with a display, a message box too. A user's updater starts
// programs as that user, and only a program of that user's or root's in a
// folder that nobody else may change. Root starts the installation's program
// without root's rights wherever another user invoked the run (SUDO_UID,
// PKEXEC_UID, DOAS_USER): as that user, with the user's groups and an
// environment of the user's own (UserEnvironment), in a session of its own without a terminal, whether the
// installation is root's (root's file in a held folder that only root may
// change) or that user's (the user owns both the held folder and the file).
// Only in root's own session does root's program in root's installation start
// as root. Any other program it does not start. The updater's copy finishes
// the run with the run's rights and environment. Either start goes by the
// program's name in the held folder, so that no later swap of a path decides
// what runs. `installation` is the folder's path (UpdaterPaths).
[[nodiscard]] UpdaterHooks SystemHooks(std::string const& installation);

// Runs `hook` in a root run's start of SystemHooks after it decided whose
// rights the program gets and before it starts it (an empty hook for none).
void SetBeforeStartForTesting(std::function<void()> hook);

// The updater's run: waits for the main program, brings the staged files in,
// keeps the shortcuts' names, and starts the main program again.
class Updater {
public:
    // `installation` is the installation folder, opened as the run starts
    // (the program opens its current folder). Every step works through it and
    // never through the path, for which a user who owns the folder could swap
    // a link to another folder while a root run goes on.
    Updater(std::vector<std::string> arguments, UpdaterPaths paths, FolderHandle installation, UpdaterHooks hooks);

    // The process exit code: 1, or 0 after handing over to the updater's copy.
    [[nodiscard]] int Run();

    [[nodiscard]] UpdateConfSettings const& Settings() const { return m_settings; }

private:
    enum class Step { WaitForProgram, ReplaceFiles, Shortcuts, RestartBox, StartApplication, Done };

    // Whether the held folder is an installation: the updater's own file, the
    // main program or the program to start is a regular file in it. In a root
    // run that another user invoked, only the running updater's own file or
    // the main program counts.
    [[nodiscard]] bool InInstallation() const;
    bool UpdateStep();
    void WaitForProgram();
    bool ReplaceFiles();
    void RemoveShadowCopies();
    [[nodiscard]] FolderChain OpenStaging() const;
    void RemoveEmptyStaging(FolderChain& staging) const;
    bool HandOver();
    [[nodiscard]] bool MayKeepShortcuts() const;
    void Information(std::string const& text);
    void StartProgram(std::vector<std::string> const& arguments);
    bool Start(std::string const& name, StartKind kind, std::vector<std::string> const& arguments);
    void NotStarted(std::string const& name, std::string const& why);

    // Passed on to the programs the updater starts as they came, one by one.
    std::vector<std::string> m_arguments;
    UpdaterPaths m_paths;
    FolderHandle m_installation;
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // The running updater's file, held for the copy that a hand-over writes:
    // read later by its path, which usually leads through the installation,
    // it could be another file.
    std::unique_ptr<std::FILE, FileCloser> m_ownFile;
    UpdaterHooks m_hooks;
    UpdateConfSettings m_settings;
    Step m_step { Step::WaitForProgram };
    bool m_handedOver { false };
};

// The program that the settings name, as a file name in the installation
// folder; ".exe" is dropped, and a name that is not a plain file name gives false.
[[nodiscard]] bool ApplicationName(std::string name, std::string& program);

} // namespace patchrunner
