#include "groundwork/file/file.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/kcbl/kcblitembuilder.h"
#include "groundwork/kcbl/kcbllinebreak.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {

ox::log::Log const log("container.kcbl");

// What a byte means outside quoted text and comments.
enum CharClass : uint8_t {
    Ordinary,
    Blank,
    Break,
    Quote,
    Separator,
    Semicolon,
    OpenBrace,
    CloseBrace,
    Binary,
};

constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> table {};
    for (int c = 0; c < 256; ++c)
        table[c] = c >= 0x21 && c <= 0x7E ? Ordinary : Binary;
    table[' '] = table['\t'] = Blank;
    table['\n'] = table['\r'] = Break;
    table['"'] = Quote;
    table[','] = table['='] = Separator;
    table[';'] = Semicolon;
    table['{'] = OpenBrace;
    table['}'] = CloseBrace;
    return table;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

// Runs of ordinary bytes are found with the writer's bare-byte scan.
constexpr bool OrdinaryIsBare()
{
    for (int c = 0; c < 256; ++c)
        if ((kClasses[c] == Ordinary) != kcbl_detail::kBareBytes[c])
            return false;
    return true;
}
static_assert(OrdinaryIsBare());

// Bytes that end a run inside quoted text.
constexpr std::array<bool, 256> MakeQuotedStops()
{
    std::array<bool, 256> table {};
    table['"'] = table['\\'] = table['\n'] = table['\r'] = true;
    return table;
}

constexpr std::array<bool, 256> kQuotedStops = MakeQuotedStops();

uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsRawByte(char c)
{
    auto const u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u <= 0x7E) || c == '\t' || c == '\n' || c == '\r';
}

char const* SkipBlanks(char const* p, char const* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

char const* FindBreak(char const* p, char const* end)
{
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

} // namespace

// Reads one logical line into an ItemBuilder. The grammar: outside quotes
// blanks and line breaks are dropped, the first ',' or '=' ends the keyword and
// each further one starts a value, '"' opens quoted text with backslash
// escapes, ';' starts a comment, '{' at the start of a value opens an array,
// and a line ending in ',' or followed by a line that starts with '"' goes on.
class CKCBL::LineReader {
public:
    enum class Failure { None, Binary, Quote, RawBinary, RawMalformed };

    LineReader(ItemBuilder& builder, char const* start, char const* end)
        : m_item(builder)
        , m_start(start)
        , m_end(end)
    {
    }

    // The characters the line took (its line break not included), or -1.
    int64_t Read(char* lead);

private:
    int64_t Fail(Failure failure)
    {
        m_failure = failure;
        return -1;
    }
    void OpenValue()
    {
        m_item.BeginValue(TKCBLKeyword::KindPlain);
        m_valueOpen = true;
        m_valueHasContent = false;
    }
    void CloseValue()
    {
        if (m_inArray) {
            if (m_elementOpen)
                m_item.EndText();
            m_item.EndText();
            m_inArray = false;
            m_elementOpen = false;
        } else if (m_valueOpen)
            m_item.EndText();
        m_valueOpen = false;
    }
    // Makes sure content has a place to go: the keyword, an element, a value.
    void PrepareContent()
    {
        if (m_inKeyword)
            return;
        if (m_inArray)
            m_elementOpen = true;
        else {
            if (!m_valueOpen)
                OpenValue();
            m_valueHasContent = true;
        }
    }
    void OnSeparator()
    {
        if (m_inKeyword) {
            m_item.EndText();
            m_inKeyword = false;
            OpenValue();
        } else if (m_inArray) {
            // The element before the separator ends (empty when nothing came),
            // and one more follows it.
            m_item.EndText();
            m_elementOpen = true;
        } else {
            CloseValue();
            OpenValue();
        }
    }
    bool Quoted(char const*& p);
    void Comment(char const*& p);
    bool ArrayCloses(char const* p) const;
    int64_t RawBlock(char const* lineEnd, char const* lead);

public:
    Failure m_failure { Failure::None };

private:
    ItemBuilder& m_item;
    char const* m_start;
    char const* m_end;
    bool m_inKeyword { true };
    bool m_valueOpen { false };
    bool m_valueHasContent { false };
    bool m_inArray { false };
    bool m_elementOpen { false };
    bool m_afterArray { false };
    int64_t m_innerBraces { 0 };
    // The last character that counts for a continuation (blanks and dropped
    // comments do not).
    char m_last { 0 };
};

bool CKCBL::LineReader::Quoted(char const*& p)
{
    PrepareContent();
    ++p;
    while (p < m_end) {
        char const* run = p;
        while (p < m_end && !kQuotedStops[static_cast<unsigned char>(*p)])
            ++p;
        if (p > run)
            m_item.Append(run, static_cast<size_t>(p - run));
        if (p >= m_end)
            break;
        char const c = *p++;
        if (c == '"')
            return true;
        if (c == '\n' || c == '\r')
            return false;
        if (p >= m_end)
            break;
        char const escaped = *p++;
        m_item.Put(escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped);
    }
    // Quoted text still open where the whole text ends ends there.
    return true;
}

void CKCBL::LineReader::Comment(char const*& p)
{
    char const* const end = FindBreak(p, m_end);
    if (m_inKeyword) {
        m_item.Append(p, static_cast<size_t>(end - p));
        m_last = ';';
    } else if (m_last == ',' || m_afterArray) {
        // A comment after a ',' (the line goes on) or after an array is dropped.
    } else {
        CloseValue();
        m_item.BeginValue(TKCBLKeyword::KindComment);
        m_item.Append(p, static_cast<size_t>(end - p));
        m_item.EndText();
        m_last = ';';
    }
    p = end;
}

bool CKCBL::LineReader::ArrayCloses(char const* p) const
{
    p = SkipBlanks(p, m_end);
    if (p >= m_end)
        return true;
    uint8_t const cls = ClassOf(*p);
    return cls == Separator || cls == Semicolon || cls == Break;
}

int64_t CKCBL::LineReader::Read(char* lead)
{
    char const* p = SkipBlanks(m_start, m_end);
    char const* const leadAt = p;
    *lead = p < m_end ? *p : '\0';
    if (*lead == '}' || *lead == ']')
        return FindBreak(p, m_end) - m_start;

    while (p < m_end) {
        char const c = *p;
        switch (ClassOf(c)) {
        case Ordinary: {
            PrepareContent();
            // Ordinary bytes are exactly the bytes the writer leaves bare.
            char const* run = p++;
            p += kcbl_detail::BareRunLength(p, m_end);
            m_item.AppendBare(run, static_cast<size_t>(p - run), m_end);
            m_last = p[-1];
            m_afterArray = false;
            break;
        }
        case Blank:
            p = SkipBlanks(p + 1, m_end);
            break;
        case Break: {
            char const* next = SkipBlanks(kcbl_text::SkipLineBreak(p, m_end), m_end);
            if ((next < m_end && *next == '"') || m_last == ',') {
                p = next;
                break;
            }
            if (m_inKeyword)
                m_item.EndText();
            else
                CloseValue();
            return *lead == '[' ? RawBlock(p, leadAt) : p - m_start;
        }
        case Quote:
            if (!Quoted(p))
                return Fail(Failure::Quote);
            m_last = '"';
            m_afterArray = false;
            break;
        case Separator:
            OnSeparator();
            m_last = *p;
            p = SkipBlanks(p + 1, m_end);
            m_afterArray = false;
            break;
        case Semicolon:
            Comment(p);
            break;
        case OpenBrace:
            ++p;
            m_afterArray = false;
            m_last = '{';
            if (m_inKeyword)
                m_item.Put('{');
            else if (m_inArray) {
                // Arrays do not nest: an inner array's braces are dropped and
                // its elements belong to the outer one.
                ++m_innerBraces;
            } else if (!m_valueOpen || !m_valueHasContent) {
                if (!m_valueOpen)
                    OpenValue();
                m_item.SetLastKind(TKCBLKeyword::KindArray);
                m_inArray = true;
                m_innerBraces = 0;
                m_elementOpen = false;
            } else
                m_item.Put('{');
            break;
        case CloseBrace:
            ++p;
            if (m_inArray && m_innerBraces > 0)
                --m_innerBraces;
            else if (m_inArray && ArrayCloses(p)) {
                CloseValue();
                m_afterArray = true;
            } else {
                PrepareContent();
                m_item.Put('}');
                m_afterArray = false;
            }
            m_last = '}';
            break;
        default:
            return Fail(Failure::Binary);
        }
    }
    if (m_inKeyword)
        m_item.EndText();
    else
        CloseValue();
    return *lead == '[' ? RawBlock(p, leadAt) : p - m_start;
}

// After "[ = ASCIIDATA" the following physical lines, up to a line whose
// first non-blank is ']' and that is indented no deeper than the '[' line, are
// one more value, stored verbatim.
int64_t CKCBL::LineReader::RawBlock(char const* lineEnd, char const* lead)
{
    if (m_item.NumValues() == 0 || m_item.LastKind() != TKCBLKeyword::KindPlain
        || std::strncmp(m_item.LastValue(), "ASCIIDATA", 9) != 0)
        return Fail(Failure::RawMalformed);
    size_t const indent = static_cast<size_t>(lead - m_start);
    char const* const rawStart = kcbl_text::SkipLineBreak(lineEnd, m_end);
    char const* line = rawStart;
    while (line < m_end) {
        char const* first = SkipBlanks(line, m_end);
        if (first < m_end && *first == ']' && static_cast<size_t>(first - line) <= indent)
            break;
        char const* p = line;
        while (p < m_end && *p != '\n' && *p != '\r') {
            if (!IsRawByte(*p))
                return Fail(Failure::RawBinary);
            ++p;
        }
        line = kcbl_text::SkipLineBreak(p, m_end);
    }
    m_item.BeginValue(TKCBLKeyword::KindRaw);
    m_item.Append(rawStart, static_cast<size_t>(line - rawStart));
    m_item.EndText();
    return line - m_start;
}

int32_t CKCBL::AddLine(char const* text, char const* end)
{
    ItemBuilder builder(m_scratchText, m_scratchStarts);
    LineReader reader(builder, text, end);
    char lead = '\0';
    int64_t const taken = reader.Read(&lead);
    if (taken < 0) {
        switch (reader.m_failure) {
        case LineReader::Failure::Quote:
            return log.Error("Missing terminating \" in string"), -1;
        case LineReader::Failure::RawBinary:
            return log.Error("Binary data detected in a rawdata ascii chunk"), -1;
        case LineReader::Failure::RawMalformed:
            return log.Error("Malformed rawdata string"), -1;
        default:
            return log.Error("Binary/corrupt data detected while trying to add it to a kbcl list"), -1;
        }
    }
    if (taken > INT32_MAX)
        return log.Error("CKCBL::AddLine: Line too long"), -1;
    if (lead == ']')
        return static_cast<int32_t>(taken);
    if (lead == '}') {
        // An unmatched '}' would leave no chunk to add to; it is skipped.
        if (m_current->parent)
            m_current = m_current->parent;
        else
            log.Warning("CKCBL::AddLine: Unmatched '}' ignored at the top level");
        return static_cast<int32_t>(taken);
    }
    TKCBLKeyword* item = builder.Build(&m_arena);
    if (!item)
        return log.Error("Out of memory"), -1;
    bool const opensChunk = builder.KeywordIs("{");
    m_current->InsertLast(&item->node, 1);
    if (opensChunk && !OpenChunk(item))
        return -1;
    return static_cast<int32_t>(taken);
}

int32_t CKCBL::Import(char const* text, int32_t length)
{
    Init();
    if (!text)
        return log.Error("CKCBL::Import: Missing text.");
    size_t const size = length < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(length));
    if (size > INT32_MAX)
        return log.Error("CKCBL::Import: Text too long.");
    char const* p = text;
    char const* const end = text + size;
    // A UTF-8 byte order mark is no part of the text.
    if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    // Items take about three times the bytes of their text.
    m_arena.Expect(std::min<size_t>(size * 3 + 1024, 16u * 1024u * 1024u));
    int32_t result = 1;
    try {
        while (p < end) {
            int32_t const taken = AddLine(p, end);
            if (taken < 0) {
                result = 0;
                break;
            }
            char const* next = kcbl_text::SkipLineBreak(p + taken, end);
            if (next == p)
                break;
            p = next;
        }
    } catch (std::bad_alloc const&) {
        log.Error("CKCBL::Import: Failed at %100.100s (the error might be much earlier)", p);
        result = 0;
    }
    m_current = &m_main;
    FirstItem();
    return result;
}

int32_t CKCBL::Load(char const* fileName)
{
    if (!fileName)
        return log.Error("CKCBL::Load: Missing file name.");
    CFile file;
    if (!file.Open(fileName, XFILE_READ))
        return log.Error("CKCBL::Load: Unable to open file: %s", fileName);
    uint32_t size = 0;
    if (!file.GetSize(&size))
        return log.Error("CKCBL::Load: Unable to get the size of file: %s", fileName);
    if (size >= INT32_MAX)
        return log.Error("CKCBL::Load: File too large: %s", fileName);
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    if (!text)
        return log.Error("CKCBL::Load: Out of memory: %s", fileName);
    if (size > 0 && !file.Read(text.get(), size))
        return log.Error("CKCBL::Load: Unable to read file: %s", fileName);
    file.Close();
    text[size] = '\0';
    // The text ends at its NUL; NUL padding after it is no part of it, but
    // anything else behind a NUL would be silently cut off.
    size_t const length = std::strlen(text.get());
    for (size_t i = length; i < size; ++i)
        if (text[i] != '\0')
            return log.Error("Binary/corrupt data detected while trying to add it to a kbcl list");
    return Import(text.get(), static_cast<int32_t>(length));
}
