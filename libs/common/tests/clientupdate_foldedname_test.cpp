#include "common/clientupdate/foldedname.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Every byte at every place of a word and of the tail: only 'A'..'Z' meet
// their lower-case letters; '@', '[', '`', '{' and bytes with the high bit
// (0xC1 is 'A' | 0x80) stay apart.
TEST(FoldedName, OnlyAsciiCapitalsFold)
{
    for (size_t length : { 1u, 7u, 8u, 9u, 17u })
        for (size_t at = 0; at < length; ++at)
            for (int byte = 0; byte < 256; ++byte) {
                std::string a(length, 'x');
                std::string b(length, 'x');
                a[at] = static_cast<char>(byte);
                b[at] = FoldChar(static_cast<char>(byte));
                ASSERT_TRUE(FoldEqual {}(a, b)) << length << " " << at << " " << byte;
                ASSERT_EQ(FoldHash {}(a), FoldHash {}(b)) << length << " " << at << " " << byte;
                bool const capital = byte >= 'A' && byte <= 'Z';
                b[at] = static_cast<char>(byte ^ 0x20);
                ASSERT_EQ(FoldEqual {}(a, b), capital || (byte >= 'a' && byte <= 'z'))
                    << length << " " << at << " " << byte;
            }
    EXPECT_FALSE(FoldEqual {}("abc", "abcd"));
    EXPECT_FALSE(FoldEqual {}(std::string("a\0b", 3), std::string("a\0c", 3)));
}

struct Entry {
    std::string name;
    FiledUnder filed;
};
char const* NameOf(Entry const& entry) { return entry.name.c_str(); }
using Index = FoldedIndex<Entry, &NameOf, &Entry::filed>;

// Many entries in a small table, half removed in random order: every probe
// run stays whole, so each remaining entry is still found and no removed
// one is.
TEST(FoldedName, RemovalKeepsEveryOtherEntryReachable)
{
    std::vector<Entry> entries(3000);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].name = "Dir/File" + std::to_string(i) + ".DAT";
    Index index;
    for (Entry& entry : entries)
        ASSERT_TRUE(index.Insert(&entry));
    Entry twin { "dir/file7.dat", {} };
    EXPECT_FALSE(index.Insert(&twin));
    EXPECT_EQ(index.Find("DIR/FILE7.dat"), &entries[7]);

    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    order.resize(order.size() / 2);
    std::vector<bool> removed(entries.size());
    for (size_t i : order) {
        index.Erase(&entries[i]);
        removed[i] = true;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(index.Find(entries[i].name), removed[i] ? nullptr : &entries[i]) << i;
    size_t visited = 0;
    index.ForEach([&](Entry const&) { ++visited; });
    EXPECT_EQ(visited, entries.size() - order.size());

    // A removed entry files again; erasing twice or an unfiled entry is harmless.
    index.Erase(&entries[order[0]]);
    EXPECT_TRUE(index.Insert(&entries[order[0]]));
    EXPECT_EQ(index.Find(entries[order[0]].name), &entries[order[0]]);
    index.Erase(&twin);
}

TEST(FoldedName, NameSetIgnoresCase)
{
    FoldedNameSet set;
    EXPECT_FALSE(set.Contains("a"));
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i)
        names.push_back("Shared/Lib" + std::to_string(i) + ".so");
    for (std::string const& name : names)
        set.Insert(name);
    set.Insert("SHARED/LIB1.SO");
    set.Insert("");
    for (std::string const& name : names) {
        std::string upper = name;
        std::transform(
            upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        ASSERT_TRUE(set.Contains(upper)) << name;
    }
    EXPECT_TRUE(set.Contains(""));
    EXPECT_FALSE(set.Contains("Shared/Lib500.so"));
}

} // namespace
