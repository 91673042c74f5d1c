#include "wirelink/node/servermessage.h"
#include "wirelink/node/servermessagemarshaller.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// A server message text as it arrives: unmarshalled, and what was read
// marshalled and read again to the same fields.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    ServerMessage message;
    ServerMessageMarshaller marshaller(message);
    if (!marshaller.Unmarshall(text.c_str()))
        return 0;
    ServerMessage copy;
    ServerMessageMarshaller again(copy);
    std::string const written = marshaller.Marshall();
    // Fields never hold character 1 once read; only a text cut to the buffer
    // cannot be read again.
    if (written.size() + 1 < ServerMessageMarshaller::kBufferSize) {
        if (!again.Unmarshall(written.c_str()) || copy.GetTitle() != message.GetTitle()
            || copy.GetMessageA() != message.GetMessageA() || copy.GetAction() != message.GetAction()
            || copy.GetIcon() != message.GetIcon() || copy.GetLifeTime() != message.GetLifeTime())
            std::abort();
    }
    return 0;
}
