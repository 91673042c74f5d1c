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
    if (m_state == State::Text && c == '<' && m_depth == 1) {
        m_inUnit = true;
        m_unit = 0;
    }
    if (m_inUnit && ++m_unit > kMaxStanzaSize)
        return Refuse(Verdict::TooLarge);

    switch (m_state) {
    case State::Text:
        if (c == '<')
            m_state = State::Open;
        return true;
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
            if (m_state == State::Comment)
                EndMarkup();
            else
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
