/*
 * Reads single text checks from the current item of a document and applies them. Init must come
 * before Validate: it copies the name, message and parameter into the rule, so later checks no
 * longer need the document.
 */
#include "common/forms/rule.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/regex/regexp.h"
#include "groundwork/text/unicode.h"

static ox::log::Log const log("common.rule");

namespace common {

void Rule::ReadNameAndMessage(CKCBL& document)
{
    char const* keyword = document.GetKeyword();
    // A missing keyword gives an empty name.
    m_name = keyword ? keyword : "";
    if (char const* message = document.GetString(1))
        m_errorMessage = message;
}

bool StringMinLength::Init(CKCBL& document)
{
    ReadNameAndMessage(document);
    if (!document.GetLong(0, &m_minimum))
        return log.Error("StringMinLength::Init(): Failed to read minimum length");
    return true;
}

// Characters count, not bytes: "äöü" takes six bytes in UTF-8 but passes a minimum of 3.
bool StringMinLength::Validate(std::string const& text) { return GetStringUTF8Length(text) >= m_minimum; }

bool StringMaxLength::Init(CKCBL& document)
{
    ReadNameAndMessage(document);
    if (!document.GetLong(0, &m_maximum))
        return log.Error("StringMaxLength::Init(): Failed to read maximum length");
    return true;
}

bool StringMaxLength::Validate(std::string const& text) { return GetStringUTF8Length(text) <= m_maximum; }

bool RegExpRule::Init(CKCBL& document)
{
    ReadNameAndMessage(document);
    char const* pattern = document.GetString(0);
    if (!pattern)
        return log.Error("RegExpRule::Init(): Failed to read pattern");
    m_pattern = pattern;
    return true;
}

bool RegExpRule::Validate(std::string const& text)
{
    // The pattern is first tried here, so Init accepts one that does not compile.
    RegExp expression;
    return expression.Match(text, m_pattern);
}

} // namespace common
