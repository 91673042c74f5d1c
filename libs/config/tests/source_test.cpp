/*
 * Tests the way from files on disk to configuration chunks, and the watching of files for changes.
 * CStoreFile delivers trimmed lines, ConfigSource parses them after the server globals, and
 * ConfigFileSet joins an operations and a deployment file under one name. Symbols defined in one
 * file are replaced in those read later, so the reading order decides which definition counts. The
 * monitor tests move file times by hand instead of waiting.
 */
#include "configtesting.h"
#include "tempfolder.h"

#include "config/source/configfileset.h"
#include "config/source/configsource.h"
#include "config/source/storefile.h"
#include "groundwork/log/capturesink.h"

#include <filesystem>

using namespace ox2::config;
using configtesting::TempFolder;

namespace {

class SourceTest : public configtesting::ConfigTest {
protected:
    TempFolder m_folder;
};

// Errors are thrown as std::string. An exception of another type passes through and fails the
// test, and the fixed text for "nothing thrown" makes a missing error visible in the comparison.
std::string ErrorOf(std::function<void()> const& call)
{
    try {
        call();
    } catch (std::string const& error) {
        return error;
    }
    return "<no error>";
}

TEST_F(SourceTest, StoreFileReadsLinesAndRefusesMissingFiles)
{
    // Blank lines are skipped but still counted: "second" is on the fourth line, hence
    // "lines.cfg:4". As no blank line is ever returned, an empty string can mark the end, and it
    // does so on each further call.
    m_folder.Write("lines.cfg", "  first\r\n\n\t\r\n\tsecond\nlast");
    CStoreFile store("lines.cfg");
    EXPECT_EQ(store.GetLine(), "first");
    EXPECT_EQ(store.GetLine(), "second");
    EXPECT_EQ(store.Where(), "lines.cfg:4");
    EXPECT_EQ(store.GetLine(), "last");
    EXPECT_EQ(store.GetLine(), "");
    EXPECT_EQ(store.GetLine(), "");

    EXPECT_EQ(ErrorOf([] { CStoreFile missing("missing.cfg"); }), "CStoreFile: Unable to open file: missing.cfg");

    // The data files name each other in mixed case and with either separator.
    m_folder.Write("Conf/App.CFG", "a = 1\n");
    CStoreFile mixed("conf\\app.cfg");
    EXPECT_EQ(mixed.GetLine(), "a = 1");
}

// The globals must come first, as app.cfg uses their %Host symbol. Load takes the name without its
// extension.
TEST_F(SourceTest, SourceReadsServerGlobalsThenItsFile)
{
    m_folder.Write("serverglobals.cfg", "%Host = db.example\nmonitorinterval = 15\n");
    m_folder.Write("app.cfg", "server = <--Host-->\n");
    ConfigSource source;
    source.ReadServerGlobals();
    source.Load("app");
    std::string host;
    source.GetMainChunk()->GetString(host, "server", 0);
    EXPECT_EQ(host, "db.example");
    EXPECT_EQ(source.GetMonitorTimer().GetInterval(), 15u);
    ASSERT_NE(source.GetMonitorTimer().GetMonitor(), nullptr);
}

TEST_F(SourceTest, MonitorIntervalDefaultsToSixtySeconds)
{
    m_folder.Write("serverglobals.cfg", "%Host = h\n");
    ConfigSource source;
    // Set to another value first, so that 60 proves that a missing monitorinterval resets the
    // interval rather than leaving it alone.
    source.GetMonitorTimer().SetInterval(5);
    source.ReadServerGlobals();
    EXPECT_EQ(source.GetMonitorTimer().GetInterval(), 60u);
}

TEST_F(SourceTest, ServerGlobalsMustExistAndParse)
{
    ConfigSource source;
    EXPECT_EQ(ErrorOf([&] { source.ReadServerGlobals(); }), "CStoreFile: Unable to open file: ./serverglobals.cfg");
    // The fault is in the second line, and the error must name that position as well as the file.
    m_folder.Write("serverglobals.cfg", "ok = 1\nbroken\n");
    EXPECT_EQ(ErrorOf([&] { source.ReadServerGlobals(); }), "./serverglobals.cfg:2: Item without '='");
}

TEST_F(SourceTest, RepeatedSymbolsAreReportedOnceNotOnQuietRereads)
{
    // The server globals are read before the operations file, so "first" is kept and "second" is
    // refused. Both chunks then see the same value.
    m_folder.Write("serverglobals.cfg", "%Host = first\n");
    m_folder.Write("operations/net.operations", "%Host = second\nserver = <--Host-->\n");
    m_folder.Write("deployment/net.deployment", "server = <--Host-->\n");
    ox::log::CaptureSink capture;
    auto set = ConfigFileSet::Create("net");
    std::string host;
    set->GetOperations()->GetString(host, "server", 0);
    EXPECT_EQ(host, "first");
    set->GetDeployment()->GetString(host, "server", 0);
    EXPECT_EQ(host, "first");
    EXPECT_EQ(set->GetName(), "net");

    auto const lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "config.globalsymbols: CGlobalSymbols::InternalAdd: Symbol '%Host = second\n' already defined.");
}

// Symbols are found by name: a file of 80,000 definitions reads in well under
// a second (every new one was compared with all before it: 208 s), and the
// first definition of a key still wins without regard to case.
TEST_F(SourceTest, ManySymbolsAreIndexedAndTheFirstDefinitionWins)
{
    std::string globals;
    for (int i = 0; i < 80000; ++i)
        globals += "%Symbol" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    // Differs from the last symbol of the loop, %Symbol79999, only in case, so it has to be
    // refused as a repeat and reported.
    globals += "%SYMBOL79999 = later\n";
    m_folder.Write("serverglobals.cfg", globals);
    m_folder.Write("operations/big.operations", "first = <--symbol0-->\nlast = <--Symbol79999-->\n");
    m_folder.Write("deployment/big.deployment", "none = 1\n");
    ox::log::CaptureSink capture;
    auto set = ConfigFileSet::Create("big");
    std::string value;
    set->GetOperations()->GetString(value, "first", 0);
    EXPECT_EQ(value, "value 0");
    set->GetOperations()->GetString(value, "last", 0);
    EXPECT_EQ(value, "value 79999");
    EXPECT_TRUE(capture.Contains("Symbol '%SYMBOL79999 = later\n' already defined."));
}

// Create throws instead of returning half a set. Each half of the test leaves just one of the two
// files in place, and the error must name the other.
TEST_F(SourceTest, FileSetFailsWholeWhenAFileIsMissing)
{
    m_folder.Write("serverglobals.cfg", "\n");
    m_folder.Write("deployment/net.deployment", "a = 1\n");
    EXPECT_EQ(ErrorOf([] { (void)ConfigFileSet::Create("net"); }), "CStoreFile: Unable to open file: ./operations/net.operations");

    m_folder.Write("operations/net.operations", "a = 1\n");
    std::filesystem::remove(m_folder.Path() / "deployment/net.deployment");
    EXPECT_EQ(ErrorOf([] { (void)ConfigFileSet::Create("net"); }), "CStoreFile: Unable to open file: ./deployment/net.deployment");
}

TEST_F(SourceTest, MonitorSeesEachChangeOnce)
{
    m_folder.Write("watched.cfg", "a = 1\n");
    SConfigMonitorFile monitor("watched.cfg");
    EXPECT_FALSE(monitor.HasChanged());

    m_folder.Write("watched.cfg", "a = 2\n");
    auto const path = m_folder.Path() / "watched.cfg";
    // Two writes in quick succession may carry the same file time, so the time is pushed five
    // seconds ahead to make the change certain to show.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_TRUE(monitor.HasChanged());
    EXPECT_FALSE(monitor.HasChanged());

    // A file that disappears counts as one change; that it stays away is not a new one.
    std::filesystem::remove(path);
    EXPECT_TRUE(monitor.HasChanged());
    EXPECT_FALSE(monitor.HasChanged());
}

TEST_F(SourceTest, MonitorTimerAsksOncePerInterval)
{
    m_folder.Write("watched.cfg", "a = 1\n");
    ConfigMonitorTimer timer;
    // Without a monitor there is nothing to ask, and this call does not use up the check that is
    // due at once after SetMonitor.
    EXPECT_FALSE(timer.CheckForChange());
    timer.SetMonitor(std::make_unique<SConfigMonitorFile>("watched.cfg"));
    auto const path = m_folder.Path() / "watched.cfg";
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    // The first check is due at once, the next only after the interval.
    EXPECT_TRUE(timer.CheckForChange());
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_FALSE(timer.CheckForChange());
    // With an interval of 0 the next check is due immediately. It finds the change made before the
    // refused call, so a check that comes too early loses nothing.
    timer.SetInterval(0);
    EXPECT_TRUE(timer.CheckForChange());
}

} // namespace
