#include "common/chat/stanzaguard.h"

#include <algorithm>

namespace common {

namespace {

    constexpr std::string_view kStreamElement = "stream:stream";
    constexpr std::string_view kStreamDeclaration = "xmlns:stream";
    constexpr std::string_view kStreamNamespace = "http://etherx.jabber.org/streams";
    constexpr std::string_view kCommentOpen = "--";
    constexpr std::string_view kCDataOpen = "[CDATA[";

    // gloox's white space.
    bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // gloox takes quotes, '=' and more into names; no real stream's names hold them.
    bool IsNameChar(char c) { return !IsSpace(c) && std::string_view("<>/?!&='\"").find(c) == std::string_view::npos; }

    bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    // gloox keeps the prefix of the last prefixed name it read and takes a
    // closing "stream" in that prefix for the stream's end, which closes nothing:
    // whether it does for a name in another prefix depends on the names before.
    bool MayCloseNothing(std::string_view name)
    {
        constexpr std::string_view local = "stream";
        return name == local
            || (name.size() > local.size() && name.substr(name.size() - local.size() - 1) == ":stream");
    }

} // namespace

char const* VerdictText(StanzaGuard::Verdict verdict)
{
    switch (verdict) {
    case StanzaGuard::Verdict::Fine:
        return "within bounds";
    case StanzaGuard::Verdict::TooDeep:
        return "a stanza nested deeper than 32 levels";
    case StanzaGuard::Verdict::TooLarge:
        return "a stanza larger than 65536 bytes";
    case StanzaGuard::Verdict::Unreadable:
        return "markup that no XMPP stream holds";
    }
    return "";
}

size_t StanzaGuard::Feed(std::string_view bytes)
{
    if (m_verdict != Verdict::Fine)
        return 0;
    for (size_t at = 0; at < bytes.size(); ++at)
        if (!Step(bytes[at]))
            return at;
    return bytes.size();
}

bool StanzaGuard::Refuse(Verdict verdict)
{
    m_verdict = verdict;
    return false;
}

bool StanzaGuard::Step(char c)
{
    // gloox holds nothing only right behind the end of a stanza, the stream's
    // header or the declaration; what comes next, text or markup, goes with
    // the next stanza.
    if (!m_inUnit) {
        m_inUnit = true;
        m_unit = 0;
    }
    if (++m_unit > kMaxStanzaSize)
        return Refuse(Verdict::TooLarge);

    switch (m_state) {
    case State::Text:
        if (c == '<')
            m_state = State::Open;
        else if (c == '&')
            StartReference(State::Text);
        return true;
    case State::Reference:
        return ReferenceStep(c);
    case State::Open:
        if (IsSpace(c))
            return true;
        if (c == '/') {
            m_name.clear();
            m_state = State::EndName;
            return true;
        }
        if (c == '!') {
            m_bang = {};
            m_match = 0;
            m_state = State::Bang;
            return true;
        }
        if (c == '?') {
            // gloox builds an element of any instruction but the declaration,
            // and drops the stanza it is in for the declaration.
            if (m_depth != 1)
                return Refuse(Verdict::Unreadable);
            m_declaration = true;
            m_atStreamLevel = false;
            m_name.clear();
            m_state = State::StartName;
            return true;
        }
        return StartTag(c);
    case State::Bang:
        if (m_bang.empty())
            m_bang = c == '-' ? kCommentOpen : kCDataOpen;
        if (c != m_bang[m_match])
            return Refuse(Verdict::Unreadable);
        if (++m_match < m_bang.size())
            return true;
        m_match = 0;
        if (m_bang == kCommentOpen) {
            m_state = State::Comment;
            return true;
        }
        // Between stanzas gloox would collect the section and what follows
        // it in a buffer of its own.
        if (m_depth == 1)
            return Refuse(Verdict::Unreadable);
        m_state = State::CData;
        return true;
    case State::Comment:
    case State::CData: {
        char const dash = m_state == State::Comment ? '-' : ']';
        if (c == '>' && m_match >= 2) {
            // gloox holds a comment back (and then fails on it), so it ends
            // no stanza.
            m_state = State::Text;
            return true;
        }
        m_match = c == dash ? std::min<size_t>(m_match + 1, 2) : 0;
        return true;
    }
    case State::EndName:
        if (IsSpace(c) && m_name.empty())
            return true;
        if (c == '>' && !m_name.empty())
            return EndTag();
        if (!IsNameChar(c))
            return Refuse(Verdict::Unreadable);
        m_name.push_back(c);
        return true;
    case State::StartName:
        if (IsNameChar(c)) {
            m_name.push_back(c);
            return true;
        }
        if (IsSpace(c)) {
            m_state = State::InTag;
            return true;
        }
        if (m_declaration)
            return Refuse(Verdict::Unreadable);
        if (c == '/') {
            m_state = State::SlashEnd;
            return true;
        }
        if (c == '>')
            return OpenElement();
        return Refuse(Verdict::Unreadable);
    case State::InTag:
    case State::AfterValue:
        if (IsSpace(c)) {
            m_state = State::InTag;
            return true;
        }
        if (c == '?' && m_declaration) {
            m_state = State::QuestionEnd;
            return true;
        }
        if (c == '/' && !m_declaration) {
            m_state = State::SlashEnd;
            return true;
        }
        if (c == '>' && !m_declaration)
            return OpenElement();
        // An attribute needs white space before it.
        if (m_state == State::AfterValue || !IsNameChar(c))
            return Refuse(Verdict::Unreadable);
        m_attribute.assign(1, c);
        m_state = State::AttrName;
        return true;
    case State::AttrName:
        if (IsNameChar(c)) {
            m_attribute.push_back(c);
            return true;
        }
        if (IsSpace(c)) {
            m_state = State::BeforeEquals;
            return true;
        }
        if (c != '=')
            return Refuse(Verdict::Unreadable);
        m_state = State::BeforeValue;
        return true;
    case State::BeforeEquals:
        if (IsSpace(c))
            return true;
        if (c != '=')
            return Refuse(Verdict::Unreadable);
        m_state = State::BeforeValue;
        return true;
    case State::BeforeValue:
        if (IsSpace(c))
            return true;
        if (c != '"' && c != '\'')
            return Refuse(Verdict::Unreadable);
        m_quote = c;
        m_value.clear();
        m_state = State::Value;
        return true;
    case State::Value:
        // gloox refuses a '<' here; stopping before it keeps the guard from
        // ever reading a value where gloox reads markup.
        if (c == '<')
            return Refuse(Verdict::Unreadable);
        // gloox ends a value in apostrophes at a quotation mark as well.
        if (c == '"' || c == m_quote) {
            // The last declaration counts, as in gloox.
            if (m_atStreamLevel && m_attribute == kStreamDeclaration)
                m_declaresStream = m_value == kStreamNamespace;
            m_state = State::AfterValue;
            return true;
        }
        m_value.push_back(c);
        if (c == '&')
            StartReference(State::Value);
        return true;
    case State::SlashEnd:
        if (IsSpace(c))
            return true;
        if (c != '>')
            return Refuse(Verdict::Unreadable);
        // gloox opens the element and may leave it open.
        if (MayCloseNothing(m_name))
            return OpenElement();
        EndMarkup();
        return true;
    case State::QuestionEnd:
        if (IsSpace(c))
            return true;
        if (c != '>' || m_name != "xml")
            return Refuse(Verdict::Unreadable);
        EndMarkup();
        return true;
    }
    return true;
}

bool StanzaGuard::StartTag(char c)
{
    if (!IsNameChar(c))
        return Refuse(Verdict::Unreadable);
    if (m_depth >= kMaxDepth)
        return Refuse(Verdict::TooDeep);
    m_declaration = false;
    m_atStreamLevel = m_depth == 1;
    m_declaresStream = false;
    m_name.assign(1, c);
    m_state = State::StartName;
    return true;
}

void StanzaGuard::StartReference(State after)
{
    m_reference = Reference::Start;
    m_referenceSize = 1;
    m_afterReference = after;
    m_state = State::Reference;
}

bool StanzaGuard::ReferenceStep(char c)
{
    ++m_referenceSize;
    bool more = false;
    switch (m_reference) {
    case Reference::Start:
        if (c == '#') {
            m_reference = Reference::Number;
            more = true;
        } else if (IsLetter(c)) {
            m_reference = Reference::Name;
            more = true;
        }
        break;
    case Reference::Number:
        if (c == 'x') {
            m_reference = Reference::Hex;
            more = true;
        } else if (IsDigit(c)) {
            m_reference = Reference::Decimal;
            more = true;
        }
        break;
    case Reference::Name:
        more = IsLetter(c) || IsDigit(c);
        break;
    case Reference::Decimal:
        more = IsDigit(c);
        break;
    case Reference::Hex:
        more = IsHexDigit(c);
        break;
    }
    // A byte that leaves no room for the ';' stops the stream as early as one
    // that cannot be part of a reference.
    if (more)
        return m_referenceSize < kMaxReference || Refuse(Verdict::Unreadable);
    // The ';' ends a name or at least one digit; "&#x" has none yet.
    bool const complete = m_reference == Reference::Name || m_reference == Reference::Decimal
        || (m_reference == Reference::Hex && m_referenceSize > 4);
    if (c != ';' || !complete)
        return Refuse(Verdict::Unreadable);
    m_state = m_afterReference;
    return true;
}

bool StanzaGuard::EndTag()
{
    if (!MayCloseNothing(m_name)) {
        if (m_depth == 1)
            return Refuse(Verdict::Unreadable);
        --m_depth;
    }
    EndMarkup();
    return true;
}

bool StanzaGuard::OpenElement()
{
    // The server's stream header, first or after a restart: the stream level.
    if (m_atStreamLevel && m_declaresStream && m_name == kStreamElement) {
        EndMarkup();
        return true;
    }
    ++m_depth;
    m_state = State::Text;
    return true;
}

void StanzaGuard::EndMarkup()
{
    m_state = State::Text;
    if (m_depth == 1)
        m_inUnit = false;
}

} // namespace common
