/*
 * Checks the quick reader for single item lines, ReadSimpleItemLine, against the full CKCBL
 * document parser. Each text goes to the quick reader first, which either takes the line and
 * returns where the next one starts, or returns null. For a taken line the same text is imported
 * into a document, and the keyword, the values and their number must agree. The document thus
 * serves as the reference, and the table only says which lines are to be taken.
 */
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/resource/resourceitems.h"
#include "groundwork/resource/simpleitemline.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

// Each text's first line is either read as the document reads it, or left
// to the document.
TEST(SimpleItemLine, ReadsPlainLinesAsTheDocumentDoesAndLeavesTheRest)
{
    // `taken` tells whether a non-null result is expected; a taken line may still yield no item,
    // as a blank one does.
    struct Case {
        char const* text;
        bool taken;
    };
    // The refused rows include values that go on in the next line, escapes, comments, braces,
    // brackets, missing values and bytes above ASCII outside quotes. Eight values are still taken,
    // nine are not.
    Case const cases[] = {
        { "KEY = 1\nNEXT = 2\n", true },
        { "  KEY\t=\t1 , \"two, = three\" = 4   \r\nNEXT", true },
        { "KEY , 1", true },
        { "KEY = \"\"\n", true },
        { "KEY = \"\xC3\xA9\x01\"\n", true },
        { "K = 1,2,3,4,5,6,7,8\n", true },
        { "   \n\"KEY\" = 1\n", false }, // the quote continues the blank line
        { "  \t\r\nKEY = 1\n", true }, // a blank line
        { "", true },
        { "K = 1,2,3,4,5,6,7,8,9\n", false },
        { "KEY = 1,\n2\n", false },
        { "KEY = \"a\"\n  \"b\"\n", false },
        { "KEY = \"a\\\"b\"\n", false },
        { "KEY = \"open\n", false },
        { "KEY = \"open", false },
        { "KEY = 1 ; comment\n", false },
        { "; comment\n", false },
        { "KEY = {1, 2}\n", false },
        { "KEY = a b\n", false },
        { "KEY = \"a\"b\n", false },
        { "KEY = a\"b\"\n", false },
        { "KEY = 1}\n", false },
        { "KEY =\n", false },
        { "KEY = , 1\n", false },
        { "KEY\n", false },
        { "KEY X = 1\n", false },
        { "{ = Chunk\n", false },
        { "}\n", false },
        { "[ = ASCIIDATA\nraw\n]\n", false },
        { "]\n", false },
        { "KEY = \x7F\n", false },
        { "KEY = \xC3\xA9\n", false },
    };
    for (auto const& row : cases) {
        std::string const text(row.text);
        SCOPED_TRACE(::testing::PrintToString(text));
        char const* const end = text.data() + text.size();
        ResourceItems items;
        char const* next = ReadSimpleItemLine(text.data(), end, items);
        EXPECT_EQ(next != nullptr, row.taken);
        if (!next) {
            // A refused line must leave no half-read item behind, since the caller then hands the
            // same text to the document.
            EXPECT_EQ(items.Size(), 0u);
            continue;
        }
        CKCBL document;
        document.Import(text.data(), static_cast<int32_t>(text.size()));
        if (items.Size() == 0) {
            EXPECT_TRUE(!document.ItemExists() || document.IsComment());
            continue;
        }
        ASSERT_EQ(items.Size(), 1u);
        ASSERT_TRUE(document.ItemExists());
        auto const item = items[0];
        EXPECT_EQ(item.Keyword(), document.GetKeyword());
        int32_t n = 0;
        // GetString returns false past the last value, so n ends as the number of values and is
        // compared with the document's count below.
        for (std::string_view value; item.GetString(n, value); ++n) {
            ASSERT_NE(document.GetString(n), nullptr);
            EXPECT_EQ(value, document.GetString(n));
        }
        EXPECT_EQ(n, document.GetNumStrings());
        // The next line starts where the document's second item came from.
        if (next < end && document.NextItem(0)) {
            // For "KEY = 1\nNEXT = 2\n" the rest is "NEXT = 2\n", which must begin with the second
            // item's keyword NEXT.
            std::string_view const rest(next, static_cast<size_t>(end - next));
            EXPECT_EQ(rest.substr(0, std::string_view(document.GetKeyword()).size()), document.GetKeyword());
        }
    }
}

} // namespace
