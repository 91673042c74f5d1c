/*
 * Checks the order in which a receive queue hands out packets, with short texts as payloads. The
 * helpers turn a text into an owned block, insert it, and read it back by peeking for the length
 * first and removing second. A queue built with false stands alone; those built with true take
 * turns through the one NodeSerialOrder instance, so an entry left there by one test could hold up
 * the next. Each test with such queues therefore drains, clears or destroys them.
 */
#include "wirelink/node/nodereceivequeue.h"
#include "wirelink/node/nodeserialorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using Result = NodeReceiveQueue::Result;

// The block holds exactly the text's bytes with no terminator, so every reader has to carry the
// length along.
std::unique_ptr<char[]> Bytes(std::string const& text)
{
    auto block = std::make_unique<char[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

// ASSERT_TRUE needs a void function and leaves just this helper: after a refused insert the
// calling test still goes on.
void Add(NodeReceiveQueue& queue, std::string const& text)
{
    uint32_t serial = 0;
    ASSERT_TRUE(queue.Insert(Bytes(text), static_cast<uint32_t>(text.size()), serial));
}

std::string PeekText(NodeReceiveQueue& queue, bool atCursor)
{
    char* data = nullptr;
    uint32_t length = 0;
    uint32_t serial = 0;
    if (queue.Peek(atCursor, data, length, serial) != Result::Ok)
        return "<none>";
    return std::string(data, length);
}

// Remove hands over the block and its serial but no length, so the length has to come from the
// Peek before it.
std::string Take(NodeReceiveQueue& queue)
{
    std::unique_ptr<char[]> payload;
    char* data = nullptr;
    uint32_t length = 0;
    uint32_t serial = 0;
    if (queue.Peek(false, data, length, serial) != Result::Ok)
        return "<none>";
    EXPECT_EQ(queue.Remove(false, &payload, serial), Result::Ok);
    return std::string(payload.get(), length);
}

TEST(NodeReceiveQueue, HandsOutOldestFirstAndWalksWithTheCursor)
{
    NodeReceiveQueue queue(false);
    EXPECT_EQ(queue.Availability(false), Result::Empty);
    EXPECT_EQ(PeekText(queue, false), "<none>");
    Add(queue, "one");
    Add(queue, "two");
    Add(queue, "three");
    EXPECT_EQ(queue.Availability(false), Result::Ok);
    EXPECT_EQ(PeekText(queue, false), "one");

    // Snooping walks the cursor; the last entry leaves it at the end.
    EXPECT_EQ(queue.SnoopAvailability(), Result::Ok);
    EXPECT_TRUE(queue.SnoopNext());
    EXPECT_EQ(PeekText(queue, true), "two");
    EXPECT_TRUE(queue.SnoopNext());
    // The cursor started at "one" and now stands on "three", so this step runs off the end and
    // reports false.
    EXPECT_FALSE(queue.SnoopNext());
    EXPECT_TRUE(queue.CursorAtEnd());
    EXPECT_FALSE(queue.SnoopNext());
    EXPECT_EQ(PeekText(queue, true), "<none>");

    // Removing at the cursor moves it to the following entry.
    EXPECT_EQ(queue.SnoopAvailability(), Result::Ok);
    EXPECT_TRUE(queue.SnoopNext());
    uint32_t serial = 0;
    // The cursor stands on "two", so this takes an entry out of the middle while the head "one"
    // stays.
    EXPECT_EQ(queue.Remove(true, nullptr, serial), Result::Ok);
    EXPECT_EQ(PeekText(queue, true), "three");
    EXPECT_EQ(Take(queue), "one");
    EXPECT_EQ(Take(queue), "three");
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.Bytes(), 0u);
}

TEST(NodeReceiveQueue, SnoopingHidesAHeadThatWasNeverLookedAt)
{
    NodeReceiveQueue queue(false);
    Add(queue, "x");
    EXPECT_EQ(queue.Availability(false), Result::Ok);
    EXPECT_EQ(queue.SnoopAvailability(), Result::Ok);
    EXPECT_TRUE(queue.IsSnooping());
    EXPECT_EQ(queue.Availability(false), Result::NotRead);
    EXPECT_EQ(queue.Availability(true), Result::Ok);
    // Peeking at the cursor counts as looking at the entry, which turns the NotRead above into Ok
    // for the head below.
    EXPECT_EQ(PeekText(queue, true), "x");
    EXPECT_EQ(queue.Availability(false), Result::Ok);
}

TEST(NodeReceiveQueue, SerializedQueuesDeliverInArrivalOrderAcrossQueues)
{
    NodeReceiveQueue a(true);
    NodeReceiveQueue b(true);
    // Arrival order over both queues is a1, b1, a2, so each Take below puts the other queue in
    // turn.
    Add(a, "a1");
    Add(b, "b1");
    Add(a, "a2");
    EXPECT_EQ(b.Availability(false), Result::NotInTurn);
    EXPECT_EQ(b.SnoopAvailability(), Result::NotInTurn);
    EXPECT_EQ(PeekText(b, false), "<none>");
    uint32_t serial = 0;
    EXPECT_EQ(b.Remove(false, nullptr, serial), Result::NotInTurn);
    EXPECT_EQ(b.Count(), 1u);

    EXPECT_EQ(Take(a), "a1");
    EXPECT_EQ(a.Availability(false), Result::NotInTurn);
    EXPECT_EQ(b.Availability(true), Result::Ok); // b snoops since its SnoopAvailability
    EXPECT_EQ(Take(b), "b1");
    EXPECT_EQ(Take(a), "a2");
}

TEST(NodeReceiveQueue, ClearingLeavesNothingInTheSerialOrder)
{
    uint32_t first = 0;
    uint32_t second = 0;
    {
        NodeReceiveQueue gone(true);
        ASSERT_TRUE(gone.Insert(Bytes("1"), 1, first));
        ASSERT_TRUE(gone.Insert(Bytes("2"), 1, second));
        EXPECT_TRUE(NodeSerialOrder::Instance().Contains(first));
    }
    // Destroying the queue withdrew both serials; had they stayed, the entry of the next queue
    // would be NotInTurn.
    EXPECT_FALSE(NodeSerialOrder::Instance().Contains(first));
    EXPECT_FALSE(NodeSerialOrder::Instance().Contains(second));

    NodeReceiveQueue after(true);
    Add(after, "next");
    EXPECT_EQ(after.Availability(false), Result::Ok);
    EXPECT_EQ(after.Clear().size(), 1u);
    EXPECT_EQ(after.Availability(false), Result::Empty);
}

TEST(NodeReceiveQueue, RefusesPacketsBeyondItsLimits)
{
    NodeReceiveQueue queue(false);
    queue.SetLimits(10, 3);
    // Two packets of 5 bytes reach the limit of 10 exactly and are still accepted.
    Add(queue, "12345");
    Add(queue, "12345");
    uint32_t serial = 0;
    EXPECT_FALSE(queue.Insert(Bytes("1"), 1, serial)); // 11 bytes
    Add(queue, "");
    EXPECT_FALSE(queue.Insert(Bytes(""), 0, serial)); // a fourth entry
    // Frees 5 bytes and one slot, so another empty packet fits: three entries, 5 bytes.
    EXPECT_EQ(Take(queue), "12345");
    Add(queue, "");
    EXPECT_EQ(queue.Count(), 3u);
    EXPECT_EQ(queue.Bytes(), 5u);
}

} // namespace
