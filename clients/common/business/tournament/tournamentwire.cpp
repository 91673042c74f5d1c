/*
 * Turns delimited text into player numbers and result records. ParseResultText cuts the text with
 * NextField, reads whole numbers with FieldNumber and amounts with ParseMoney; of these two
 * readers only ParseMoney can reject a field. Both list parsers stop at what they cannot read and
 * return what they have so far, so a short list is the only sign of trouble.
 */
#include "common/business/tournament/tournamentwire.h"

#include <charconv>
#include <limits>

namespace common {

std::vector<int32_t> ParsePlayerPins(std::string_view text)
{
    std::vector<int32_t> numbers;
    size_t at = 0;
    while (at < text.size()) {
        char const c = text[at];
        if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
            continue;
        }
        int32_t value = 0;
        auto const [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
        // A number too big for int32_t stops the reading just as a letter does, and so does a
        // leading plus sign, which from_chars refuses. "12, 34x5" gives 12 and 34.
        if (error != std::errc())
            break;
        numbers.push_back(value);
        at = static_cast<size_t>(end - text.data());
    }
    return numbers;
}

bool ParseMoney(std::string const& text, xmoney& value)
{
    xmoney const parsed(text.c_str());
    if (!parsed.IsValid())
        return false;
    value = parsed;
    return true;
}

int32_t FieldNumber(std::string_view field)
{
    size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || field[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < field.size() && (field[at] == '-' || field[at] == '+'))
        negative = field[at++] == '-';
    int64_t value = 0;
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
        value = value * 10 + (field[at] - '0');
        // Checked after each digit, so the int64_t cannot overflow however long the field is. For
        // -2147483648 the digits exceed the int32_t maximum by one, and the minimum returned is
        // the exact value.
        if (value > std::numeric_limits<int32_t>::max())
            return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(negative ? -value : value);
}

namespace {

    // The next field up to ";"; false at the end of the text. A last field
    // without its ";" is taken as it stands.
    bool NextField(std::string_view text, size_t& at, std::string_view& field)
    {
        if (at >= text.size())
            return false;
        size_t const end = text.find(';', at);
        if (end == std::string_view::npos) {
            field = text.substr(at);
            at = text.size();
        } else {
            field = text.substr(at, end - at);
            at = end + 1;
        }
        return true;
    }

    bool Money(std::string_view field, xmoney& value) { return ParseMoney(std::string(field), value); }

} // namespace

std::vector<TournamentResult> ParseResultText(std::string_view text, int64_t count)
{
    std::vector<TournamentResult> results;
    size_t at = 0;
    for (int64_t i = 0; i < count; ++i) {
        std::string_view fields[5];
        int taken = 0;
        while (taken < 5 && NextField(text, at, fields[taken]))
            ++taken;
        // With count 3, "7;100;5;0;1;8;" gives one record: the second finds a single field and is
        // dropped.
        if (taken < 5)
            break;
        TournamentResult result;
        result.playerId = FieldNumber(fields[0]);
        if (!Money(fields[1], result.chips) || !Money(fields[2], result.firstWin)
            || !Money(fields[3], result.secondWin))
            break;
        result.finalPosition = FieldNumber(fields[4]);
        results.push_back(result);
    }
    return results;
}

} // namespace common
