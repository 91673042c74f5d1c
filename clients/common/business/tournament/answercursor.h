#pragma once

#include "groundwork/money/xmoney.h"
#include "xml/tree/xmlnode.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace common {

// The answer of one tournament service as its poll received it: whether it
// carried XML at all, and its parsed document (null when the text did not
// parse: then every field counts as missing). The document is not owned.
struct ServiceAnswer {
    bool hasXml { false };
    ox::xml::XmlNode const* root { nullptr };
};

// The document of an answer's text; null for an empty text or one that does
// not parse.
std::unique_ptr<ox::xml::XmlNode> ParseAnswer(char const* text, size_t size);

// Reads the fields of an answer with a forward cursor over the children of
// its root, each field once, in the order the service lists them: a read
// finds the first child at or after the cursor whose name begins with the
// field (the parameter document's addressing) and leaves the cursor on it.
// The cursor walks the tree itself rather than resolving a path per field.
// A field that is not found from the cursor on can never be found later
// either (the cursor only moves forward), so it is remembered and not
// searched again: an answer missing a field in every record is read in time
// linear in its size.
class AnswerCursor {
public:
    // `root` may be null; a root whose name does not begin with `service`
    // has no fields for this reader.
    AnswerCursor(ox::xml::XmlNode const* root, std::string_view service);

    // Whether a child of that name stands anywhere under the root; the
    // cursor does not move.
    [[nodiscard]] bool Has(std::string_view field) const;

    bool Read(char const* field, std::string& value);
    // Stream extraction; a text that does not convert leaves the value.
    bool Read(char const* field, int32_t& value);
    bool Read(char const* field, int64_t& value);
    bool Read(char const* field, bool& value);
    // An amount that is not a decimal number fails the read, value untouched.
    bool ReadMoney(char const* field, xmoney& value);
    // True while a money field could not be read since the last Reset.
    [[nodiscard]] bool HadBadMoney() const { return m_badMoney; }
    void ResetBadMoney() { m_badMoney = false; }

private:
    // The next child named `field`, null when there is none.
    ox::xml::XmlNode const* Find(std::string_view field);

    // The first child, null when the root has no fields for this reader.
    ox::xml::XmlNode const* m_first { nullptr };
    // The cursor: where the next search starts (inclusive).
    ox::xml::XmlNode const* m_at { nullptr };
    std::set<std::string, std::less<>> m_absent;
    bool m_badMoney { false };
};

} // namespace common
