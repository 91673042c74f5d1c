/*
 * Checks the install journal as text and as the input of recovery. The first test writes and
 * parses entries and feeds the parser damaged lines. The others build by hand the folder that an
 * interrupted install would leave and then call CInstallTransaction::Recover or run a transaction
 * on it. Recovery acts on paths read from a file, so much of the checking is about refusing paths
 * or links that lead out of the installation.
 */
#include "common/clientupdate/installjournal.h"
#include "common/clientupdate/installtransaction.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/scratchfolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(InstallJournal, ReadsWhatItWritesAndRefusesEveryPathOutsideItsFolders)
{
    CInstallJournal journal;
    // The fields are: whether the target existed before, the target, its staged file and its
    // backup. The first one picks the way back: true means put the backup in place, false means
    // delete the target.
    journal.entries.push_back({ true, "bin/app.exe", "download/staging/bin/app.exe", "download/backup/0" });
    journal.entries.push_back({ false, "new.dll", "download/staging/new.dll", "download/backup/1" });
    std::string const text = journal.Serialize();
    CInstallJournal read;
    ASSERT_TRUE(read.Parse(text.data(), text.size()));
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_TRUE(read.entries[0].existed);
    EXPECT_EQ(read.entries[1].target, "new.dll");

    std::string const header = "INSTALL-JOURNAL 1\n";
    // The lines break different rules. "Download/" shows that the work folder is protected as a
    // target whatever its case. "download/backupx" would pass a plain prefix test. The last line
    // is complete but for its newline, as a write cut short would leave it.
    char const* const bad[] = {
        "1\t../x\tdownload/staging/x\tdownload/backup/0\n",
        "1\t/etc/passwd\tdownload/staging/x\tdownload/backup/0\n",
        "1\ta//b\tdownload/staging/x\tdownload/backup/0\n",
        "1\tDownload/install.journal\tdownload/staging/x\tdownload/backup/0\n",
        "1\tx\tdownload/staging/../../y\tdownload/backup/0\n",
        "1\tx\tother/y\tdownload/backup/0\n",
        "1\tx\tdownload/staging/y\tdownload/backupx\n",
        "1\tx\tdownload/staging/y\n",
        "2\tx\tdownload/staging/y\tdownload/backup/0\n",
        "1\tC:\\x\tdownload/staging/y\tdownload/backup/0\n",
        "1\tx\tdownload/staging/y\tdownload/backup/0",
    };
    ox::log::CaptureSink sink;
    for (char const* line : bad) {
        std::string const bytes = header + line;
        EXPECT_FALSE(read.Parse(bytes.data(), bytes.size())) << line;
        // Before the first bad line this object still holds the two good entries, so a failed
        // Parse must also clear what was read earlier.
        EXPECT_TRUE(read.entries.empty());
    }
    // 18 is the exact length of the text with its newline, so it is the number in the header that
    // gets refused, not a short read.
    EXPECT_FALSE(read.Parse("INSTALL-JOURNAL 2\n", 18));
}

TEST(InstallJournal, RecoveryUndoesAnUnfinishedInstallAndIgnoresAForeignJournal)
{
    ScratchFolder root;
    auto const put = [&](std::string const& name, std::string const& bytes) {
        fs::create_directories(fs::path(root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << bytes;
    };
    // The state after both files were put in place but before the install was finished: old.dll
    // has its new content with the old one in backup/0, and added.dll is new. There is no
    // backup/1, as added.dll had nothing to back up.
    put("old.dll", "new content");
    put("download/backup/0", "old content");
    put("added.dll", "added");
    put("download/staging/x", "staged");
    put("download/install.journal",
        "INSTALL-JOURNAL 1\n1\told.dll\tdownload/staging/old.dll\tdownload/backup/0\n"
        "0\tadded.dll\tdownload/staging/added.dll\tdownload/backup/1\n");
    EXPECT_TRUE(CInstallTransaction::Recover(root.Path()));
    EXPECT_EQ(ScratchFolder::Read(root / "old.dll"), "old content");
    EXPECT_FALSE(fs::exists(root / "added.dll"));
    EXPECT_FALSE(fs::exists(root / "download/install.journal"));
    EXPECT_FALSE(fs::exists(root / "download/staging"));
    EXPECT_FALSE(fs::exists(root / "download/backup"));

    // A journal that names a way out through a link touches nothing.
    ScratchFolder outside;
    std::ofstream(outside / "keep.txt") << "keep";
    fs::create_directory_symlink(outside.Path(), root / "out");
    put("download/backup/0", "evil");
    // The two entries try both ways of undoing on the same outside file: the first would overwrite
    // keep.txt with "evil", the second would delete it. The paths look harmless as text, so only a
    // look at the real folders can catch the link.
    put("download/install.journal",
        "INSTALL-JOURNAL 1\n1\tout/keep.txt\tdownload/staging/k\tdownload/backup/0\n"
        "0\tout/keep.txt\tdownload/staging/k\tdownload/backup/1\n");
    ox::log::CaptureSink sink;
    CInstallTransaction::Recover(root.Path());
    EXPECT_EQ(ScratchFolder::Read(outside / "keep.txt"), "keep");
    EXPECT_TRUE(sink.Contains("Path leaves the installation"));
    // An unreadable journal gives false but is removed, so it does not get in the way of later
    // runs. The journal further down can be read but not carried out, and that one is kept.
    put("download/install.journal", "garbage");
    EXPECT_FALSE(CInstallTransaction::Recover(root.Path()));
    EXPECT_FALSE(fs::exists(root / "download/install.journal"));

    // An old file that cannot be put back keeps its backup and the journal
    // for the next recovery, and the log says where.
    put("download/backup/0", "old content");
    // A folder with a file in it stands at the target path, so the backup cannot be moved there.
    // Deleting the backup now would lose the only copy of the old content.
    put("blocked.dll/inside", "a folder took the file's place");
    put("download/install.journal", "INSTALL-JOURNAL 1\n1\tblocked.dll\tdownload/staging/b\tdownload/backup/0\n");
    EXPECT_FALSE(CInstallTransaction::Recover(root.Path()));
    EXPECT_EQ(ScratchFolder::Read(root / "download/backup/0"), "old content");
    EXPECT_TRUE(fs::exists(root / "download/install.journal"));
    EXPECT_TRUE(sink.Contains("CInstallTransaction::RollBack: Backups kept in " + root.Path() + "/download/backup"));
}

// A work folder that is a link ("download" or one below it pointing
// elsewhere) is refused: clean-up, journal and backups never go through it.
TEST(InstallJournal, WorkFoldersReachedThroughALinkAreRefused)
{
    for (char const* linked : { "download", "download/staging", "download/backup" }) {
        ScratchFolder root;
        ScratchFolder outside;
        // The outside folder has its own staging and backup, so with "download" as the link both
        // work folders would be found through it and could be emptied by mistake.
        fs::create_directories(outside / "staging");
        fs::create_directories(outside / "backup");
        std::ofstream(outside / "staging/precious") << "keep";
        std::ofstream(outside / "backup/precious") << "keep";
        std::ofstream(outside / "precious") << "keep";
        fs::create_directories(fs::path(root / linked).parent_path());
        fs::create_directory_symlink(outside.Path(), root / linked);
        ox::log::CaptureSink sink;
        EXPECT_FALSE(CInstallTransaction::Recover(root.Path())) << linked;
        {
            // The inner scope makes the destructor run before the checks, so a clean-up done there
            // would be noticed too. Commit and Abandon are called after the failed Begin because
            // neither may touch the linked folder.
            CInstallTransaction transaction(root.Path());
            EXPECT_FALSE(transaction.Begin()) << linked;
            EXPECT_FALSE(transaction.Commit()) << linked;
            transaction.Abandon();
        }
        EXPECT_TRUE(sink.Contains("is a link: refused")) << linked;
        for (char const* kept : { "staging/precious", "backup/precious", "precious" })
            EXPECT_EQ(ScratchFolder::Read(outside / kept), "keep") << linked << " " << kept;
        // With "download" linked to the outside folder, this is where a journal written through
        // the link would land.
        EXPECT_FALSE(fs::exists(outside / "install.journal")) << linked;
    }
}
