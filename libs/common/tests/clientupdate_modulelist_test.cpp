/*
 * Exercises CFVModuleHandler, which holds the update list: reading and writing its text, finding
 * and editing entries, and validating the whole. Read and Write pass text through a CKCBL
 * document, so tests can compare complete lists as strings. The handler works with cursors: Find
 * or First and Fetch choose a current module or file, and the CurrModule_, NormalFile_ and similar
 * calls act on it, so their order matters. It also keeps name indexes, and the later tests rename
 * and remove entries to show that these do not hold on to old names or freed entries. Several
 * tests need ASan to show a fault.
 */
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/listname.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A full-form list with both module kinds, restart files, sites, a patch and
// the operator's digest chunk, which the list reader skips.
std::string const kFullList = R"(
{ = module, Main
 Description = "The client"
 Classname = Main
 PackedFile = TRUE, modules/Main.kpk, TRUE, 11, TRUE, 1234, FALSE, modules/Main.kpk, FALSE, 11, FALSE, 1234
 Mode = Normal
 MustDownload = TRUE
 File = TRUE, bin/main.exe, TRUE, 4294967295, TRUE, 100, TRUE, bin/main.exe.kpk, TRUE, 7, TRUE, 50
 File = FALSE, , FALSE, 0, FALSE, 0, TRUE, data/only.kpk, FALSE, 0, FALSE, 0
 IndFile = shared/lib.dll
}
{ = module, Shared
 Description = Shared
 Classname = none
 Mode = INDIRECT
 MustDownload = 0
 File = TRUE, shared/lib.dll, TRUE, 1, TRUE, 2, FALSE, , FALSE, 0, FALSE, 0
}
restartfile = bin/main.exe, bin/main.new, TRUE
restartfile = bin/helper.exe, , FALSE
{ = FileFtps
 ftp = http://one.example, user, secret, sub, 10, 20
 ftp = http://two.example, "", "", "", x, 5
}
{ = FileFtps
 ftp = http://three.example, a, b, c
}
{ = Delta
 Patch = 1, bin/main.exe, 5, ABCDEF0123456789ABCDEF0123456789, patches/main.bsd, 6, 7
}
{ = Digests
 SHA256 = bin/main.exe, 0000000000000000000000000000000000000000000000000000000000000000
}
)";

std::string Write(CFVModuleHandler& list, int32_t full = 1)
{
    CKCBL document;
    // A failed write is recorded but does not stop the test, so the text returned may then be
    // empty or incomplete. The handler is not const, since a write that fails validation empties
    // it.
    EXPECT_EQ(list.WriteModuleList(document, full), 1);
    return document.ExportString();
}

bool Read(CFVModuleHandler& list, std::string const& text, int32_t full = 1, int32_t kpk = 1)
{
    // With full at 0 the text is read in the short form, which has names only. There kpk picks the
    // ending of packed names made by default: 1 gives .kpk, 0 gives .zpk.
    CKCBL document;
    document.Import(text.c_str(), static_cast<int32_t>(text.size()));
    return list.ReadModuleList(document, full, kpk) == 1;
}

} // namespace

TEST(ModuleList, FullFormReadsWritesAndReadsBackIdentically)
{
    CFVModuleHandler list;
    ASSERT_TRUE(Read(list, kFullList));
    EXPECT_EQ(list.GetNumModules(), 2);
    // Two files of Main and one of Shared. The second file of Main has only a packed name and is
    // counted too; the IndFile line is counted separately.
    EXPECT_EQ(list.GetNumNormalFiles(), 3);
    EXPECT_EQ(list.GetNumIndirectFiles(), 1);

    // Module and file names are found whatever their case: "main" finds Main, and "BIN/MAIN.EXE"
    // below finds bin/main.exe.
    ASSERT_EQ(list.FindModule("main"), 1);
    EXPECT_STREQ(list.CurrModule_GetPackedFileName(), "modules/Main.kpk");
    EXPECT_EQ(list.CurrModule_GetPackedFileCRC(), 11u);
    EXPECT_EQ(list.CurrModule_GetPackedFileSize(), 1234);
    EXPECT_EQ(list.CurrModule_GetForceDownload(), 1);
    ASSERT_EQ(list.FindFile("BIN/MAIN.EXE"), 1);
    // The largest 32-bit value, so the checksum must be read as unsigned; a signed reading would
    // fail or give another number.
    EXPECT_EQ(list.NormalFile_GetNormalCRC(), 4294967295u);
    EXPECT_EQ(list.NormalFile_GetPackedFileSize(), 50u);
    ASSERT_EQ(list.FindModule("Shared"), 1);
    // Mode 2 is the indirect kind, written INDIRECT in the list, and 1 is the normal kind.
    // MustDownload accepts 0 as well as FALSE.
    EXPECT_EQ(list.CurrModule_GetMode(), 2);
    EXPECT_EQ(list.CurrModule_GetForceDownload(), 0);

    std::string unpack;
    int32_t fullRestart = -1;
    ASSERT_EQ(list.DoRestartFileExists("bin/main.exe", unpack, fullRestart), 1);
    EXPECT_EQ(unpack, "bin/main.new");
    EXPECT_EQ(fullRestart, 1);
    // Restart files are compared with exact case, unlike the module and file look-ups above.
    EXPECT_EQ(list.DoRestartFileExists("BIN/MAIN.EXE", unpack, fullRestart), 0);

    // Both FileFtps chunks are read; missing or empty time-outs are -1.
    int sites = 0;
    // The getters answer for the site fetched last, so FetchFtpSite has to run in each round. A
    // time-out that is not a number reads as -1 too: the second site has "x" there, the third has
    // nothing.
    for (list.FirstFtpSite(); list.ExistsFtpSite(); list.NextFtpSite(), ++sites) {
        list.FetchFtpSite();
        if (sites == 0)
            EXPECT_EQ(list.FtpSite_GetDataTimeout(), 20);
        else
            EXPECT_EQ(list.FtpSite_GetConnectTimeout(), -1);
    }
    EXPECT_EQ(sites, 3);
    list.FirstPatchFile();
    list.FetchPatchFile();
    // The list has this digest in capitals; the reader stores it in lower case.
    EXPECT_STREQ(list.PatchFile_GetSrcMD5Hex(), "abcdef0123456789abcdef0123456789");

    std::string const written = Write(list);
    CFVModuleHandler again;
    ASSERT_TRUE(Read(again, written));
    // The comparison is between two written texts, not with kFullList, because writing brings case
    // and number forms to one style and drops the digest chunk. The second write must add no
    // further change.
    EXPECT_EQ(Write(again), written);
}

// A read drops the files of the list before it at once, with their store:
// renamed and removed files included, the handler reads the same list again
// as a fresh one does, and nothing leaks (ASan).
TEST(ModuleList, ReadingAgainDropsTheFilesBeforeItWhole)
{
    CFVModuleHandler fresh;
    ASSERT_TRUE(Read(fresh, kFullList));
    CFVModuleHandler list;
    ASSERT_TRUE(Read(list, kFullList));
    ASSERT_EQ(list.FindModule("Main"), 1);
    CFVModule* module = list.GetCurrModule();
    // The head of the list is the first File line, bin/main.exe. It is renamed on the entry
    // itself, so the handler's index still has the old name when the next read drops everything.
    auto* file = static_cast<CFVNormFile*>(module->NormalFiles().GetHeadNode()->item);
    file->SetNormName("a normal file name well past the short-string buffer.dat");
    // The file has no normal name, so it is removed by its packed name: the pairs of arguments say
    // whether a name is given and which one.
    ASSERT_EQ(list.RemoveNormalFile("Main", 0, nullptr, 1, "data/only.kpk"), 1);
    ASSERT_EQ(list.AddNormalFile("Main", 1, "a file added past the short-string buffer.dat", 0, 0, 0, 0, 0, nullptr,
                  0, 0, 0, 0),
        1);
    // The list is read again without a KillAll in between, so the read itself has to clear the
    // renamed file, the added one and the indexes.
    ASSERT_TRUE(Read(list, kFullList));
    EXPECT_EQ(Write(list), Write(fresh));
    ASSERT_EQ(list.FindModule("main"), 1);
    EXPECT_EQ(list.FindFile("BIN/MAIN.EXE"), 1);
    EXPECT_EQ(list.FindFile("a normal file name well past the short-string buffer.dat"), 0);
}

// A file's names live in its list's arena: a copy takes them to the heap and
// outlives the list, an assigned file keeps them where its own go, and a name
// set from (part of) itself reads right (ASan shows a name read after free).
TEST(ModuleList, FileNamesCopyOutOfTheListAndMayBeSetFromThemselves)
{
    CFVModuleHandler list;
    ASSERT_TRUE(Read(list, kFullList));
    ASSERT_EQ(list.FindModule("Main"), 1);
    auto* file = static_cast<CFVNormFile*>(list.GetCurrModule()->NormalFiles().GetHeadNode()->item);
    // Both copies are taken before the names change, so they must keep "bin/main.exe" although the
    // original is renamed and then freed.
    CFVNormFile const copy(*file);
    CFVNormFile assigned;
    assigned = *file;
    // The new name points four bytes into the old one: "bin/main.exe" becomes "main.exe". The text
    // must be copied before the old buffer is released or overwritten.
    ASSERT_EQ(file->SetNormName(file->GetNormName() + 4), 1);
    ASSERT_EQ(file->SetPackedName(file->GetPackedName()), 1);
    EXPECT_STREQ(file->GetNormName(), "main.exe");
    EXPECT_STREQ(file->GetPackedName(), "bin/main.exe.kpk");
    // From here on the pointer file is dangling, since the list has deleted its entries. Only the
    // two copies may be used.
    list.KillAll();
    // The cast gives both pointers the same type, which the braced list needs: copy is const and
    // assigned is not.
    for (CFVNormFile const* survivor : { &copy, static_cast<CFVNormFile const*>(&assigned) }) {
        EXPECT_STREQ(survivor->GetNormName(), "bin/main.exe");
        EXPECT_STREQ(survivor->GetPackedName(), "bin/main.exe.kpk");
        EXPECT_EQ(survivor->GetNormCRC(), 4294967295u);
    }
    CFVNormFile unnamed;
    unnamed.SetNormNameState(1);
    // A name state of 1 without a name gives an empty string, not null, so callers that tested the
    // state can use the pointer.
    ASSERT_NE(unnamed.GetNormName(), nullptr);
    EXPECT_STREQ(unnamed.GetNormName(), "");
}

TEST(ModuleList, ShortFormTakesNamesOnlyAndMakesDefaultPackedNames)
{
    CFVModuleHandler list;
    ASSERT_TRUE(Read(list,
        "{ = module, \"My Game\"\n Description = d\n Classname = c\n Mode = normal\n MustDownload = FALSE\n"
        " File = games/a.dat\n}\n{ = module, Other\n Description = d\n Classname = c\n PackedFileName = x/o.zpk\n"
        " Mode = Normal\n MustDownload = 1\n}\n",
        0, 1));
    ASSERT_EQ(list.FindModule("My Game"), 1);
    // The default name is "modules/", the module name with its space turned into an underscore,
    // and the ending chosen by the last argument: My Game becomes modules/My_Game.kpk.
    EXPECT_STREQ(list.CurrModule_GetPackedFileName(), "modules/My_Game.kpk");
    list.NormalFile_First();
    list.NormalFile_Fetch();
    EXPECT_STREQ(list.NormalFile_GetNormalName(), "games/a.dat");
    EXPECT_EQ(list.NormalFile_HavePackedName(), 0);
    ASSERT_EQ(list.FindModule("other"), 1);
    // A name given in the list is kept as it stands, even with an ending other than the default
    // chosen for this read.
    EXPECT_STREQ(list.CurrModule_GetPackedFileName(), "x/o.zpk");
    EXPECT_EQ(list.CurrModule_GetForceDownload(), 1);

    ASSERT_TRUE(
        Read(list, "{ = module, Z\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = 0\n}", 0, 0));
    ASSERT_EQ(list.FindModule("Z"), 1);
    EXPECT_STREQ(list.CurrModule_GetPackedFileName(), "modules/Z.zpk");
}

TEST(ModuleList, EdgeCasesOfTheTextForm)
{
    std::string const head = "{ = module, A\n Description = d\n Classname = c\n";
    std::string const tail = " Mode = Normal\n MustDownload = FALSE\n}\n";
    CFVModuleHandler list;

    // A module without PackedFile after one with it starts from nothing.
    ASSERT_TRUE(Read(list,
        head + " PackedFile = TRUE, p.kpk, TRUE, 9, TRUE, 99, FALSE, , FALSE, 0, FALSE, 0\n" + tail
            + "{ = module, B\n Description = d\n Classname = c\n" + tail));
    ASSERT_EQ(list.FindModule("B"), 1);
    // Module A left 9 and 99 in the same fields just before. If the reader carried its values from
    // one module to the next, B would show them here.
    EXPECT_STREQ(list.CurrModule_GetPackedFileName(), "");
    EXPECT_EQ(list.CurrModule_GetPackedFileCRC(), 0u);
    EXPECT_EQ(list.CurrModule_GetPackedFileSize(), 0);
    // ...and is written without PackedFile, reading back the same.
    std::string const written = Write(list);
    // The search starts at B's header, because A before it does have a PackedFile line.
    EXPECT_EQ(written.find("PackedFile", written.find("module, B")), std::string::npos);
    CFVModuleHandler again;
    ASSERT_TRUE(Read(again, written));
    EXPECT_EQ(Write(again), written);

    // An empty list writes empty FileFtps and Delta chunks and reads back empty.
    CFVModuleHandler empty;
    // An empty text is a valid list, not a failure.
    ASSERT_TRUE(Read(empty, ""));
    std::string const nothing = Write(empty);
    EXPECT_NE(nothing.find("FileFtps"), std::string::npos);
    EXPECT_NE(nothing.find("Delta"), std::string::npos);
    ASSERT_TRUE(Read(empty, nothing));
    EXPECT_EQ(empty.GetNumModules(), 0);
}

TEST(ModuleList, EveryFailureLogsItsLineAndLeavesTheListEmpty)
{
    std::string const head = "{ = module, A\n Description = d\n Classname = c\n";
    std::string const tail = " Mode = Normal\n MustDownload = FALSE\n";
    std::string const file = " File = TRUE, a, TRUE, 1, TRUE, 2, FALSE, , FALSE, 0, FALSE, 0\n";
    // Puts the body after Mode and MustDownload, where File and IndFile lines belong, and closes
    // the module.
    auto module = [&](std::string const& body) { return head + tail + body + "}\n"; };
    struct Case {
        std::string text;
        char const* line;
    };
    // Many rows leave out the next field, so each has its own message. Keys are searched in order:
    // MustDownload placed before Mode is reported as not found. 4294967296 is one more than a
    // 32-bit checksum can hold. Names that differ only in case are duplicates, as with modules A
    // and a. The last two rows are well formed and fail only when the modules are checked against
    // each other.
    Case const cases[] = {
        { "restartfile\n", "[restartfile]: Unable to read filename" },
        { "restartfile = a\n", "[restartfile]: Unable to read unpackfilename" },
        { "restartfile = a, b\n", "[restartfile]: Unable to read fullrestartflag" },
        { "restartfile = a, b, yes\n", "[restartfile]: fullrestartflag is invalid (not TRUE or FALSE)" },
        { "{ = FileFtps\n ftp\n}\n", "[FileFtps]: Unable to read ftpsitename" },
        { "{ = FileFtps\n ftp = a\n}\n", "[FileFtps]: Unable to read ftp loginname" },
        { "{ = FileFtps\n ftp = a, b\n}\n", "[FileFtps]: Unable to read ftp password" },
        { "{ = FileFtps\n ftp = a, b, c\n}\n", "[FileFtps]: Unable to read ftp subdir" },
        { "{ = Delta\n Patch = x\n}\n", "[Delta]: Invalid Patch line: missing TYPE" },
        { "{ = Delta\n Patch = 1\n}\n", "[Delta]: Invalid Patch line: missing SRC_NAME" },
        { "{ = Delta\n Patch = 1, a, b\n}\n", "[Delta]: Invalid Patch line: missing SRC_CRC" },
        { "{ = Delta\n Patch = 1, a, 2\n}\n", "[Delta]: Invalid Patch line: missing SRC_MD5" },
        { "{ = Delta\n Patch = 1, a, 2, m\n}\n", "[Delta]: Invalid Patch line: missing PATCH_NAME" },
        { "{ = Delta\n Patch = 1, a, 2, m, p\n}\n", "[Delta]: Invalid Patch line: missing PATCH_CRC" },
        { "{ = Delta\n Patch = 1, a, 2, m, p, 3\n}\n", "[Delta]: Invalid Patch line: missing PATCH_SIZE" },
        { "{ = Delta\n}\n{ = Delta\n}\n", "[Delta]: more than one Delta chunk" },
        { "{ = module, A\n Classname = c\n" + tail + "}", "[module]: Unable to find Description (module: A)" },
        { "{ = module, A\n Classname = c\n Description = d\n" + tail + "}",
            "[module]: Unable to find classname (module: A)" },
        { head + " PackedFile = TRUE, p, TRUE, x, TRUE, 1\n" + tail + "}",
            "[reading PackedFile]: NormCRC string is invalid (module: A)" },
        { head + " PackedFile = TRUE, p, TRUE, 1, TRUE\n" + tail + "}",
            "[reading PackedFile]: NormFileSize string is invalid (module: A)" },
        { head + " MustDownload = 0\n}", "[module]: Unable to find Mode (module: A)" },
        { head + " Mode = 3\n MustDownload = 0\n}", "[module]: Mode for this module is invalid (module: A)" },
        { head + " MustDownload = 0\n Mode = Normal\n}", "[module]: Unable to find MustDownload (module: A)" },
        { head + " Mode = Normal\n MustDownload = maybe\n}",
            "[module]: MustDownload for this module is invalid (module: A)" },
        { "{ = module, S\n Description = d\n Classname = c\n Mode = Indirect\n MustDownload = 0\n IndFile = x\n}",
            "[adding files:IndFile]: A module marked as a indirect module contains indirect files, and this is not "
            "permitted (module: S)" },
        { module(" IndFile\n"), "[adding files:IndFile]: FileName string is invalid (module: A)" },
        { module(" File = TRUE, a, TRUE, x, TRUE, 2, FALSE, , FALSE, 0, FALSE, 0\n"),
            "[adding files:File]: NormCRC string is invalid (module: A)" },
        { module(" File = TRUE, a, TRUE, 1, TRUE, -2, FALSE, , FALSE, 0, FALSE, 0\n"),
            "[adding files:File]: NormFileSize string is invalid (module: A)" },
        { module(" File = TRUE, a, TRUE, 1, TRUE, 2, FALSE, , FALSE, 4294967296, FALSE, 0\n"),
            "[adding files:File]: PackedCRC string is invalid (module: A)" },
        { module(" File = TRUE, a, TRUE, 1, TRUE, 2, FALSE, , FALSE, 0, FALSE\n"),
            "[adding files:File]: PackedFileSize string is invalid (module: A)" },
        { module(" File = yes, a, TRUE, 1, TRUE, 2, FALSE, , FALSE, 0, FALSE, 0\n"),
            "[adding files:File]: HaveNormName string is invalid (module: A)" },
        { module(" File = TRUE, a, TRUE, 1, TRUE, 2, FALSE, , 1, 0, FALSE, 0\n"),
            "[adding files:File]: HavePackedCRC string is invalid (module: A)" },
        { module(file + file), "AddNormalFile:File already exists (>normalname< filename: a modulename: A)" },
        { module("") + "{ = module, a\n Description = d\n Classname = c\n" + tail + "}",
            "AddModule:Unable to add module, modulename already exists (moduleName:a" },
        { "{ = module, S\n Description = d\n Classname = c\n Mode = Indirect\n MustDownload = 0\n" + file + "}",
            "In indirect module S file a is not used indirectly anywhere" },
        { module(" IndFile = gone\n"), "The indirect file gone in module A do not exist in any indirect module" },
    };
    for (Case const& c : cases) {
        ox::log::CaptureSink sink;
        CFVModuleHandler list;
        // The handler starts with a module of its own, so the count of 0 below proves that a
        // failed read also drops what was there before.
        list.AddModule("Left", "", "", nullptr, 0, 0, 1, 0);
        EXPECT_FALSE(Read(list, c.text)) << c.text;
        // The sink is looked through for the line, so further log lines from the same failure are
        // allowed.
        EXPECT_TRUE(sink.Contains(c.line)) << c.text;
        EXPECT_EQ(list.GetNumModules(), 0) << c.text;
        EXPECT_EQ(list.FirstRestartFile(), 0) << c.text;
    }
}

TEST(ModuleList, UnsafeNamesFailTheRead)
{
    std::string const module = "{ = module, A\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = 0\n";
    // Covers absolute paths, drive letters with and without a slash, steps to the parent folder
    // with either separator, and control characters. All of them must be refused on any platform,
    // since the names come from a list and become file paths.
    char const* const names[] = { "/etc/passwd", "\\windows\\x", "C:stuff", "c:/x", "a/../../b", "..\\up", "..", "a/..",
        "tab\there", "del\x7f" };
    for (char const* name : names) {
        std::string quoted = "\"";
        // A backslash is an escape character inside quotes in the list text, so it is doubled to
        // arrive in the name as a single one.
        for (char const* p = name; *p; ++p)
            quoted += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
        quoted += "\"";
        // One text for each place where a list can hold a file name: normal, packed and indirect
        // files, both restart names, patch source and patch file, and the module's package. The
        // rest of each text is valid, so the name is what fails it.
        std::string const texts[] = {
            module + " File = TRUE, " + quoted + ", TRUE, 1, TRUE, 2, FALSE, , FALSE, 0, FALSE, 0\n}",
            module + " File = FALSE, , TRUE, 1, TRUE, 2, TRUE, " + quoted + ", FALSE, 0, FALSE, 0\n}",
            module + " IndFile = " + quoted + "\n}",
            "restartfile = " + quoted + ", x, TRUE\n",
            "restartfile = x, " + quoted + ", TRUE\n",
            "{ = Delta\n Patch = 1, " + quoted + ", 2, m, p, 3, 4\n}\n",
            "{ = Delta\n Patch = 1, s, 2, m, " + quoted + ", 3, 4\n}\n",
            "{ = module, A\n Description = d\n Classname = c\n PackedFile = TRUE, " + quoted
                + ", TRUE, 1, TRUE, 1\n Mode = Normal\n MustDownload = 0\n}",
        };
        for (std::string const& text : texts) {
            ox::log::CaptureSink sink;
            CFVModuleHandler list;
            EXPECT_FALSE(Read(list, text)) << text;
            EXPECT_TRUE(sink.Contains("unsafe")) << text;
            EXPECT_EQ(list.GetNumModules(), 0);
        }
    }
    // Only a path part that is exactly ".." climbs a folder. Two dots at the start of a longer
    // part, as in "..x", are an ordinary name.
    EXPECT_TRUE(IsSafeListName("dir/..x/y..z/file"));
    // The empty name has to pass, because lists write an empty field where a file has no normal or
    // packed name.
    EXPECT_TRUE(IsSafeListName(""));
    EXPECT_TRUE(IsSafeListName(".../a.../..b/c../x.."));
    EXPECT_FALSE(IsSafeListName("x/../"));
    EXPECT_FALSE(IsSafeListName("a\\.."));
    // The length is given because a view made from the bare literal would end at the zero byte and
    // see only "a".
    EXPECT_FALSE(IsSafeListName(std::string_view("a\0b", 3)));
    // Every byte at every place of a name longer than a word: only bytes
    // below 0x20 and 0x7F are refused, bytes from 0x80 up are text.
    for (int position = 0; position < 19; ++position)
        for (int byte = 1; byte < 256; ++byte) {
            // These four can be refused or accepted depending on what stands around them, so they
            // are left to the named cases above.
            if (byte == '/' || byte == '\\' || byte == '.' || byte == ':')
                continue;
            // The name has 19 characters, matching the loop, so the byte is tried at the start, in
            // the middle and in the last few places. Counting bytes from 1 leaves out zero, which
            // would end the C string in the second check.
            std::string name = "games/abcdefghijklm";
            name[static_cast<size_t>(position)] = static_cast<char>(byte);
            bool const control = byte < 0x20 || byte == 0x7F;
            ASSERT_EQ(IsSafeListName(std::string_view(name)), !control) << position << " " << byte;
            ASSERT_EQ(IsSafeListName(name.c_str()), !control) << position << " " << byte;
        }
}

TEST(ModuleList, AddAndRemoveKeepTheInvariantsAndCursors)
{
    ox::log::CaptureSink sink;
    CFVModuleHandler list;
    EXPECT_EQ(list.AddModule("Game", "", "", nullptr, 0, 0, 1, 0), 1);
    // Mode 2 does not make it another module: the name alone, without regard to case, decides
    // whether it exists.
    EXPECT_EQ(list.AddModule("GAME", "", "", nullptr, 0, 0, 2, 0), 0);
    EXPECT_EQ(list.AddModule("Other", "", "", nullptr, 0, 0, 3, 0), 0);
    EXPECT_TRUE(sink.Contains("unknown module type (moduleName:Other moduleMode:3"));
    EXPECT_EQ(list.GetNumModules(), 1);
    EXPECT_EQ(list.AddNormalFile("game", 1, "A.dat", 0, 0, 0, 0, 1, "a.kpk", 0, 0, 0, 0), 1);
    // The normal name is new but the packed one is taken in another case, and that is enough to
    // refuse the file. Each of the two names must be unique within its module.
    EXPECT_EQ(list.AddNormalFile("Game", 1, "b.dat", 0, 0, 0, 0, 1, "A.KPK", 0, 0, 0, 0), 0);
    EXPECT_TRUE(sink.Contains("File already exists (>packedname< filename: A.KPK modulename: Game)"));
    // A file with neither a normal nor a packed name is refused.
    EXPECT_EQ(list.AddNormalFile("Game", 0, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(list.AddIndirectFile("Game", "x"), 1);
    EXPECT_EQ(list.AddIndirectFile("Game", "X"), 0);

    // Removing the current module while walking the list.
    for (char const* name : { "M1", "M2", "M3" })
        list.AddModule(name, "", "", nullptr, 0, 0, 1, 0);
    // The order is Game, M1, M2, M3, so two steps from the first module lead to M2. The cursor
    // only points; FetchNormalModule is what makes the module current.
    list.FirstNormalModule();
    list.NextNormalModule();
    list.NextNormalModule();
    ASSERT_EQ(list.FetchNormalModule(), 1);
    EXPECT_STREQ(list.CurrModule_GetName(), "M2");
    EXPECT_EQ(list.RemoveModule("m2", 1, 0), 1);
    // The removal moved the cursor on to M3 by itself. A loop that removes the current module must
    // therefore not call Next as well, or it would skip one.
    ASSERT_TRUE(list.ExistsNormalModule());
    list.FetchNormalModule();
    EXPECT_STREQ(list.CurrModule_GetName(), "M3");
    list.NextNormalModule();
    EXPECT_FALSE(list.ExistsNormalModule());
    list.FindModule("Game");
    // Game was added with mode 1, so a removal that asks for mode 2 finds no match and leaves it.
    EXPECT_EQ(list.RemoveModule("Game", 2, 0), 0);
    EXPECT_EQ(list.RemoveModule("Game", 1, 1), 0);
    EXPECT_EQ(list.RemoveModule("Game", 1, 0), 1);
    ASSERT_NE(list.GetCurrModule(), nullptr);
    // Game was the current module. After its removal M1 is current, so the handler does not keep a
    // pointer to the deleted one.
    EXPECT_STREQ(list.GetCurrModule()->GetModName(), "M1");
    EXPECT_EQ(list.FindModule("game"), 0);
    EXPECT_EQ(list.RemoveModule("Game", 1, 0), 0);
    EXPECT_TRUE(sink.Contains("RemoveModule:Module not found (moduleName: Game)"));

    // Operations without a current entry log and give 0.
    CFVModuleHandler fresh;
    // With no current module the name getter gives null, so its result needs a test before it is
    // used as a string.
    EXPECT_EQ(fresh.CurrModule_GetName(), nullptr);
    EXPECT_EQ(fresh.NormalFile_First(), 0);
    EXPECT_TRUE(sink.Contains("CurrModule_GetName: current module is not set"));
}

// Names changed on the entries themselves, not through the handler, leave
// the name indexes stale but never pointing at freed names or entries.
TEST(ModuleList, NamesChangedBehindTheHandlerNeverDangle)
{
    ox::log::CaptureSink sink;
    CFVModuleHandler list;
    ASSERT_EQ(list.AddModule("Game", "", "", nullptr, 0, 0, 1, 0), 1);
    ASSERT_EQ(list.AddNormalFile("Game", 1, "a.dat", 0, 0, 0, 0, 1, "a.kpk", 0, 0, 0, 0), 1);
    ASSERT_EQ(list.AddIndirectFile("Game", "x.dll"), 1);
    ASSERT_EQ(list.FindModule("game"), 1);
    // The pointer is kept so that the renamed module can be recognised later, when no name finds
    // it.
    CFVModule* module = list.GetCurrModule();
    ASSERT_NE(module, nullptr);
    // Names long enough to live on the heap, so a key left behind would dangle.
    module->SetModName("A module name well past the short-string buffer");
    auto* file = static_cast<CFVNormFile*>(module->NormalFiles().GetHeadNode()->item);
    file->SetNormName("a normal file name well past the short-string buffer.dat");
    file->SetPackedNameState(0);
    static_cast<CFVIndFile*>(module->IndirectFiles().GetHeadNode()->item)
        ->SetFileName("an indirect file name well past the short-string buffer.dll");

    // The index may still hold an entry filed as "Game", but the module it leads to is no longer
    // called that, so the look-up must fail. This also frees the name for the next add.
    EXPECT_EQ(list.FindModule("Game"), 0);
    EXPECT_EQ(list.AddModule("Game", "", "", nullptr, 0, 0, 1, 0), 1);
    ASSERT_EQ(list.FindModule("Game"), 1);
    EXPECT_NE(list.GetCurrModule(), module);
    // Two modules have been filed as "Game" by now. The removal must take the new one and leave
    // the renamed one, which the walk below checks by its address.
    EXPECT_EQ(list.RemoveModule("Game", 1, 0), 1);
    // The renamed module's files still leave its indexes when it goes.
    list.FirstNormalModule();
    ASSERT_EQ(list.FetchNormalModule(), 1);
    ASSERT_EQ(list.GetCurrModule(), module);
    EXPECT_EQ(list.FindFile("a.dat"), 0);
    // A rename through the handler files the module again, so it can be found once more, here also
    // in another case.
    EXPECT_EQ(list.CurrModule_SetName("Renamed"), 1);
    EXPECT_EQ(list.FindModule("renamed"), 1);
    // The removal goes by the name the file has now, although that name was set on the entry and
    // not through the handler.
    EXPECT_EQ(
        list.RemoveNormalFile("Renamed", 1, "a normal file name well past the short-string buffer.dat", 0, nullptr), 1);
    // Both former names, a.dat and a.kpk, are free again; a stale index entry would make this add
    // fail as a duplicate.
    EXPECT_EQ(list.AddNormalFile("Renamed", 1, "a.dat", 0, 0, 0, 0, 1, "a.kpk", 0, 0, 0, 0), 1);
    EXPECT_EQ(list.RemoveModule("Renamed", 1, 0), 1);
    EXPECT_EQ(list.GetNumModules(), 0);
}

// Lists derived elsewhere override by slot: the validations come first and
// the module writer last. A pointer to a virtual member holds its slot's
// byte offset plus one (the Itanium C++ ABI of this platform).
TEST(ModuleList, VirtualOperationsKeepTheirSlotOrder)
{
    auto slot = [](auto member) {
        // In this ABI a pointer to a member function is two words: the function or slot, then the
        // adjustment of the object pointer. The code below is valid only for that size.
        static_assert(sizeof(member) == 2 * sizeof(ptrdiff_t));
        ptrdiff_t words[2];
        // The language has no cast from a member pointer to an integer, so the bytes are copied
        // out.
        std::memcpy(words, &member, sizeof words);
        // A set lowest bit marks a virtual member. With 8-byte slots, slot 3 would give 3 * 8 + 1
        // = 25. If an operation stopped being virtual, its word would be an address and the
        // comparisons would mean nothing.
        EXPECT_EQ(words[0] & 1, 1) << "a virtual member";
        return words[0];
    };
    ptrdiff_t const validate = slot(&CFVModuleHandler::ValidateModuleList);
    ptrdiff_t const filesUsed = slot(&CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed);
    ptrdiff_t const filesExist = slot(&CFVModuleHandler::ValidateNormalModule_CheckIndirectFilesExists);
    ptrdiff_t const write = slot(&CFVModuleHandler::WriteModuleList_ModuleInternal);
    // Only the order is checked, so other virtual operations may stand between these four, but
    // none of them may change places.
    EXPECT_LT(validate, filesUsed);
    EXPECT_LT(filesUsed, filesExist);
    EXPECT_LT(filesExist, write);
}

// The module cursor moves on without the current file: a rename re-indexes
// the file in the module that holds it, and that module's removal leaves no
// other module pointing at it.
TEST(ModuleList, ARenameAfterTheModuleCursorMovedStaysInTheFilesModule)
{
    enum class Index { Normal, Packed, Indirect };
    struct Row {
        char const* label;
        Index index;
        // A plain function pointer is enough because the lambdas in the rows capture nothing; the
        // handler and the new name are passed in.
        void (*rename)(CFVModuleHandler&, char const*);
    };
    Row const rows[] = {
        { "NormalFile_SetNormalName", Index::Normal,
            [](CFVModuleHandler& list, char const* name) { list.NormalFile_SetNormalName(name); } },
        { "NormalFile_SetPackedName", Index::Packed,
            [](CFVModuleHandler& list, char const* name) { list.NormalFile_SetPackedName(name); } },
        { "IndirectFile_SetName", Index::Indirect,
            [](CFVModuleHandler& list, char const* name) { list.IndirectFile_SetName(name); } },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.label);
        ox::log::CaptureSink sink;
        CFVModuleHandler list;
        // Both modules get the same file names. With different names, a rename filed in the wrong
        // module would be easier to miss.
        for (char const* module : { "First", "Second" }) {
            ASSERT_EQ(list.AddModule(module, "", "", nullptr, 0, 0, 1, 0), 1);
            ASSERT_EQ(list.AddNormalFile(module, 1, "file.dat", 0, 0, 0, 0, 1, "file.kpk", 0, 0, 0, 0), 1);
            ASSERT_EQ(list.AddIndirectFile(module, "lib.dll"), 1);
        }
        // Order matters here: the file cursors are set while First is current, and only then does
        // the module cursor move to Second. The rename has to act on the files of First.
        ASSERT_EQ(list.FindModule("First"), 1);
        ASSERT_EQ(list.FindFile("file.dat"), 1);
        ASSERT_EQ(list.IndirectFile_First(), 1);
        ASSERT_EQ(list.IndirectFile_Fetch(), 1);
        ASSERT_EQ(list.FindModule("Second"), 1);

        row.rename(list, "renamed");

        // Whether the module's index holds "renamed" (an add fails on a hit).
        auto holds = [&](char const* module) {
            // Asking can change the list: if the packed or indirect name is free, the add succeeds
            // and files it in that module. So each module is asked once, and a second question
            // would get a different answer.
            switch (row.index) {
            case Index::Normal:
                return list.FindModule(module) == 1 && list.FindFile("renamed") == 1;
            case Index::Packed:
                return list.AddNormalFile(module, 0, nullptr, 0, 0, 0, 0, 1, "renamed", 0, 0, 0, 0) == 0;
            case Index::Indirect:
                return list.AddIndirectFile(module, "renamed") == 0;
            }
            return false;
        };
        EXPECT_TRUE(holds("First"));
        EXPECT_FALSE(holds("Second"));
        // Its module goes; the other module's indexes hold nothing freed
        // (ASan watches these look-ups).
        ASSERT_EQ(list.RemoveModule("First", 1, 0), 1);
        ASSERT_EQ(list.FindModule("Second"), 1);
        // Both modules had a file.dat. The one in Second must still be found after First and its
        // files are gone.
        EXPECT_EQ(list.FindFile("file.dat"), 1);
        EXPECT_EQ(list.AddNormalFile("Second", 1, "other.dat", 0, 0, 0, 0, 1, "other.kpk", 0, 0, 0, 0), 1);
        EXPECT_EQ(list.AddIndirectFile("Second", "other.dll"), 1);
    }
}

// Every public way to change a name, each looked up under the old and the
// new name. Through the handler the indexes follow the name; on the entry
// itself the entry is found under neither until it is filed again. The names
// live on the heap, so a key left pointing at a freed name shows under ASan.
TEST(ModuleList, EveryRenameIsLookedUpUnderTheNameItHasNow)
{
    std::string const oldName = "an old name well past the short-string buffer";
    std::string const newName = "a new name well past the short-string buffer, longer";
    enum class Index { Module, Normal, Packed, Indirect };
    struct Row {
        char const* label;
        Index index;
        void (*rename)(CFVModuleHandler&, char const*);
        // The expected answers for the two names. The old name must be gone in every row; the new
        // one is found only where a name was set through the handler.
        bool oldFound;
        bool newFound;
    };
    // The rows set handler calls beside direct calls on the entry. The rows that switch a name
    // state to 0 ignore the name they are given, so neither name can be found after them.
    Row const rows[] = {
        { "CurrModule_SetName", Index::Module,
            [](CFVModuleHandler& list, char const* name) { list.CurrModule_SetName(name); }, false, true },
        { "SetModName", Index::Module,
            [](CFVModuleHandler& list, char const* name) { list.GetCurrModule()->SetModName(name); }, false, false },
        { "NormalFile_SetNormalName", Index::Normal,
            [](CFVModuleHandler& list, char const* name) { list.NormalFile_SetNormalName(name); }, false, true },
        { "SetNormName", Index::Normal,
            [](CFVModuleHandler& list, char const* name) { list.GetCurrNormalFile()->SetNormName(name); }, false,
            false },
        { "NormalFile_SetNormalNameState", Index::Normal,
            [](CFVModuleHandler& list, char const*) { list.NormalFile_SetNormalNameState(0); }, false, false },
        { "SetNormNameState", Index::Normal,
            [](CFVModuleHandler& list, char const*) { list.GetCurrNormalFile()->SetNormNameState(0); }, false, false },
        { "SetPackedNameState", Index::Packed,
            [](CFVModuleHandler& list, char const*) { list.GetCurrNormalFile()->SetPackedNameState(0); }, false,
            false },
        { "NormalFile_SetPackedName", Index::Packed,
            [](CFVModuleHandler& list, char const* name) { list.NormalFile_SetPackedName(name); }, false, true },
        { "SetPackedName", Index::Packed,
            [](CFVModuleHandler& list, char const* name) { list.GetCurrNormalFile()->SetPackedName(name); }, false,
            false },
        { "IndirectFile_SetName", Index::Indirect,
            [](CFVModuleHandler& list, char const* name) { list.IndirectFile_SetName(name); }, false, true },
        { "SetFileName", Index::Indirect,
            [](CFVModuleHandler& list, char const* name) {
                // This change goes to the entry itself, reached as the head of the module's list,
                // where the one indirect file added below is stored.
                static_cast<CFVIndFile*>(list.GetCurrModule()->IndirectFiles().GetHeadNode()->item)->SetFileName(name);
            },
            false, false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.label);
        ox::log::CaptureSink sink;
        CFVModuleHandler list;
        bool const moduleRow = row.index == Index::Module;
        // Only the name under test gets the long old name; the others stay short and fixed, so a
        // hit can come from no other entry.
        std::string const module = moduleRow ? oldName : "Game";
        std::string const normName = row.index == Index::Normal ? oldName : "file.dat";
        std::string const packedName = row.index == Index::Packed ? oldName : "file.kpk";
        std::string const indirectName = row.index == Index::Indirect ? oldName : "lib.dll";
        ASSERT_EQ(list.AddModule(module.c_str(), "", "", nullptr, 0, 0, 1, 0), 1);
        ASSERT_EQ(
            list.AddNormalFile(module.c_str(), 1, normName.c_str(), 0, 0, 0, 0, 1, packedName.c_str(), 0, 0, 0, 0), 1);
        ASSERT_EQ(list.AddIndirectFile(module.c_str(), indirectName.c_str()), 1);
        // The rename calls take no file or module argument. They act on whatever is current, so
        // the cursors for all three kinds are set first.
        ASSERT_EQ(list.FindModule(module.c_str()), 1);
        ASSERT_EQ(list.FindFile(normName.c_str()), 1);
        ASSERT_EQ(list.IndirectFile_First(), 1);
        ASSERT_EQ(list.IndirectFile_Fetch(), 1);
        // Kept because a direct SetModName leaves the module under no name that FindModule could
        // use.
        CFVModule* const renamed = list.GetCurrModule();

        row.rename(list, newName.c_str());

        // Asks the index under test for a name; a file look-up runs in the
        // module it was added to. The packed and indirect indexes answer
        // through the duplicate checks of an add, which fails only on a hit.
        auto found = [&](std::string const& name) {
            switch (row.index) {
            case Index::Module:
                return list.FindModule(name.c_str()) == 1;
            case Index::Normal:
                return list.FindFile(name.c_str()) == 1;
            case Index::Packed:
                return list.AddNormalFile(
                           list.GetCurrModule()->GetModName(), 0, nullptr, 0, 0, 0, 0, 1, name.c_str(), 0, 0, 0, 0)
                    == 0;
            case Index::Indirect:
                return list.AddIndirectFile(list.GetCurrModule()->GetModName(), name.c_str()) == 0;
            }
            return false;
        };
        // For packed and indirect names a miss means the add succeeded and left an entry under the
        // old name. That does not disturb the question about the new name below.
        EXPECT_EQ(found(oldName), row.oldFound);
        // Looking for the old module name may have left another current module or none, so the
        // renamed one is chosen again before the second question.
        list.FindModule(renamed->GetModName());
        if (moduleRow && !row.newFound) {
            // The module is found under no name now; make it current again.
            list.FirstNormalModule();
            list.FetchNormalModule();
        }
        EXPECT_EQ(found(newName), row.newFound);
    }
}

TEST(ModuleList, ValidationAndConsistency)
{
    ox::log::CaptureSink sink;
    CFVModuleHandler list;
    // No indirect modules at all: a normal module without indirect files passes.
    list.AddModule("N", "", "", nullptr, 0, 0, 1, 0);
    list.AddModule("Empty", "", "", nullptr, 0, 0, 2, 0);
    // An indirect module without files is valid too; only files that no normal module refers to
    // would be an error.
    EXPECT_EQ(list.ValidateModuleList(), 1);

    // The same name in two modules, differing in case, counts as one file.
    list.AddNormalFile("N", 1, "same.dat", 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
    list.AddModule("N2", "", "", nullptr, 0, 0, 1, 0);
    list.AddNormalFile("N2", 1, "SAME.dat", 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
    // 0 means that duplicates were found. Within one module the same name is refused by the add,
    // so this check is about names repeated across modules.
    EXPECT_EQ(list.CheckConsistency(), 0);
    EXPECT_TRUE(sink.Contains("same.dat\t\t\t(num:1  N)\n."));

    // Twelve duplicated names: eleven are listed, then "More...".
    sink.Clear();
    CFVModuleHandler many;
    many.AddModule("One", "", "", nullptr, 0, 0, 1, 0);
    many.AddModule("Two", "", "", nullptr, 0, 0, 1, 0);
    // Names run from file0 to file11, each added to both modules, so the report has twelve
    // entries, one more than it lists in full.
    for (int i = 0; i < 12; ++i) {
        std::string const name = "file" + std::to_string(i);
        many.AddNormalFile("One", 1, name.c_str(), 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
        many.AddNormalFile("Two", 1, name.c_str(), 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
    }
    EXPECT_EQ(many.CheckConsistency(), 0);
    // The whole report is a single log entry, so the length limit applies within that one text.
    ASSERT_EQ(sink.Lines().size(), 1u);
    std::string const line = sink.Lines()[0];
    // The tab marks the end of the name. file10 is the eleventh and last one listed, and file11 is
    // the one cut off.
    EXPECT_NE(line.find("file10\t"), std::string::npos);
    EXPECT_EQ(line.find("file11\t"), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 8), "More....");

    // A list that fails validation is not written and is emptied.
    CFVModuleHandler bad;
    bad.AddModule("I", "", "", nullptr, 0, 0, 2, 0);
    // The file belongs to an indirect module, but no normal module refers to it, so validation
    // fails before anything is written.
    bad.AddNormalFile("I", 1, "orphan", 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
    CKCBL document;
    EXPECT_EQ(bad.WriteModuleList(document, 1), 0);
    // A failed write leaves nothing in the handler, so a caller that wants to correct the list has
    // to build or read it again.
    EXPECT_EQ(bad.GetNumModules(), 0);
}
