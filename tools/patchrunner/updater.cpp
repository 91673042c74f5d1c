#include "tools/patchrunner/updater.h"

#include "platform/ipc/namedmutex.h"
#include "platform/process/process.h"
#include "platform/system/clock.h"
#include "platform/system/invokedrun.h"
#include "platform/system/userfolders.h"
#include "platform/window/messagebox.h"
#include "tools/patchrunner/folderhandle.h"
#include "tools/patchrunner/printablename.h"
#include "tools/patchrunner/stagedfiles.h"
#include "tools/programnames.h"
#include "tools/raiseguard/childstart.h"
#include "tools/raiseguard/commandsplit.h"
#include "tools/raiseguard/raiseguardclient.h"

#include <cerrno>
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

    void ShowNotice(std::string const& text)
    {
        std::fprintf(stderr, "patchrunner: %s\n", text.c_str());
        if (platform::CanShowMessageBox())
            platform::ShowMessageBox("Update error", text, platform::MessageBoxIcon::Error);
    }

    bool StartDirectly(std::string const& program, std::vector<std::string> const& arguments)
    {
        uint32_t pid = 0;
        return platform::StartProcess(program, arguments, pid);
    }

    // The copy of the running updater that finishes a run which replaces the
    // updater itself; written beside it and renamed into place whole. A file
    // left at the temporary name is removed rather than written through: it
    // may be a link or another name of a file elsewhere.
    bool CopyProgram(std::FILE* from, FolderHandle const& folder, std::string const& to)
    {
        if (!from || !folder.IsOpen())
            return false;
        std::rewind(from);
        std::string const temporary = to + ".new";
        unlinkat(folder.Fd(), temporary.c_str(), 0);
        int const out
            = openat(folder.Fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0755);
        bool ok = out >= 0;
        char buffer[65536];
        while (ok) {
            size_t const got = std::fread(buffer, 1, sizeof buffer, from);
            if (got == 0) {
                ok = !std::ferror(from);
                break;
            }
            ok = write(out, buffer, got) == static_cast<ssize_t>(got);
        }
        if (out >= 0) {
            ok = fchmod(out, 0755) == 0 && ok;
            ok = close(out) == 0 && ok;
        }
        ok = ok && renameat(folder.Fd(), temporary.c_str(), folder.Fd(), to.c_str()) == 0;
        if (!ok && out >= 0)
            unlinkat(folder.Fd(), temporary.c_str(), 0);
        return ok;
    }

    // Whether this run may start the installation's program at all. A run
    // that another user invoked under an account other than root must not
    // give that user a program with the account's rights, and only root could
    // start it with that user's own: the invoking user starts it. The
    // updater's own copy, which finishes the update, still runs.
    bool MayStartPrograms(std::string& why)
    {
        uid_t invoker = 0;
        if (geteuid() == 0 || !platform::InvokedByAnotherUser(invoker))
            return true;
        why = "another user (" + std::to_string(invoker) + ") invoked this run as " + platform::AccountName()
            + ", and only root could start it with that user's rights; that user starts it";
        return false;
    }

    // Test hook: runs in a root run's start between the decision and the start.
    std::function<void()> s_beforeStart;

    // A program of the installation, opened through the held folder so that
    // what is looked at is what is changed. A link at the name is not
    // followed, and a FIFO does not block.
    class ProgramFile {
    public:
        ProgramFile(FolderHandle const& installation, std::string const& name)
        {
            // In the body: m_info is initialised after m_fd.
            m_fd = installation.OpenFile(name, O_RDONLY, m_info);
            if (m_fd >= 0 && fstat(installation.Fd(), &m_folder) != 0) {
                close(m_fd);
                m_fd = -1;
            }
        }
        ~ProgramFile()
        {
            if (m_fd >= 0)
                close(m_fd);
        }
        ProgramFile(ProgramFile const&) = delete;
        ProgramFile& operator=(ProgramFile const&) = delete;

        // A regular file, with its folder looked at.
        [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
        [[nodiscard]] int Fd() const { return m_fd; }
        [[nodiscard]] struct stat const& Info() const { return m_info; }

        // The user the installation belongs with, decided from the
        // descriptors alone; false, with the reason in `why`, for nobody. A
        // program runs with an account's rights only where no other user can
        // have placed it: it belongs to that account or to root, in a folder
        // that only that account or root may change. A user's updater: that
        // user, for such a program (another user's, in a run through
        // "sudo -u", would give the caller the rights of the account run as).
        // Root: root itself only for root's file in a folder that only root
        // may change, so that nobody else can have put it there or can put
        // another in its place before it starts; the invoking user (SUDO_UID,
        // PKEXEC_UID, DOAS_USER) only where that user owns both the folder and
        // the file, as an administrator updating an installation of their
        // own. One user's program must not run with another user's account,
        // nor with root's.
        [[nodiscard]] bool Owner(raiseguard::DropTarget& owner, std::string& why) const
        {
            owner.uid = geteuid();
            if (owner.uid != 0) {
                auto const ours = [&owner](uid_t uid) { return uid == owner.uid || uid == 0; };
                if (ours(m_folder.st_uid) && (m_folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 && ours(m_info.st_uid))
                    return true;
                why = "another user may have placed it: the program and its folder must belong to the user who runs "
                      "the updater or to root, and the folder must be writable by nobody else";
                return false;
            }
            if (platform::RootsAlone(m_folder) && m_info.st_uid == 0)
                return true;
            if (!raiseguard::FindInvokingUser(owner)) {
                why = "root runs the updater and no user invoked it (SUDO_UID, PKEXEC_UID, DOAS_USER)";
                return false;
            }
            if (m_folder.st_uid != owner.uid || m_info.st_uid != owner.uid) {
                why = "the installation folder and the program are not both owned by the invoking user ("
                    + (owner.name.empty() ? std::to_string(owner.uid) : owner.name) + ")";
                return false;
            }
            return true;
        }

        // The user whose rights the started program gets. The installation's
        // program starts without root's rights, root's own installation
        // included: in a run that another user invoked it runs as that user,
        // so that being allowed to run the updater through sudo or pkexec is
        // no way to run a program as root. Only root's own session (nobody
        // invoked it) starts root's program as root. The updater's copy
        // finishes the run with the rights the run has.
        [[nodiscard]] bool Runner(StartKind kind, raiseguard::DropTarget& user, std::string& why) const
        {
            if (!Owner(user, why) || (kind == StartKind::Program && !MayStartPrograms(why)))
                return false;
            uid_t invoker = 0;
            if (kind != StartKind::Program || user.uid != 0 || !platform::InvokedByAnotherUser(invoker))
                return true;
            if (!raiseguard::FindInvokingUser(user)) {
                why = "the invoking user (" + std::to_string(invoker) + ") has no account to start it with";
                return false;
            }
            return true;
        }

    private:
        int m_fd { -1 };
        struct stat m_info { };
        struct stat m_folder { };
    };

    // A downloaded file gets no mode of its own: the main program that a
    // download brought (the installer deletes it when the player leaves after
    // the package choice) is made executable, where it can be read, before it
    // is started. Only a mode that lacks every execute bit is changed, and only
    // on a file of the user the installation belongs with: root's updater in a
    // user's installation may find another name of root's file there.
    void MakeStartable(FolderHandle const& installation, std::string const& name)
    {
        ProgramFile const program(installation, name);
        raiseguard::DropTarget owner;
        std::string why;
        if (!MayStartPrograms(why) || !program.IsOpen() || (program.Info().st_mode & 0111) != 0
            || !program.Owner(owner, why) || program.Info().st_uid != owner.uid)
            return;
        mode_t const mode = program.Info().st_mode & 07777;
        fchmod(program.Fd(), mode | ((mode & 0444) >> 2));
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

bool ApplicationName(std::string name, std::string& program)
{
    if (name.size() > 4 && name.ends_with(".exe"))
        name.resize(name.size() - 4);
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    program = std::move(name);
    return true;
}

UpdaterHooks SystemHooks(std::string const& installation)
{
    UpdaterHooks hooks;
    hooks.sleep = platform::SleepMilliseconds;
    hooks.mutexExists = MutexExists;
    hooks.box = ShowBox;
    hooks.notice = ShowNotice;
    hooks.start = [installation](FolderHandle const& folder, std::string const& name, StartKind kind,
                      std::vector<std::string> const& arguments, std::string& why) {
        std::string const program = installation + '/' + name;
        // Decided once, from the descriptors. Root starts by name in the held
        // folder, so that a further swap of the path changes neither whose
        // rights the program gets nor which file runs; a user's program lies
        // in a folder that only that user or root may change, where the file
        // looked at stays the one its path names.
        ProgramFile const file(folder, name);
        raiseguard::DropTarget runner;
        if (!file.IsOpen())
            why = "it is no regular file of the installation folder";
        bool const allowed = file.IsOpen() && file.Runner(kind, runner, why);
        if (geteuid() != 0) {
            if (!allowed)
                return false;
            raiseguard::RaiseguardClient const elevation;
            // A missing library only means "not elevated": start directly then.
            if (access(elevation.LibraryPath().c_str(), R_OK) != 0)
                return StartDirectly(program, arguments);
            return elevation.RunNonElevated(program, raiseguard::JoinParameters(arguments), installation);
        }
        if (s_beforeStart)
            s_beforeStart();
        if (!allowed)
            return false;
        if (raiseguard::StartDetachedIn(folder.Fd(), name, program, arguments, runner.uid == 0 ? nullptr : &runner))
            return true;
        why = errno == ETIMEDOUT ? "it did not report its start in time (was it stopped?), and it was ended"
                                 : std::string("starting it failed: ") + std::strerror(errno);
        return false;
    };
    return hooks;
}

void SetBeforeStartForTesting(std::function<void()> hook) { s_beforeStart = std::move(hook); }

Updater::Updater(std::vector<std::string> arguments, UpdaterPaths paths, FolderHandle installation, UpdaterHooks hooks)
    : m_arguments(std::move(arguments))
    , m_paths(std::move(paths))
    , m_installation(std::move(installation))
    , m_ownFile(m_paths.ownFile.empty() ? nullptr : std::fopen(m_paths.ownFile.c_str(), "rbe"))
    , m_hooks(std::move(hooks))
    , m_settings(ReadUpdateConfSettings(SettingsText(m_arguments)))
{
}

int Updater::Run()
{
    // The staging folder follows the current folder's path: in a folder above
    // installations, or in "/", it would hold every staging folder below it
    // (the lock folder too), all of which an uninstall would empty.
    if (!InInstallation()) {
        if (m_hooks.notice)
            m_hooks.notice("The folder " + PrintableName(m_paths.installation)
                + " is no installation: neither the updater, the main program nor the program to start lies in it. "
                  "Nothing was done.");
        return 1;
    }
    if (m_arguments.size() == 1 && m_arguments.front() == "uninstall") {
        RemoveShadowCopies();
        return 1;
    }
    while (UpdateStep()) { }
    return m_handedOver ? 0 : 1;
}

bool Updater::InInstallation() const
{
    auto const regular = [this](std::string const& name, struct stat& info) {
        return !name.empty() && m_installation.IsOpen()
            && fstatat(m_installation.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    };
    struct stat info { };
    // In a run that another user invoked, root's or another account's, the
    // program to start is that user's choice and does not make a folder of
    // the account's an installation (whose files the run would rename and
    // make executable); the updater itself, the very file that runs, or the
    // main program must lie there.
    if (uid_t invoker = 0; platform::InvokedByAnotherUser(invoker)) {
        struct stat own { };
        bool const updaterHere = m_ownFile && fstat(fileno(m_ownFile.get()), &own) == 0
            && regular(m_paths.ownName, info) && info.st_dev == own.st_dev && info.st_ino == own.st_ino;
        return updaterHere || regular(tools::kCasinoProgram, info);
    }
    std::string program;
    bool const named = ApplicationName(m_settings.restartApp, program);
    for (std::string const& name :
        { m_paths.ownName, std::string(tools::kCasinoProgram), named ? program : std::string() }) {
        if (regular(name, info))
            return true;
    }
    return false;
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
        // The shortcut folders are the running user's: root's are no business
        // of an installation that another user may write, whose log and
        // strings would name and rename them.
        if (MayKeepShortcuts())
            shortcuts::ShortcutMaintenance(FolderHandle(m_installation, "."), m_paths.shortcutFolders)
                .UpdateShortcuts();
        m_step = Step::RestartBox;
        return true;
    case Step::RestartBox:
        if (m_settings.restart) {
            Information(kRestartText);
            StartProgram(m_arguments);
            m_step = Step::Done;
        } else {
            m_step = Step::StartApplication;
        }
        if (m_settings.message)
            Information(*m_settings.message);
        return true;
    case Step::StartApplication:
        StartProgram(ArgumentsBeforeUpdateConf(m_arguments));
        m_step = Step::Done;
        return true;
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

bool Updater::MayKeepShortcuts() const { return geteuid() != 0 || OnlyRootMayChange(m_installation); }

void Updater::StartProgram(std::vector<std::string> const& arguments)
{
    std::string name;
    if (!ApplicationName(m_settings.restartApp, name)) {
        NotStarted(m_settings.restartApp, "it is no file name of the installation folder");
        return;
    }
    MakeStartable(m_installation, name);
    Start(name, StartKind::Program, arguments);
}

bool Updater::Start(std::string const& name, StartKind kind, std::vector<std::string> const& arguments)
{
    std::string why;
    if (m_hooks.start(m_installation, name, kind, arguments, why))
        return true;
    NotStarted(name, why.empty() ? "starting it failed" : why);
    return false;
}

void Updater::NotStarted(std::string const& name, std::string const& why)
{
    if (m_hooks.notice)
        m_hooks.notice("The program " + PrintableName(name) + " was not started: " + why + ".");
}

bool Updater::ReplaceFiles()
{
    if (!m_paths.staging.empty()) {
        FolderChain staging = OpenStaging();
        if (staging.IsOpen() && m_installation.IsOpen()) {
            if (geteuid() == 0 && !OnlyRootMayChange(m_installation)) {
                // Root's staging folder holds root's files: they must not land
                // where another user may reach them.
                if (m_hooks.notice)
                    m_hooks.notice("The staged files in " + PrintableName(m_paths.staging)
                        + " were not brought in: root brings files only into an installation folder that nobody "
                          "else may change.");
            } else {
                // The copy finishes the update; this run must not replace its own file first.
                std::string const ownName = m_paths.ownName == tools::kUpdaterBackupProgram ? "" : m_paths.ownName;
                if (MoveBackStagedFiles(staging.Last(), m_installation, ownName, geteuid())
                        == MoveBackResult::OwnNameStaged
                    && HandOver())
                    return false;
                // What could not be moved stays for the next run rather than being lost.
                RemoveEmptyStaging(staging);
            }
        }
    }
    if (!m_installation.IsOpen())
        return true;
    for (char const* folder : { ".", "gfx", "sfx", "xrs" }) {
        PendingReplacement const result = ReplacePendingFiles(m_installation, folder, geteuid());
        for (auto const& target : result.failed)
            m_hooks.box("Update error", "Unable to update file " + PrintableName(target) + " (Is file readonly?)");
        // Said once: a folder full of planted names must not bring a box each.
        if (result.refused > 0)
            m_hooks.box("Update error",
                "Unable to update " + std::to_string(result.refused) + (result.refused == 1 ? " file" : " files")
                    + " in " + PrintableName(std::string(folder) == "." ? m_paths.installation : folder)
                    + ": root replaces files only in a folder that nobody else may change.");
    }
    return true;
}

bool Updater::HandOver()
{
    if (!CopyProgram(m_ownFile.get(), m_installation, tools::kUpdaterBackupProgram))
        return false;
    Start(tools::kUpdaterBackupProgram, StartKind::UpdaterCopy, m_arguments);
    m_handedOver = true;
    return true;
}

void Updater::RemoveShadowCopies()
{
    if (m_paths.staging.empty())
        return;
    FolderChain staging = OpenStaging();
    if (!staging.IsOpen())
        return;
    DeleteTreeContents(staging.Last());
    RemoveEmptyStaging(staging);
}

FolderChain Updater::OpenStaging() const
{
    // A root run's staging folder is root's own, and nothing on its way may
    // be another user's to change: what root moves or deletes there is root's.
    return FolderChain(m_paths.staging, geteuid() == 0 ? FolderChain::Trust::RootOnly : FolderChain::Trust::UsersOwn);
}

void Updater::RemoveEmptyStaging(FolderChain& staging) const
{
    // The staging folder, then its parents while they are empty, up to the data root.
    if (m_paths.staging.starts_with(m_paths.stagingRoot) && !m_paths.stagingRoot.empty())
        staging.RemoveEmptyDownTo(PathDepth(m_paths.stagingRoot));
}

void Updater::Information(std::string const& text)
{
    if (!m_settings.silent)
        m_hooks.box("Information", text);
}

} // namespace patchrunner
