/*
 * Checks how a host text becomes a list of candidate hosts and how AppServerConnectInfo picks one
 * of them. MakeIpList splits the text at colons and expands ranges in the last address part;
 * SetHost keeps the original text, and CreateNewHost picks the current host from the expanded
 * entries. Assignment carries the settings over but makes its own pick. A text that yields no
 * entries leaves the object without a host, and the tests check that the null state is stable.
 */
#include "wirelink/appserver/appserverconnectinfo.h"

#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Starts from an empty list, so a result holds nothing but what MakeIpList added.
std::list<std::string> Expand(char const* text)
{
    std::list<std::string> list;
    MakeIpList(text, list);
    return list;
}

using List = std::list<std::string>;

TEST(MakeIpListTest, ExpandsEntriesAndRanges)
{
    struct Case {
        char const* text;
        List expected;
    };
    // In "10.1.2.5..7" the number after the last dot is the start and the one after ".." the end,
    // both included, giving 5, 6 and 7. Equal ends give one entry and a reversed range gives none.
    // A start that is not a number counts as 0, so "x..1" gives 0 and 1. Empty text between two
    // colons stays as an empty entry.
    Case const cases[] = {
        { "host", { "host" } },
        { "a:b:c", { "a", "b", "c" } },
        { "a::b", { "a", "", "b" } },
        { "10.1.2.5..7", { "10.1.2.5", "10.1.2.6", "10.1.2.7" } },
        { "192.168.0.10..12:backup", { "192.168.0.10", "192.168.0.11", "192.168.0.12", "backup" } },
        { "10.0.0.0..0", { "10.0.0.0" } },
        { "10.0.0.254..255", { "10.0.0.254", "10.0.0.255" } },
        { "10.0.0.7..5", {} },
        { "10.0.0.x..1", { "10.0.0.0", "10.0.0.1" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
}

TEST(MakeIpListTest, RefusesRangesOutsideAnAddressPart)
{
    ox::log::CaptureSink sink;
    // Both ends are checked against 0 to 255: 256 is the first value too high and -1 the first too
    // low. The huge numbers must be refused as well, rather than wrap into the range or expand
    // into a giant list.
    for (char const* text : { "10.0.0.1..4000000000", "10.0.0.1..256", "10.0.0.-1..3", "10.0.0.99999999999999999999..1" }) {
        sink.Clear();
        EXPECT_EQ(Expand(text), List {}) << text;
        EXPECT_TRUE(sink.Contains("MakeIpList: Address range out of bounds")) << text;
    }
    // A refused range leaves the other entries alone.
    EXPECT_EQ(Expand("a:10.0.0.1..300:b"), (List { "a", "b" }));
}

TEST(AppServerConnectInfoTest, PicksTheCurrentHostFromTheList)
{
    AppServerConnectInfo info;
    ASSERT_TRUE(info.SetHost("alpha:beta:gamma"));
    std::set<std::string> seen;
    // With three equally likely hosts, the chance that 300 picks miss one of them is negligible,
    // so the test does not depend on a seed.
    for (int i = 0; i < 300; ++i) {
        info.CreateNewHost();
        ASSERT_NE(info.GetCurrentHost(), nullptr);
        seen.insert(info.GetCurrentHost());
    }
    EXPECT_EQ(seen, (std::set<std::string> { "alpha", "beta", "gamma" }));
    // Picking leaves the configured text untouched, so later picks still draw from the whole list.
    EXPECT_STREQ(info.GetHost(), "alpha:beta:gamma");

    ASSERT_TRUE(info.SetHost("only"));
    for (int i = 0; i < 5; ++i) {
        info.CreateNewHost();
        EXPECT_STREQ(info.GetCurrentHost(), "only");
    }
}

TEST(AppServerConnectInfoTest, RefusesHostTextsWithoutEntries)
{
    ox::log::CaptureSink sink;
    AppServerConnectInfo info;
    // A valid host comes first, so the null checks in the loop show that a failed SetHost also
    // drops the previous host.
    ASSERT_TRUE(info.SetHost("old"));
    // Blank text, a reversed range and a refused range all end the same way, with no entries.
    for (char const* text : { "", "  \t ", "10.0.0.9..3", "10.0.0.1..999" }) {
        sink.Clear();
        EXPECT_FALSE(info.SetHost(text)) << text;
        EXPECT_TRUE(sink.Contains("com.appservercomconnectinfo: AppServerConnectInfo::SetHost: No content.")) << text;
        EXPECT_EQ(info.GetHost(), nullptr);
        EXPECT_EQ(info.GetCurrentHost(), nullptr);
        // A new pick without entries must leave null behind and not index into an empty list.
        info.CreateNewHost();
        EXPECT_EQ(info.GetCurrentHost(), nullptr);
    }
    EXPECT_FALSE(info.SetHost(nullptr));

    // The proxy list follows the same rules as the host list, including the loss of the old value
    // on failure.
    ASSERT_TRUE(info.SetProxyHost("proxy1:proxy2", true));
    EXPECT_TRUE(info.GetCompressProxy());
    ASSERT_NE(info.GetCurrentProxyHost(), nullptr);
    for (char const* text : { "", "10.0.0.9..3" }) {
        EXPECT_FALSE(info.SetProxyHost(text, false)) << text;
        EXPECT_EQ(info.GetProxyHost(), nullptr);
        EXPECT_EQ(info.GetCurrentProxyHost(), nullptr);
    }
}

TEST(AppServerConnectInfoTest, AnAssignedCopyPicksItsOwnHostAndKeepsTheSettings)
{
    AppServerConnectInfo source;
    ASSERT_TRUE(source.Init("10.0.0.1..200", 8080));
    ASSERT_TRUE(source.SetProxyHost("proxy", true));
    source.SetProxyPort(3128);
    ASSERT_TRUE(source.SetDBChunkName("Main"));
    // Each numeric setting gets its own value, so a copy that swapped two of them would fail.
    source.SetConnectTimeout(1);
    source.SetSendTimeout(2);
    source.SetReceiveTimeout(3);
    source.SetReceiveQueueMaxAge(4);
    source.SetRetries(5);
    source.SetSendHTTP(true);
    source.SetHTTPKeepAlive(false);
    source.SetSSL(true);
    source.SetPermConn(false);
    source.SetCompress(true);
    source.SetRuntimeInfo(true);

    int differs = 0;
    for (int i = 0; i < 20; ++i) {
        AppServerConnectInfo copy;
        copy = source;
        // Wrapping one side in std::string compares the text and not the pointers. The bool adds 0
        // or 1 to the count.
        differs += std::string(copy.GetCurrentHost()) != source.GetCurrentHost();
        EXPECT_STREQ(copy.GetHost(), "10.0.0.1..200");
        EXPECT_EQ(copy.GetPort(), 8080u);
        EXPECT_STREQ(copy.GetProxyHost(), "proxy");
        EXPECT_TRUE(copy.GetCompressProxy());
        EXPECT_EQ(copy.GetProxyPort(), 3128u);
        EXPECT_STREQ(copy.GetDBChunkName(), "Main");
        EXPECT_EQ(copy.GetConnectTimeout(), 1u);
        EXPECT_EQ(copy.GetSendTimeout(), 2u);
        EXPECT_EQ(copy.GetReceiveTimeout(), 3u);
        EXPECT_EQ(copy.GetReceiveQueueMaxAge(), 4u);
        EXPECT_EQ(copy.GetRetries(), 5u);
        EXPECT_TRUE(copy.GetSendHTTP());
        EXPECT_FALSE(copy.GetHTTPKeepAlive());
        EXPECT_TRUE(copy.GetSSL());
        EXPECT_FALSE(copy.GetPermConn());
        EXPECT_TRUE(copy.GetCompress());
        EXPECT_TRUE(copy.GetRuntimeInfo());
    }
    // 200 entries: twenty copies all landing on the source's pick is beyond chance.
    EXPECT_GT(differs, 0);

    // Only the host text is compared, because the current host may differ between the two objects.
    AppServerConnectInfo const copied(source);
    EXPECT_STREQ(copied.GetHost(), source.GetHost());
}

TEST(AppServerConnectInfoTest, DefaultsAndAHostlessSource)
{
    AppServerConnectInfo info;
    EXPECT_EQ(info.GetConnectTimeout(), 30000u);
    EXPECT_EQ(info.GetSendTimeout(), 30000u);
    EXPECT_EQ(info.GetReceiveTimeout(), 30000u);
    EXPECT_EQ(info.GetReceiveQueueMaxAge(), 5000u);
    EXPECT_EQ(info.GetRetries(), 3u);
    EXPECT_FALSE(info.GetSendHTTP());
    EXPECT_TRUE(info.GetHTTPKeepAlive());
    EXPECT_TRUE(info.GetPermConn());
    EXPECT_EQ(info.GetHost(), nullptr);

    ox::log::CaptureSink sink;
    AppServerConnectInfo target;
    // `info` has no host, so the assignment fails. The port set here must survive it.
    target.SetPort(99);
    target = info;
    EXPECT_TRUE(sink.Contains("operator=: Failed to set host."));
    EXPECT_EQ(target.GetPort(), 99u);
}

} // namespace
