// Parses arbitrary bytes into a tree, writes the tree back and parses that
// again: the second tree must equal the first. The same bytes also go
// through the tag binding.
#include "xml/binding/parsestruct.h"
#include "xml/binding/xmlsequence.h"
#include "xml/binding/xmlset.h"
#include "xml/binding/xmlvaluetag.h"
#include "xml/tree/xmldocreader.h"
#include "xml/tree/xmlnode.h"

#include "groundwork/core/globals.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace ox::xml;

namespace {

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
    glb = new SGlobals;
    sglb = new SSysGlobals;
    xThreadLocalData_GlobalInit();
    xThreadLocalData_LocalInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto const* text = reinterpret_cast<char const*>(data);
    int const length = static_cast<int>(size);
    std::unique_ptr<XmlNode> tree(ReadXmlDoc(text, length, nullptr, nullptr));
    if (tree) {
        std::string const written = tree->WriteDoc();
        std::unique_ptr<XmlNode> again(ReadXmlDoc(written.data(), static_cast<int>(written.size()), nullptr, nullptr));
        if (!again || *again != *tree) {
            std::fprintf(stderr, "round trip failed:\n%s\n", written.c_str());
            std::abort();
        }
        Bound fromTree;
        fromTree.root.Reset();
        (void)ParseStruct(fromTree.root, tree.get());
        (void)fromTree.root.WriteDoc();
    }
    Bound bound;
    bound.root.Reset();
    (void)ParseStruct(bound.root, text, length, nullptr, nullptr);
    (void)bound.root.WriteDoc();
    return 0;
}
