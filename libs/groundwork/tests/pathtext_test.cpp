/*
 * Checks the helpers that split, join and shorten paths, which accept both slash and backslash.
 * Each test is a table of inputs and expected texts, run through one loop. The helpers return text
 * that the caller must free, or null when there is no result, and an empty text is a different
 * answer from null. Take turns either kind into a std::string and frees it, so the tables can
 * compare plain strings.
 */
#include "groundwork/file/pathtext.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// "(null)" stands for a null result.
std::string Take(char* text)
{
    // The text is copied before it is freed, and a null result gets a marker that differs from the
    // empty text.
    std::string const result = text ? text : "(null)";
    String_Free(text);
    return result;
}

} // namespace

TEST(PathText, SplittingWithBothSeparators)
{
    // A name without a dot has an empty extension, while one that ends in a dot gives null. Dots
    // in folder names do not count, and a blank ends a name. Removing the extension joins folder
    // and name again with a slash, so C:\a\b.txt becomes C:\a/b.
    struct Case {
        char* (*function)(char const*);
        char const* in;
        char const* out;
    } const cases[] = {
        { String_FileNamePath, "C:\\a\\b.txt", "C:\\a" },
        { String_FileNamePath, "a/b/c.txt", "a/b" },
        { String_FileNamePath, "file.txt", "" },
        { String_FileNamePath, "\\file.txt", "" },
        { String_FileName, "C:\\a\\b.txt", "b.txt" },
        { String_FileName, "a/b c.txt", "b" },
        { String_FileName, "dir/", "(null)" },
        { String_FileName, "", "(null)" },
        { String_FileName, "x", "(null)" },
        { String_FileNameFirstName, "C:\\a\\b.tar.gz", "b" },
        { String_FileNameFirstName, "C:\\dir\\", "(null)" },
        { String_FileNameExtension, "archive.tar.gz", "gz" },
        { String_FileNameExtension, "noext", "" },
        { String_FileNameExtension, "name.", "(null)" },
        { String_FileNameExtension, "C:\\x.y\\file", "" },
        { String_FileNameExtension, "a/x.y/file", "" },
        { String_FileNameExtension, "b.txt  ", "txt" },
        { String_FileNameExtension, "b.t xt", "" },
        { String_FullNameWithoutExtension, "C:\\a\\b.txt", "C:\\a/b" },
        { String_FullNameWithoutExtension, "b.txt", "b" },
        { String_FullNameWithoutExtension, "C:\\a\\", "(null)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Take(c.function(c.in)), c.out) << c.in;
}

TEST(PathText, MergingAndSubfolders)
{
    // Merging adds a slash only when the folder does not already end in a separator. Blanks at its
    // end are skipped in that check but kept in the result, and a blank folder counts as none.
    // String_SubDir also drops a separator or blank in front of the name, unless the folder is
    // empty.
    struct Case {
        char* (*function)(char const*, char const*);
        char const* folder;
        char const* name;
        char const* out;
    } const cases[] = {
        { String_MergeDirectoryAndFile, "C:\\dir\\", "a.txt", "C:\\dir\\a.txt" },
        { String_MergeDirectoryAndFile, "C:\\dir", "a.txt", "C:\\dir/a.txt" },
        { String_MergeDirectoryAndFile, "", "a.txt", "a.txt" },
        { String_MergeDirectoryAndFile, "   ", "a.txt", "   a.txt" },
        { String_MergeDirectoryAndFile, "dir/  ", "a", "dir/  a" },
        { String_SubDir, "base", "\\sub", "base/sub" },
        { String_SubDir, "base/", "sub", "base/sub" },
        { String_SubDir, "base ", " sub", "base /sub" },
        { String_SubDir, "", "/sub", "/sub" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Take(c.function(c.folder, c.name)), c.out) << c.folder << " + " << c.name;
}

TEST(PathText, ParentFolders)
{
    struct Case {
        char const* in;
        int32_t mode;
        char const* out;
    } const cases[] = {
        { "C:\\a\\b\\", 0, "C:\\a" },
        { "C:\\a\\b", 0, "C:\\a" },
        { "a/b/c.txt ", 0, "a/b" },
        { "C:\\a\\b\\", 1, "C:\\a" },
        { "C:\\a\\b\\c.txt", 1, "C:\\a" },
        { "abc", 0, "a" },
        { "\\abc", 0, "" },
        { "a\\b", 1, "a" },
        { "", 0, "(null)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Take(String_ParentDir(c.in, c.mode)), c.out) << c.in << " mode " << c.mode;
}
