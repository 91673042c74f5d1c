/*
 * Swaps a set of installed files as one unit, with a journal on disk deciding which way an
 * interrupted swap is resolved. Begin empties the work folders, Add collects checked entries in
 * m_journal, and Commit fills in their backup names, writes the journal and does the renames.
 * RollBack undoes a list of entries, whether it comes from a failed Commit in memory or from
 * Recover, which parses it from disk. Recover has to run before Begin on the same root, because
 * Begin clears the backups without looking for a journal.
 */
#include "common/clientupdate/installtransaction.h"

#include "groundwork/archive/extractpath.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/file/folder.h"
#include "groundwork/log/log.h"
#include "platform/file/atomicreplace.h"
#include "platform/file/filesystem.h"
#include "platform/file/nativefile.h"
#include "platform/file/path.h"
#include "platform/system/errortext.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

ox::log::Log const log("clientupdate.installtransaction");

// Both hooks are shared by all transactions in the process. The rename count starts at 0, so -1
// matches no rename.
std::atomic<CInstallTransaction::CrashPoint> s_crashPoint { CInstallTransaction::CrashPoint::None };
std::atomic<int> s_failingRename { -1 };

// SIGKILL cannot be caught, so no destructor or exit handler tidies up and the disk stays as a
// real crash would leave it.
void CrashIfAskedAt(CInstallTransaction::CrashPoint point)
{
    if (point == s_crashPoint.load())
        std::raise(SIGKILL);
}

// Examples: "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string ParentOf(std::string const& path)
{
    size_t const slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Links are not followed, so a dangling link counts as an entry. A failed lookup reads as missing.
bool EntryExists(std::string const& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool ReadJournal(std::string const& path, std::string& bytes)
{
    platform::NativeFile file;
    uint64_t size = 0;
    if (!file.Open(path, true, false, platform::NativeFile::Disposition::OpenExisting, false) || !file.GetSize(size))
        return false;
    // Checked before the resize, so an oversized file costs no memory; the limit also keeps the
    // casts to 32 bits below lossless.
    if (size > CInstallJournal::kMaxSize)
        return false;
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    // A read may return less than was asked for, hence the loop. Getting 0 bytes before the end
    // means the file became shorter, and the journal counts as unreadable.
    while (done < bytes.size()) {
        uint32_t got = 0;
        if (!file.Read(bytes.data() + done, static_cast<uint32_t>(bytes.size() - done), got) || got == 0)
            return false;
        done += got;
    }
    return true;
}

// The absolute path of `name` below `root`, with existing folders found
// without regard to case, as the file layer finds them; false when the name
// or a link on its way leads out of the root.
bool Inside(std::string const& root, std::string const& name, std::string& path)
{
    std::string joined;
    if (!MakeExtractPath(root.c_str(), name, joined))
        return false;
    path = platform::ResolvePath(joined);
    return true;
}

// The path with links and "." or ".." followed, for paths the file layer
// has resolved already (existing names in their letter case on disk).
std::string FollowedResolved(std::string const& resolved)
{
    // weakly_canonical follows the part of the path that exists and appends the rest, so a target
    // that is not installed yet can be checked too. An error gives an empty string, which IsBelow
    // refuses.
    std::error_code error;
    fs::path const canonical = fs::weakly_canonical(fs::path(resolved), error);
    return error ? std::string() : canonical.lexically_normal().string();
}

bool IsBelow(std::string const& root, std::string const& path)
{
    if (root.empty() || path.empty())
        return false;
    // Compares whole components, not characters: "/inst2/a" relative to "/inst" is "../inst2/a"
    // and is refused. The root itself gives "." and is refused as well.
    fs::path const relative = fs::path(path).lexically_relative(root);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// Whether no component of `name` below `root` is a link; missing ones are
// fine. The root is the caller's and may be reached through links.
bool NoLinkBelow(std::string const& root, std::string const& name)
{
    std::string path = root;
    size_t start = 0;
    while (start <= name.size()) {
        // For the last component find returns npos, and min turns that into the end of the name.
        size_t const end = std::min(name.find('/', start), name.size());
        // Appended in place: g++ 12 at -O3 takes "/" + a temporary for an overlapping copy.
        path += '/';
        path.append(name, start, end - start);
        std::error_code error;
        auto const status = fs::symlink_status(path, error);
        // Nothing can exist below a missing component, so the walk may stop here. A dangling link
        // still counts as existing and reaches the link test.
        if (!fs::exists(status))
            return true;
        if (fs::is_symlink(status))
            return false;
        start = end + 1;
    }
    return true;
}

// The work folders hold the journal, the staged files and the backups, and
// are deleted whole: through a planted link ("download" pointing elsewhere)
// that would write and delete outside the installation.
bool WorkFoldersAreReal(std::string const& root)
{
    if (NoLinkBelow(root, CInstallJournal::kStagingFolder) && NoLinkBelow(root, CInstallJournal::kBackupFolder)
        && NoLinkBelow(root, CInstallJournal::kFileName))
        return true;
    return log.Error("CInstallTransaction: A work folder below %s is a link: refused", root.c_str());
}

} // namespace

void CInstallTransaction::SetCrashPointForTesting(CrashPoint point) { s_crashPoint = point; }

void CInstallTransaction::SetFailingRenameForTesting(int index) { s_failingRename = index; }

CInstallTransaction::CInstallTransaction(std::string root)
    : m_root(std::move(root))
{
}

CInstallTransaction::~CInstallTransaction()
{
    if (m_begun && !m_committed)
        Abandon();
}

bool CInstallTransaction::WriteRoot(std::string& root)
{
    std::string download;
    if (!xWritePath("download", download))
        return false;
    std::error_code error;
    fs::path const absolute = fs::absolute(fs::path(download), error).lexically_normal();
    if (error)
        return log.Error("CInstallTransaction::WriteRoot: No absolute path for %s", download.c_str());
    // The root is the parent of where "download" would be written: "/inst/download" gives "/inst".
    // Normalising first keeps "." and ".." out of that step.
    root = absolute.parent_path().string();
    return true;
}

// Leaves the journal file alone; callers that want it gone remove it themselves. Errors from the
// deletion are ignored, and a later Begin or Recover tries again.
void CInstallTransaction::RemoveWorkFolders(std::string const& root)
{
    if (!WorkFoldersAreReal(root))
        return;
    std::error_code error;
    // remove_all follows no link below the name, and none is on the way to it.
    fs::remove_all(root + "/" + CInstallJournal::kStagingFolder, error);
    fs::remove_all(root + "/" + CInstallJournal::kBackupFolder, error);
}

// Undoes the entries from last to first and carries on after a failure, so one stuck file does not
// keep the others from being restored. It works from any point of Commit: an entry whose backup is
// missing is skipped, and a new file that never arrived needs no removal.
bool CInstallTransaction::RollBack(std::string const& root, CInstallJournal const& journal)
{
    bool ok = true;
    std::set<std::string> folders;
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
        std::string target;
        std::string backup;
        // Names are resolved again here, since a journal from disk may be older than the folders
        // and links it now meets.
        if (!Inside(root, entry->target, target) || !Inside(root, entry->backup, backup)) {
            ok = log.Error("CInstallTransaction::RollBack: Path leaves the installation: %s", entry->target.c_str());
            continue;
        }
        if (entry->existed) {
            // The backup is a second name of the old file: renaming it over
            // the target restores the old file whether or not the new one
            // had been put there.
            if (EntryExists(backup) && !platform::RenameOver(backup, target))
                ok = log.Error("CInstallTransaction::RollBack: Unable to restore %s: %s", target.c_str(),
                    platform::ErrorDescription(errno).c_str());
        } else {
            // The target did not exist before the install, so a regular file there is taken as the
            // new one. A folder or a link under that name is left as it is.
            std::error_code error;
            auto const status = fs::symlink_status(target, error);
            if (fs::is_regular_file(status) && !platform::RemoveFile(target))
                ok = log.Error("CInstallTransaction::RollBack: Unable to remove %s: %s", target.c_str(),
                    platform::ErrorDescription(errno).c_str());
        }
        folders.insert(ParentOf(target));
    }
    // The restored names have to reach the disk before the journal goes; otherwise a power cut
    // could lose them with nothing left to repeat the rollback from.
    for (auto const& folder : folders)
        platform::SyncFolder(folder);
    std::string const journalPath = root + "/" + CInstallJournal::kFileName;
    if (ok) {
        // The journal goes before the work folders. A crash in between leaves only stale folders,
        // which the next Recover clears.
        if (EntryExists(journalPath)) {
            platform::RemoveFile(journalPath);
            platform::SyncFolder(ParentOf(journalPath));
        }
        RemoveWorkFolders(root);
        return true;
    }
    // The backups are the only copies of the old files that could not be
    // put back: they stay with the journal for the next start's recovery.
    std::error_code error;
    fs::remove_all(root + "/" + CInstallJournal::kStagingFolder, error);
    return log.Error(
        "CInstallTransaction::RollBack: Backups kept in %s/%s", root.c_str(), CInstallJournal::kBackupFolder);
}

// An unreadable journal gives false even though the leftovers are cleared, because nothing was
// rolled back.
bool CInstallTransaction::Recover(std::string const& root)
{
    if (!WorkFoldersAreReal(root))
        return false;
    std::string const journalPath = root + "/" + CInstallJournal::kFileName;
    if (!EntryExists(journalPath)) {
        RemoveWorkFolders(root);
        return true;
    }
    log.Warning("CInstallTransaction::Recover: Rolling back an install that did not finish: %s", journalPath.c_str());
    std::string bytes;
    CInstallJournal journal;
    if (!ReadJournal(journalPath, bytes) || !journal.Parse(bytes.data(), bytes.size())) {
        // Only this code writes the journal, in one step; one it cannot read
        // came from elsewhere and names nothing it may touch.
        platform::RemoveFile(journalPath);
        RemoveWorkFolders(root);
        return log.Error("CInstallTransaction::Recover: Unreadable journal removed: %s", journalPath.c_str());
    }
    return RollBack(root, journal);
}

bool CInstallTransaction::Begin()
{
    if (!WorkFoldersAreReal(m_root))
        return false;
    RemoveWorkFolders(m_root);
    m_journal.entries.clear();
    std::error_code error;
    fs::create_directories(StagingFolder(), error);
    if (error)
        return log.Error(
            "CInstallTransaction::Begin: Unable to create %s: %s", StagingFolder().c_str(), error.message().c_str());
    // Set only once the staging folder exists, so after a failed first Begin, Commit refuses to
    // run. Clearing m_committed lets one object run a further transaction.
    m_begun = true;
    m_committed = false;
    return true;
}

// Const, yet it writes the caches, so calls on one object from several threads need a lock
// outside. It also needs a root that is not empty, because of m_root.back().
bool CInstallTransaction::Locate(std::string const& name, std::string& path) const
{
    // Only names that passed are remembered, so a hit needs no new check; a refused name is worked
    // out again each time.
    if (!m_locatedName.empty() && name == m_locatedName) {
        path = m_locatedPath;
        return true;
    }
    // If the root cannot be followed this stays empty, IsBelow refuses every name, and the next
    // call tries again.
    if (m_followedRoot.empty())
        m_followedRoot = FollowedResolved(platform::ResolvePath(m_root));
    std::string const joined = m_root.back() == '/' ? m_root + name : m_root + "/" + name;
    std::string resolved = platform::ResolvePath(joined);
    if (!IsBelow(m_followedRoot, FollowedResolved(resolved)))
        return false;
    m_locatedName = name;
    m_locatedPath = resolved;
    path = std::move(resolved);
    return true;
}

bool CInstallTransaction::IsInstallableTarget(std::string const& target) const
{
    std::string const name = platform::NormalisePath(target);
    std::string path;
    return CInstallJournal::IsInstallable(name) && Locate(name, path);
}

bool CInstallTransaction::Add(std::string const& staged, std::string const& target)
{
    std::string const name = platform::NormalisePath(target);
    std::string path;
    if (!CInstallJournal::IsInstallable(name) || !Locate(name, path))
        return log.Error("CInstallTransaction::Add: Target leaves the installation: %s", target.c_str());
    std::string const prefix = StagingFolder() + "/";
    std::string const stagedName = platform::NormalisePath(staged);
    if (stagedName.compare(0, prefix.size(), prefix) != 0
        || !CInstallJournal::IsSafeName(stagedName.substr(prefix.size())))
        return log.Error("CInstallTransaction::Add: Staged file is not in the staging folder: %s", staged.c_str());
    // The journal keeps the name as found on disk, relative to the root.
    std::string const relative = fs::path(path).lexically_relative(m_root).generic_string();
    // Checked a second time because resolving may have changed the name, and this form is the one
    // that goes into the journal.
    if (!CInstallJournal::IsInstallable(relative))
        return log.Error("CInstallTransaction::Add: Target leaves the installation: %s", target.c_str());
    CInstallJournal::Entry entry;
    entry.target = relative;
    // Cuts off the root and its slash: with "/inst" (5 characters), "/inst/download/staging/a"
    // becomes "download/staging/a". The existed flag and the backup name stay unset until Commit.
    entry.staged = stagedName.substr(m_root.size() + 1);
    // Compared after resolving, so two spellings that lead to the same name on disk share one
    // entry and the last staged file wins.
    for (auto& existing : m_journal.entries)
        if (existing.target == entry.target) {
            existing = entry;
            return true;
        }
    m_journal.entries.push_back(std::move(entry));
    return true;
}

bool CInstallTransaction::Commit()
{
    if (!m_begun)
        return log.Error("CInstallTransaction::Commit: Nothing was begun");
    CrashIfAskedAt(CrashPoint::AfterStaging);
    if (!WorkFoldersAreReal(m_root))
        return false;
    // One flush of the file system puts every staged byte on the disk.
    if (!platform::SyncFileSystem(StagingFolder()))
        return log.Error("CInstallTransaction::Commit: Unable to flush %s: %s", StagingFolder().c_str(),
            platform::ErrorDescription(errno).c_str());
    std::error_code error;
    fs::create_directories(At(CInstallJournal::kBackupFolder), error);
    if (error)
        return log.Error(
            "CInstallTransaction::Commit: Unable to create the backup folder: %s", error.message().c_str());
    size_t index = 0;
    for (auto& entry : m_journal.entries) {
        // Backups are numbered by position, so equal file names from different folders cannot
        // collide: the third entry gets "download/backup/2".
        entry.backup = std::string(CInstallJournal::kBackupFolder) + "/" + std::to_string(index++);
        // Has to be noted before any rename, since afterwards a new file would look like an old
        // one and RollBack would not remove it.
        entry.existed = fs::is_regular_file(fs::symlink_status(At(entry.target), error));
    }
    // The journal must be complete before the first target changes, as it is all that Recover has
    // to go by.
    std::string const text = m_journal.Serialize();
    if (!platform::ReplaceFileAtomically(At(CInstallJournal::kFileName), text.data(), text.size())) {
        log.Error(
            "CInstallTransaction::Commit: Unable to write the journal: %s", platform::ErrorDescription(errno).c_str());
        RollBack(m_root, m_journal);
        return false;
    }
    CrashIfAskedAt(CrashPoint::AfterJournal);

    // Every backup is linked before the first rename, so a failure in this loop finds all targets
    // still untouched. A link copies no data and keeps the old content reachable once its target
    // name is taken over.
    for (auto const& entry : m_journal.entries) {
        if (entry.existed && !platform::CreateHardLink(At(entry.target), At(entry.backup))) {
            log.Error("CInstallTransaction::Commit: Unable to keep %s: %s", entry.target.c_str(),
                platform::ErrorDescription(errno).c_str());
            RollBack(m_root, m_journal);
            return false;
        }
    }
    // Flushed before the renames; otherwise a power cut could keep a rename but lose the only
    // remaining name of the old file.
    platform::SyncFolder(At(CInstallJournal::kBackupFolder));

    std::set<std::string> folders;
    int renamed = 0;
    for (auto const& entry : m_journal.entries) {
        std::string const target = At(entry.target);
        // Counts finished renames from 0: an index of 2 lets two files through and fails the
        // third. The EIO set below gives the log line an error to describe.
        bool const failHere = renamed == s_failingRename.load();
        if (failHere)
            errno = EIO;
        if (failHere || !xCreateDirsForFile(target) || !platform::RenameOver(At(entry.staged), target)) {
            log.Error("CInstallTransaction::Commit: Unable to put %s in place: %s", entry.target.c_str(),
                platform::ErrorDescription(errno).c_str());
            RollBack(m_root, m_journal);
            return false;
        }
        folders.insert(ParentOf(target));
        if (++renamed == 1)
            CrashIfAskedAt(CrashPoint::AfterFirstRename);
    }
    // The new names must be on disk before the journal is deleted, because after that nothing can
    // repair a lost rename. The set flushes a folder once however many files went into it.
    for (auto const& folder : folders)
        platform::SyncFolder(folder);

    // The commit point: without the journal nothing is rolled back.
    if (!platform::RemoveFile(At(CInstallJournal::kFileName))) {
        log.Error(
            "CInstallTransaction::Commit: Unable to remove the journal: %s", platform::ErrorDescription(errno).c_str());
        RollBack(m_root, m_journal);
        return false;
    }
    // Makes the deletion last before the backups are removed. If a power cut brought the journal
    // back with the backups gone, Recover would delete the added files but could not restore the
    // replaced ones.
    platform::SyncFolder(At("download"));
    // From here on the destructor no longer calls Abandon.
    m_committed = true;
    CrashIfAskedAt(CrashPoint::AfterCommit);
    RemoveWorkFolders(m_root);
    return true;
}

// Touches no target. With m_begun cleared, Commit refuses until Begin has run again.
void CInstallTransaction::Abandon()
{
    RemoveWorkFolders(m_root);
    m_journal.entries.clear();
    m_begun = false;
}
