#include "groundwork/strings/stringlist.h"
#include "groundwork/strings/stringlistmanager.h"

#include <gtest/gtest.h>
#include <string>

using ResourceStrings::StringList;
using ResourceStrings::StringListManager;

TEST(StringList, TextForm)
{
    StringList list;
    EXPECT_TRUE(list.FromString("[a][1][b][2]"));
    EXPECT_EQ(list.GetString("a"), "1");
    EXPECT_EQ(list.GetString("b"), "2");
    EXPECT_EQ(list.ToString(), "[a][1][b][2]");
    StringList partial;
    EXPECT_FALSE(partial.FromString("[a][1]x"));
    EXPECT_EQ(partial.GetString("a"), "1");
    EXPECT_TRUE(partial.FromString(""));
}

TEST(StringList, KeysAndDefaults)
{
    StringList list;
    list.SetString("", "ignored");
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetString("missing"), "");
    EXPECT_TRUE(list.IsEmpty()); // a read adds nothing
    list.FromString("[][fallback][k][v]");
    EXPECT_EQ(list.GetString("missing"), "fallback");
    EXPECT_EQ(list.GetString("K"), "fallback"); // keys are exact
    StringList const copy(list);
    EXPECT_EQ(copy.ToString(), "[k][v]"); // the copy skips the empty key
    StringList assigned;
    assigned = list;
    EXPECT_EQ(assigned.ToString(), "[][fallback][k][v]");
    list.SetSecondString("k", "second");
    EXPECT_EQ(list.GetSecondString("k"), "second");
    EXPECT_FALSE(list.IsSecondEmpty());
}

TEST(StringListManager, ReferencesAndLists)
{
    StringListManager manager;
    manager.SetString("greet", "Hello <name>", "main");
    manager.SetString("name", "World", "Main");
    manager.SetString("escaped", "\\<name> and <name", "main");
    manager.SetString("open", "a > b", "main");
    EXPECT_EQ(manager.GetString("greet", "Main"), "Hello World");
    EXPECT_EQ(manager.GetString("escaped", "main"), "<name> and <name");
    EXPECT_EQ(manager.GetString("open", "main"), "a > b");
    EXPECT_EQ(manager.GetString("greet", "other"), "");

    manager.SetString("both", "default", "");
    manager.SetString("both", "own", "main");
    EXPECT_EQ(manager.GetString("both", "main"), "default");
    EXPECT_EQ(manager.GetStringList("main").GetString("both"), "own");
    EXPECT_EQ(manager.GetStringList("main").GetString("greet"), "Hello <name>");

    manager.SetSecondString("tip", "Say <greet>", "main");
    EXPECT_EQ(manager.GetSecondString("tip", "main"), "Say Hello World");
}

TEST(StringListManager, TextForm)
{
    StringListManager manager;
    EXPECT_TRUE(manager.FromString("[Main][[k][v]]"));
    EXPECT_EQ(manager.GetString("k", "main"), "v");
    EXPECT_EQ(manager.ToString(), "[main][[k][v]]");
    EXPECT_FALSE(manager.FromString("[x][[k][v]"));
    (void)manager.GetString("k", "never-filled"); // a lookup adds no list
    EXPECT_EQ(manager.ToString(), "[main][[k][v]]");
    StringListManager again;
    EXPECT_TRUE(again.FromString(manager.ToString()));
    EXPECT_EQ(again.ToString(), manager.ToString());
    manager.Clear();
    EXPECT_EQ(manager.ToString(), "");
    EXPECT_EQ(&StringListManager::GetSharedInstance(), &StringListManager::GetSharedInstance());
}

TEST(StringListManager, CyclesAndRunawayReferencesStop)
{
    StringListManager manager;
    manager.SetString("self", "x<self>y", "main");
    manager.SetString("a", "A<b>", "main");
    manager.SetString("b", "B<a>", "main");
    EXPECT_EQ(manager.GetString("self", "main"), "x<self>y");
    EXPECT_EQ(manager.GetString("a", "main"), "AB<a>");
    EXPECT_EQ(manager.GetString("b", "main"), "BA<b>");

    // Each level doubles the text: without a bound this would not end in time.
    for (int i = 0; i < 60; ++i)
        manager.SetString(
            std::string(1, 'k').append(std::to_string(i)),
            std::string("<k").append(std::to_string(i + 1)).append("><k").append(std::to_string(i + 1)).append(">"), "main");
    std::string const expanded = manager.GetString("k0", "main");
    EXPECT_LE(expanded.size(), StringListManager::kMaxExpandedSize + 4096);
    EXPECT_NE(expanded.find("<k"), std::string::npos);
}
