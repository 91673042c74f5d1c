/*
 * Checks how bsdiff patches are applied, how packed files are unpacked according to their
 * extension, and how a delta patch is picked from a list. The fixture writes its inputs below
 * install/, and the code under test is called with names relative to that folder. Most patches are
 * built in memory from control triples of add length, copy length and seek in the old file, so a
 * test can state exactly which bytes must come out. One test takes the bsdiff and bspatch tools as
 * its reference and is skipped where they are not installed.
 */
#include "bsdiffpatchbuilder.h"

#include "common/clientupdate/bsdiffpatch.h"
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/unpackfile.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/process/process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on each platform
// and a failure can be repeated. The cast keeps the low eight bits of each number.
std::string Random(size_t size, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(engine());
    return bytes;
}

class UnpackTest : public TempFolder {
protected:
    // Relocation off: the tests look at the folder they write into.
    void SetUp() override
    {
        TempFolder::SetUp();
        platform::SetRelocationEnabledForTesting(false);
    }
    std::string Patch(std::string const& oldBytes, std::string const& patch, char const** message = nullptr)
    {
        Put(At("install/old.bin"), oldBytes);
        Put(At("install/p.bsd"), patch);
        // An output left by an earlier call would otherwise be read back as the result of a patch
        // that failed.
        fs::remove(At("install/new.bin"));
        m_result = ApplyBsdiffPatch("old.bin", "new.bin", "p.bsd", message);
        return fs::exists(At("install/new.bin")) ? Get(At("install/new.bin")) : std::string("<none>");
    }
    // -1 is neither of the codes the tests expect, 0 for failure and 1 for success.
    int32_t m_result { -1 };
};

// The chain stops at the first failure: a process that did not start is not waited for, and the
// exit code is compared only once the wait has succeeded.
bool RunTool(std::string const& program, std::vector<std::string> const& arguments)
{
    uint32_t pid = 0;
    int32_t code = -1;
    return platform::StartProcess(program, arguments, pid) && platform::WaitProcess(pid, 60000, code) && code == 0;
}

} // namespace

TEST_F(UnpackTest, CorruptPatchesFailWithTheirMessageAndLeaveNoOutput)
{
    // Adds 1 to each of four old bytes, so "abcd" would become "bcde". The cases each break one
    // thing: 31 bytes is one short of the 32-byte bsdiff header, { 2, 3, 0 } asks for 5 bytes
    // where 4 are announced, and a new size of 8 needs a second triple after the first has given
    // 4. The garbage case keeps the header and replaces the compressed blocks.
    std::string const good = MakePatch(4, { { 4, 0, 0 } }, std::string(4, '\1'), "");
    struct Case {
        char const* what;
        std::string patch;
        char const* message;
    } const cases[] = {
        { "31 bytes", good.substr(0, 31), "Corrupt patch\n" },
        { "wrong magic", MakePatch(4, { { 4, 0, 0 } }, std::string(4, '\1'), "", "BSDIFF41"), "Corrupt patch\n" },
        { "negative new size", MakePatch(-4, { { 4, 0, 0 } }, std::string(4, '\1'), ""), "Corrupt patch\n" },
        { "add past the new size", MakePatch(4, { { 5, 0, 0 } }, std::string(5, '\1'), ""), "Corrupt patch\n" },
        { "copy past the new size", MakePatch(4, { { 2, 3, 0 } }, std::string(2, '\1'), "abc"), "Corrupt patch\n" },
        { "negative add", MakePatch(4, { { -1, 0, 0 } }, "", ""), "Corrupt patch\n" },
        { "diff stream short", MakePatch(4, { { 4, 0, 0 } }, std::string(3, '\1'), ""), "Corrupt patch\n" },
        { "control stream ends", MakePatch(8, { { 4, 0, 0 } }, std::string(4, '\1'), ""), "Corrupt patch\n" },
        { "garbage blocks", good.substr(0, 32) + std::string(100, 'x'), "Corrupt patch\n" },
    };
    for (auto const& c : cases) {
        // Set back to null for each case, so the text compared below must come from this call.
        char const* message = nullptr;
        EXPECT_EQ(Patch("abcd", c.patch, &message), "<none>") << c.what;
        EXPECT_EQ(m_result, 0) << c.what;
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message, c.message) << c.what;
    }
    // No temporary file stays behind either.
    for (auto const& entry : fs::directory_iterator(At("install")))
        EXPECT_TRUE(entry.path().filename() == "old.bin" || entry.path().filename() == "p.bsd") << entry.path();

    char const* message = nullptr;
    EXPECT_EQ(ApplyBsdiffPatch("old.bin", "new.bin", "missing.bsd", &message), 0);
    EXPECT_STREQ(message, "fopen(missing.bsd)");
    // p.bsd still holds the garbage blocks of the last case. Getting the name of the old file as
    // the message, and not "Corrupt patch", shows that a missing old file is reported ahead of the
    // bad blocks.
    EXPECT_EQ(ApplyBsdiffPatch("missing.bin", "new.bin", "p.bsd", &message), 0);
    EXPECT_STREQ(message, "missing.bin");
}

TEST_F(UnpackTest, PatchAddsOnlyInsideTheOldFileAndCanReplaceItInPlace)
{
    char const* message = nullptr;
    // Against an empty old file the diff bytes come out as they are.
    EXPECT_EQ(Patch("", MakePatch(3, { { 3, 0, 0 } }, "xyz", ""), &message), "xyz");
    EXPECT_EQ(m_result, 1);
    EXPECT_STREQ(message, "ok");
    // Add, copy, a negative seek back to the start, add again past the end.
    std::string const diff = std::string("\1\1", 2) + std::string("\0\0\0\0\5", 5);
    // Traced: "ab" plus 1 each gives "bc", then "XY" is copied, and the seek of -2 takes the old
    // position from 2 back to 0. The second add covers "abcd" with zeros, and its fifth byte lies
    // past the end of the old file, so the 5 comes out alone. That makes 2 + 2 + 5 = 9 bytes. The
    // diff strings need explicit lengths because they contain zero bytes.
    EXPECT_EQ(Patch("abcd", MakePatch(9, { { 2, 2, -2 }, { 5, 0, 0 } }, diff, "XY")), "bcXYabcd\5");
    // A zero-length result.
    EXPECT_EQ(Patch("abcd", MakePatch(0, {}, "", "")), "");
    EXPECT_EQ(m_result, 1);

    Put(At("install/same.bin"), "hello");
    Put(At("install/p.bsd"), MakePatch(5, { { 5, 0, 0 } }, std::string(5, '\1'), ""));
    // Old and new name are the same, so the old bytes must be fully used before the output takes
    // their place. Each letter moves up by one: "hello" becomes "ifmmp".
    EXPECT_EQ(ApplyBsdiffPatch("same.bin", "same.bin", "p.bsd"), 1);
    EXPECT_EQ(Get(At("install/same.bin")), "ifmmp");
}

TEST_F(UnpackTest, PatchEqualsBspatchOnBsdiffPatchesOfRandomFiles)
{
    if (!fs::exists("/usr/bin/bsdiff") || !fs::exists("/usr/bin/bspatch"))
        GTEST_SKIP() << "bsdiff and bspatch (package bsdiff) are needed";
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        // Sizes are 20777, 21554 and 22331 bytes, so the rounds differ in length as well as in
        // content.
        std::string oldBytes = Random(20000 + seed * 777, seed);
        std::string newBytes = oldBytes;
        // Edits, an insertion and a tail change, as a new version brings.
        for (size_t i = 100; i < newBytes.size(); i += 997)
            newBytes[i] = static_cast<char>(newBytes[i] + 3);
        // Shifts everything behind offset 5000 by 1234 bytes, so old and new offsets part there
        // and a patch with plain adds from the start would not fit.
        newBytes.insert(5000, Random(1234, seed + 10));
        newBytes += Random(seed * 500, seed + 20);
        Put(At("install/old.bin"), oldBytes);
        Put(At("install/new.ref"), newBytes);
        ASSERT_TRUE(RunTool("/usr/bin/bsdiff", { At("install/old.bin"), At("install/new.ref"), At("install/p.bsd") }));
        ASSERT_TRUE(
            RunTool("/usr/bin/bspatch", { At("install/old.bin"), At("install/theirs.bin"), At("install/p.bsd") }));
        EXPECT_EQ(ApplyBsdiffPatch("old.bin", "ours.bin", "p.bsd"), 1);
        EXPECT_EQ(Get(At("install/ours.bin")), Get(At("install/theirs.bin"))) << seed;
        // Equality with bspatch alone would also hold if both went wrong in the same way, so the
        // result is compared with the intended bytes too.
        EXPECT_EQ(Get(At("install/ours.bin")), newBytes) << seed;
    }
}

namespace {

// One packed file of each kind, made from `bytes` with the foundation.
void PackAs(std::string const& kind, std::string const& source, std::string const& packed)
{
    // Kinds other than kpk and zpk, such as rpk, are plain copies. An ASSERT in here ends only
    // this helper, not the test that called it, and it compiles only while the helper returns
    // void.
    if (kind == "kpk" || kind == "KPK")
        ASSERT_EQ(CZZip().CompressFile(source.c_str(), packed.c_str()), 1);
    else if (kind == "zpk")
        ASSERT_TRUE(std::make_unique<LZSS>()->Compress(source, packed));
    else
        fs::copy_file(source, packed, fs::copy_options::overwrite_existing);
}

} // namespace

TEST_F(UnpackTest, UnpackFileByKindWritesTheTargetAndReturnsItsName)
{
    // Random bytes hardly compress and the run of 'a' compresses very well, so the packers meet
    // both in one file.
    std::string const content = Random(5000, 7) + std::string(3000, 'a');
    Put(At("install/plain.bin"), content);
    struct Case {
        char const* packed;
        char const* unpackName;
        char const* result;
    } const cases[] = {
        { "download/mod.dll.kpk", "", "download/mod.dll" },
        { "download/mod.dll.kpk", "mod.dll_", "mod.dll_" },
        { "download/sub/data.xrs.zpk", "sub/data.xrs", "sub/data.xrs" },
        { "download/raw.bin.rpk", "raw.bin", "raw.bin" },
        { "download/caps.dll.KPK", "caps.dll", "caps.dll" },
    };
    for (auto const& c : cases) {
        std::string const packed = c.packed;
        // The kind is what follows the last dot: "download/sub/data.xrs.zpk" is packed as zpk, and
        // "caps.dll.KPK" keeps its capitals to show that the case of the extension does not
        // matter.
        PackAs(packed.substr(packed.rfind('.') + 1), At("install/plain.bin"), At("install/" + packed));
        std::string name = c.unpackName;
        // The name goes in and out. An empty one is filled with the packed path less its last
        // extension, "download/mod.dll.kpk" giving "download/mod.dll"; a given one decides the
        // target and comes back as it was.
        ASSERT_EQ(Callback_UnpackFile(".", At("stage").c_str(), c.packed, name, nullptr), 1) << c.packed;
        EXPECT_EQ(name, c.result);
        EXPECT_EQ(Get(At("stage/") + c.result), content) << c.packed;
    }

    // A delta patch reads the old file from the source folder.
    Put(At("install/app.exe"), "abcd");
    Put(At("install/download/app.exe.bsd"), MakePatch(4, { { 4, 0, 0 } }, std::string(4, '\1'), ""));
    std::string name = "app.exe";
    ASSERT_EQ(Callback_UnpackFile(".", At("stage").c_str(), "download/app.exe.bsd", name, "app.exe"), 1);
    EXPECT_EQ(Get(At("stage/app.exe")), "bcde");
    // The patched file goes to the stage folder only; the old file it was made from must stay as
    // it is.
    EXPECT_EQ(Get(At("install/app.exe")), "abcd");
}

TEST_F(UnpackTest, UnpackFileRefusesBadNamesAndWritesNothingOutside)
{
    Put(At("install/download/x.rpk"), "payload");
    // A valid patch, so that the refusals below are due to the old name and not to the content.
    Put(At("install/download/x.bsd"), MakePatch(1, { { 1, 0, 0 } }, "a", ""));
    Put(At("install/download/x.tar"), "payload");
    Put(At("install/download/noext"), "payload");
    fs::create_directories(At("stage"));
    fs::create_directories(At("outside"));
    // "link/evil" contains no ".." and still ends up in outside/, which a check of the text of the
    // name alone would not notice.
    fs::create_symlink(At("outside"), At("stage/link"));
    struct Case {
        char const* packed;
        char const* unpackName;
        char const* old;
        char const* line;
    } const cases[] = {
        { "download/noext", "a", nullptr, "Packed file has no extension" },
        { "download/x.tar", "a", nullptr, "Callback_UnpackFile: Invalid file extension" },
        { "download/x.rpk", "../outside/evil", nullptr, "Target leaves the target folder" },
        { "download/x.rpk", "/tmp/evil", nullptr, "Target leaves the target folder" },
        { "download/x.rpk", "link/evil", nullptr, "Target leaves the target folder" },
        { "download/x.rpk", "C:\\evil", nullptr, "Target leaves the target folder" },
        { "download/x.bsd", "a", nullptr, "No old name specified for bsdiff patch" },
        { "download/x.bsd", "a", "../../etc/passwd", "Failed to build full path for old file" },
        { "download/missing.rpk", "a", nullptr, "Unable to unpack" },
    };
    for (auto const& c : cases) {
        // A new sink for each case, so a line logged by an earlier case cannot satisfy this one.
        ox::log::CaptureSink sink;
        std::string name = c.unpackName;
        EXPECT_EQ(Callback_UnpackFile(".", At("stage").c_str(), c.packed, name, c.old), 0) << c.packed;
        EXPECT_TRUE(sink.Contains(c.line)) << c.packed << " " << c.unpackName;
        // On failure the caller's name must not have been changed.
        EXPECT_EQ(name, c.unpackName);
    }
    EXPECT_TRUE(fs::is_empty(At("outside")));
    EXPECT_FALSE(fs::exists("/tmp/evil"));
}

// A dangling link planted at the target name looks missing to every check
// by path: it is replaced by the unpacked file, never written through,
// whatever the packing. A link to a file outside is refused as leaving.
TEST_F(UnpackTest, UnpackFileNeverWritesThroughALinkAtTheTarget)
{
    std::string const content = Random(3000, 11);
    Put(At("install/plain.bin"), content);
    Put(At("install/app.exe"), "abcd");
    Put(At("install/download/app.exe.bsd"), MakePatch(4, { { 4, 0, 0 } }, std::string(4, '\1'), ""));
    fs::create_directories(At("stage"));
    fs::create_directories(At("outside"));
    Put(At("outside/kept"), "kept");
    for (std::string const kind : { "rpk", "kpk", "zpk", "bsd" }) {
        std::string const packed = kind == "bsd" ? "download/app.exe.bsd" : "download/mod." + kind;
        if (kind != "bsd")
            PackAs(kind, At("install/plain.bin"), At("install/" + packed));
        for (bool dangling : { true, false }) {
            // Removes the link itself, not what it points to; after a dangling round it removes
            // the regular file that took the link's place.
            fs::remove(At("stage/target"));
            fs::create_symlink(At(dangling ? "outside/planted" : "outside/kept"), At("stage/target"));
            std::string name = "target";
            EXPECT_EQ(Callback_UnpackFile(".", At("stage").c_str(), packed.c_str(), name, "app.exe"), dangling ? 1 : 0)
                << kind;
            // Success must leave a regular file at the target, while a refusal must leave the link
            // where it was.
            EXPECT_EQ(fs::is_symlink(At("stage/target")), !dangling) << kind;
            if (dangling) {
                EXPECT_TRUE(Get(At("stage/target")) == (kind == "bsd" ? "bcde" : content)) << kind;
            }
            EXPECT_FALSE(fs::exists(At("outside/planted"))) << kind;
            EXPECT_EQ(Get(At("outside/kept")), "kept") << kind;
        }
    }
    // Nothing staged is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(At("stage")), fs::directory_iterator()), 1);
}

TEST_F(UnpackTest, FindDeltaPatchChoosesByNameCrcAndMd5)
{
    Put(At("install/bin/app.exe"), "hello");
    // MD5 of "hello".
    char const* const md5 = "5D41402ABC4B2A76B9719D911017C592";
    CFVModuleHandler list;
    // Each of the first four entries parts from the last in one deciding point: the MD5, the
    // extension, the letter case of the file name, or the type in the first argument. The last one
    // fits, and its extension in capitals must count as .bsd.
    ASSERT_EQ(list.AddPatchFile(1, "bin/app.exe", 7, "00000000000000000000000000000000", "p/one.bsd", 1, 2), 1);
    ASSERT_EQ(list.AddPatchFile(1, "bin/app.exe", 7, md5, "p/skip.patch", 3, 4), 1);
    ASSERT_EQ(list.AddPatchFile(1, "BIN/app.exe", 7, md5, "p/case.bsd", 3, 4), 1);
    ASSERT_EQ(list.AddPatchFile(2, "bin/app.exe", 7, md5, "p/type.bsd", 3, 4), 1);
    ASSERT_EQ(list.AddPatchFile(1, "bin/app.exe", 7, md5, "p/two.BSD", 5, 6), 1);

    ox::log::CaptureSink sink;
    SFVersionDownloadItem item;
    item.SetNormalFileName("bin/app.exe");
    int found = -1;
    // The return value says whether the search could be made, and `found` whether it had a hit.
    // With CRC 8 below the call still returns 1, with `found` 0 and the item left empty; without
    // the file on disk no MD5 can be taken and the call returns 0.
    EXPECT_EQ(list.FindDeltaPatch("bin/app.exe", 7, &item, found), 1);
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(item.GetRemotePackedFileName(), "p/two.BSD");
    // The local name is the remote one below the download folder, with its slashes turned into
    // backslashes.
    EXPECT_STREQ(item.GetDestinationPackedFileName(), "download\\p\\two.BSD");
    EXPECT_EQ(item.packedCRC, 5u);
    EXPECT_EQ(item.packedFileSize, 6u);
    EXPECT_TRUE(sink.Contains("Ignoring BSDIFF40 patch file with extension != .bsd: bin/app.exe"));

    SFVersionDownloadItem other;
    EXPECT_EQ(list.FindDeltaPatch("bin/app.exe", 8, &other, found), 1);
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(other.GetRemotePackedFileName(), "");

    fs::remove(At("install/bin/app.exe"));
    EXPECT_EQ(list.FindDeltaPatch("bin/app.exe", 7, &other, found), 0);
    EXPECT_TRUE(sink.Contains("FindDeltaPatch: could not calculate MD5 for bin/app.exe"));
}
