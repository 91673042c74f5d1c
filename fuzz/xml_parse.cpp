// Parses arbitrary bytes into a tree, writes the tree back and parses that
// again: unless the writer had to repair something (it logs a warning), the
// second tree must equal the first. The same bytes also go through the tag
// binding.
#include "xml/binding/parsestruct.h"
#include "xml/binding/xmlsequence.h"
#include "xml/binding/xmlset.h"
#include "xml/binding/xmlvaluetag.h"
#include "xml/tree/xmldocreader.h"
#include "xml/tree/xmlnode.h"

#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "groundwork/testing/hostglobals.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace ox::xml;

namespace {

// Counts the writer's repairs.
struct RepairCounter final : ox::log::Sink {
    void Write(ox::log::Level level, std::string const&, std::string const&) override
    {
        // Only warnings count; their texts and the other levels are dropped.
        if (level == ox::log::Level::Warning)
            ++repairs;
    }
    std::atomic<int> repairs { 0 };
};

// Registered by address in the initializer, so it has to live as long as the process.
RepairCounter s_counter;

// Binds a root r with an attribute id and the children m, d, l and t, where l holds repeatable i
// items and an optional s. Members take their parent by reference, so root must be declared before
// its children, and list before item and last.
struct Bound {
    XmlSet root { "r", 0 };
    XmlTagAttr<int32_t> id { root, "id", XmlTagAttrBase::ATTR_OPTIONAL };
    XmlValueTag<xmoney> money { root, "m", 0 };
    XmlValueTag<double> number { root, "d", 0 };
    XmlSequence list { root, "l", 0 };
    XmlValueTag<int32_t> item { list, "i", XmlTagBase::FLAG_REPEATABLE };
    XmlValueTag<std::string> last { list, "s", XmlTagBase::FLAG_OPTIONAL };
    XmlValueTag<XmlNode*> tree { root, "t", 0 };
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    ox::log::SetSink(&s_counter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto const* text = reinterpret_cast<char const*>(data);
    int const length = static_cast<int>(size);
    std::unique_ptr<XmlNode> tree(ReadXmlDoc(text, length, nullptr, nullptr));
    if (tree) {
        // The counter runs on across inputs, so only a change during WriteDoc marks this tree as
        // repaired.
        int const before = s_counter.repairs;
        std::string const written = tree->WriteDoc();
        bool const repaired = s_counter.repairs != before;
        std::unique_ptr<XmlNode> again(ReadXmlDoc(written.data(), static_cast<int>(written.size()), nullptr, nullptr));
        // A failed second parse counts as a mismatch too, and testing for it first keeps a null
        // pointer from being dereferenced.
        if (!repaired && (!again || *again != *tree)) {
            std::fprintf(stderr, "round trip failed:\n%s\n", written.c_str());
            std::abort();
        }
        Bound fromTree;
        fromTree.root.Reset();
        (void)ParseStruct(fromTree.root, tree.get());
        (void)fromTree.root.WriteDoc();
    }
    // The raw bytes are bound even when no tree was built, and into a fresh object so that nothing
    // carries over from the tree's binding.
    Bound bound;
    bound.root.Reset();
    (void)ParseStruct(bound.root, text, length, nullptr, nullptr);
    (void)bound.root.WriteDoc();
    return 0;
}
