/*
 * Writes small option files into a temporary folder, runs them through xGetDebugOptions and checks
 * where their keys end up: in a field of glb, in the showtextframes switch, with a registered
 * overlay parser or with the callback. The callback appends to one list shared by the tests, which
 * the fixture empties before each of them, so a test sees just its own pairs.
 */
#include "groundwork/core/globals.h"
#include "groundwork/debug/debugoptions.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> s_passed;

// Builds strings from both pointers at once, so the recorded pairs do not depend on how long the
// parser keeps its buffers.
void Collect(char* key, char* value) { s_passed.emplace_back(key, value); }

class DebugOptions : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        s_passed.clear();
    }
    HostGlobals m_host;
};

} // namespace

TEST_F(DebugOptions, FoundationOptionsSetTheGlobals)
{
    // Mixes line ends, spaces around the key and the equals sign, quotes, a trailing semicolon and
    // upper case in keys and values; each of these lines must still be recognised.
    Put(At("debug.cfg"),
        "debugflag=ON\r\n"
        "validate=off\n"
        "activeserver=true\n"
        " debugscreen = \"on\";\n"
        "LogLaggTime=-250\n"
        "logforcecrash=YES\n"
        "logdebughere=abcdefghijklmnopqrstuvwxyz\n");
    xGetDebugOptions(At("debug.cfg").c_str(), Collect);
    EXPECT_EQ(glb->debugFlag, 1);
    // The field has the opposite sense of the option: validate=off gives 1, and validate=on in the
    // second file gives 0.
    EXPECT_EQ(glb->validate, 1);
    EXPECT_EQ(glb->activeServer, 1);
    EXPECT_EQ(glb->debugScreen, 1);
    EXPECT_EQ(glb->logLagTime, 250); // the sign is trimmed like any punctuation
    EXPECT_EQ(glb->logForceCrash, 1);
    // Of the 26 letters the first 15 are kept.
    EXPECT_STREQ(glb->logDebugHere, "abcdefghijklmno");
    EXPECT_TRUE(s_passed.empty());

    // A second parse overwrites what the first one set. 99999999999 does not fit into 32 bits and
    // ends at the largest int, 2147483647.
    Put(At("more.cfg"), "activeserver=false\nvalidate=on\nloglaggtime=99999999999\nlogdebughere=ab\n");
    xGetDebugOptions(At("more.cfg").c_str(), nullptr);
    EXPECT_EQ(glb->activeServer, 0);
    EXPECT_EQ(glb->validate, 0);
    EXPECT_EQ(glb->logLagTime, 2147483647);
    EXPECT_STREQ(glb->logDebugHere, "ab");
}

TEST_F(DebugOptions, MalformedLinesAreSkippedAndOthersReachTheCallback)
{
    // The first five lines are dropped: a key of one letter, an empty value, a value that is empty
    // once its semicolons are trimmed, no equals sign, and an empty key.
    Put(At("debug.cfg"),
        "x=on\n"
        "ab=\n"
        "ab=;;\n"
        "noequals\n"
        "==value\n"
        "customkey = value\n"
        "showtextframes=yes\n"
        "Other=Thing2\n");
    xGetDebugOptions(At("debug.cfg").c_str(), Collect);
    // Pairs arrive in file order and keep their case, as "Other" shows. With no overlay parser
    // registered, showtextframes sets its own switch and stays out of this list.
    std::vector<std::pair<std::string, std::string>> const expected
        = { { "customkey", "value" }, { "Other", "Thing2" } };
    EXPECT_EQ(s_passed, expected);
    EXPECT_TRUE(xGetDebugOptionShowTextFrames());

    // A missing file and a null name add nothing, so the list stays at two.
    xGetDebugOptions(At("missing.cfg").c_str(), Collect);
    xGetDebugOptions(nullptr, Collect);
    EXPECT_EQ(s_passed.size(), 2u);
}

TEST_F(DebugOptions, LongLinesArriveInPiecesAndTheOverlayParserTakesItsOwn)
{
    // 98 characters per piece: the second piece is a line of its own.
    std::string const longLine = "aa=" + std::string(95, 'v') + "bb=second\n";
    Put(At("debug.cfg"), longLine + "showtextframes=no\nmine=1\n");
    static LanguageTool* seen = nullptr;
    // The address of a static variable serves as a recognisable, non-null pointer; the test just
    // compares it. The variable is static because the parser below captures nothing.
    auto* const overlay = reinterpret_cast<LanguageTool*>(&seen);
    glb->languageTool = overlay;
    SetDebugOptionsOverlayParser([](LanguageTool* tool, char const* key, char const*) {
        seen = tool;
        return std::strcmp(key, "mine") == 0;
    });
    xGetDebugOptions(At("debug.cfg").c_str(), Collect);
    // Both are reset before the first check, so a failing ASSERT cannot leave them set for later
    // tests.
    SetDebugOptionsOverlayParser(nullptr);
    glb->languageTool = nullptr;
    EXPECT_EQ(seen, overlay);
    ASSERT_EQ(s_passed.size(), 3u);
    EXPECT_EQ(s_passed[0].first, "aa");
    EXPECT_EQ(s_passed[0].second.size(), 95u);
    EXPECT_EQ(s_passed[1], std::make_pair(std::string("bb"), std::string("second")));
    EXPECT_EQ(s_passed[2].first, "showtextframes"); // the registered overlay declined it
}
