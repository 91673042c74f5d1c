/*
 * Gives the configuration tests a fixture with a clean symbol table and helpers that parse a text
 * in memory, return its error, or pick entries out of the resulting tree.
 */
#pragma once

#include "config/entry/chunk.h"
#include "config/entry/item.h"
#include "config/entry/mainchunk.h"
#include "config/globalsymbols/globalsymbols.h"
#include "config/source/storetext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace configtesting {

// Each test starts from an empty symbol table.
class ConfigTest : public ::testing::Test {
protected:
    // Cleared before and after each test, because the table outlives the parsed trees and a
    // leftover symbol would win over a later definition of the same name.
    void SetUp() override { ox2::config::CGlobalSymbols::ClearForTesting(); }
    void TearDown() override { ox2::config::CGlobalSymbols::ClearForTesting(); }
};

// Throws the library's std::string when the text is wrong; ParseError relies on that. The name
// appears in front of the line number in error texts.
inline std::unique_ptr<ox2::config::CMainChunk> Parse(std::string const& text, std::string const& name = "test.cfg")
{
    auto root = std::make_unique<ox2::config::CMainChunk>();
    ox2::config::CStoreText store(text, name);
    root->Load(store);
    return root;
}

// The thrown text of a parse that must fail; "<no error>" when it did not.
inline std::string ParseError(std::string const& text, std::string const& name = "test.cfg")
{
    try {
        Parse(text, name);
    } catch (std::string const& error) {
        return error;
    }
    return "<no error>";
}

// The values of an item in file syntax, joined by "|".
inline std::string Values(ox2::config::CItem const& item)
{
    // An empty value leaves nothing between its bars: "a = 1, , 2" gives "1||2".
    std::string joined;
    std::string value;
    for (size_t i = 0; i < item.GetValueCount(); ++i) {
        item.GetValue(i)->GetText(value);
        joined += (i ? "|" : "") + value;
    }
    return joined;
}

// The index counts all entries of the chunk, chunks as well as items, and must be that of an item.
inline ox2::config::CItem const& ItemAt(ox2::config::CChunk const& chunk, size_t index)
{
    auto const* entry = chunk.GetEntry(index);
    EXPECT_TRUE(entry && entry->GetType() == ox2::config::ENTRY_ITEM);
    return static_cast<ox2::config::CItem const&>(*entry);
}

inline ox2::config::CChunk const& ChunkAt(ox2::config::CChunk const& chunk, size_t index)
{
    auto const* entry = chunk.GetEntry(index);
    EXPECT_TRUE(entry && entry->GetType() == ox2::config::ENTRY_CHUNK);
    return static_cast<ox2::config::CChunk const&>(*entry);
}

} // namespace configtesting
