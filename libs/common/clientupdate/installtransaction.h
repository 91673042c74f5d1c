#pragma once

#include "common/clientupdate/installjournal.h"

#include <string>
#include <vector>

// Puts a set of verified new files in place so that a crash or a failure at
// any moment leaves every file wholly old or wholly new.
//
// Files are unpacked into the staging folder below the installation's write
// root (where the file layer writes relative names) and added here with
// their target names. Commit then flushes the file system once, writes the
// journal (atomically), hard-links each existing target into the backup
// folder, renames each staged file over its target, flushes the folders and
// deletes the journal: that deletion is the commit point. A failure before
// it rolls back (backups renamed over, new files removed); Recover does the
// same for a journal a crashed process left. Every path stays inside the
// write root: names with "..", absolute names and links that lead out are
// refused. Failures log one line to "clientupdate.installtransaction".
class CInstallTransaction {
public:
    // Test hooks: where a child process kills itself, and which rename fails.
    enum class CrashPoint { None, AfterStaging, AfterJournal, AfterFirstRename, AfterCommit };
    static void SetCrashPointForTesting(CrashPoint point);
    static void SetFailingRenameForTesting(int index);

    // `root` is the write root, absolute (see WriteRoot).
    explicit CInstallTransaction(std::string root);
    ~CInstallTransaction();
    CInstallTransaction(CInstallTransaction const&) = delete;
    CInstallTransaction& operator=(CInstallTransaction const&) = delete;

    // Where relative names of the installation are written: the relocation
    // folder while relocation is on, else the current folder; absolute.
    [[nodiscard]] static bool WriteRoot(std::string& root);

    // Rolls back a journal left behind and removes stale staging and
    // backups. True when nothing was left or all of it was undone.
    static bool Recover(std::string const& root);

    // Makes an empty staging folder; false when it cannot.
    bool Begin();
    // The staging folder, absolute.
    [[nodiscard]] std::string StagingFolder() const { return m_root + "/" + CInstallJournal::kStagingFolder; }
    // True when `target` (a relative name of the installation) may be
    // installed: it resolves inside the write root and outside "download/".
    [[nodiscard]] bool IsInstallableTarget(std::string const& target) const;
    // Adds the staged file `staged` (below the staging folder) for `target`;
    // a later add of the same target replaces the earlier one.
    bool Add(std::string const& staged, std::string const& target);
    [[nodiscard]] size_t Count() const { return m_journal.entries.size(); }

    // True once every file is in place (past the commit point); false after
    // a rollback.
    bool Commit();
    // Before the commit point: removes the staging folder and forgets the
    // files. Also what the destructor does for an uncommitted transaction.
    void Abandon();

private:
    // `name` (installable) below the root as the file layer finds it, when
    // no link on its way leads out of the root. A pass checks each target
    // before unpacking it and again when adding it: the root is followed
    // once per transaction, and the last name found is remembered.
    bool Locate(std::string const& name, std::string& path) const;
    static bool RollBack(std::string const& root, CInstallJournal const& journal);
    static void RemoveWorkFolders(std::string const& root);
    [[nodiscard]] std::string At(std::string const& relative) const { return m_root + "/" + relative; }

    std::string m_root;
    CInstallJournal m_journal;
    bool m_begun { false };
    bool m_committed { false };
    // Caches of Locate.
    mutable std::string m_followedRoot;
    mutable std::string m_locatedName;
    mutable std::string m_locatedPath;
};
