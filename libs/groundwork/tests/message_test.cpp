/*
 * Tests the message type: a name followed by a list of arguments kept as text. Typed values are
 * written as text when added and parsed again when read, so the tests compare both the stored text
 * and the values read back. The remaining tests cover command-line splitting, copying and names
 * shared between messages.
 */
#include "groundwork/msgcoord/message.h"

#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <string>

using msgcoord::Message;

namespace {
std::list<std::string> Args(std::initializer_list<char const*> texts)
{
    return std::list<std::string>(texts.begin(), texts.end());
}
} // namespace

TEST(Message, CommandLineSplitsAtSpacesAndDropsEmptyPieces)
{
    struct Case {
        char const* text;
        char const* name;
        std::list<std::string> arguments;
    };
    // Only the space separates, so a tab stays inside its argument. Text without a word gets the
    // name "NULL", not an empty one.
    Case const cases[] = {
        { "  Go  a b ", "Go", Args({ "a", "b" }) },
        { "   ", "NULL", {} },
        { "", "NULL", {} },
        { "Solo", "Solo", {} },
        { "X 1\t2", "X", Args({ "1\t2" }) },
    };
    for (auto const& c : cases) {
        Message const message = Message::CommandLineToMessage(c.text);
        EXPECT_EQ(message.Name(), c.name) << '"' << c.text << '"';
        EXPECT_EQ(message.Arguments(), c.arguments) << '"' << c.text << '"';
    }
}

TEST(Message, ToStringJoinsNameAndArgumentsWithSingleSpaces)
{
    Message message("X");
    EXPECT_EQ(message.ToString(), "X");
    message.AddArgument(1);
    message.AddArgument("2");
    EXPECT_EQ(message.ToString(), "X 1 2");
}

TEST(Message, GetArgumentOutOfRangeFailsAndLeavesOutputAlone)
{
    Message message("M");
    message.AddArgumentList(Args({ "first", "second" }));
    std::string out = "untouched";
    // Indexes start at 0, so two arguments make 2 the first one past the end.
    EXPECT_FALSE(message.GetArgument(out, 2));
    EXPECT_FALSE(message.GetArgument(out, -1));
    EXPECT_EQ(out, "untouched");
    int number = 7;
    EXPECT_FALSE(message.GetArgument(number, 2));
    EXPECT_EQ(number, 7);

    EXPECT_TRUE(message.GetArgument(out, 1));
    EXPECT_EQ(out, "second");
    EXPECT_TRUE(Message::GetArgument(out, message.Arguments(), 0));
    EXPECT_EQ(out, "first");
    EXPECT_EQ(message.ArgumentCount(), 2);
}

TEST(Message, TypedArgumentsTravelAsStreamText)
{
    Message message("Typed");
    char const* const text = "zero terminated";
    // A null text is stored as an empty argument, so the ones after it keep their indexes.
    char const* const none = nullptr;
    message.AddArgument(text);
    message.AddArgument(std::string("with space"));
    message.AddArgument(-42);
    message.AddArgument(int32_t { 2147483647 });
    message.AddArgument(2.5);
    message.AddArgument(true);
    message.AddArgument(none);
    EXPECT_EQ(message.Arguments(),
        Args({ "zero terminated", "with space", "-42", "2147483647", "2.5", "1", "" }));

    // The text form reads the whole argument, spaces included.
    std::string textOut;
    EXPECT_TRUE(message.GetArgument(textOut, 1));
    EXPECT_EQ(textOut, "with space");
    int32_t number = 0;
    EXPECT_TRUE(message.GetArgument(number, 2));
    EXPECT_EQ(number, -42);
    double real = 0;
    EXPECT_TRUE(message.GetArgument(real, 4));
    EXPECT_DOUBLE_EQ(real, 2.5);
    bool flag = false;
    EXPECT_TRUE(message.GetArgument(flag, 5));
    EXPECT_TRUE(flag);
    // A text that is no number still counts as read, as callers expect.
    number = 5;
    // The parse of "zero terminated" fails and stores 0, replacing the 5. The true result only
    // says that the argument exists.
    EXPECT_TRUE(message.GetArgument(number, 0));
    EXPECT_EQ(number, 0);
}

TEST(Message, CopiesCarryNameAndAllArguments)
{
    Message original("Original");
    original.AddArgumentList(Args({ "a", "b" }));
    Message copy = original;
    // Added after the copy was made, so it must not appear there.
    original.AddArgument("c");
    EXPECT_EQ(copy.Name(), "Original");
    EXPECT_EQ(copy.Arguments(), Args({ "a", "b" }));
    // Assignment replaces the old arguments instead of appending to them, giving a, b, c and not
    // a, b, a, b, c.
    copy = original;
    EXPECT_EQ(copy.Arguments(), Args({ "a", "b", "c" }));
}

TEST(Message, SharedNamesReadLikeOwnedOnesAndSurviveTheirHolder)
{
    auto name = std::make_shared<std::string const>("Keyboard.ActivityEvent");
    Message message(name);
    message.AddArgument(3);
    Message copy = message;
    // This and the next line drop two of the three holders of the name, leaving copy to keep the
    // string alive.
    name.reset();
    message = Message("Other");
    EXPECT_EQ(copy.Name(), "Keyboard.ActivityEvent");
    EXPECT_EQ(copy.ToString(), "Keyboard.ActivityEvent 3");
    Message reassigned("Owned");
    // Here a shared name replaces an owned one, and reading must follow the new kind.
    reassigned = copy;
    EXPECT_EQ(reassigned.Name(), "Keyboard.ActivityEvent");
    // An empty shared name reads as an empty string.
    EXPECT_EQ(Message(Message::SharedName()).Name(), "");
}
