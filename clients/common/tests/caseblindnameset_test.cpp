#include "common/player/caseblindnameset.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(CaseBlindNameSetTest, OnlyLettersMatchEitherCase)
{
    common::CaseBlindNameSet set;
    // Lengths 1-3, 4-7, 8 and past 8 take different paths to the hash; the
    // pairs after the letters differ in bit 5 only, which the hash folds.
    for (char const* name : { "a", "Seat", "Sp_Ac", "FundsTra", "FundsTransfered", "A@B", "A[", "A_B", "" })
        set.Insert(name);
    EXPECT_EQ(set.Size(), 9u);
    struct Case {
        char const* name;
        bool held;
    };
    for (Case const& c : { Case { "A", true }, Case { "SEAT", true }, Case { "sp_ac", true }, Case { "fundstra", true },
             Case { "FUNDSTRANSFERED", true }, Case { "a@b", true }, Case { "a[", true }, Case { "", true },
             Case { "A`B", false }, Case { "A{", false }, Case { "A\177B", false }, Case { "Seats", false },
             Case { "FundsTransferee", false }, Case { "b", false } })
        EXPECT_EQ(set.Contains(c.name), c.held) << c.name;
    set.Insert("SEAT");
    EXPECT_EQ(set.Size(), 9u);
}

// The table grows while a large document fills it and is reused, not
// emptied slot by slot, for the next one: nothing of an earlier fill may
// show through.
TEST(CaseBlindNameSetTest, RefillsAfterGrowingKeepOnlyTheNewNames)
{
    common::CaseBlindNameSet set;
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (int i = 0; i < 3000; ++i) {
        first.push_back("Unasked" + std::to_string(i));
        second.push_back("Other" + std::to_string(i));
    }
    for (std::string const& name : first)
        set.Insert(name.c_str());
    EXPECT_EQ(set.Size(), first.size());
    for (std::string const& name : first)
        ASSERT_TRUE(set.Contains(name.c_str())) << name;

    set.Clear();
    EXPECT_FALSE(set.Contains("Unasked1"));
    for (size_t i = 0; i < 10; ++i)
        set.Insert(second[i].c_str());
    for (size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(set.Contains(second[i].c_str()), i < 10) << second[i];
        ASSERT_FALSE(set.Contains(first[i].c_str())) << first[i];
    }
}

} // namespace
