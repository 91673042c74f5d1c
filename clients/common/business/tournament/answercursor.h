#pragma once

#include "groundwork/money/xmoney.h"
#include "xml/paramio/paramio.h"

#include <set>
#include <string>

namespace common {

// Reads the fields of an application-server answer through the document's
// forward cursor, each field once, in the order the service lists them.
// A field that is not found from the cursor on can never be found later
// either (the cursor only moves forward), so it is remembered and not
// searched again: an answer missing a field in every record is read in time
// linear in its size.
class AnswerCursor {
public:
    AnswerCursor(ParamIO& answer, std::string root);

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
    bool Find(char const* field, std::string& text);

    ParamIO& m_answer;
    std::string m_root;
    std::string m_path;
    std::set<std::string, std::less<>> m_absent;
    bool m_badMoney { false };
};

} // namespace common
