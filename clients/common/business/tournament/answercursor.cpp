#include "common/business/tournament/answercursor.h"

#include "common/business/tournament/tournamentwire.h"

#include <cctype>
#include <charconv>

namespace common {

namespace {

    // As stream extraction in the classic locale: leading blanks, a sign,
    // digits up to the first other character; a text without digits or out
    // of range leaves the value. Without a stream per field.
    template<class T> void Convert(std::string const& text, T& value)
    {
        char const* at = text.data();
        char const* const end = at + text.size();
        while (at != end && std::isspace(static_cast<unsigned char>(*at)))
            ++at;
        if (at != end && *at == '+' && at + 1 != end && *(at + 1) != '-')
            ++at;
        T parsed {};
        auto const [stop, error] = std::from_chars(at, end, parsed);
        (void)stop;
        if (error == std::errc())
            value = parsed;
    }

} // namespace

AnswerCursor::AnswerCursor(ParamIO& answer, std::string root)
    : m_answer(answer)
    , m_root(std::move(root))
{
}

bool AnswerCursor::Find(char const* field, std::string& text)
{
    if (m_absent.find(std::string_view(field)) != m_absent.end())
        return false;
    m_path.assign(m_root);
    m_path += ':';
    m_path += field;
    if (m_answer.read(m_path.c_str(), text))
        return true;
    m_absent.emplace(field);
    return false;
}

bool AnswerCursor::Read(char const* field, std::string& value) { return Find(field, value); }

bool AnswerCursor::Read(char const* field, int32_t& value)
{
    std::string text;
    if (!Find(field, text))
        return false;
    Convert(text, value);
    return true;
}

bool AnswerCursor::Read(char const* field, int64_t& value)
{
    std::string text;
    if (!Find(field, text))
        return false;
    Convert(text, value);
    return true;
}

bool AnswerCursor::Read(char const* field, bool& value)
{
    int32_t number = value ? 1 : 0;
    if (!Read(field, number))
        return false;
    value = number != 0;
    return true;
}

bool AnswerCursor::ReadMoney(char const* field, xmoney& value)
{
    std::string text;
    if (!Find(field, text))
        return false;
    if (ParseMoney(text, value))
        return true;
    m_badMoney = true;
    return false;
}

} // namespace common
