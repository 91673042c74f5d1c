/*
 * Checks that a chunk of a resource text becomes a table from numeric ids to messages, and that
 * dispatching an id posts its messages. A case imports the text into CResData, lets ReadConfig
 * resolve names such as IDC_OK through the Defines chunk, and then goes through Posted. Posted
 * dispatches one id, runs the shared coordinator's queue and returns what a sniffing subscriber
 * saw as text. The recorder must exist before the queue is processed, or the messages would pass
 * unseen.
 */
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/messagedispatcher.h"
#include "groundwork/resource/resdata.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Recorder : public msgcoord::Subscriber {
public:
    Recorder() { AddSniffer(); }
    void HandleMessage(msgcoord::Message const& message) override { seen.push_back(message.ToString()); }
    std::vector<std::string> seen;
};

// Only Message entries inside a named sub-chunk count, in either letter case. The bare Message,
// the Note, the Loose entry and the undefined IDC_UNKNOWN must add nothing and must not make
// ReadConfig fail.
char const* const kScreen = R"(
{ = Defines
    IDC_OK = 1
    IDC_CANCEL = 2
    IDC_HELP = 3
}
{ = Data
    { = Other
        { = IDC_HELP
            Message = "Wrong.Chunk"
        }
    }
    { = Buttons
        ; a comment
        Loose = "not a sub-chunk"
        { = IDC_OK
            Message = "Lobby.Open", "cashier", 42
            Note = "Not.A.Message"
            message = "Lobby.Close"
            Message
        }
        { = IDC_UNKNOWN
            Message = "Never.Posted"
        }
        { = IDC_CANCEL
            Message = "Dialog.Cancel"
        }
    }
}
)";

std::vector<std::string> Posted(msgcoord::MessageDispatcher const& dispatcher, int32_t id, bool& result)
{
    Recorder recorder;
    // Dispatch only queues the messages; the recorder gets them during ProcessQueue on the next
    // line.
    result = dispatcher.Dispatch(id);
    msgcoord::Coordinator::Instance().ProcessQueue();
    return recorder.seen;
}

} // namespace

TEST(MessageDispatcher, PostsTheMessagesOfAnIdInFileOrder)
{
    CResData resources;
    ASSERT_EQ(resources.Import(kScreen), 1);
    msgcoord::MessageDispatcher dispatcher;
    EXPECT_TRUE(dispatcher.ReadConfig(resources, "Buttons"));

    bool result = false;
    EXPECT_EQ(Posted(dispatcher, 1, result), (std::vector<std::string> { "Lobby.Open cashier 42", "Lobby.Close" }));
    EXPECT_TRUE(result);
    EXPECT_EQ(Posted(dispatcher, 2, result), (std::vector<std::string> { "Dialog.Cancel" }));
    EXPECT_TRUE(Posted(dispatcher, 3, result).empty()); // IDC_HELP sits in another chunk
    EXPECT_FALSE(result);
    // IDC_UNKNOWN has no number in Defines, so its message must not end up under id 0 either.
    EXPECT_TRUE(Posted(dispatcher, 0, result).empty());
    EXPECT_FALSE(result);

    // The document is usable afterwards: the cursor is back in the main chunk.
    EXPECT_EQ(resources.GetRestartMode(), 1);
    EXPECT_EQ(resources.EnterDataChunk(), 1);

    // A copy holds the whole table; reading again replaces it.
    msgcoord::MessageDispatcher const copy = dispatcher;
    EXPECT_TRUE(dispatcher.ReadConfig(resources, "Other"));
    EXPECT_EQ(Posted(dispatcher, 3, result), (std::vector<std::string> { "Wrong.Chunk" }));
    EXPECT_TRUE(Posted(dispatcher, 1, result).empty());
    EXPECT_EQ(Posted(copy, 2, result), (std::vector<std::string> { "Dialog.Cancel" }));

    // A missing chunk still counts as success but empties the table: id 3, filled from Other a
    // moment ago, now posts nothing.
    EXPECT_TRUE(dispatcher.ReadConfig(resources, "NoSuchChunk"));
    EXPECT_TRUE(Posted(dispatcher, 3, result).empty());
    dispatcher.AddMessage(3, msgcoord::Message("Added"));
    EXPECT_EQ(Posted(dispatcher, 3, result), (std::vector<std::string> { "Added" }));
}

TEST(MessageDispatcher, ADocumentWithoutDataGivesAnEmptyTable)
{
    CResData resources;
    ASSERT_EQ(resources.Import("{ = Defines\nIDC_OK = 1\n}\n{ = Buttons\n{ = IDC_OK\nMessage = X\n}\n}\n"), 1);
    ox::log::CaptureSink sink;
    msgcoord::MessageDispatcher dispatcher;
    EXPECT_TRUE(dispatcher.ReadConfig(resources, "Buttons"));
    EXPECT_TRUE(sink.Contains("Can't find chunk named Data"));
    // Starts as true so that the false checked below must come from Dispatch.
    bool result = true;
    EXPECT_TRUE(Posted(dispatcher, 1, result).empty());
    EXPECT_FALSE(result);
}
