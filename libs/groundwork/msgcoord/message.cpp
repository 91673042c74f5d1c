/*
 * Builds messages from text and turns them back into text, with arguments kept in order as
 * strings. CommandLineToMessage relies on Split for the pieces, and ToString joins name and
 * arguments with single spaces, so runs of spaces do not survive a round trip.
 */
#include "groundwork/msgcoord/message.h"

#include <iterator>
#include <utility>

namespace msgcoord {

Message::Message(std::string const& name)
    : m_name(name)
{
}

Message::Message(SharedName name)
    : m_sharedName(std::move(name))
{
}

bool Message::GetArgument(std::string& out, int index) const
{
    return GetArgument(out, m_arguments, index);
}

bool Message::GetArgument(std::string& out, std::list<std::string> const& arguments, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= arguments.size())
        return false;
    out = *std::next(arguments.begin(), index);
    return true;
}

void Message::AddArgumentList(std::list<std::string> const& arguments)
{
    m_arguments.insert(m_arguments.end(), arguments.begin(), arguments.end());
}

std::string Message::ToString() const
{
    std::string text = Name();
    for (auto const& argument : m_arguments) {
        text += ' ';
        text += argument;
    }
    return text;
}

Message Message::CommandLineToMessage(std::string const& text)
{
    std::list<std::string> pieces;
    Split(text, pieces, ' ');
    if (pieces.empty())
        return Message("NULL");
    Message message(pieces.front());
    // The name was copied above, so its piece can go; what remains moves over as the arguments.
    pieces.pop_front();
    message.m_arguments = std::move(pieces);
    return message;
}

void Message::Split(std::string const& text, std::list<std::string>& out, char separator)
{
    size_t start = 0;
    // "X  1" gives "X" at 0, an empty piece at 2 that is dropped, then "1" at 3; start becomes 5,
    // past the size of 4.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

} // namespace msgcoord
