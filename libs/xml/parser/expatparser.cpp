/*
 * Feeds text to a reusable expat parser and passes the events to a listener. A parse runs either
 * in one call to Parse, or as ParseStart, then ParseChunk for each piece, then ParseLastChunk or
 * ParseEnd. Both ways start in ParseInit, which resets expat and registers either the listener's
 * direct handlers or the static callbacks at the end, which check m_listener before they forward.
 * A non-null m_listener thus marks an open parse; ForgetListener closes it without deleting the
 * listener, which must stay alive until then.
 */
#include "xml/parser/expatparser.h"

#include "xml/parser/expatlistener.h"

#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "platform/system/securerandom.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <expat.h>
#include <memory>
#include <new>
#include <strings.h>

namespace ox::xml {

namespace {

ox::log::Log const log("xml.parser");

// XML 1.0 forbids this control character in a document, so it cannot be mistaken for part of a
// name. The constructor, SplitName and UnpackNSTuple must agree on it.
constexpr char kSeparator = '\x01';
// Longest piece of an offending line that a parse error quotes.
constexpr size_t kMaxQuotedLine = 1000;

// The key of the thread's parser in the foundation's per-thread map.
char s_threadParserKey;

// Cuts expat's "uri\x01name[\x01prefix]" into its pieces in a scratch copy, so
// expat's own buffers stay untouched.
class SplitName {
public:
    // The three pointers refer to the tuple itself or to this object's buffer, so they are valid
    // only while both live. The tuple must not be null.
    explicit SplitName(char const* tuple)
    {
        // Most names carry no namespace: those need no copy.
        char const* separator = std::strchr(tuple, kSeparator);
        if (!separator) {
            name = tuple;
            return;
        }
        size_t const length = separator - tuple + std::strlen(separator);
        char* buffer = m_small;
        // A length of 255 still fits m_small with its terminator; 256 goes to m_large.
        if (length >= sizeof(m_small)) {
            m_large.assign(tuple, length);
            buffer = m_large.data();
        } else {
            std::memcpy(m_small, tuple, length + 1);
        }
        // Each separator found becomes a terminator: "urn:x\x01id\x01p" gives uri "urn:x", name
        // "id" and prefix "p". With "urn:x\x01id", the form for a default namespace, prefix stays
        // null.
        name = buffer;
        char* first = std::strchr(buffer, kSeparator);
        if (!first)
            return;
        *first = '\0';
        uri = buffer;
        name = first + 1;
        char* second = std::strchr(first + 1, kSeparator);
        if (!second)
            return;
        *second = '\0';
        prefix = second + 1;
    }
    // A copy's pointers would still refer to the m_small of the object it was copied from.
    SplitName(SplitName const&) = delete;
    SplitName& operator=(SplitName const&) = delete;

    char const* prefix { nullptr };
    char const* uri { nullptr };
    char const* name { nullptr };

private:
    char m_small[256];
    std::string m_large;
};

// ISO-8859-15 differs from ISO-8859-1 in eight places.
int UnknownEncodingHandler(void*, XML_Char const* name, XML_Encoding* info)
{
    // Expat asks here only for encodings it does not know itself. Returning the error status makes
    // the parse fail.
    if (!name || strcasecmp(name, "iso-8859-15") != 0) {
        log.Error("UnknownEncodingHandler: unknown encoding: %s", name ? name : "(null)");
        return XML_STATUS_ERROR;
    }
    // Starts from ISO-8859-1, where each byte equals its code point, so 0x41 stays 0x41; the lines
    // after it replace the eight exceptions.
    for (int byte = 0; byte < 256; ++byte)
        info->map[byte] = byte;
    info->map[0xA4] = 0x20AC;
    info->map[0xA6] = 0x0160;
    info->map[0xA8] = 0x0161;
    info->map[0xB4] = 0x017D;
    info->map[0xB8] = 0x017E;
    info->map[0xBC] = 0x0152;
    info->map[0xBD] = 0x0153;
    info->map[0xBE] = 0x0178;
    // No map entry is negative, so each byte is a whole character and expat needs no convert
    // function, nor data to release.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Deletes the thread's parser with the thread's foundation data.
class ThreadParserValue final : public ThreadLocalData::ValueBase {
public:
    explicit ThreadParserValue(std::unique_ptr<ExpatParser> parser)
        : parser(std::move(parser))
    {
    }
    std::unique_ptr<ExpatParser> parser;
};

} // namespace

ExpatParser::ExpatParser()
    : m_parser(XML_ParserCreateNS(nullptr, kSeparator))
{
    // GetThreadLocalParser catches this exception and turns it into a null result.
    if (!m_parser)
        throw std::bad_alloc();
    // Expat would otherwise ask the system for a fresh salt at every document
    // after a reset; one secret salt per parser keeps its hash tables as hard
    // to flood. Without one, expat keeps drawing its own.
    if (!platform::FillSecureRandom(&m_hashSalt, sizeof(m_hashSalt)))
        m_hashSalt = 0;
}

ExpatParser::~ExpatParser()
{
    if (m_listener)
        log.Error("~ExpatParser: parse not finished at destruction");
    XML_ParserFree(m_parser);
}

// A non-null encoding overrides the one the document declares; null leaves the choice to the
// document.
bool ExpatParser::ParseInit(ExpatListener* listener, char const* encoding)
{
    // The reset also clears the handlers of the previous parse, so they are registered anew each
    // time. In direct mode the declaration and namespace-end handlers therefore stay unset.
    if (XML_ParserReset(m_parser, encoding) != XML_TRUE)
        return log.Fatal("XML_ParserReset failed");
    if (m_hashSalt != 0)
        XML_SetHashSalt(m_parser, m_hashSalt);
    XML_SetReturnNSTriplet(m_parser, 1);
    XML_SetUnknownEncodingHandler(m_parser, &UnknownEncodingHandler, nullptr);
    m_skipSpace = true;
    m_direct = false;
    if (ExpatListener::DirectHandlers const* direct = listener ? listener->GetDirectHandlers() : nullptr) {
        // Expat calls the listener itself: no call through this parser per event.
        m_direct = true;
        XML_SetUserData(m_parser, listener);
        XML_SetElementHandler(m_parser, direct->startElement, direct->endElement);
        XML_SetCharacterDataHandler(m_parser, direct->characterData);
        XML_SetStartNamespaceDeclHandler(m_parser, direct->startNamespace);
        return true;
    }
    XML_SetUserData(m_parser, this);
    XML_SetXmlDeclHandler(m_parser, &ExpatParser::XmlDeclHandler);
    XML_SetElementHandler(m_parser, &ExpatParser::StartElementHandler, &ExpatParser::EndElementHandler);
    XML_SetCharacterDataHandler(m_parser, &ExpatParser::CharacterDataHandler);
    XML_SetNamespaceDeclHandler(
        m_parser, &ExpatParser::StartNamespaceDeclHandler, &ExpatParser::EndNamespaceDeclHandler);
    return true;
}

// Drops the listener in both modes. The static callbacks need only the null m_listener, while
// direct handlers hold the listener as their user data and must be unregistered.
void ExpatParser::ForgetListener()
{
    m_listener = nullptr;
    if (!m_direct)
        return;
    // Handlers that call the listener itself cannot see that it is gone.
    m_direct = false;
    XML_SetElementHandler(m_parser, nullptr, nullptr);
    XML_SetCharacterDataHandler(m_parser, nullptr);
    XML_SetStartNamespaceDeclHandler(m_parser, nullptr);
}

bool ExpatParser::ParseStart(ExpatListener* listener, char const* encoding)
{
    if (m_listener)
        log.Error("ParseStart: previous parse not finished");
    ForgetListener();
    if (!ParseInit(listener, encoding))
        return false;
    // Set only after ParseInit succeeds, so a failed start leaves no parse open.
    m_listener = listener;
    return true;
}

void ExpatParser::SkipLeadingSpace(char const*& data, int& length)
{
    while (m_skipSpace && length > 0) {
        if (!std::isspace(static_cast<unsigned char>(*data))) {
            m_skipSpace = false;
            break;
        }
        ++data;
        --length;
    }
}

// A missing listener is logged but still gives true; only a missing parser stops the caller.
bool ExpatParser::CheckState(char const* method) const
{
    // Events without a listener are dropped by the callbacks, so going on is safe.
    if (!m_parser)
        log.Error("%s: No parser object", method);
    if (!m_listener)
        log.Error("%s: No listener object", method);
    return m_parser != nullptr;
}

// A failure leaves the listener attached; the parse stays open until it is ended, reset or
// replaced by a new one.
bool ExpatParser::ParseChunk(char const* data, int length)
{
    if (!CheckState("ParseChunk"))
        return false;
    if (length < 0 || (!data && length > 0))
        return log.Error("ExpatParser::ParseChunk: invalid data: length %d", length);
    SkipLeadingSpace(data, length);
    // Read before XML_Parse moves the position, because LogParseError needs to know where this
    // piece begins in the document.
    int const startLine = static_cast<int>(XML_GetCurrentLineNumber(m_parser));
    int const startColumn = static_cast<int>(XML_GetCurrentColumnNumber(m_parser));
    if (XML_Parse(m_parser, data, length, XML_FALSE) == XML_STATUS_OK)
        return true;
    LogParseError(data, length, startLine, startColumn);
    return false;
}

bool ExpatParser::ParseLastChunk(char const* data, int length)
{
    if (!CheckState("ParseLastChunk"))
        return false;
    if (length < 0 || (!data && length > 0))
        return log.Error("ExpatParser::ParseLastChunk: invalid data: length %d", length);
    SkipLeadingSpace(data, length);
    int const startLine = static_cast<int>(XML_GetCurrentLineNumber(m_parser));
    int const startColumn = static_cast<int>(XML_GetCurrentColumnNumber(m_parser));
    // The final flag makes expat report a document that is still incomplete, such as one with an
    // unclosed element.
    bool const parsed = XML_Parse(m_parser, data, length, XML_TRUE) == XML_STATUS_OK;
    if (!parsed)
        LogParseError(data, length, startLine, startColumn);
    // The document ended either way: a listener the caller drops now must
    // never be reached again.
    ForgetListener();
    return parsed;
}

// Needs terminated text; null counts as an empty piece.
bool ExpatParser::ParseChunk(char const* data)
{
    return ParseChunk(data, data ? static_cast<int>(std::strlen(data)) : 0);
}

// Ends a parse whose text has all gone through ParseChunk. There is no piece at hand to quote, so
// an error logs just its position. If only white space was sent, expat has seen no root element
// and this fails.
bool ExpatParser::ParseEnd()
{
    if (!CheckState("ParseEnd"))
        return false;
    bool const parsed = XML_Parse(m_parser, "", 0, XML_TRUE) == XML_STATUS_OK;
    if (!parsed)
        log.Error("ParseEnd: parse failed: %s (line %d col %d)", XML_ErrorString(XML_GetErrorCode(m_parser)),
            static_cast<int>(XML_GetCurrentLineNumber(m_parser)),
            static_cast<int>(XML_GetCurrentColumnNumber(m_parser)));
    ForgetListener();
    return parsed;
}

bool ExpatParser::Parse(char const* data, int length, ExpatListener* listener, char const* encoding)
{
    if (m_listener)
        log.Error("Parse: previous parse not finished");
    ForgetListener();
    if (length < 0 || (!data && length > 0))
        return log.Error("ExpatParser::Parse: invalid data: length %d", length);
    if (!ParseInit(listener, encoding))
        return false;
    m_listener = listener;
    SkipLeadingSpace(data, length);
    bool const parsed = XML_Parse(m_parser, data, length, XML_TRUE) == XML_STATUS_OK;
    // expat counts columns from 0.
    if (!parsed)
        LogParseError(data, length, 1, 0);
    ForgetListener();
    return parsed;
}

bool ExpatParser::Parse(char const* data, ExpatListener* listener, char const* encoding)
{
    return Parse(data, data ? static_cast<int>(std::strlen(data)) : 0, listener, encoding);
}

// Abandons an open parse. Expat's own state is left as it is until the next ParseInit resets it.
void ExpatParser::Reset()
{
    ForgetListener();
}

// startLine and startColumn give the document position of data's first character; the error
// position comes from expat and must be translated into an offset in data.
void ExpatParser::LogParseError(char const* data, int length, int startLine, int startColumn)
{
    char const* const error = XML_ErrorString(XML_GetErrorCode(m_parser));
    int const line = static_cast<int>(XML_GetCurrentLineNumber(m_parser));
    int const column = static_cast<int>(XML_GetCurrentColumnNumber(m_parser));

    char const* position = data ? data : "";
    char const* const end = position + (data ? length : 0);
    // The error lies in an earlier piece, whose text is gone, so nothing is quoted.
    if (line < startLine)
        position = end;
    for (int current = startLine; current < line && position < end; ++current) {
        auto const* lineBreak = static_cast<char const*>(std::memchr(position, '\n', end - position));
        position = lineBreak ? lineBreak + 1 : end;
        startColumn = 0;
    }
    if (position >= end) {
        log.Error("XML Parse failed: %s (line %d col %d)", error, line, column);
        return;
    }
    auto const* lineEnd = static_cast<char const*>(std::memchr(position, '\n', end - position));
    size_t const lineLength = static_cast<size_t>((lineEnd ? lineEnd : end) - position);
    std::string const text(position, std::min(lineLength, kMaxQuotedLine));
    // In a piece starting at column 10, an error at column 14 of that same line puts the caret
    // under offset 4. The clamps keep it within the quoted, possibly shortened, text.
    size_t const caret = std::min(static_cast<size_t>(std::max(0, column - startColumn)), text.size());
    std::string const marker = std::string(caret, ' ') + '^';
    log.Error("XML Parse failed: %s (line %d col %d):\n%s\n%s", error, line, column, text.c_str(), marker.c_str());
}

// The map keeps ownership, so callers must not delete the result. All callers on a thread share
// this parser: finish one parse before starting the next.
ExpatParser* ExpatParser::GetThreadLocalParser()
{
    SThreadGlobals* thread = xThreadLocalData_Get();
    if (!thread) {
        log.Error("ExpatParser::GetThreadLocalParser: no thread-local data on this thread");
        return nullptr;
    }
    // The key is the variable's address, not its value. Only this function stores under it, which
    // makes the cast valid.
    auto* value = static_cast<ThreadParserValue*>(thread->threadLocalData.GetValue(&s_threadParserKey));
    if (value)
        return value->parser.get();
    try {
        auto owned = std::make_unique<ThreadParserValue>(std::make_unique<ExpatParser>());
        ExpatParser* parser = owned->parser.get();
        thread->threadLocalData.SetValue(&s_threadParserKey, owned.release());
        return parser;
    } catch (std::bad_alloc const&) {
        log.Error("GetThreadLocalParser: out of memory");
        return nullptr;
    }
}

void ExpatParser::XmlDeclHandler(void* userData, char const* version, char const* encoding, int)
{
    auto* self = static_cast<ExpatParser*>(userData);
    // Expat passes a null version for the text declaration of an external entity, which is not the
    // document's own declaration.
    if (self->m_listener && version)
        self->m_listener->XmlDeclaration(version, encoding);
}

void ExpatParser::StartElementHandler(void* userData, char const* name, char const** attributes)
{
    auto* self = static_cast<ExpatParser*>(userData);
    if (!self->m_listener)
        return;
    // split lives until the call returns, so a listener must copy the names it keeps. The
    // attribute names are passed on as unsplit tuples.
    SplitName const split(name);
    self->m_listener->StartNSElement(split.prefix, split.uri, split.name, attributes);
}

void ExpatParser::EndElementHandler(void* userData, char const* name)
{
    auto* self = static_cast<ExpatParser*>(userData);
    if (!self->m_listener)
        return;
    SplitName const split(name);
    self->m_listener->EndNSElement(split.prefix, split.uri, split.name);
}

// The data has no terminator; only length bounds it.
void ExpatParser::CharacterDataHandler(void* userData, char const* data, int length)
{
    auto* self = static_cast<ExpatParser*>(userData);
    if (self->m_listener)
        self->m_listener->CharacterData(data, length);
}

// prefix is null for a default namespace, and uri is null where xmlns="" removes one.
void ExpatParser::StartNamespaceDeclHandler(void* userData, char const* prefix, char const* uri)
{
    auto* self = static_cast<ExpatParser*>(userData);
    if (self->m_listener)
        self->m_listener->StartNamespace(prefix, uri);
}

void ExpatParser::EndNamespaceDeclHandler(void* userData, char const* prefix)
{
    auto* self = static_cast<ExpatParser*>(userData);
    if (self->m_listener)
        self->m_listener->EndNamespace(prefix);
}

// Copies the pieces, so unlike SplitName's they outlive the tuple. Returns whether there is a
// namespace: "urn:x\x01id\x01p" fills all three and gives true, while "id" fills only name and
// gives false. Null is read as an empty name.
bool UnpackNSTuple(char const* tuple, std::string& prefix, std::string& uri, std::string& name)
{
    if (!tuple)
        tuple = "";
    char const* first = std::strchr(tuple, kSeparator);
    if (!first) {
        prefix.clear();
        uri.clear();
        name.assign(tuple);
        return false;
    }
    uri.assign(tuple, first);
    char const* second = std::strchr(first + 1, kSeparator);
    if (!second) {
        name.assign(first + 1);
        prefix.clear();
    } else {
        name.assign(first + 1, second);
        prefix.assign(second + 1);
    }
    return true;
}

} // namespace ox::xml
