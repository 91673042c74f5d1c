/*
 * Checks a cached view of the packet at the head of a node's queue: which item names it holds, the
 * name of its XML root, and the parsed document it gives away. The fixture sets up one client
 * node, queues packet text with Put and removes the head with Take. The order of calls matters:
 * Put, then Refresh to read the head, then the lookups. When one packet takes the place of
 * another, Forget comes before the next Refresh.
 */
#include "common/player/infonodehead.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

class InfoNodeHeadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_node = std::make_unique<CCommNode>(false, "InfoNode");
        m_node->SetId(1);
        ASSERT_TRUE(m_node->InitCommNode(CNODE_CLIENT));
    }
    void Put(std::string const& text)
    {
        ASSERT_TRUE(m_node->InsertNodePacket(text.data(), static_cast<uint32_t>(text.size())));
    }
    void Take()
    {
        char* data = nullptr;
        uint32_t length = 0;
        // The received buffer is the caller's to release, as an array; RecvFree follows whether or
        // not a packet came.
        if (m_node->RecvPacket(data, length))
            delete[] data;
        m_node->RecvFree();
    }

    HostGlobals m_globals;
    std::unique_ptr<CCommNode> m_node;
    common::InfoNodeHead m_head;
};

TEST_F(InfoNodeHeadTest, ItemNamesAreFoundIgnoringCaseAndOnlyWhole)
{
    Put("Login = 1\nFundsTransfered = 2, 3\nxml = \"<Root/>\"\nSP = 4\n");
    ASSERT_TRUE(m_head.Refresh(m_node.get()));
    struct Case {
        char const* item;
        bool held;
    };
    // "Log" is only the beginning of a held name and "Logins" runs one letter past it, so both
    // must miss.
    for (Case const& c : { Case { "Login", true }, Case { "LOGIN", true }, Case { "login", true },
             Case { "fundstransfered", true }, Case { "XML", true }, Case { "sp", true }, Case { "Log", false },
             Case { "Logins", false }, Case { "", false }, Case { "S P", false } })
        EXPECT_EQ(m_head.Holds(c.item), c.held) << c.item;
    EXPECT_FALSE(m_head.Holds(nullptr));
    EXPECT_EQ(m_head.XmlRoot(), "Root");
}

TEST_F(InfoNodeHeadTest, ANewHeadReplacesTheNamesOfTheOldOne)
{
    // The same length and the same first and last bytes would pass for the
    // old packet at the old address; the middle differs.
    std::string const first = "A = 1\nBeforeX = 1\nZ = 1\n";
    std::string const second = "A = 1\nBeforeY = 1\nZ = 1\n";
    Put(first);
    ASSERT_TRUE(m_head.Refresh(m_node.get()));
    EXPECT_TRUE(m_head.Holds("BeforeX"));

    Take();
    m_head.Forget();
    Put(second);
    ASSERT_TRUE(m_head.Refresh(m_node.get()));
    EXPECT_FALSE(m_head.Holds("BeforeX"));
    EXPECT_TRUE(m_head.Holds("beforey"));

    // No Forget this time: with the queue empty, Refresh returns false and drops the names of the
    // second packet by itself.
    Take();
    EXPECT_FALSE(m_head.Refresh(m_node.get()));
    EXPECT_FALSE(m_head.Holds("A"));
}

TEST_F(InfoNodeHeadTest, AnUnreadablePacketHoldsNothing)
{
    Put("Login = \"unclosed\n");
    // True says that a packet stands at the head, not that its text could be read.
    EXPECT_TRUE(m_head.Refresh(m_node.get()));
    EXPECT_FALSE(m_head.Holds("Login"));
    EXPECT_TRUE(m_head.XmlRoot().empty());
}

TEST_F(InfoNodeHeadTest, TheClaimedPacketIsHandedOnAsReadAndForgotten)
{
    Put("Login = 1\nLater = 2\n");
    ASSERT_TRUE(m_head.Refresh(m_node.get()));
    ASSERT_TRUE(m_head.Holds("later")); // gathers the names first
    std::unique_ptr<CKCBL> document = m_head.Take();
    ASSERT_TRUE(document);
    EXPECT_FALSE(m_head.Holds("Login"));
    document->MainChunk();
    document->FirstItem();
    EXPECT_TRUE(document->FindItem("Later"));
    int32_t value = 0;
    EXPECT_TRUE(document->GetLong(0, &value));
    EXPECT_EQ(value, 2);

    // Nothing read, nothing handed on.
    Take();
    Put("Login = \"unclosed\n");
    ASSERT_TRUE(m_head.Refresh(m_node.get()));
    EXPECT_FALSE(m_head.Take());
}

} // namespace
