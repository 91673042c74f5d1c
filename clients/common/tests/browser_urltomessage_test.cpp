/*
 * Feeds links to the converter and reads back what reaches the message queue. Each conversion gets
 * an OutsideMessageFilter as its allow list, and a dispatched message is only queued, so the tests
 * run ProcessQueue before they look at the recorder. Unescaping is also tested alone, since it
 * edits its string in place.
 */
#include "common/bridge/outsidemessagefilter.h"
#include "common/browser/urltomessageconverter.h"

#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/testing/hostglobals.h"
#include "outsidemarkedrecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using common::URLToMessageConverter;

TEST(URLToMessageTest, LinksBecomeMessagesOfTheAllowList)
{
    HostGlobals globals;
    // URL and GIZMO are on the list, yet the cases below expect both refused: being listed is not
    // enough to pass.
    common::OutsideMessageFilter const filter({ "Lobby.Show", "Lobby.Two words", "", "URL", "GIZMO" });
    struct Case {
        char const* url;
        char const* posted; // nullptr: refused, nothing posted
    };
    // An "&" ends an argument, so "a&&b&" gives "a", "" and "b" with no fourth, while a lone "&"
    // gives one empty argument.
    Case const cases[] {
        { "message://Lobby.Show?a&b", "outside:Lobby.Show|a|b" },
        { "message://Lobby.Show/", "outside:Lobby.Show" },
        { "message://Lobby.Show", "outside:Lobby.Show" },
        { "message://Lobby.Show?", "outside:Lobby.Show" },
        { "message://Lobby.Show?a&&b&", "outside:Lobby.Show|a||b" },
        { "message://Lobby.Show?&", "outside:Lobby.Show|" },
        // Escapes are decoded before splitting.
        { "message://Lobby.Show?a%26b%3Fc", "outside:Lobby.Show|a|b?c" },
        { "message%3A//Lobby.Show%3Fx", "outside:Lobby.Show|x" },
        { "message://Lobby.Two%20words?a+b", "outside:Lobby.Two words|a+b" },
        // Two characters read the way strtoul reads them.
        { "message://Lobby.Show?%2g", "outside:Lobby.Show|\x02" },
        { "message://Lobby.Show?% 9", "outside:Lobby.Show|\x09" },
        // A lone "/" is a name that becomes empty: only an allowed empty name passes.
        { "message:///", "outside:" },
        { "message://Lobby.Show?a%2", nullptr },
        { "message://Lobby.Show?a%", nullptr },
        { "message://Lobby.Show?%zz", nullptr },
        { "Message://Lobby.Show", nullptr },
        { "http://Lobby.Show", nullptr },
        { "message://", nullptr },
        { "message://?a", nullptr },
        { "message://Other.Thing", nullptr },
        { "message://URL?http://example.invalid/", nullptr },
        { "message://GIZMO?page", nullptr },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.url);
        OutsideMarkedRecorder recorder;
        EXPECT_EQ(URLToMessageConverter::ConvertAndDispatch(c.url, filter), c.posted != nullptr);
        // Run for refused links too, so that a message posted in spite of a false result would
        // still show up in the recorder.
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_EQ(recorder.m_messages, c.posted ? std::vector<std::string> { c.posted } : std::vector<std::string> {});
    }
}

TEST(URLToMessageTest, AFailedUnescapeLeavesTheTextAsItWas)
{
    // The first escape is valid and the second lacks a digit; the text must not come back half
    // decoded as "aA%4".
    std::string text = "a%41%4";
    EXPECT_FALSE(URLToMessageConverter::UnescapeURL(text));
    EXPECT_EQ(text, "a%41%4");
    // strtoul takes the sign, so "-1" wraps round and its low byte is 0xff.
    text = "a%41%-1";
    EXPECT_TRUE(URLToMessageConverter::UnescapeURL(text));
    EXPECT_EQ(text, "aA\xff");
}

TEST(URLToMessageTest, AnEmptyAllowListPassesNothing)
{
    HostGlobals globals;
    OutsideMarkedRecorder recorder;
    EXPECT_FALSE(URLToMessageConverter::ConvertAndDispatch("message://Lobby.Show?a", common::OutsideMessageFilter()));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_TRUE(recorder.m_messages.empty());
}

} // namespace
