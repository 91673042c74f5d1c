/*
 * Tests reading settings out of a "([Key=a,b;Key2=c])" block within a longer text, and the proxy
 * and message server configurations built on such blocks. Values are found by key and zero-based
 * index, then taken as text, number or flag. The proxy settings keep what they read before a gap
 * and also travel as message arguments; the message server takes all of its values or none.
 */
#include "common/connection/cmdlineparser.h"
#include "common/connection/notewireconfig.h"
#include "common/connection/proxyconfig.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <list>
#include <string>

using common::CmdLineParser;
using common::ProxyConfig;

TEST(SettingsText, ValuesOfTheBlock)
{
    struct Row {
        char const* text;
        char const* key;
        int index;
        bool found;
        char const* value;
    };
    // An empty value counts as found when a separator follows it, as at index 2 of UpProxy. In
    // "([A=1,])" index 1 would start at the block's end, so it is not found.
    Row const rows[] = {
        { "([ServerProxy=1,0,p1 p2,443,1;UpProxy=0,0,,0,0])", "ServerProxy", 2, true, "p1 p2" },
        { "([ServerProxy=1,0,p1 p2,443,1;UpProxy=0,0,,0,0])", "UpProxy", 4, true, "0" },
        { "([ServerProxy=1,0,p1 p2,443,1;UpProxy=0,0,,0,0])", "UpProxy", 2, true, "" }, // empty value
        { "([ServerProxy=1,0,p1 p2,443,1])", "ServerProxy", 5, false, "" },
        { "([ServerProxy=1,0,p1 p2,443,1])", "Server", 0, false, "" }, // a prefix is no key
        { "([ServerProxy=1,0,p1 p2,443,1])", "serverproxy", 0, false, "" },
        { "ServerProxy=1,0,p1,443,1", "ServerProxy", 0, false, "" }, // no block
        { "--x ]) ([A=1,2])", "A", 1, true, "2" }, // "])" before "([" is passed over
        { "([X=1 ([A=7]) B=2])", "A", 0, true, "7" }, // the last "([" before the first "])"
        { "([A])", "A", 0, false, "" }, // shorter than two characters
        { "([A=1,])", "A", 1, false, "" }, // a value behind the block's end
        { "([A=;B=2])", "A", 0, true, "" },
        { "([A=1;B=2", "A", 0, false, "" }, // not closed
        { "", "A", 0, false, "" },
    };
    for (auto const& row : rows) {
        // The "<" shows that a found value is appended to `out` rather than replacing it, and that
        // a failed look-up leaves `out` alone.
        std::string out = "<";
        EXPECT_EQ(CmdLineParser::ConfigGetString(row.text, row.key, row.index, out), row.found)
            << row.text << " " << row.key << " " << row.index;
        EXPECT_EQ(out, std::string("<") + row.value) << row.text << " " << row.key << " " << row.index;
    }
    std::string out;
    EXPECT_FALSE(CmdLineParser::ConfigGetString(nullptr, "A", 0, out));
    EXPECT_FALSE(CmdLineParser::ConfigGetString("([A=1,2])", nullptr, 0, out));
}

TEST(SettingsText, NumbersAreDecimalsOf32Bits)
{
    struct Row {
        char const* value;
        bool number;
        int32_t result;
    };
    Row const rows[] = {
        { "8080", true, 8080 },
        { " -12", true, -12 },
        { "12abc", true, 12 },
        { "2147483647", true, 2147483647 },
        { "-2147483648", true, -2147483647 - 1 },
        { "2147483648", false, 7 },
        { "99999999999", false, 7 },
        { "abc", false, 7 },
        { "", false, 7 },
        { "-", false, 7 },
    };
    for (auto const& row : rows) {
        // The second key keeps N's value away from the block's end, so the empty row fails for
        // want of digits and not for want of a value.
        std::string const text = std::string("([N=") + row.value + ";Z=0])";
        // 7 is the mark of an untouched result: 2147483648 is one too large for 32 bits, so the
        // call fails and 7 remains.
        int32_t number = 7;
        EXPECT_EQ(CmdLineParser::ConfigGetLong(text.c_str(), "N", 0, number), row.number) << row.value;
        EXPECT_EQ(number, row.result) << row.value;
        bool flag = false;
        EXPECT_EQ(CmdLineParser::ConfigGetBool(text.c_str(), "N", 0, flag), row.number) << row.value;
        EXPECT_EQ(flag, row.number && row.result != 0) << row.value;
    }
}

class ProxySettings : public TempFolder { };

TEST_F(ProxySettings, ParseKeepsWhatWasReadBeforeTheFirstMissingValue)
{
    // No main configuration file (the process-wide table must stay unloaded):
    // its default compression is on.
    ox::log::CaptureSink sink;
    ProxyConfig config;
    EXPECT_FALSE(config.Parse(nullptr));
    // Parse succeeds although each of the three blocks is cut short or holds a bad value.
    // ServerProxy lacks only its fifth value, which then takes the configured default.
    ASSERT_TRUE(config.Parse("([ServerProxy=1,1,p1,8080;UpProxy=1,0;ASProxy=1,1,a,99999999999,1])"));
    auto const& main = config.GetMainServerConfig();
    EXPECT_TRUE(main.enabled && main.secure);
    EXPECT_EQ(main.host, "p1");
    EXPECT_EQ(main.port, 8080);
    EXPECT_TRUE(main.compression);
    EXPECT_TRUE(sink.Contains("ProxyConfig::GetConfig: ServerProxyCompressFlag missing, using default value:"));
    auto const& user = config.GetUserProcessConfig();
    EXPECT_TRUE(user.enabled);
    EXPECT_FALSE(user.secure);
    EXPECT_EQ(user.host, "");
    auto const& app = config.GetAppServerConfig();
    EXPECT_TRUE(app.enabled && app.secure);
    EXPECT_EQ(app.host, "a");
    EXPECT_EQ(app.port, 0); // beyond 32 bits: no number, the block stops there
    // The fifth value is there, but reading ended at the port, so compression gets neither that 1
    // nor the default.
    EXPECT_FALSE(app.compression);
}

TEST_F(ProxySettings, ArgumentsRoundTripAndAShortListTakesTheDefaultCompression)
{
    ProxyConfig config;
    config.SetMainServerProxy(true, false, "p1 p2", 443, true);
    config.SetUserProcessProxy(false, true, "u", 80, false);
    config.SetAppServerProxy(true, true, "", 0, true);
    msgcoord::Message message("Proxy");
    config.WriteArguments(message);
    // Each proxy writes five arguments: enabled, secure, host, port, compression. The host "p1 p2"
    // is one argument though it prints like two, so the copy is read from the argument list and
    // not from this text.
    EXPECT_EQ(message.ToString(), "Proxy 1 0 p1 p2 443 1 0 1 u 80 0 1 1  0 1");
    ProxyConfig copy;
    size_t index = 0;
    copy.ReadArguments(message.Arguments(), index);
    // Three proxies of five arguments each; the index is passed by reference so that each reader
    // goes on where the last one stopped.
    EXPECT_EQ(index, 15u);
    EXPECT_EQ(copy.GetMainServerConfig().host, "p1 p2");
    EXPECT_EQ(copy.GetUserProcessConfig().port, 80);
    EXPECT_TRUE(copy.GetUserProcessConfig().secure);
    EXPECT_TRUE(copy.GetAppServerConfig().compression);

    std::list<std::string> const shortList { "1", "maybe", "h", "12x" };
    ProxyConfig::Settings settings;
    // Set beforehand to show that "maybe" leaves the flag as it was instead of clearing it.
    settings.secure = true;
    index = 0;
    settings.ReadArguments(shortList, index);
    EXPECT_EQ(index, 4u);
    EXPECT_TRUE(settings.enabled);
    EXPECT_TRUE(settings.secure); // neither "1" nor "0"
    EXPECT_EQ(settings.host, "h");
    EXPECT_EQ(settings.port, 12);
    EXPECT_TRUE(settings.compression);
    ProxyConfig::Settings next;
    next.ReadArguments(shortList, index); // reads from the list's end
    // The index moves on by four even past the end of the list. The fifth value, compression,
    // counts only when present, which is why the first reading stopped at 4.
    EXPECT_EQ(index, 8u);
    EXPECT_EQ(next.host, "");
}

TEST(SettingsText, PlayerMessageServerNeedsAllFourValues)
{
    common::NotewireConfig config;
    // Three of the four values are present, yet none is kept: the address stays empty, unlike the
    // proxies' partial reading.
    EXPECT_FALSE(config.Parse("([NwServer=nw.example,5222,1])"));
    EXPECT_EQ(config.GetIP(), "");
    EXPECT_FALSE(config.Parse(nullptr));
    ASSERT_TRUE(config.Parse("([NwServer=nw.example,5222,1,casino])"));
    EXPECT_EQ(config.GetIP(), "nw.example");
    EXPECT_EQ(config.GetPort(), 5222);
    EXPECT_TRUE(config.GetCrypt());
    EXPECT_EQ(config.GetDomain(), "casino");
}
