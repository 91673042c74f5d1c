/*
 * Runs the built stagehand program in a scratch folder and checks its exit code, its output and
 * the files it leaves; a few tests call its functions directly. Its commands write a placeholder
 * of asterisks, copy a campaign identifier out of a program's ELF section, print a data folder and
 * delete listed files. Many refusals still end with exit code 0 and give their reason only with
 * STAGEHAND_DEBUG=1, so the tests look at the files or switch the reports on. Tests of a stamped
 * identifier first copy the sample program and stamp the copy, then extract from it.
 */
#include "tools/stagehand/stagehand.h"

#include "platform/system/userfolders.h"
#include "tools/stagehand/elfsection.h"
#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace stagehand {
namespace {

    using toolstesting::Exists;
    using toolstesting::ReadFile;
    using toolstesting::WriteFile;

    class StagehandTest : public ::testing::Test {
    protected:
        // The program starts with the scratch folder as its current folder, so relative names in
        // the arguments land there. `extra` holds environment settings as NAME=value; tests that
        // compare reports set `withErrors` as well.
        toolstesting::Result Stagehand(std::vector<std::string> const& arguments,
            std::vector<std::string> const& extra = {}, bool withErrors = false)
        {
            return toolstesting::Run(toolstesting::Built("stagehand"), arguments, m_scratch.Path(), extra, withErrors);
        }

        // Puts `identifier` into the campaign section of `program`, as the
        // download's build does.
        bool StampCampaign(std::string const& program, std::string const& identifier)
        {
            // The section holds 1000 bytes as built, and the new content keeps that size:
            // "SUMMER2027" takes 10 bytes and 990 zero bytes follow, which end the identifier for
            // a reader. objcopy rewrites `program` in place, so callers pass a copy. The slot file
            // stays behind, and one test uses it as a file that is not ELF.
            std::string slot = identifier;
            slot.resize(1000, '\0');
            WriteFile(m_scratch / "slot", slot);
            return toolstesting::Run("/usr/bin/objcopy",
                       { "--update-section", ".campaign=" + (m_scratch / "slot"), program }, m_scratch.Path())
                       .exitCode
                == 0;
        }

        ScratchFolder m_scratch;
    };

    TEST_F(StagehandTest, CreateCampLimitsTheCount)
    {
        EXPECT_EQ(Stagehand({ "createcamp", "camp1000", "1000" }).exitCode, 0);
        EXPECT_EQ(ReadFile(m_scratch / "camp1000"), std::string(1000, '*'));
        // A count that is no number is taken as 0 and gives an empty file, unlike a number out of
        // range, which gives no file.
        EXPECT_EQ(Stagehand({ "createcamp", "camp0", "none" }).exitCode, 0);
        EXPECT_EQ(ReadFile(m_scratch / "camp0"), "");
        // The values lie just above the limit, below zero, and beyond 64 bits, where a conversion
        // that wraps around might land in the permitted range. An exit status keeps eight bits, so
        // -1 would also be seen as 255.
        for (char const* count : { "1001", "-1", "99999999999999999999" }) {
            EXPECT_EQ(Stagehand({ "createcamp", "bad", count }).exitCode, 255) << count;
            EXPECT_FALSE(Exists(m_scratch / "bad")) << count;
        }
    }

    // Run as root in a folder that a user may write, the tool writes its file
    // anew at the name: a link there is not written through, and a FIFO does
    // not hold it.
    TEST_F(StagehandTest, WritesNeitherThroughALinkNorIntoAFifoAtItsFilesName)
    {
        std::string const outside = m_scratch / "outside";
        WriteFile(outside, "kept");
        ASSERT_EQ(symlink(outside.c_str(), (m_scratch / "linked").c_str()), 0);
        ASSERT_EQ(mkfifo((m_scratch / "fifo").c_str(), 0666), 0);
        // An exit code of 0 for "fifo" also shows that the run came to an end, as no reader ever
        // opens the FIFO.
        for (char const* name : { "linked", "fifo" }) {
            EXPECT_EQ(Stagehand({ "createcamp", name, "5" }).exitCode, 0) << name;
        }
        EXPECT_EQ(ReadFile(outside), "kept");
        // The old content is longer than the new one: writing over it without cutting it off would
        // leave "*****r than five".
        WriteFile(m_scratch / "camp", "longer than five");
        EXPECT_EQ(Stagehand({ "createcamp", "camp", "5" }).exitCode, 0);
        EXPECT_EQ(ReadFile(m_scratch / "camp"), "*****");
    }

    TEST_F(StagehandTest, ExtCampReadsTheProgramsCampaignSection)
    {
        std::string const program = m_scratch / "setupdesk";
        // Stamping rewrites the program file, so the test works on a copy and the built one keeps
        // its asterisks for other tests.
        ASSERT_TRUE(m_scratch.CopyIn(toolstesting::Built("tools_campaignprogram"), "setupdesk"));

        // As built: asterisks, no campaign, no file.
        EXPECT_EQ(Stagehand({ "extcamp", program, "campaign.txt" }).exitCode, 0);
        EXPECT_FALSE(Exists(m_scratch / "campaign.txt"));

        ASSERT_TRUE(StampCampaign(program, "SUMMER2027"));
        EXPECT_EQ(Stagehand({ "extcamp", program, "campaign.txt" }).exitCode, 0);
        // Only the 10 characters before the first zero byte are written, not the 1000 bytes of the
        // section.
        EXPECT_EQ(ReadFile(m_scratch / "campaign.txt"), "SUMMER2027");
        // The program itself reads the new identifier too.
        EXPECT_EQ(toolstesting::Run(program, {}, m_scratch.Path()).output, "SUMMER2027");

        // No section, no ELF: no file.
        EXPECT_EQ(Stagehand({ "extcamp", toolstesting::Built("stagehand"), "none.txt" }).exitCode, 0);
        EXPECT_EQ(Stagehand({ "extcamp", m_scratch / "slot", "none.txt" }).exitCode, 0);
        EXPECT_FALSE(Exists(m_scratch / "none.txt"));
    }

    // Run as root with an output path that a user laid out, the tool writes
    // only along folders that nobody else may change, reached without a link
    // (a shared sticky folder such as /tmp on the way, but not as the file's
    // own), and says why not.
    TEST_F(StagehandTest, AsRootWritesOnlyAlongFoldersNobodyElseMayChange)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        // The rule covers the whole path, so a changeable folder above the scratch folder would be
        // refused first, and the reasons expected below would name the wrong folder.
        if (!platform::OnlyRootLeadsTo(m_scratch.Path()))
            GTEST_SKIP() << "others than root may change the path of the scratch folder " << m_scratch.Path();
        std::string const program = m_scratch / "setupdesk";
        ASSERT_TRUE(m_scratch.CopyIn(toolstesting::Built("tools_campaignprogram"), "setupdesk"));
        ASSERT_TRUE(StampCampaign(program, "SUMMER2027"));
        std::string const roots = m_scratch / "roots";
        std::filesystem::create_directories(roots);
        WriteFile(roots + "/camp.txt", "root's", 0600);
        // A shared folder, where the user linked "sub" to root's folder.
        std::string const shared = m_scratch / "shared";
        std::filesystem::create_directories(shared);
        // Mode 01777 is that of /tmp: everyone may add names, but only the owner of a name, the
        // owner of the folder or root may remove or rename it.
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(symlink(roots.c_str(), (shared + "/sub").c_str()), 0);
        // lchown changes the link itself; chown would follow it and give root's folder to the
        // user.
        ASSERT_EQ(lchown((shared + "/sub").c_str(), user, group), 0);
        // The user's own folder, holding one of root's.
        std::string const users = m_scratch / "users";
        std::filesystem::create_directories(users + "/roots");
        // Only the outer folder changes hands. "roots" below it still belongs to root, so a check
        // of the file's own folder alone would let the path through.
        ASSERT_EQ(chown(users.c_str(), user, group), 0);
        // Comparing whole listings also catches temporary files left behind. They are sorted
        // because a directory is read in no fixed order.
        auto const names = [](std::string const& folder) {
            std::vector<std::string> found;
            for (auto const& entry : std::filesystem::directory_iterator(folder))
                found.push_back(entry.path().filename().string());
            std::sort(found.begin(), found.end());
            return found;
        };

        std::string const link = '"' + shared + "/sub\" is a link.";
        std::string const changeable = "\" may be changed by a user other than root.";
        struct Case {
            std::string command;
            std::string output;
            std::string reason;
        };
        // The first four paths pass through the shared folder and are refused for the link, which
        // shows that a sticky folder on the way is accepted. The last one has it as the file's own
        // folder and is refused for that. Relative or absolute, the reason names the full path.
        Case const cases[] = {
            { "extcamp", "shared/sub/campaign", link },
            { "extcamp", shared + "/sub/camp.txt", link },
            { "createcamp", "shared/sub/camp.txt", link },
            { "createcamp", shared + "/sub/new.txt", link },
            { "createcamp", users + "/roots/camp.txt", '"' + users + changeable },
            { "createcamp", "shared/camp.txt", '"' + shared + changeable },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.command + ' ' + c.output);
            auto const result
                = Stagehand(c.command == "extcamp" ? std::vector<std::string> { c.command, program, c.output }
                                                   : std::vector<std::string> { c.command, c.output, "5" },
                    { "STAGEHAND_DEBUG=1" }, true);
            EXPECT_EQ(result.exitCode, 0);
            // The first line repeats the output name as it was given, the second gives the reason.
            // A refusal still ends with exit code 0.
            EXPECT_EQ(result.output, "Failed to open \"" + c.output + "\".\n" + c.reason + '\n');
            EXPECT_EQ(ReadFile(roots + "/camp.txt"), "root's");
            struct stat info { };
            ASSERT_EQ(stat((roots + "/camp.txt").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            // A file made through the link, such as "new.txt" or "campaign", would appear in this
            // listing.
            EXPECT_EQ(names(roots), std::vector<std::string> { "camp.txt" });
            EXPECT_EQ(names(shared), std::vector<std::string> { "sub" });
            EXPECT_TRUE(names(users + "/roots").empty());
        }

        // Along root's own folders, relative to the current one or not.
        EXPECT_EQ(Stagehand({ "extcamp", program, roots + "/campaign" }).exitCode, 0);
        EXPECT_EQ(ReadFile(roots + "/campaign"), "SUMMER2027");
        EXPECT_EQ(Stagehand({ "createcamp", "roots/camp.txt", "5" }).exitCode, 0);
        EXPECT_EQ(ReadFile(roots + "/camp.txt"), "*****");

        // A user's own run still follows the links that user laid out.
        ASSERT_EQ(chmod(m_scratch.Path().c_str(), 0711), 0);
        std::filesystem::create_directories(users + "/mine");
        ASSERT_EQ(chown((users + "/mine").c_str(), user, group), 0);
        // A relative target is resolved from the folder that holds the link, so this leads to
        // "mine" beside it.
        ASSERT_EQ(symlink("mine", (users + "/link").c_str()), 0);
        // The function is called directly, since the child has to run as the unprivileged user;
        // its return value of 0 comes back as the child's result.
        EXPECT_EQ(
            toolstesting::InUnprivilegedChild([&] { return CreateCampaignPlaceholder(users + "/link/camp.txt", "5"); }),
            0);
        EXPECT_EQ(ReadFile(users + "/mine/camp.txt"), "*****");
    }

    TEST_F(StagehandTest, AppDataForTheUserAndForAll)
    {
        // As root, the invoking user's folder gives way to root's own.
        std::string const data = m_scratch / "data";
        // The current folder's full path is appended to the product's folder. It begins with a
        // slash, so no separator is added between them.
        EXPECT_EQ(
            Stagehand({ "appdata", "user" }, { "XDG_DATA_HOME=" + data }).output, data + "/Kestrum" + m_scratch.Path());
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() == 0 && toolstesting::NobodyUser(user, group)) {
            // Now the data folder exists and belongs to another user. HOME points there as well,
            // so the expected answer shows that root's run goes by the account's home and not by
            // either variable.
            std::filesystem::create_directories(data);
            ASSERT_EQ(chown(data.c_str(), user, group), 0);
            EXPECT_EQ(Stagehand({ "appdata", "user" }, { "XDG_DATA_HOME=" + data, "HOME=" + data }).output,
                platform::AccountHomeFolder() + "/.local/share/Kestrum" + m_scratch.Path());
        }
        EXPECT_EQ(Stagehand({ "appdata", "all" }).output, "/var/lib/Kestrum" + m_scratch.Path());

        struct Case {
            char const* current;
            char const* answer;
        };
        // A current folder below "/opt" loses that prefix, and "/opt" itself leaves nothing after
        // the slash. "/optical/casino" only shares its first letters: the prefix counts only where
        // a path component ends, so the full path is kept.
        Case const cases[] = {
            { "/opt/Kestrum Casino", "/d/Kestrum/Kestrum Casino" },
            { "/opt", "/d/Kestrum/" },
            { "/optical/casino", "/d/Kestrum/optical/casino" },
            { "/home/me/casino", "/d/Kestrum/home/me/casino" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(DataFolderAnswer("/d", "/opt", c.current), c.answer) << c.current;
    }

    TEST_F(StagehandTest, UninstallRemovesListedFilesInsideTheFolderOnly)
    {
        std::filesystem::create_directories(m_scratch / "xrs");
        std::filesystem::create_directories(m_scratch / "outside");
        for (char const* name : { "a.dat", "xrs/b.xrs", "c.dat", "last.dat", "outside/kept" })
            WriteFile(m_scratch / name, "x");
        symlink((m_scratch / "outside").c_str(), (m_scratch / "link").c_str());
        // The carriage return after "a.dat" is dropped and the backslash in "xrs\b.xrs" is read as
        // a slash, so both files go. The climb out leads back to "c.dat" in the very same folder
        // and is still refused: the form of the name decides, not where it ends up.
        WriteFile(m_scratch / "list.txt",
            "a.dat\r\n\nxrs\\b.xrs\nlink/kept\n../" + std::filesystem::path(m_scratch.Path()).filename().string()
                + "/c.dat\n" + m_scratch / "c.dat" + "\nmissing\nlast.dat");

        auto const result = Stagehand({ "uninstall", "list.txt" }, { "STAGEHAND_DEBUG=1" }, true);
        EXPECT_EQ(result.exitCode, 0);
        // The empty line, the link, the climb out, the absolute name and the missing file.
        EXPECT_NE(result.output.find("remove failed for \"\".\n"), std::string::npos);
        EXPECT_NE(result.output.find("remove failed for \"link/kept\"."), std::string::npos);
        EXPECT_NE(result.output.find("remove failed for \"missing\"."), std::string::npos);
        // The unfinished last line is not even tried, so no report mentions it.
        EXPECT_EQ(result.output.find("last.dat"), std::string::npos);
        EXPECT_FALSE(Exists(m_scratch / "a.dat"));
        EXPECT_FALSE(Exists(m_scratch / "xrs/b.xrs"));
        EXPECT_TRUE(Exists(m_scratch / "outside/kept"));
        EXPECT_TRUE(Exists(m_scratch / "c.dat"));
        // A last line without a line feed is no name.
        EXPECT_TRUE(Exists(m_scratch / "last.dat"));
        // The same splitting without any files: "a" loses its carriage return, the empty line
        // stays as an empty name, and "b" is left out for want of a line feed.
        EXPECT_EQ(ListedNames("a\r\n\nb"), (std::vector<std::string> { "a", "" }));
    }

    TEST_F(StagehandTest, OtherCommandLinesOnlyReport)
    {
        // An empty output name counts as missing, and commands are matched with their case, so
        // "Appdata" is not "appdata". Each line is run twice, first to show that nothing is
        // printed without the debug setting.
        for (std::vector<std::string> const& arguments : std::vector<std::vector<std::string>> {
                 {}, { "extcamp", "only-one" }, { "createcamp", "", "5" }, { "Appdata", "user" } }) {
            EXPECT_EQ(Stagehand(arguments).output, "");
            auto const result = Stagehand(arguments, { "STAGEHAND_DEBUG=1" }, true);
            EXPECT_EQ(result.exitCode, 0);
            // Searching backwards from position 0 can match only at the start, so this tests a
            // prefix and leaves the rest of the message open.
            EXPECT_EQ(result.output.rfind("Error! Missing arguments (", 0), 0u) << result.output;
        }
        // Had the empty argument been dropped, the count "5" would have moved up and become the
        // file's name.
        EXPECT_FALSE(Exists(m_scratch / "5"));
    }

    TEST(FindElfSection, RefusesBrokenHeaders)
    {
        std::string image;
        // The size limit is 64 << 20 = 67108864 bytes, that is 64 MiB.
        ASSERT_TRUE(ReadWholeFile(toolstesting::Built("tools_campaignprogram"), image, 64u << 20));
        // A view owns no bytes. The calls below that pass a changed or shortened image compare
        // only the result and do not read `content` afterwards.
        std::string_view content;
        ASSERT_EQ(FindElfSection(image, ".campaign", content), ElfResult::Found);
        EXPECT_EQ(content, std::string(1000, '*'));
        EXPECT_EQ(FindElfSection(image, ".nothing", content), ElfResult::NoSection);

        struct Case {
            size_t offset;
            std::string bytes;
            ElfResult result;
        };
        // The offsets are fields of the 64-bit ELF header, with values in little-endian order:
        // 0x28 is the section table's offset, 0x3A its entry size, here 16 instead of 64, and 0x3E
        // the index of the name section, here 0xfffe. Values with a zero byte need an explicit
        // length, or the string would end there. The magic is split because "\x7fE" would be read
        // as one longer hex escape.
        Case const cases[] = {
            { 0,
                "\x7f"
                "ELG",
                ElfResult::NotElf },
            { 4, "\x01", ElfResult::NotElf }, // 32-bit
            { 0x28, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8), ElfResult::Malformed }, // section table far out
            { 0x3A, std::string("\x10\x00", 2), ElfResult::Malformed }, // entries too small
            { 0x3E, std::string("\xfe\xff", 2), ElfResult::Malformed }, // name index out of range
        };
        for (auto const& c : cases) {
            // Each case starts from the intact image and replaces bytes one for one, so nothing
            // moves and just one field is wrong.
            std::string broken = image;
            broken.replace(c.offset, c.bytes.size(), c.bytes);
            EXPECT_EQ(FindElfSection(broken, ".campaign", content), c.result) << c.offset;
        }
        // A 64-bit ELF header takes 64 bytes, so 63 are one too few to be taken for ELF at all.
        // With 100 bytes cut off the end, the header is whole but what it points to is not, hence
        // the other result.
        EXPECT_EQ(FindElfSection(image.substr(0, 63), ".campaign", content), ElfResult::NotElf);
        EXPECT_EQ(FindElfSection(image.substr(0, image.size() - 100), ".campaign", content), ElfResult::Malformed);
    }

} // namespace
} // namespace stagehand
