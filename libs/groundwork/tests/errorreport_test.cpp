/*
 * Sends texts through the error functions and checks both of their outlets: the log, where lines
 * carry the prefix "OLD: ", and the "ERROR" message that a subscriber receives. Messages wait in
 * the coordinator's queue, so the listener sees nothing until ProcessQueue runs.
 */
#include "groundwork/crash/errorreport.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class ErrorListener : public msgcoord::Subscriber {
public:
    ErrorListener() { AddSubscription("ERROR"); }
    void HandleMessage(msgcoord::Message const& message) override
    {
        std::string text;
        EXPECT_EQ(message.ArgumentCount(), 1);
        message.GetArgument(text, 0);
        m_texts.push_back(text);
    }
    std::vector<std::string> m_texts;
};

} // namespace

TEST(ErrorReport, LogsAndPostsTheText)
{
    ox::log::CaptureSink sink;
    ErrorListener listener;
    char file[] = "lobby.cpp";
    EXPECT_EQ(xErrorTxt2Debug("table closed", file, 17), 0);
    EXPECT_EQ(xErrorfDebug("seat %d of %s", 3, "poker"), 0);
    EXPECT_FALSE(ErrorfDebug("%s", "no chips"));
    // Joined before the queue is processed, so the worker's message is certain to be queued, and
    // to come fourth.
    std::thread([] { xErrorfDebug("from a worker"); }).join();
    msgcoord::Coordinator::Instance().ProcessQueue();

    EXPECT_EQ(listener.m_texts,
        (std::vector<std::string> { "table closed", "seat 3 of poker", "no chips", "from a worker" }));
    EXPECT_TRUE(sink.Contains("OLD: table closed (file: lobby.cpp, line: 17)"));
    EXPECT_TRUE(sink.Contains("OLD: seat 3 of poker"));

    std::string const longText(6000, 'x');
    // The text goes in through "%s" because it has to pass the formatting buffer to be cut.
    xErrorfDebug("%s", longText.c_str());
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(listener.m_texts.back().size(), 4999u); // cut to the 5,000-character buffer
}
