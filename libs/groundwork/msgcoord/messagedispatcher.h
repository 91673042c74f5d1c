#pragma once

#include "groundwork/msgcoord/message.h"

#include <cstdint>
#include <list>
#include <map>

class CResData;

namespace msgcoord {

// Binds numeric ids (a button's, say) to prepared coordinator messages, read
// from a resource document, so that one call posts them all:
//
//   { Data
//     { Buttons
//       { IDC_OK
//         Message = "Lobby.Open", "cashier"
//
// Each sub-chunk of the named chunk is named by a define of the document; its
// "Message" items give the name (value 0) and the text arguments (values 1,
// 2, ...) in file order. Copying copies the whole table.
class MessageDispatcher {
public:
    MessageDispatcher() = default;

    // Empties the table and reads it from the chunk `chunkName` inside the
    // document's "Data" chunk. Sub-chunks named by no define, items of other
    // keywords and "Message" items without a name add nothing; a missing
    // chunk leaves the table empty. Always true. The document's cursor and
    // restart mode are put back as they were found (the cursor in the main
    // chunk).
    bool ReadConfig(CResData& resources, char const* chunkName);
    // Appends a copy to the messages of the id.
    void AddMessage(int32_t id, Message const& message);
    // Posts the id's messages in order on the coordinator (SendAsync); false,
    // posting nothing, when the id has none.
    bool Dispatch(int32_t id) const;

private:
    std::map<int32_t, std::list<Message>> m_messages;
};

} // namespace msgcoord
