#include "groundwork/file/file.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

ox::log::Log const log("container.kcbl");

// Characters a value or keyword may hold without quotes.
constexpr std::array<bool, 256> MakeSafe()
{
    std::array<bool, 256> table {};
    for (int c = 0x21; c <= 0x7E; ++c)
        table[c] = true;
    table[','] = table['{'] = table['}'] = table['"'] = table[';'] = table['='] = false;
    return table;
}

constexpr std::array<bool, 256> kSafe = MakeSafe();

// Characters that quoted text writes as they are.
constexpr std::array<bool, 256> MakeQuotedPlain()
{
    std::array<bool, 256> table {};
    table.fill(true);
    table['\t'] = table['\n'] = table['\r'] = table['"'] = table['\\'] = false;
    return table;
}

constexpr std::array<bool, 256> kQuotedPlain = MakeQuotedPlain();

// Indentation stops growing here: the reader ignores it, and unbounded it
// makes the text of deeply nested chunks grow with the square of the depth.
constexpr size_t kMaxIndent = 100;

bool IsSafe(unsigned char c) { return kSafe[c]; }

bool AllSafe(char const* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (!IsSafe(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// Before the first separator the reader takes '{' as an ordinary character,
// so a keyword may hold one bare.
bool KeywordSafe(char const* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (text[i] != '{' && !IsSafe(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// Raw text can be written verbatim after its '[' line (indented by `indent`)
// only when reading it back gives the same text: printable bytes, ending
// with a line break, and no line that would end the block early.
bool RawWritable(char const* text, size_t length, size_t indent)
{
    if (length == 0)
        return true;
    if (text[length - 1] != '\n' && text[length - 1] != '\r')
        return false;
    bool lineStart = true;
    size_t blanks = 0;
    for (size_t i = 0; i < length; ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (!((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r'))
            return false;
        if (c == '\n' || c == '\r') {
            lineStart = true;
            blanks = 0;
        } else if (lineStart && (c == ' ' || c == '\t'))
            ++blanks;
        else {
            if (lineStart && c == ']' && blanks <= indent)
                return false;
            lineStart = false;
        }
    }
    return true;
}

// Writes KCBL text into a caller's buffer (bounded), a growable string, or
// nowhere (measuring), optionally passing full stretches on to a file.
class Writer {
public:
    Writer(char* buffer, size_t capacity, int32_t maxLineLength, uint32_t tabSize)
        : m_buffer(buffer)
        , m_capacity(capacity)
        , m_maxLineLength(maxLineLength)
        , m_tabSize(tabSize)
    {
    }
    Writer(std::string* text, CFile const* file, int32_t maxLineLength, uint32_t tabSize)
        : m_text(text)
        , m_file(file)
        , m_maxLineLength(maxLineLength)
        , m_tabSize(tabSize)
    {
    }

    [[nodiscard]] size_t Count() const { return m_count; }
    [[nodiscard]] bool Failed() const { return m_failed; }

    void Item(TKCBLKeyword const* item, size_t indent);
    void CloseChunk(size_t indent)
    {
        Spaces(std::min(indent, kMaxIndent));
        Put('}');
        NewLine();
    }
    bool Flush()
    {
        if (m_file && m_text && !m_text->empty()) {
            if (!m_file->Write(m_text->data(), static_cast<uint32_t>(m_text->size())))
                m_failed = true;
            m_text->clear();
        }
        return !m_failed;
    }

private:
    void Append(char const* text, size_t length)
    {
        // Once a write did not fit, the count runs past the capacity: the
        // difference must not wrap into room that is not there.
        if (m_buffer && m_count <= m_capacity && m_capacity - m_count >= length) {
            std::memcpy(m_buffer + m_count, text, length);
            m_count += length;
        } else
            AppendSlow(text, length);
    }
    void AppendSlow(char const* text, size_t length)
    {
        if (m_text) {
            m_text->append(text, length);
            if (m_file && m_text->size() >= 65536)
                Flush();
        } else if (m_buffer)
            m_failed = true;
        m_count += length;
    }
    void Put(char c)
    {
        if (m_buffer && m_count < m_capacity)
            m_buffer[m_count++] = c;
        else
            AppendSlow(&c, 1);
    }
    void Spaces(size_t count)
    {
        static char const blanks[] = "                                                                ";
        while (count > 0) {
            size_t const step = std::min(count, sizeof blanks - 1);
            Append(blanks, step);
            count -= step;
        }
    }
    void NewLine()
    {
        Put('\n');
        m_lineStart = m_count;
    }
    [[nodiscard]] size_t Column() const { return m_count - m_lineStart; }

    void Keyword(TKCBLKeyword const* item, size_t indent, bool raw);
    void Text(char const* text, size_t length, bool bare, bool forceQuotes, size_t maxLength, size_t continuation);
    void Quoted(char const* text, size_t length, size_t maxLength, size_t continuation);

    char* m_buffer { nullptr };
    size_t m_capacity { 0 };
    std::string* m_text { nullptr };
    CFile const* m_file { nullptr };
    size_t m_count { 0 };
    size_t m_lineStart { 0 };
    bool m_failed { false };
    int32_t m_maxLineLength;
    uint32_t m_tabSize;
};

// The length of value n, from the layout rather than by scanning (not for arrays).
size_t ValueLength(TKCBLKeyword const* item, int32_t n)
{
    return static_cast<size_t>(item->ValueEnd(n) - 1 - item->values[n]);
}

void Writer::Quoted(char const* text, size_t length, size_t maxLength, size_t continuation)
{
    Put('"');
    size_t i = 0;
    while (i < length) {
        // A long text goes on in a further quoted piece on the next line,
        // which the reader joins to this one.
        if (Column() + 2 > maxLength) {
            Put('"');
            NewLine();
            Spaces(continuation);
            Put('"');
        }
        size_t const room = maxLength > Column() + 2 ? maxLength - Column() - 2 : 1;
        size_t run = 0;
        while (i + run < length && run < room && kQuotedPlain[static_cast<unsigned char>(text[i + run])])
            ++run;
        if (run > 0) {
            Append(text + i, run);
            i += run;
            continue;
        }
        char const c = text[i++];
        char const escaped[2] = { '\\', c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c };
        Append(escaped, 2);
    }
    Put('"');
}

void Writer::Text(char const* text, size_t length, bool bare, bool forceQuotes, size_t maxLength, size_t continuation)
{
    if (!forceQuotes && bare && Column() + length <= maxLength) {
        Append(text, length);
        return;
    }
    Quoted(text, length, maxLength, continuation);
}

void Writer::Keyword(TKCBLKeyword const* item, size_t indent, bool raw)
{
    char const* keyword = item->keyword;
    // The keyword's NUL stands before value 0's kind byte, or ends the text.
    size_t const length = static_cast<size_t>(
        (item->numValues > 0 ? item->values[0] - 1 : item->keyword + item->textSize) - 1 - keyword);
    auto const first = static_cast<unsigned char>(keyword[0]);
    bool const plainComment = first == ';' && item->numValues == 0 && !std::strpbrk(keyword, "\r\n");
    // A "{" keyword reads back as a chunk, which only the chunk's own item is.
    bool const opensChunk = std::strcmp(keyword, "{") == 0;
    bool const plain = length == 0 || plainComment || (item->subChunk && opensChunk) || raw
        || (first != '[' && first != ']' && !opensChunk && KeywordSafe(keyword, length));
    if (plain) {
        Spaces(indent);
        Append(keyword, length);
        return;
    }
    size_t const unlimited = static_cast<size_t>(-1) / 2;
    if (IsSafe(first) && first != '[' && first != ']') {
        // The first character stays bare, so the line cannot be taken for
        // the continuation of the line before.
        Spaces(indent);
        Put(keyword[0]);
        Quoted(keyword + 1, length - 1, unlimited, 0);
        return;
    }
    // A line that starts with '"' would continue the line before it; a ']'
    // line, which the reader skips, ends that line first.
    Spaces(indent);
    Put(']');
    NewLine();
    Spaces(indent);
    Quoted(keyword, length, unlimited, 0);
}

void Writer::Item(TKCBLKeyword const* item, size_t depthIndent)
{
    size_t const indent = std::min(depthIndent, kMaxIndent);
    int32_t const count = item->numValues;
    bool raw = false;
    // Raw text is any plain last value: NewItem makes raw items from texts.
    auto const isText = [item](int32_t n) {
        return item->GetKind(n) == TKCBLKeyword::KindPlain || item->GetKind(n) == TKCBLKeyword::KindRaw;
    };
    if (count >= 2 && isText(count - 1) && std::strcmp(item->keyword, "[") == 0 && isText(count - 2)
        && std::strncmp(item->values[count - 2], "ASCIIDATA", 9) == 0) {
        raw = RawWritable(item->values[count - 1], ValueLength(item, count - 1), indent);
    }
    Keyword(item, indent, raw);
    int32_t const written = raw ? count - 1 : count;
    if (count > 0)
        Append(" = ", 3);
    size_t const continuation = Column();
    size_t const maxLength = std::max<size_t>(static_cast<size_t>(m_maxLineLength), continuation + 3);
    for (int32_t i = 0; i < written; ++i) {
        TKCBLKeyword::Kind const kind = item->GetKind(i);
        bool forceQuotes = false;
        if (i > 0) {
            if (kind == TKCBLKeyword::KindComment)
                Append("\t\t", 2);
            else if (item->GetKind(i - 1) == TKCBLKeyword::KindComment) {
                // A comment runs to the end of its line; the value after it
                // goes on on the next line, which must open with a quote.
                NewLine();
                Put('\t');
                forceQuotes = true;
            } else
                Append(", ", 2);
        }
        char const* value = item->values[i];
        if (kind == TKCBLKeyword::KindComment)
            Append(value, ValueLength(item, i));
        else if (kind == TKCBLKeyword::KindArray) {
            Append("{ ", 2);
            // A comment right after an array's '}' is dropped by the reader;
            // the comment closes an array left open instead.
            bool const closes = i + 1 >= written || item->GetKind(i + 1) != TKCBLKeyword::KindComment;
            // The elements run up to the NUL that closes the array.
            char const* const end = item->ValueEnd(i) - 1;
            for (bool first = true; value < end; first = false) {
                if (!first)
                    Append(", ", 2);
                size_t const length = std::strlen(value);
                bool const last = value + length + 1 >= end;
                // Elements that need no quotes are written whatever their column,
                // and an empty one is nothing between its commas, unless it is
                // alone ("{ }" is the empty array) or ends an array left open
                // (a comment after ", " is dropped).
                if (length > 0 ? AllSafe(value, length) : !(first && last) && !(last && !closes))
                    Append(value, length);
                else
                    Quoted(value, length, maxLength, continuation);
                value += length + 1;
            }
            if (closes)
                Put('}');
        } else
            Text(value, ValueLength(item, i), item->IsBare(i), forceQuotes, maxLength, continuation);
    }
    if (raw) {
        NewLine();
        Append(item->values[count - 1], ValueLength(item, count - 1));
        if (indent > m_tabSize)
            Spaces(indent - m_tabSize);
        Put(']');
    }
    NewLine();
}

} // namespace

template<typename Write> int32_t CKCBL::WriteDocument(Write&& write)
{
    // The walk follows the nodes, not the cursor, so the cursor stays put.
    std::vector<CNode const*> open;
    CNode const* node = m_main.GetHeadNode() ? m_main.GetHeadNode()->next : nullptr;
    size_t indent = 0;
    for (;;) {
        if (!node) {
            if (open.empty())
                break;
            indent -= m_tabSize;
            write.CloseChunk(indent);
            node = open.back()->next;
            open.pop_back();
            continue;
        }
        TKCBLKeyword const* item = TKCBLKeyword::FromNode(node);
        write.Item(item, indent);
        if (write.Failed())
            return 0;
        if (item->subChunk) {
            open.push_back(node);
            indent += m_tabSize;
            CNode const* head = item->subChunk->GetHeadNode();
            node = head ? head->next : nullptr;
        } else
            node = node->next;
    }
    return !write.Failed();
}

int32_t CKCBL::Export(char* buffer, int32_t size, int32_t* length, int32_t measureOnly)
{
    if (!length)
        return log.Error("CKCBL::Export: Missing length.");
    if (!m_initialised) {
        *length = 1;
        if (!measureOnly && buffer && size > 0)
            buffer[0] = '\0';
        return 1;
    }
    if (!measureOnly && (!buffer || size <= 0)) {
        *length = -1;
        return log.Error("CKCBL::Export: Missing buffer.");
    }
    Writer writer(
        measureOnly ? nullptr : buffer, measureOnly ? 0 : static_cast<size_t>(size) - 1, m_maxLineLength, m_tabSize);
    if (!WriteDocument(writer) || writer.Count() > INT32_MAX) {
        *length = -1;
        return log.Error("CKCBL::Export: The text does not fit into %d bytes.", size);
    }
    *length = static_cast<int32_t>(writer.Count());
    if (!measureOnly)
        buffer[writer.Count()] = '\0';
    return 1;
}

int32_t CKCBL::ExportSize(int32_t* length) { return Export(nullptr, 0, length, 1); }

std::string CKCBL::ExportString()
{
    std::string text;
    if (!m_initialised)
        return text;
    Writer writer(&text, nullptr, m_maxLineLength, m_tabSize);
    WriteDocument(writer);
    return text;
}

int32_t CKCBL::Save(char const* fileName)
{
    if (!fileName)
        return log.Error("CKCBL::Save: Missing file name.");
    CFile file;
    if (!file.Open(fileName, XFILE_WRITE))
        return log.Error("CKCBL::Save: Unable to open file: %s", fileName);
    std::string lines;
    lines.reserve(1024);
    Writer writer(&lines, &file, m_maxLineLength, m_tabSize);
    if (m_initialised && !WriteDocument(writer))
        return log.Error("CKCBL::Save: Unable to write file: %s", fileName);
    if (!writer.Flush() || !file.Flush())
        return log.Error("CKCBL::Save: Unable to write file: %s", fileName);
    file.Close();
    return 1;
}

int32_t CKCBL::GetLine(char* buffer, int32_t size, int32_t* indent, int32_t measureOnly, int32_t keepCursor)
{
    if (!indent)
        return 0;
    if (m_current->IsSentinel(Current()) && !keepCursor)
        m_current->Next();
    TKCBLKeyword const* item = Current();
    if (item && m_current->IsSentinel(item))
        item = item->node.next ? TKCBLKeyword::FromNode(item->node.next) : nullptr;
    std::string line;
    Writer writer(&line, nullptr, m_maxLineLength, m_tabSize);
    int32_t nextIndent = *indent;
    if (item) {
        writer.Item(item, static_cast<size_t>(std::max(*indent, 0)));
        if (!keepCursor) {
            if (item->subChunk) {
                nextIndent += static_cast<int32_t>(m_tabSize);
                EnterChunk();
            } else
                m_current->Next();
        }
    } else if (m_current->parent) {
        nextIndent -= static_cast<int32_t>(m_tabSize);
        writer.CloseChunk(static_cast<size_t>(std::max(nextIndent, 0)));
        if (!keepCursor) {
            m_current = m_current->parent;
            m_current->Next();
        }
    } else
        return -1;
    if (!keepCursor)
        *indent = nextIndent;
    if (!measureOnly) {
        if (!buffer || line.size() + 1 > static_cast<size_t>(std::max(size, 0)))
            return log.Error("CKCBL::GetLine: The line does not fit into %d bytes.", size);
        std::memcpy(buffer, line.data(), line.size() + 1);
    }
    return static_cast<int32_t>(line.size());
}
