#include "common/business/tournament/answercursor.h"

#include "common/business/tournament/tournamentwire.h"

#include <locale>
#include <sstream>

namespace common {

namespace {

    template<class T> void Convert(std::string const& text, T& value)
    {
        std::istringstream stream(text);
        stream.imbue(std::locale::classic());
        T parsed = value;
        if (stream >> parsed)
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
    if (m_answer.read(Path(field).c_str(), text))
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

int64_t CountRecords(ParamIO& answer, std::string const& root, char const* field, int64_t limit)
{
    std::string const path = root + ":" + field;
    int64_t count = 0;
    std::string ignored;
    while (count <= limit && answer.read(path.c_str(), ignored)) {
        ++count;
        answer.NextNode(path.c_str());
    }
    answer.Restart();
    return count;
}

} // namespace common
