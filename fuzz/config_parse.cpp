// Feeds arbitrary bytes to the configuration-language reader as one file and
// walks what it built. Every input must end in a tree or a thrown error text.
#include "config/entry/chunk.h"
#include "config/entry/mainchunk.h"
#include "config/globalsymbols/globalsymbols.h"
#include "config/source/storetext.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Walk(ox2::config::IChunk& chunk)
{
    std::string text;
    chunk.GetName(text);
    while (chunk.HasNextChunk())
        Walk(*chunk.GetNextChunk());
    try {
        (void)chunk.GetLong("a", 0);
        chunk.GetString(text, "a", 1);
        (void)chunk.GetArray("a", 2)->GetCount();
    } catch (std::string const&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    ox2::config::CGlobalSymbols::ClearForTesting();
    ox2::config::CMainChunk root;
    ox2::config::CStoreText store(std::string(reinterpret_cast<char const*>(data), size), "fuzz.cfg");
    try {
        root.Load(store);
    } catch (std::string const&) {
        return 0;
    }
    std::string text;
    for (size_t i = 0; i < root.GetEntryCount(); ++i) {
        root.GetEntry(i)->ToText(text);
        root.GetEntry(i)->GetDebugText(text);
    }
    Walk(root);
    return 0;
}
