#pragma once

#include <string>

struct XML_ParserStruct;

namespace ox::xml {

class ExpatListener;

// One expat parser with namespace processing (separator 0x01, triplets on)
// that forwards its events to a listener. A parser serves any number of
// documents in turn; each start resets it. Use one per thread
// (GetThreadLocalParser): a parser and its listener belong to one thread.
class ExpatParser {
public:
    // Throws std::bad_alloc when expat cannot create its parser.
    ExpatParser();
    ~ExpatParser();
    ExpatParser(ExpatParser const&) = delete;
    ExpatParser& operator=(ExpatParser const&) = delete;

    // encoding overrides the document's declaration; null lets the document
    // decide (UTF-8 without a declaration). "iso-8859-15" is understood besides
    // expat's own encodings.
    [[nodiscard]] bool ParseStart(ExpatListener* listener, char const* encoding);
    // Feeds one piece of the document, not the last. Leading white space of the
    // document is skipped, so blank lines before "<?xml" are accepted.
    bool ParseChunk(char const* data, int length);
    bool ParseChunk(char const* data);
    // Ends the document and forgets the listener, whether or not it parsed.
    bool ParseEnd();
    // Feeds the last piece and ends the document in one step, which spares
    // expat keeping count of lines and columns across pieces; forgets the
    // listener, whether or not it parsed.
    bool ParseLastChunk(char const* data, int length);

    // A whole document in one call.
    bool Parse(char const* data, int length, ExpatListener* listener, char const* encoding);
    bool Parse(char const* data, ExpatListener* listener, char const* encoding);

    // Abandons the parse in progress; the next start resets expat.
    void Reset();

    // The calling thread's parser, created on first use and destroyed with the
    // thread's foundation data (xThreadLocalData_LocalExit). Null when the
    // thread has no foundation data or memory ran out.
    [[nodiscard]] static ExpatParser* GetThreadLocalParser();

private:
    bool ParseInit(ExpatListener* listener, char const* encoding);
    // Ends the parser's ties to the listener of the parse in progress.
    void ForgetListener();
    void SkipLeadingSpace(char const*& data, int& length);
    bool CheckState(char const* method) const;
    void LogParseError(char const* data, int length, int startLine, int startColumn);

    static void XmlDeclHandler(void* userData, char const* version, char const* encoding, int standalone);
    static void StartElementHandler(void* userData, char const* name, char const** attributes);
    static void EndElementHandler(void* userData, char const* name);
    static void CharacterDataHandler(void* userData, char const* data, int length);
    static void StartNamespaceDeclHandler(void* userData, char const* prefix, char const* uri);
    static void EndNamespaceDeclHandler(void* userData, char const* prefix);

    XML_ParserStruct* m_parser { nullptr };
    // The secret of expat's name hashing for every document of this parser;
    // 0 leaves expat to draw one per document.
    unsigned long m_hashSalt { 0 };
    // The listener of the parse in progress; not owned, null when idle.
    ExpatListener* m_listener { nullptr };
    bool m_skipSpace { false };
    // The listener's own handlers are installed (userData is the listener).
    bool m_direct { false };
};

// Splits expat's "uri\x01name\x01prefix" tuple. Without a 0x01 the whole
// tuple is the name, prefix and uri are empty and the result is false.
bool UnpackNSTuple(char const* tuple, std::string& prefix, std::string& uri, std::string& name);

} // namespace ox::xml
