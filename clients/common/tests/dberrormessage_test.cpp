/*
 * Checks the lookup from a database error number to a display text: the number picks a string name
 * from a mapping file, and that string's tags are filled from the caller's name, mail and device
 * number. The fixture writes the mapping file and registers the strings in a shared manager before
 * each test. Expected texts are exact, except where a number is appended to a suggested name.
 */
#include "common/format/dberrormessage.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// True when `text` is `prefix` followed by a number from 0 to 99 written
// without leading zeros.
bool EndsInANumberBelow100(std::string const& text, std::string const& prefix)
{
    // A text shorter than the prefix compares unequal here, so the substr below cannot throw.
    if (text.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string const number = text.substr(prefix.size());
    // "0", "7" and "42" pass; "", "07" and "100" do not.
    if (number.empty() || number.size() > 2 || (number.size() == 2 && number[0] == '0'))
        return false;
    return number.find_first_not_of("0123456789") == std::string::npos;
}

class DBErrorMessage : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        // Besides plain entries, the mapping holds an upper-case key, a repeated number, a number
        // that does not parse, an entry without a name, a foreign key and a nested section.
        Put(At("install/xrs/config_message_mapping.xrs"),
            "; errors\n"
            "id = 24101, ERR_USER\n"
            "id = 24401, ERR_NICK\n"
            "id = 24613, ERR_NAMEWORD\n"
            "ID = 24117, ERR_DEVICE\n"
            "id = 24303, ERR_MAIL\n"
            "id = 24303, ERR_SECOND\n"
            "id = abc, ERR_ZERO\n"
            "id = 555\n"
            "other = 556, ERR_USER\n"
            "{ = Nested\nid = 557, ERR_USER\n}\n");
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        strings.SetString("ERR_USER", "{USERNAME} taken, try {ALT_USERNAME}", "");
        strings.SetString("ERR_NICK", "{NICKNAME} taken, try {ALT_NICKNAME}", "");
        strings.SetString("ERR_NAMEWORD", "USERNAME: {NICKNAME} {ALT_NICKNAME} {USERNAME}", "");
        strings.SetString("ERR_DEVICE", "device {DEVICE_ID}", "");
        strings.SetString("ERR_MAIL", "mail {EMAIL}", "");
        strings.SetString("ERR_SECOND", "second", "");
        strings.SetString("ERR_ZERO", "zero", "");
    }
    void TearDown() override
    {
        // The manager is shared by the whole process, so its strings would otherwise outlive this
        // test.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        TempFolder::TearDown();
    }
};

} // namespace

TEST_F(DBErrorMessage, TagsByErrorNumber)
{
    std::string const jack = "jack";
    std::string const mail = "a@b.c";
    for (int round = 0; round < 20; ++round) {
        EXPECT_TRUE(EndsInANumberBelow100(common::GetDBErrorMessage(24101, &jack, nullptr, 0), "jack taken, try jack"));
        EXPECT_TRUE(EndsInANumberBelow100(common::GetDBErrorMessage(24401, &jack, nullptr, 0), "jack taken, try jack"));
    }
    // USERNAME outside a tag still picks the username tags.
    EXPECT_EQ(common::GetDBErrorMessage(24613, &jack, nullptr, 0), "USERNAME: {NICKNAME} {ALT_NICKNAME} jack");
    EXPECT_EQ(common::GetDBErrorMessage(24101, nullptr, nullptr, 0), "{USERNAME} taken, try {ALT_USERNAME}");
    EXPECT_EQ(common::GetDBErrorMessage(24117, nullptr, nullptr, 0), "device 0");
    // The largest 32-bit value would print as -1 if it were formatted as signed.
    EXPECT_EQ(common::GetDBErrorMessage(24117, &jack, &mail, 4294967295u), "device 4294967295");
    EXPECT_EQ(common::GetDBErrorMessage(24303, nullptr, &mail, 0), "mail a@b.c"); // the first of two items
    EXPECT_EQ(common::GetDBErrorMessage(24303, nullptr, nullptr, 0), "mail {EMAIL}");
    // The entry "id = abc" answers for number 0.
    EXPECT_EQ(common::GetDBErrorMessage(0, nullptr, nullptr, 0), "zero");
    // In turn: no string name, a key other than id, an entry inside a nested section, and a number
    // that is not listed.
    for (int unmapped : { 555, 556, 557, 1 })
        EXPECT_EQ(common::GetDBErrorMessage(unmapped, &jack, &mail, 1), "") << unmapped;
    // 24117 was answered above and its string is still registered, so the empty result shows that
    // the mapping file is read again for each lookup.
    std::filesystem::remove(At("install/xrs/config_message_mapping.xrs"));
    EXPECT_EQ(common::GetDBErrorMessage(24117, nullptr, nullptr, 0), "");
}
