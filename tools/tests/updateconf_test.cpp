/*
 * Pins down how the updater's settings text is read from its command line. Two tables drive the
 * lookup of one key among comma-separated pairs and the reading of a whole command line with its
 * defaults; a last test covers text values, the arguments kept ahead of the settings, and number
 * parsing. The tests share no state, so rows can be added freely.
 */
#include "tools/patchrunner/updateconf.h"

#include <gtest/gtest.h>

namespace patchrunner {
namespace {

    TEST(GetUpdateConfValue, FindsWholeKeysOnly)
    {
        struct Case {
            char const* settings;
            char const* key;
            std::optional<std::string> value;
        };
        // A missing key and an empty value both give nullopt, never an empty string. The value
        // starts after the pair's first '=', so "message=a=b" gives "a=b".
        Case const cases[] = {
            { "restart=1,restart_app=casino", "restart", "1" },
            { "restart=1,restart_app=casino", "restart_app", "casino" },
            // A longer key in front must not answer for the shorter one.
            { "restart_app=casino,restart=1", "restart", "1" },
            { "restart_argument=x", "restart", std::nullopt },
            { "xsilent=1,silent=0", "silent", "0" },
            // An empty value is passed over for a later pair.
            { "message=,message=hello", "message", "hello" },
            { "message=", "message", std::nullopt },
            { "message", "message", std::nullopt },
            { "message=a=b", "message", "a=b" },
            { "", "sleep", std::nullopt },
        };
        for (auto const& c : cases)
            EXPECT_EQ(GetUpdateConfValue(c.settings, c.key), c.value) << c.settings << " / " << c.key;
    }

    TEST(ReadUpdateConfSettings, DefaultsDependOnUpdateConf)
    {
        struct Case {
            char const* commandLine;
            bool sleep, restart, silent;
            char const* restartApp;
        };
        // Only the default of silent depends on settings text being there: off without it, on with
        // it. Thus "updateconf=restart=1" is silent though it never says so. Flags compare as
        // numbers, so "01" counts as 1.
        Case const cases[] = {
            { "", true, false, false, "casino" },
            { "updateconf=restart=1,restart_app=casino.exe", true, true, true, "casino.exe" },
            { "updateconf=restart_app=casino,restart=1", true, true, true, "casino" },
            // Only exactly 1 switches a flag on; text that is no number is 0.
            { "updateconf=sleep=0,silent=yes,restart=2", false, false, false, "casino" },
            { "updateconf=silent=01", true, false, true, "casino" },
            // "updateconf" with nothing behind its '=' is no settings text.
            { "updateconf=", true, false, false, "casino" },
            { "before updateconf=restart=1", true, true, true, "casino" },
        };
        for (auto const& c : cases) {
            UpdateConfSettings const settings = ReadUpdateConfSettings(c.commandLine);
            EXPECT_EQ(settings.sleep, c.sleep) << c.commandLine;
            EXPECT_EQ(settings.restart, c.restart) << c.commandLine;
            EXPECT_EQ(settings.silent, c.silent) << c.commandLine;
            EXPECT_EQ(settings.restartApp, c.restartApp) << c.commandLine;
        }
    }

    TEST(ReadUpdateConfSettings, TextSettingsAndCut)
    {
        UpdateConfSettings const settings = ReadUpdateConfSettings("updateconf=message=Hi there,restart_argument=x");
        EXPECT_EQ(settings.message, "Hi there");
        EXPECT_EQ(settings.restartArgument, "x");
        using Arguments = std::vector<std::string>;
        // Arguments behind the one holding "updateconf" are dropped, so "-c" goes.
        EXPECT_EQ(ArgumentsBeforeUpdateConf({ "-a", "-b", "updateconf=restart=0", "-c" }), (Arguments { "-a", "-b" }));
        EXPECT_EQ(ArgumentsBeforeUpdateConf({ "", "no settings" }), (Arguments { "", "no settings" }));
        // Text ahead of "updateconf" inside the same argument survives, trailing blank included.
        EXPECT_EQ(ArgumentsBeforeUpdateConf({ "x y updateconf=sleep=0" }), (Arguments { "x y " }));
        EXPECT_EQ(ReadDecimal("  42x"), 42);
        // Too large a number stops at the greatest 32-bit int instead of wrapping round.
        EXPECT_EQ(ReadDecimal("99999999999"), 2147483647);
    }

} // namespace
} // namespace patchrunner
