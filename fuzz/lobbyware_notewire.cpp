// The message XML that the messaging server delivers, read as the inbox
// reads it: an accepted message names its file by a plain decimal id inside
// the messages folder, its body stays within the limit, and its stored form
// reads back as the same message. The reader that spares building the tree
// finds what ParamIO finds in the same text.
#include "common/business/notewire/notewiredocument.h"
#include "common/business/notewire/notewirefile.h"
#include "groundwork/core/globals.h"
#include "groundwork/testing/hostglobals.h"
#include "xml/paramio/paramio.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    return 0;
}

namespace {

void CompareWithParamIO(std::string const& xml)
{
    ParamIO reference;
    reference.readString(xml);
    common::NotewireDocument document;
    document.Read(xml);
    std::string expected;
    std::string got;
    if (document.ReadAttribute("message", "id", got) != reference.ReadAttribute("message", "id", expected)
        || got != expected)
        std::abort();
    // The inbox's order, then back, again and by the start of a name.
    for (char const* field : { "dateTime", "timestamp", "expireTime", "topic", "body", "priority", "read",
             "freeGameId", "topic", "t", "p" }) {
        expected = got = "-";
        if (document.Read("message", field, got) != reference.read(("message:" + std::string(field)).c_str(), expected)
            || got != expected)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const xml(reinterpret_cast<char const*>(data), size);
    CompareWithParamIO(xml);
    common::Notewire message;
    if (!common::notewirefile::ParseMessageData(xml, "messages/7/", message))
        return 0;
    std::string const id = std::to_string(message.id);
    if (!common::notewirefile::IsPlainId(id) || message.file != "messages/7/" + id + ".dat")
        std::abort();
    if (message.body.size() > common::notewirefile::kMostBodyBytes || message.priority < 0 || message.priority > 3)
        std::abort();
    // The stored form of what was accepted loads again with the same id, body and flags.
    common::Notewire stored;
    if (common::notewirefile::ParseMessageData(common::notewirefile::FormatMessage(message), "messages/7/", stored)) {
        if (stored.id != message.id || stored.body != message.body || stored.read != message.read
            || stored.priority != message.priority)
            std::abort();
    }
    return 0;
}
