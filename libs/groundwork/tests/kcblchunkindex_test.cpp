#include "groundwork/kcbl/kcblchunkindex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Words that share a length and first and last letters with others
// ("Create"/"Circle"), run past one and two 8-byte blocks, or hold bytes
// outside ASCII, so that the index's quick key and its block compare both
// have to hold.
constexpr char const* kWords[] = {
    "Create",
    "Circle",
    "TextColor",
    "TextArea",
    "BackgroundColorOfTheCaption",
    "Caption",
    "Tooltip",
    "Grün",
    "Empty",
    "@x",
};

// What the index must leave: FirstItem, then FindItem.
struct Result {
    bool found;
    TKCBLKeyword const* item;
};

Result Scan(CKCBL& document, char const* keyword, char const* name)
{
    document.FirstItem();
    bool const found = document.FindItem(keyword, name) != 0;
    return { found, document.ItemExists() ? document.GetCurKeyword() : nullptr };
}

// Asks the index for every word, as a keyword and as a sub-chunk name, in
// the current chunk, against the plain scan on the same document.
void ExpectSameAsScan(CKCBL& document, KcblChunkIndex& index, std::string const& where)
{
    for (size_t word = 0; word < std::size(kWords); ++word) {
        Result const item = Scan(document, kWords[word], nullptr);
        bool const found = index.Find(document, word);
        EXPECT_EQ(found, item.found) << where << ": " << kWords[word];
        EXPECT_EQ(document.ItemExists() ? document.GetCurKeyword() : nullptr, item.item) << where << ": " << kWords[word];

        Result const chunk = Scan(document, "{", kWords[word]);
        bool const chunkFound = index.FindChunk(document, word);
        EXPECT_EQ(chunkFound, chunk.found) << where << ": { = " << kWords[word];
        EXPECT_EQ(document.ItemExists() ? document.GetCurKeyword() : nullptr, chunk.item)
            << where << ": { = " << kWords[word];
    }
}

TEST(KcblChunkIndex, FindsWhatTheScanFinds)
{
    static KcblChunkIndex::Vocabulary const words(kWords);
    CKCBL document;
    ASSERT_EQ(document.Import("; comment\n"
                              "circle = 1\n"
                              "TEXTCOLOR = first\n"
                              "TextColor = second\n"
                              "Textcolour = near\n"
                              "backgroundcoloroftheCAPTION = long\n"
                              "BackgroundColorOfTheCaptio = short\n"
                              "@X = 2\n"
                              "{ = {Tooltip, x}\n"
                              "}\n"
                              "{ = caption\n"
                              "    Create = 1\n"
                              "    Create = 2\n"
                              "    { = Empty\n"
                              "    }\n"
                              "}\n"
                              "{ = Caption\n"
                              "    TextArea = 3\n"
                              "}\n"
                              "{ = tooltip\n"
                              "}\n"
                              // Keywords are ASCII; names may hold other bytes, which match only themselves.
                              "{ = \"GRÜN\"\n"
                              "}\n"
                              "{ = \"GRüN\"\n"
                              "}\n",
                  -1),
        1);
    KcblChunkIndex index(words);
    ExpectSameAsScan(document, index, "main");

    // Into a sub-chunk and back: the index follows the current chunk.
    ASSERT_TRUE(index.FindChunk(document, 5));
    ASSERT_EQ(document.EnterChunk(), 1);
    ExpectSameAsScan(document, index, "caption");
    ASSERT_TRUE(index.FindChunk(document, 8));
    ASSERT_EQ(document.EnterChunk(), 1);
    ExpectSameAsScan(document, index, "empty chunk");
    document.ExitChunk();
    document.ExitChunk();
    ExpectSameAsScan(document, index, "main again");

    // Without restart a miss leaves no current item, as the scan does.
    document.RestartMode(0);
    ExpectSameAsScan(document, index, "no restart");
}

TEST(KcblChunkIndex, AnyKeywordStartsWithIgnoresCase)
{
    static KcblChunkIndex::Vocabulary const words(kWords);
    CKCBL document;
    ASSERT_EQ(document.Import("Create = 1\n{ = x\n    animBitmap = a\n}\n", -1), 1);
    KcblChunkIndex index(words);
    EXPECT_TRUE(index.AnyKeywordStartsWith(document, 'c'));
    EXPECT_FALSE(index.AnyKeywordStartsWith(document, 'A'));
    ASSERT_TRUE(document.FindItem("{", "x"));
    ASSERT_EQ(document.EnterChunk(), 1);
    EXPECT_TRUE(index.AnyKeywordStartsWith(document, 'A'));
    EXPECT_FALSE(index.AnyKeywordStartsWith(document, '{'));
}

} // namespace
