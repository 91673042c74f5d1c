#include "groundwork/msgcoord/nameindex.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// Names of every length from empty to past three words, and names that share
// all but one byte at the start, the middle or the end, or only differ in the
// bytes the word loads of a short name overlap: each must find its own entry.
std::vector<std::string> TrickyNames()
{
    std::vector<std::string> names;
    std::string const base = "Player.Login.Success.And.Some.More";
    for (size_t size = 0; size <= base.size(); ++size) {
        std::string const name = base.substr(0, size);
        names.push_back(name);
        for (size_t at = 0; at < size; ++at) {
            std::string changed = name;
            changed[at] = static_cast<char>(changed[at] ^ 0x20);
            names.push_back(changed);
        }
    }
    names.push_back(std::string(1, '\0'));
    names.push_back(std::string(2, '\0'));
    names.push_back(std::string("a\0b", 3));
    names.push_back(std::string("a\0\0\0\0\0\0\0b", 9));
    for (int i = 0; i < 300; ++i)
        names.push_back("Bench.Name" + std::to_string(i));
    return names;
}

TEST(NameIndex, FindsEveryNameItHoldsAndNoOther)
{
    auto const names = TrickyNames();
    // Stable places for the texts and values the index points at.
    std::deque<std::string> keys;
    std::deque<int> values;
    std::map<std::string, int*> expected;
    msgcoord::NameIndex<int> index;
    EXPECT_EQ(index.Find("anything"), nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        if (i % 2 == 1) // every other one stays out, to be looked for and missed
            continue;
        keys.push_back(names[i]);
        values.push_back(static_cast<int>(i));
        if (expected.emplace(names[i], &values.back()).second)
            index.Insert(keys.back(), &values.back());
        // Looked up while the table grows, not only at the end.
        ASSERT_EQ(index.Find(names[i]), expected[names[i]]) << i;
    }
    for (auto const& name : names) {
        auto const found = expected.find(name);
        EXPECT_EQ(index.Find(name), found == expected.end() ? nullptr : found->second) << name;
    }
}

TEST(NameIndex, ANameInsertedAgainKeepsItsFirstValue)
{
    std::string const name = "Table.Seat.Taken";
    int first = 1;
    int second = 2;
    msgcoord::NameIndex<int> index;
    index.Insert(name, &first);
    index.Insert(name, &second);
    EXPECT_EQ(index.Find(std::string("Table.Seat.Taken")), &first);
    EXPECT_EQ(index.Find("Table.Seat.Take"), nullptr);
}

} // namespace
