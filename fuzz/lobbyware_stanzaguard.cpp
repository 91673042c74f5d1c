// Raw bytes from a chat server behind its stream header, cut into records as
// the input's first byte says, through the stanza guard and on to gloox's own
// parser: the guard must stop at the same byte however the bytes are cut, and
// what it lets through must never give gloox an element deeper than its bound
// nor leave gloox holding back more than the stanza under way (as it does
// from an '&' that no ';' follows).
#include "common/chat/stanzaguard.h"

#include <gloox/parser.h>
#include <gloox/tag.h>
#include <gloox/taghandler.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The deepest level of each tree gloox hands out, counted without recursion:
// the trees this target is after would overflow a recursive walk.
class DepthCheck : public gloox::TagHandler {
public:
    void handleTag(gloox::Tag* tag) override
    {
        // The stream's own element comes alone; stanzas start on level 2.
        if (tag->name() == "stream")
            return;
        std::vector<std::pair<gloox::Tag const*, int>> open { { tag, 2 } };
        while (!open.empty()) {
            auto const [at, level] = open.back();
            open.pop_back();
            if (level > common::StanzaGuard::kMaxDepth)
                std::abort();
            for (gloox::Tag const* child : at->children())
                open.emplace_back(child, level + 1);
        }
    }
};

std::string const kHeader = "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
                            "id='s1' from='localhost' version='1.0'>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t const record = size_t(data[0]) % 64 + 1;
    std::string_view const bytes(reinterpret_cast<char const*>(data + 1), size - 1);

    common::StanzaGuard whole;
    if (whole.Feed(kHeader) != kHeader.size())
        std::abort();
    size_t const admitted = whole.Feed(bytes);

    common::StanzaGuard pieces;
    (void)pieces.Feed(kHeader);
    size_t admittedInPieces = 0;
    for (size_t at = 0; at < bytes.size(); at += record) {
        std::string_view const piece = bytes.substr(at, record);
        size_t const now = pieces.Feed(piece);
        admittedInPieces += now;
        if (now < piece.size())
            break;
    }
    if (admittedInPieces != admitted || pieces.GetVerdict() != whole.GetVerdict() || pieces.Depth() != whole.Depth())
        std::abort();
    if ((admitted == bytes.size()) != (whole.GetVerdict() == common::StanzaGuard::Verdict::Fine))
        std::abort();

    // gloox in the same records. Its feed puts what it held back in front of
    // the new bytes, so the growth of each record shows what the record
    // before left held back, and an empty record what the last one left.
    DepthCheck check;
    gloox::Parser parser(&check);
    std::string header = kHeader;
    if (parser.feed(header) >= 0)
        std::abort();
    common::StanzaGuard held;
    (void)held.Feed(kHeader);
    size_t heldBefore = 0;
    for (size_t at = 0;;) {
        std::string_view const piece = bytes.substr(at, std::min(record, admitted - at));
        std::string data(piece);
        // At a parse error the client closes the connection.
        if (parser.feed(data) >= 0)
            break;
        if (data.size() - piece.size() > heldBefore)
            std::abort();
        if (piece.empty())
            break;
        (void)held.Feed(piece);
        heldBefore = held.Held();
        at += piece.size();
    }
    return 0;
}
