/*
 * Builds a message from C strings, bounding how much of each is read and stored.
 */
#include "wirelink/node/servermessage.h"

namespace {

// Reads nothing past the maximum, so a longer text needs no terminator. `text` must not be null;
// the constructor checks that first.
std::string CutCopy(char const* text, size_t maximum)
{
    std::string copy;
    for (size_t i = 0; i < maximum && text[i] != '\0'; ++i)
        copy.push_back(text[i]);
    return copy;
}

} // namespace

// An empty action stays empty, so HasAction is false for it but true for a null one.
ServerMessage::ServerMessage(uint32_t id, char const* title, char const* message, char const* action, uint32_t icon,
    uint32_t filterId, uint32_t filterValue, uint32_t toTableChat, uint32_t productId, uint32_t lifeTime)
    : m_action(action ? CutCopy(action, kMaxAction) : std::string("NONE:"))
    , m_messageId(id)
    , m_icon(icon)
    , m_filterId(filterId)
    , m_filterValue(filterValue)
    , m_toTableChat(toTableChat)
    , m_productId(productId)
    , m_lifeTime(lifeTime)
{
    if (title)
        m_title = CutCopy(title, kMaxTitle);
    if (message)
        m_message = CutCopy(message, kMaxMessage);
}
