/*
 * Turns the lines of a store into a tree of chunks and items by recursive descent. ReadEntriesAt
 * takes one line at a time and hands it to ReadChunk, which calls it again for the chunk's body,
 * or to ReadItem, which substitutes references and then splits key and values. Entries marked "%"
 * go both into the parent chunk and into the global symbol table, and a symbol must already be in
 * that table when a line refers to it. All levels draw on the same store, so an outer level
 * continues where the inner one stopped.
 */
#include "config/entry/parser.h"

#include "config/entry/alphanum.h"
#include "config/entry/array.h"
#include "config/entry/chunk.h"
#include "config/entry/configerror.h"
#include "config/entry/item.h"
#include "config/entry/text.h"
#include "config/globalsymbols/globalsymbols.h"
#include "config/source/store.h"

#include <boost/tokenizer.hpp>

namespace ox2::config {

namespace {

constexpr std::string_view s_referenceOpen = "<--";
constexpr std::string_view s_referenceClose = "-->";

// The start of the next "<--" at or after `from` that has a "-->" behind it,
// and that "-->"; false when there is none.
bool FindReference(std::string const& text, size_t from, size_t& open, size_t& close)
{
    open = text.find(s_referenceOpen, from);
    // If nothing closes the first "<--", nothing can close a later one either, so one attempt is
    // enough.
    if (open == std::string::npos)
        return false;
    // The search starts behind the opening mark so that the two cannot share dashes: "<-->" is not
    // a reference.
    close = text.find(s_referenceClose, open + s_referenceOpen.size());
    return close != std::string::npos;
}

// Adds the entries of `chunk`, through its nested chunks, and the text of
// its items to the tallies; stops early once either passes its limit.
void MeasureCopy(CChunk const& chunk, size_t& entries, size_t& bytes, std::string& scratch)
{
    for (size_t i = 0; i < chunk.GetEntryCount(); ++i) {
        // Checked before each entry, so a tally may end just above its limit. The caller relies on
        // that excess to notice that the copy is too large.
        if (entries > Parser::s_maxReferences || bytes > Parser::s_maxStatementSize)
            return;
        CEntry const* entry = chunk.GetEntry(i);
        // A nested chunk counts as an entry itself, but only the items inside it add bytes.
        ++entries;
        if (entry->GetType() == ENTRY_CHUNK) {
            MeasureCopy(static_cast<CChunk const&>(*entry), entries, bytes, scratch);
        } else {
            entry->ToText(scratch);
            bytes += scratch.size();
        }
    }
}

} // namespace

void Parser::Fail(char const* reason) const
{
    // Fail is declared noreturn and its callers have no break or return behind it, so this call
    // must throw.
    ThrowConfigError(m_store.Where() + ": " + reason);
}

void Parser::ReadEntries(CChunk& chunk)
{
    ReadEntriesAt(chunk, 0);
}

void Parser::ReadEntriesAt(CChunk& chunk, uint32_t level)
{
    for (;;) {
        std::string statement = m_store.GetLine();
        // Only an empty string from the store ends the reading. A line of blanks becomes empty
        // after the trimming below and is skipped instead.
        if (statement.empty())
            return;
        text::Trim(statement);
        size_t const comment = statement.find(';');
        if (comment != std::string::npos) {
            statement.resize(comment);
            text::Trim(statement);
        }
        if (statement.empty())
            continue;

        int32_t scope = SCOPE_NONE;
        if (statement.front() == '%') {
            scope = SCOPE_SYMBOL;
            statement.erase(0, 1);
        }
        // The kind is the character directly behind the "%". A lone "%" gives '\0', which goes to
        // ReadItem and fails there for want of a "=".
        char const kind = statement.empty() ? '\0' : statement.front();
        switch (kind) {
        case '{':
            ReadChunk(chunk, statement, scope, level + 1);
            break;
        case '}':
            // Ends this level only; the caller goes on with the line after the "}".
            return;
        case '[':
        case ']':
            Fail("Raw data blocks are not part of the configuration language");
        default:
            ReadItem(chunk, std::move(statement), scope);
            break;
        }
    }
}

void Parser::ReadChunk(CChunk& parent, std::string const& header, int32_t scope, uint32_t level)
{
    // The level counts the real recursion. The chunk's depth would not do for this check, as it
    // restarts at 1 for every symbol chunk. The outermost chunk has level 1, so 256 nested chunks
    // pass and the next one fails.
    if (level > s_maxChunkDepth)
        Fail("Chunks nested too deeply");
    size_t const equals = header.find('=');
    if (equals == std::string::npos)
        Fail("Chunk header without '='");
    std::string rest = text::Trimmed(std::string_view(header).substr(equals + 1));
    size_t const comment = rest.find(';');
    if (comment != std::string::npos) {
        rest.resize(comment);
        text::Trim(rest);
    }
    if (rest.empty())
        Fail("Chunk header without a name");

    using Tokenizer = boost::tokenizer<boost::char_separator<char>>;
    // The tokenizer keeps iterators into `rest`, which must therefore stay alive and unchanged
    // until the loop over the parts is done. This separator drops empty parts, so "{ = ,a" has the
    // name "a".
    Tokenizer const parts(rest, boost::char_separator<char>(","));
    std::string const name = parts.begin() == parts.end() ? std::string() : text::Trimmed(*parts.begin());
    if (name.empty())
        Fail("Chunk header without a name");

    // A symbol chunk stands on its own wherever it is written.
    uint32_t depth = 1;
    std::string path;
    if (scope != SCOPE_SYMBOL) {
        depth = parent.GetDepth() + 1;
        path = parent.GetPath();
        if (!path.empty())
            path += "\n";
    }
    // One line per ancestor, indented by its depth. Under a parent of depth 1 with the path "{ =
    // a", chunk b gets depth 2 and the path "{ = a", a line feed, a tab and "{ = b".
    path.append(depth - 1, '\t');
    path += "{ = " + name;

    auto chunk = std::make_unique<CChunk>(name, depth, path, scope);
    // Copies count against the limits of references and statements: chunks
    // made of copies of copies would otherwise grow without bound.
    size_t copiedEntries = 0;
    size_t copiedBytes = 0;
    std::string scratch;
    // Copied entries come first, in the order of the header, and the chunk's own entries follow
    // them. Each part contributes at most one reference, its first.
    for (std::string const& part : parts) {
        size_t open = 0;
        size_t close = 0;
        if (!FindReference(part, 0, open, close))
            continue;
        std::string const symbol = part.substr(open + s_referenceOpen.size(), close - open - s_referenceOpen.size());
        std::unique_ptr<CChunk> source = CGlobalSymbols::Instance().FindChunk(symbol);
        if (!source)
            Fail("Unknown chunk symbol: " + symbol);
        // The tallies run on over all parts of the header, so many small sources are limited just
        // like one large source.
        MeasureCopy(*source, copiedEntries, copiedBytes, scratch);
        if (copiedEntries > s_maxReferences || copiedBytes > s_maxStatementSize)
            Fail("Too much copied from chunk symbols");
        for (size_t i = 0; i < source->GetEntryCount(); ++i) {
            std::unique_ptr<CEntry> copy = source->GetEntry(i)->Clone();
            // The clone still carries the nesting it had in its source and has to be given that of
            // the new chunk.
            copy->SetNesting(depth, path);
            chunk->AddEntry(std::move(copy));
        }
    }

    ReadEntriesAt(*chunk, level);

    // Added only after the body is read, so that the table gets the complete chunk. The table
    // stores a clone, which has to be taken before the chunk is moved into the parent.
    if (scope == SCOPE_SYMBOL)
        CGlobalSymbols::Instance().Add(*chunk);
    parent.AddEntry(std::move(chunk));
}

void Parser::ReplaceReferences(std::string& statement)
{
    size_t from = 0;
    size_t open = 0;
    size_t close = 0;
    uint32_t replaced = 0;
    while (FindReference(statement, from, open, close)) {
        // ReplaceAll below exchanges every occurrence of the same reference in one round, so a
        // name repeated in the line costs one count. The limit also ends symbol values that keep
        // producing new references.
        if (++replaced > s_maxReferences)
            Fail("Too many symbol references");
        std::string const reference = statement.substr(open, close + s_referenceClose.size() - open);
        std::string const symbol = reference.substr(s_referenceOpen.size(), reference.size() - s_referenceOpen.size() - s_referenceClose.size());
        std::string const value = CGlobalSymbols::Instance().GetValueText(symbol);
        // A defined item never gives an empty text, since at least the blank behind its "="
        // remains. Empty therefore means that the symbol is unknown.
        if (value.empty())
            Fail("Unknown symbol: " + symbol);
        text::ReplaceAll(statement, reference, value);
        if (statement.size() > s_maxStatementSize)
            Fail("Statement too long after symbol substitution");
        // The value may hold the start of a further reference that the text
        // behind it completes.
        from = close >= 6 ? close - 6 : 0;
    }
}

void Parser::ReadItem(CChunk& parent, std::string statement, int32_t scope)
{
    // Substitution comes before the split, so a reference may stand in the key, and commas in a
    // symbol's value separate values here. With "%s = 1, 2" defined, "a = <--s-->, 3" gets three
    // values.
    ReplaceReferences(statement);
    // The first "=" divides key and values; any later one belongs to the values.
    size_t const equals = statement.find('=');
    if (equals == std::string::npos)
        Fail("Item without '='");
    auto item = std::make_unique<CItem>(text::Trimmed(std::string_view(statement).substr(0, equals)), scope);

    std::vector<std::unique_ptr<CValue>> values;
    ParseValueList(text::Trimmed(std::string_view(statement).substr(equals + 1)), values);
    for (auto& value : values)
        item->AddValue(std::move(value));

    if (scope == SCOPE_SYMBOL)
        CGlobalSymbols::Instance().Add(*item);
    parent.AddEntry(std::move(item));
}

size_t Parser::FindMatchingBrace(std::string_view text, size_t open)
{
    // `open` must be the position of a "{", which brings the count to 1 at once. In "{a,{b}}" from
    // 0 the count is 2 at position 3, 1 at 5 and 0 at 6, the result.
    uint32_t depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (--depth == 0)
                return i;
        }
    }
    Fail("Unmatched '{'");
}

void Parser::ParseValueList(std::string_view list, std::vector<std::unique_ptr<CValue>>& values)
{
    std::string textList(list);
    text::TrimRight(textList);
    std::string current;
    size_t i = 0;
    for (; i < textList.size(); ++i) {
        char const c = textList[i];
        if (c == '\t') {
            current += ' ';
        } else if (c == '"') {
            // An escaped quote is ordinary text and keeps its backslash, which is already in
            // `current`.
            if (i > 0 && textList[i - 1] == '\\') {
                current += c;
                continue;
            }
            size_t end = i + 1;
            while (end < textList.size() && !(textList[end] == '"' && textList[end - 1] != '\\'))
                ++end;
            if (end >= textList.size())
                Fail("Unterminated quoted value");
            // The value keeps both quotes, and its commas, braces and tabs are taken as they are:
            // x, "a,b" gives two values.
            current = textList.substr(i, end - i + 1);
            i = end;
        } else if (c == ',') {
            // A comma stores a value even when nothing precedes it, while the end of the list
            // stores only a non-empty one: "a,,b" gives three values, "a," gives one.
            values.push_back(std::make_unique<CAlphaNum>(text::Trimmed(current)));
            current.clear();
        } else if (c == '{') {
            text::TrimLeft(current);
            if (!current.empty())
                Fail("Text before '{' in a value list");
            size_t const close = FindMatchingBrace(textList, i);
            values.push_back(ParseArray(std::string_view(textList).substr(i, close - i + 1), 1));
            // The character behind the array, normally its ",", goes with it.
            i = close + 1;
        } else if (c == '}') {
            Fail("Unexpected '}' in a value list");
        } else if (c == ';') {
            break;
        } else {
            current += c;
        }
    }
    text::Trim(current);
    if (!current.empty())
        values.push_back(std::make_unique<CAlphaNum>(std::move(current)));
}

std::unique_ptr<CArray> Parser::ParseArray(std::string_view arrayText, uint32_t level)
{
    if (level > s_maxArrayDepth)
        Fail("Arrays nested too deeply");
    auto array = std::make_unique<CArray>();
    std::string current;
    // Position 0 is the "{" itself, and the text runs up to and including its matching "}".
    for (size_t i = 1; i < arrayText.size(); ++i) {
        char const c = arrayText[i];
        if (c == ',' || c == '}') {
            // Unlike in a value list, empty elements are dropped: {a,,b} holds two elements.
            if (!current.empty())
                array->Append(std::make_unique<CAlphaNum>(current));
            current.clear();
        } else if (c == '{') {
            if (!current.empty())
                Fail("Text before '{' in an array");
            size_t const close = FindMatchingBrace(arrayText, i);
            array->Append(ParseArray(arrayText.substr(i, close - i + 1), level + 1));
            // Steps over the character behind the nested array. In "{{a},b}" that is the comma; in
            // "{{a}}" it is the outer "}", and the loop ends with nothing pending.
            i = close + 1;
        } else {
            // Blanks inside an element vanish: { a b } holds "ab".
            current += c == '\t' ? ' ' : c;
            text::Trim(current);
        }
    }
    if (!current.empty())
        Fail("Text after the last '}' of an array");
    return array;
}

} // namespace ox2::config
