/*
 * Checks a validator that reads named rulesets for strings from a definition file and tests values
 * against their length limits and patterns. The fixture writes one file that mixes good sets with
 * an unknown type, a bad pattern and a repeated name. One test runs a table of values through the
 * loaded sets, the other looks at what stays usable when loading fails.
 */
#include "common/forms/rulesetvalidator.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::string>;

class FormRules : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        Put(At("install/rules.xrs"),
            "{ = Rulesets\n"
            "  { = String, Name\n"
            "    ; the player's name\n"
            "    MinLength = 3, \"too short\"\n"
            "    MaxLength = 5, \"too long\"\n"
            "    RegExp = \"[0-9]\", \"no digit\"\n"
            "  }\n"
            "  { = String, Quiet\n"
            "    MinLength = 3\n"
            "  }\n"
            "  { = String, Whole\n"
            "    RegExp = \"^[0-9]+$\", \"digits only\"\n"
            "  }\n"
            "  { = String, Broken\n"
            "    RegExp = \"([0-9\", \"bad pattern\"\n"
            "  }\n"
            "  { = Number, Skipped\n"
            "  }\n"
            "  { = String, Name\n"
            "    MaxLength = 1\n"
            "  }\n"
            "}\n");
    }
};

} // namespace

TEST_F(FormRules, RulesetsValidateInNameOrder)
{
    ox::log::CaptureSink sink;
    common::RulesetValidator validator;
    // Passing true skips the unknown type Number, so loading gets as far as the second Name and
    // fails there. The sets read before it are still used by the table below.
    EXPECT_FALSE(validator.Init("rules.xrs", true)); // the second "Name"
    EXPECT_TRUE(sink.Contains("Init: Unknown type encountered: \"Number\""));
    EXPECT_TRUE(sink.Contains("Init: A ruleset with the name \"Name\" already exists"));

    struct Row {
        char const* ruleset;
        char const* value;
        bool stop;
        bool result;
        Messages messages;
    };
    // With stop set, only the first failed rule is reported: "abcdef" is too long and has no
    // digit, but gives one message. The pattern of Name may match anywhere in the value, while
    // Whole anchors its own with ^ and $.
    Row const rows[] = {
        { "Name", "ab1", false, true, {} },
        { "Name",
            "\xC3\xA9\xC3\xA9\xC3\xA9"
            "1",
            false, true, {} }, // four characters in seven bytes
        { "Name", "abcdef", false, false, { "too long", "no digit" } },
        { "Name", "abcdef", true, false, { "too long" } },
        { "Name", "a", true, false, { "too short" } },
        { "Quiet", "a", false, true, {} }, // no message: fails only with stop
        { "Quiet", "a", true, false, {} },
        { "Whole", "a1", false, false, { "digits only" } },
        { "Whole", "12", false, true, {} },
        { "Broken", "1", false, false, { "bad pattern" } },
        { "Missing", "1", false, false, {} },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string(row.ruleset) + " " + row.value);
        EXPECT_EQ(validator.Validate(row.ruleset, row.value, row.stop), row.result);
        // One validator serves all rows, so each Validate call must start with an empty message
        // list. The row for Missing would otherwise still show "bad pattern".
        EXPECT_EQ(validator.GetErrorMessages(), row.messages);
    }
}

TEST_F(FormRules, UnknownTypesFailUnlessSkipped)
{
    ox::log::CaptureSink sink;
    common::RulesetValidator validator;
    // Without skipping, loading ends at Number. Name and Broken stand before it in the file and
    // can be used afterwards.
    EXPECT_FALSE(validator.Init("rules.xrs", false));
    EXPECT_TRUE(validator.Validate("Broken", "", false) == false);
    EXPECT_TRUE(validator.Validate("Name", "ab1", false)); // sets read before the failure stay
    EXPECT_FALSE(validator.Init("missing.xrs", true));
    EXPECT_TRUE(sink.Contains("Init: Failed to load definition file \"missing.xrs\""));
    // The second Init on the same object tries to register the String type again, which is logged.
    EXPECT_TRUE(sink.Contains("RulesetValidator::RegisterType(): Ruleset type \"String\" already registered"));
}
