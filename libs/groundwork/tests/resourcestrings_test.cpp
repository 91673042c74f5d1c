/*
 * Pins down the string tables behind the resource texts, from the bottom layer up. FlatStringTable
 * keeps keys and texts in a buffer of its own and hands out views into it. StringList offers a
 * second text per key, a default under the empty key and a bracketed text form. StringListManager
 * holds lists by name and expands <key> references when a text is read. Most expected values are
 * exact strings, so the tests also fix the order in which entries are written out.
 */
#include "groundwork/strings/flatstringtable.h"
#include "groundwork/strings/stringlist.h"
#include "groundwork/strings/stringlistmanager.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

using ResourceStrings::FlatStringTable;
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
    // The stray x makes the call report failure, but the pair read before it is kept.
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
    // SetString ignores an empty key, yet the text form may carry one, and its text then answers
    // for keys the list lacks.
    list.FromString("[][fallback][k][v]");
    EXPECT_EQ(list.GetString("missing"), "fallback");
    EXPECT_EQ(list.GetString("K"), "fallback"); // keys are exact
    StringList const copy(list);
    EXPECT_EQ(copy.ToString(), "[k][v]"); // the copy skips the empty key
    StringList assigned;
    // Unlike the copy constructor above, assignment keeps the empty key and with it the fallback.
    assigned = list;
    EXPECT_EQ(assigned.ToString(), "[][fallback][k][v]");
    list.SetSecondString("k", "second");
    EXPECT_EQ(list.GetSecondString("k"), "second");
    EXPECT_FALSE(list.IsSecondEmpty());
}

// Against a std::map kept beside it: growth, texts that shrink and grow
// (moving to the buffer's end, then compaction), and texts taken from the
// table itself while it grows.
TEST(FlatStringTable, MatchesAMapThroughGrowthMovesAndCompaction)
{
    FlatStringTable table;
    std::map<std::string, std::string> expected;
    auto const set = [&](std::string const& key, std::string const& text) {
        table.Set(key, text);
        expected[key] = text;
    };
    set("", "the empty key");
    for (int i = 0; i < 5000; ++i)
        set("key" + std::to_string(i), "text " + std::to_string(i));
    // Round 0 leaves texts of 0 to 6 characters, none longer than before; each later round adds
    // 20, so key3 goes through 3, 23, 43 and 63 characters.
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 5000; i += 3)
            set("key" + std::to_string(i), std::string(static_cast<size_t>(round * 20 + i % 7), 'x'));
    // Again in the order they came, as a file loaded once more sets them.
    for (int i = 0; i < 5000; i += 2)
        set("key" + std::to_string(i), "again " + std::to_string(i));
    std::string_view own;
    ASSERT_TRUE(table.Find("key1", own));
    table.Set("key9999", own); // a view into the buffer, which grows for the new key
    table.Set("key2", own);    // in place
    // 1 is neither a multiple of 3 nor even, so key1 still has its first text and both keys must
    // now read "text 1".
    expected["key9999"] = expected["key2"] = expected["key1"];
    // Replace changes only a key that exists, so the size check below expects 5002 entries: the
    // empty key, key0 to key4999 and key9999.
    EXPECT_FALSE(table.Replace("absent", "x"));
    EXPECT_TRUE(table.Replace("key4", ""));
    expected["key4"] = "";

    EXPECT_EQ(table.Size(), expected.size());
    size_t visited = 0;
    // at() throws on a key the map lacks, and the count shows whether an entry was skipped or
    // visited twice.
    table.ForEach([&](std::string_view key, std::string_view text) {
        ++visited;
        EXPECT_EQ(text, expected.at(std::string(key))) << key;
    });
    EXPECT_EQ(visited, expected.size());
    std::string_view text;
    EXPECT_FALSE(table.Find("key5000", text));
    EXPECT_FALSE(table.Contains("absent"));
    FlatStringTable const copy = table;
    table.Clear();
    EXPECT_TRUE(table.IsEmpty());
    ASSERT_TRUE(copy.Find("", text));
    EXPECT_EQ(text, "the empty key");
}

TEST(StringList, SecondTextsStayAsSetOrAreEmptied)
{
    StringList list;
    list.SetStrings("a", "one", "first");
    list.SetStrings("b", "two", "");
    EXPECT_FALSE(list.HasSecondString("b")); // an empty second text adds none
    list.SetStrings("a", "uno", "");
    EXPECT_TRUE(list.HasSecondString("a")); // but empties one the list holds
    EXPECT_EQ(list.GetSecondString("a"), "");
    EXPECT_EQ(list.GetString("a"), "uno");
    StringList other;
    other.SetString("a", "other");
    other.SetString("c", "three");
    // Where both lists hold a key, the text of the list merged into wins: a stays "uno" and only c
    // is added.
    EXPECT_EQ(list.Merge(other).ToString(), "[a][uno][b][two][c][three]");
}

TEST(StringListManager, ReferencesAndLists)
{
    StringListManager manager;
    manager.SetString("greet", "Hello <name>", "main");
    manager.SetString("name", "World", "Main");
    // A backslash keeps the bracket after it literal and is itself dropped; a bracket that never
    // closes stays as written.
    manager.SetString("escaped", "\\<name> and <name", "main");
    manager.SetString("open", "a > b", "main");
    EXPECT_EQ(manager.GetString("greet", "Main"), "Hello World");
    EXPECT_EQ(manager.GetString("escaped", "main"), "<name> and <name");
    EXPECT_EQ(manager.GetString("open", "main"), "a > b");
    EXPECT_EQ(manager.GetString("greet", "other"), "");

    manager.SetString("both", "default", "");
    manager.SetString("both", "own", "main");
    // A text in the list with the empty name wins over the named list's, while GetStringList still
    // gives the named list's own text, unexpanded.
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
    // One closing bracket is missing, so the call fails and leaves no list x behind.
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
    // A reference to a text already being expanded stays as written: a takes in b, whose <a> would
    // lead back and so remains.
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
