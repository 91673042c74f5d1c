#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Watches the bytes of an XMPP stream on their way to gloox's parser, which
// builds each stanza as a tree in memory and walks it recursively: a stanza
// nested some ten thousand levels deep overflows the stack, and one that never
// ends grows without limit. The guard follows the markup across any split of
// the bytes and stops the stream at the first byte that would take an element
// deeper than kMaxDepth levels (the stream's own element is the first) or a
// stanza past kMaxStanzaSize bytes, or that it cannot follow.
//
// Where gloox 1.0 reads markup its own way, the guard reads it the same way,
// so that it never counts fewer levels or bytes than the parser holds: a value
// in apostrophes ends at a quotation mark too, an end tag or empty element
// named "stream" in any prefix may close nothing, and a "<stream:stream>"
// restarts the stream only between stanzas and with its "xmlns:stream"
// declared. What no server's stream holds and what gloox could read as other
// markup than the guard does stops the stream as unreadable: a '<' in a
// value, quotes or '=' in a name, a value without quotes, a processing
// instruction other than the XML declaration between stanzas, a document
// type, a character data section between stanzas, and an '&' that does not
// begin a reference of at most kMaxReference bytes ("&name;", "&#n;",
// "&#xh;"), for which gloox would hold back the rest of the stream until a
// ';' came. Comments are skipped, and an '&' in them or in a character data
// section is no reference. Character data and comments between stanzas (the
// server's whitespace pings) count towards the stanza that follows them:
// gloox keeps such text until that stanza ends (and holds a comment back
// until it fails on it).
class StanzaGuard {
public:
    static constexpr int kMaxDepth = 32;
    static constexpr size_t kMaxStanzaSize = 65536;
    // The longest reference gloox reads, "&#x10FFFD;" and its ';' included.
    static constexpr size_t kMaxReference = 10;

    enum class Verdict : uint8_t { Fine, TooDeep, TooLarge, Unreadable };

    // Reads the next bytes of the stream and returns how many of them may go
    // on to the parser: all of them while the stream keeps within bounds;
    // once a byte broke them, those before it, and from then on none.
    [[nodiscard]] size_t Feed(std::string_view bytes);
    [[nodiscard]] Verdict GetVerdict() const { return m_verdict; }
    // The levels open now: 1 between stanzas.
    [[nodiscard]] int Depth() const { return m_depth; }
    // The bytes read of the stanza under way and of the text before it: all
    // that gloox may hold of the stream now; 0 right behind the end of a
    // stanza, the stream's header or the XML declaration.
    [[nodiscard]] size_t Held() const { return m_inUnit ? m_unit : 0; }
    // For a new connection.
    void Reset() { *this = StanzaGuard(); }

private:
    enum class State : uint8_t {
        Text,
        Open, // behind '<' and white space
        Bang, // behind "<!": "--" or "[CDATA[" follows
        Comment,
        CData,
        EndName, // behind "</"
        StartName, // an element's or the XML declaration's name
        InTag, // behind white space in a start tag
        AfterValue, // right behind a value's closing quote
        AttrName,
        BeforeEquals,
        BeforeValue,
        Value,
        SlashEnd, // behind the '/' of an empty element
        QuestionEnd, // behind the '?' of the XML declaration
        Reference, // behind an '&' in text or a value
    };
    // Where a reference has got to.
    enum class Reference : uint8_t { Start, Number, Name, Decimal, Hex };

    // False when `c` broke the bounds (the verdict says how).
    bool Step(char c);
    bool Refuse(Verdict verdict);
    bool StartTag(char c);
    void StartReference(State after);
    bool ReferenceStep(char c);
    bool EndTag();
    bool OpenElement();
    void EndMarkup();

    State m_state { State::Text };
    Verdict m_verdict { Verdict::Fine };
    int m_depth { 1 };
    // Bytes of the stanza (or other markup between stanzas) read so far.
    size_t m_unit { 0 };
    bool m_inUnit { false };
    // Of the start tag being read.
    bool m_declaration { false };
    bool m_atStreamLevel { false };
    bool m_declaresStream { false };
    char m_quote { 0 };
    // Progress through "--", "[CDATA[" or a closing "-->" / "]]>".
    size_t m_match { 0 };
    std::string_view m_bang;
    // Of the reference being read: its kind, its bytes so far and the state
    // its ';' returns to.
    Reference m_reference { Reference::Start };
    size_t m_referenceSize { 0 };
    State m_afterReference { State::Text };
    // The names and the value being read; never longer than a stanza.
    std::string m_name;
    std::string m_attribute;
    std::string m_value;
};

// The reason a log line gives for a verdict: "a stanza nested deeper than 32
// levels", ...
[[nodiscard]] char const* VerdictText(StanzaGuard::Verdict verdict);

} // namespace common
