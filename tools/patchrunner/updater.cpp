#include "tools/patchrunner/updater.h"

#include "platform/ipc/namedmutex.h"
#include "platform/process/process.h"
#include "platform/system/clock.h"
#include "platform/window/messagebox.h"
#include "tools/patchrunner/folderhandle.h"
#include "tools/patchrunner/stagedfiles.h"
#include "tools/programnames.h"
#include "tools/raiseguard/commandsplit.h"
#include "tools/raiseguard/raiseguardclient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace patchrunner {

namespace {

    constexpr uint32_t kMutexPollPause = 1000;
    constexpr uint32_t kStartPause = 2000;
    constexpr char kRestartText[] = "The software has been updated and will be restarted.\n\n"
                                    "If you receive this message again, please try to download the complete software "
                                    "package from our web site.";

    bool MutexExists(char const* name)
    {
        platform::NamedMutex mutex;
        bool existed = false;
        return mutex.Create(name, existed) && existed;
    }

    void ShowBox(std::string const& caption, std::string const& text)
    {
        char const* quiet = std::getenv("PLATFORM_NONINTERACTIVE");
        if (quiet && std::strcmp(quiet, "1") == 0) {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
            return;
        }
        platform::ShowMessageBox(caption, text, platform::MessageBoxIcon::Information);
    }

    bool StartDirectly(std::string const& program, std::vector<std::string> const& arguments)
    {
        uint32_t pid = 0;
        return platform::StartProcess(program, arguments, pid);
    }

    // The copy of the running updater that finishes a run which replaces the
    // updater itself; written beside it and renamed into place whole.
    bool CopyProgram(std::string const& from, std::string const& to)
    {
        int const in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return false;
        std::string const temporary = to + ".new";
        int const out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
        bool ok = out >= 0;
        char buffer[65536];
        while (ok) {
            ssize_t const got = read(in, buffer, sizeof buffer);
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            ok = write(out, buffer, static_cast<size_t>(got)) == got;
        }
        if (out >= 0) {
            ok = fchmod(out, 0755) == 0 && ok;
            ok = close(out) == 0 && ok;
        }
        close(in);
        ok = ok && std::rename(temporary.c_str(), to.c_str()) == 0;
        if (!ok)
            unlink(temporary.c_str());
        return ok;
    }

    // A downloaded file gets no mode of its own: the main program that a
    // download brought (the installer deletes it when the player leaves after
    // the package choice) is made executable, where it can be read, before it
    // is started. Through a descriptor, never by name, and only a mode that
    // lacks every execute bit is changed.
    void MakeStartable(std::string const& program)
    {
        int const fd = open(program.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat info { };
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) == 0)
            fchmod(fd, (info.st_mode & 07777) | ((info.st_mode & 0444) >> 2));
        close(fd);
    }

    // The settings text may stretch over several arguments, as it did over
    // the words of one command line; no quotes are added that a value would keep.
    std::string SettingsText(std::vector<std::string> const& arguments)
    {
        std::string text;
        for (auto const& argument : arguments)
            text += (&argument == &arguments.front() ? "" : " ") + argument;
        return text;
    }

} // namespace

bool ApplicationPath(std::string const& installation, std::string name, std::string& path)
{
    if (name.size() > 4 && name.ends_with(".exe"))
        name.resize(name.size() - 4);
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    path = installation + '/' + name;
    return true;
}

UpdaterHooks SystemHooks(std::string const& installation)
{
    UpdaterHooks hooks;
    hooks.sleep = platform::SleepMilliseconds;
    hooks.mutexExists = MutexExists;
    hooks.box = ShowBox;
    hooks.start = [installation](std::string const& program, std::vector<std::string> const& arguments) {
        raiseguard::RaiseguardClient const elevation;
        if (geteuid() != 0) {
            // A missing library only means "not elevated": start directly then.
            if (access(elevation.LibraryPath().c_str(), R_OK) != 0)
                return StartDirectly(program, arguments);
            return elevation.RunNonElevated(program, raiseguard::JoinParameters(arguments), installation);
        }
        struct stat info { };
        if (stat(installation.c_str(), &info) == 0 && info.st_uid == 0)
            return StartDirectly(program, arguments);
        return elevation.RunNonElevated(program, raiseguard::JoinParameters(arguments), installation);
    };
    return hooks;
}

Updater::Updater(std::vector<std::string> arguments, UpdaterPaths paths, UpdaterHooks hooks)
    : m_arguments(std::move(arguments))
    , m_paths(std::move(paths))
    , m_hooks(std::move(hooks))
    , m_settings(ReadUpdateConfSettings(SettingsText(m_arguments)))
{
}

int Updater::Run()
{
    if (m_arguments.size() == 1 && m_arguments.front() == "uninstall") {
        RemoveShadowCopies();
        return 1;
    }
    while (UpdateStep()) { }
    return m_handedOver ? 0 : 1;
}

bool Updater::UpdateStep()
{
    switch (m_step) {
    case Step::WaitForProgram:
        WaitForProgram();
        m_step = Step::ReplaceFiles;
        return true;
    case Step::ReplaceFiles:
        if (!ReplaceFiles())
            return false;
        m_step = Step::Shortcuts;
        return true;
    case Step::Shortcuts:
        shortcuts::ShortcutMaintenance(m_paths.installation, m_paths.shortcutFolders).UpdateShortcuts();
        m_step = Step::RestartBox;
        return true;
    case Step::RestartBox:
        if (m_settings.restart) {
            Information(kRestartText);
            std::string program;
            if (ApplicationPath(m_paths.installation, m_settings.restartApp, program)) {
                MakeStartable(program);
                m_hooks.start(program, m_arguments);
            }
            m_step = Step::Done;
        } else {
            m_step = Step::StartApplication;
        }
        if (m_settings.message)
            Information(*m_settings.message);
        return true;
    case Step::StartApplication: {
        std::string program;
        if (ApplicationPath(m_paths.installation, m_settings.restartApp, program)) {
            MakeStartable(program);
            m_hooks.start(program, ArgumentsBeforeUpdateConf(m_arguments));
        }
        m_step = Step::Done;
        return true;
    }
    case Step::Done:
        break;
    }
    return false;
}

void Updater::WaitForProgram()
{
    while (m_hooks.mutexExists(tools::kCasinoLauncherMutex) || m_hooks.mutexExists(tools::kCasinoMutex))
        m_hooks.sleep(kMutexPollPause);
    if (m_settings.sleep)
        m_hooks.sleep(kStartPause);
}

bool Updater::ReplaceFiles()
{
    FolderHandle const installation(m_paths.installation);
    if (!m_paths.staging.empty()) {
        FolderHandle const staging(m_paths.staging, false);
        // The copy finishes the update; this run must not replace its own file first.
        if (staging.IsOpen() && installation.IsOpen()) {
            std::string const ownName = m_paths.ownName == tools::kUpdaterBackupProgram ? "" : m_paths.ownName;
            if (MoveBackStagedFiles(staging, installation, ownName) == MoveBackResult::OwnNameStaged && HandOver())
                return false;
        }
        // What could not be moved stays for the next run rather than being lost.
        RemoveEmptyStaging();
    }
    if (!installation.IsOpen())
        return true;
    for (char const* folder : { ".", "gfx", "sfx", "xrs" })
        for (auto const& target : ReplacePendingFiles(installation, folder, geteuid()))
            m_hooks.box("Update error", "Unable to update file " + target + " (Is file readonly?)");
    return true;
}

bool Updater::HandOver()
{
    std::string const copy = m_paths.installation + '/' + tools::kUpdaterBackupProgram;
    if (!CopyProgram(m_paths.ownFile, copy))
        return false;
    m_hooks.start(copy, m_arguments);
    m_handedOver = true;
    return true;
}

void Updater::RemoveShadowCopies()
{
    if (m_paths.staging.empty())
        return;
    {
        FolderHandle const staging(m_paths.staging, false);
        if (staging.IsOpen())
            DeleteTreeContents(staging);
    }
    RemoveEmptyStaging();
}

void Updater::RemoveEmptyStaging()
{
    // The staging folder, then its parents while they are empty, up to the data root.
    std::string folder = m_paths.staging;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string root = m_paths.stagingRoot;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    while (folder.size() >= root.size() && folder.starts_with(root) && rmdir(folder.c_str()) == 0) {
        if (folder == root)
            break;
        folder.resize(folder.rfind('/'));
    }
}

void Updater::Information(std::string const& text)
{
    if (!m_settings.silent)
        m_hooks.box("Information", text);
}

} // namespace patchrunner
