/*
 * Loads two shared objects copied into a scratch folder, which the fixture declares to be the
 * program folder, and checks name lookup, the handover of glb, the refusals and the log lines of
 * failures. The second argument of Load asks for that handover. Load reports whether the whole
 * request succeeded while Loaded reports whether a library is held, and the two can differ. The
 * fixture makes the globals before a test runs, since a plugin can only inherit what exists.
 */
#include "casino_fixture_paths.h"
#include "groundwork/core/globals.h"
#include "groundwork/dynlib/dynamiclibrary.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/programfolder.h"

#include <gtest/gtest.h>

namespace {

class DynamicLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        glb = new SGlobals;
        sglb = new SSysGlobals;
        // If a copy fails, ASSERT_TRUE leaves SetUp at once; gtest then skips the test body but
        // still runs TearDown, which releases the globals.
        ASSERT_TRUE(m_folder.CopyIn(CASINO_FIXTURE_PLUGIN, "libtestplugin.so"));
        ASSERT_TRUE(m_folder.CopyIn(CASINO_BRIDGECALLS, "libplain.so"));
        platform::SetProgramFolderForTesting(m_folder.Path());
    }
    void TearDown() override
    {
        platform::SetProgramFolderForTesting("");
        delete glb;
        delete sglb;
        // Nulled after the delete so that nothing running later sees a dangling pointer.
        glb = nullptr;
        sglb = nullptr;
    }

    ScratchFolder m_folder;
};

TEST_F(DynamicLibrary, PluginAdoptsTheHostGlobals)
{
    SGlobals* const host = glb;
    // All four spellings must lead to libtestplugin.so, whether the "lib" prefix is absent, the
    // ending is .dll or the case differs.
    for (char const* name : { "testplugin", "testplugin.dll", "TestPlugin.DLL", "libtestplugin.so" }) {
        CDynamicLibrary library;
        ASSERT_EQ(library.Load(name, 1), 1) << name;
        EXPECT_EQ(library.Loaded(), 1);
        auto const pluginGlobals = reinterpret_cast<SGlobals* (*)()>(library.GetSymbol("PluginGlobals"));
        ASSERT_NE(pluginGlobals, nullptr);
        // The plugin returns the very pointer of the host, so both sides work on one object.
        EXPECT_EQ(pluginGlobals(), host);
        EXPECT_EQ(library.Close(), 1);
        EXPECT_EQ(library.Loaded(), 0);
        // Closing a library that is already closed counts as success.
        EXPECT_EQ(library.Close(), 1);
    }
}

TEST_F(DynamicLibrary, InheritFailuresKeepTheLibraryLoaded)
{
    ox::log::CaptureSink sink;
    CDynamicLibrary plain;
    // The file itself loads but does not export the inherit function: Load returns 0, yet the
    // library stays held. Loading it again without the handover succeeds on the same object.
    EXPECT_EQ(plain.Load("plain", 1), 0);
    EXPECT_EQ(plain.Loaded(), 1);
    EXPECT_TRUE(sink.Contains("CDynamicLibrary::Load(plain): Function 'DynamicInheritGroundwork' not exported."));
    EXPECT_EQ(plain.Load("plain", 0), 1);

    SGlobals* const saved = glb;
    // With no globals to hand over, the plugin's inherit call fails. The pointer is restored
    // before the checks because TearDown has to delete that object.
    glb = nullptr;
    CDynamicLibrary plugin;
    EXPECT_EQ(plugin.Load("testplugin", 1), 0);
    glb = saved;
    EXPECT_EQ(plugin.Loaded(), 1);
    EXPECT_TRUE(sink.Contains(
        "CDynamicLibrary::Load(testplugin): Call to dynamic inherit function DynamicInheritGroundwork failed."));
}

TEST_F(DynamicLibrary, RefusesWhatLiesOutsideTheProgramFolder)
{
    struct Case {
        char const* name;
        char const* line;
    };
    // The expected lines are only beginnings or parts where the rest is the system's own message
    // or a long path. The last three names point outside the program folder by an absolute path,
    // by ".." and by a drive letter.
    Case const cases[] = {
        { "", "CDynamicLibrary::Load: Missing path." },
        { "missing", "CDynamicLibrary::Load: Error loading library (missing). LoadLibrary failed: " },
        { "/usr/lib/x86_64-linux-gnu/libc.so.6", "CDynamicLibrary::Load: Error loading library (/usr/lib" },
        { "..\\testplugin.dll", "CDynamicLibrary::Load: Error loading library (..\\testplugin.dll)" },
        { "C:\\casino\\testplugin.dll", "CDynamicLibrary::Load: Error loading library (C:\\casino" },
    };
    for (auto const& c : cases) {
        // A fresh sink for each case keeps a line logged by an earlier case from satisfying this
        // one.
        ox::log::CaptureSink sink;
        CDynamicLibrary library;
        EXPECT_EQ(library.Load(c.name, 0), 0) << c.name;
        EXPECT_EQ(library.Loaded(), 0) << c.name;
        EXPECT_TRUE(sink.Contains(c.line)) << c.name;
    }
}

TEST_F(DynamicLibrary, SymbolLookupFailures)
{
    ox::log::CaptureSink sink;
    CDynamicLibrary library;
    // Asked before any Load, so this exercises the "not loaded" answer; the empty and the unknown
    // name below need a loaded library to reach their own messages.
    EXPECT_EQ(library.GetSymbol("Random"), nullptr);
    EXPECT_TRUE(sink.Contains("CDynamicLibrary::GetSymbol: Library not loaded."));
    ASSERT_EQ(library.Load("plain", 0), 1);
    EXPECT_NE(library.GetSymbol("Random"), nullptr);
    EXPECT_EQ(library.GetSymbol(""), nullptr);
    EXPECT_TRUE(sink.Contains("CDynamicLibrary::GetSymbol: Missing symbol name."));
    EXPECT_EQ(library.GetSymbol("NoSuchExport"), nullptr);
    EXPECT_TRUE(
        sink.Contains("CDynamicLibrary::GetSymbol(NoSuchExport): GetProcAddress failed. GetProcAddress failed: "));
}

} // namespace
