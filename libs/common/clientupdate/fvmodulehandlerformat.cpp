// The text form of the module list: reading a CKCBL document into a
// CFVModuleHandler and writing one back.

#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/listname.h"
#include "common/clientupdate/listvalues.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <charconv>
#include <initializer_list>
#include <span>
#include <string_view>
#include <string>
#include <vector>

namespace {

ox::log::Log const log("clientupdate.modulehandler");

using Items = std::vector<TKCBLKeyword const*>;

// Turns a value the line does not have into null, so callers can test for a missing value without
// looking at numValues. Only the upper bound is checked, so n must not be negative.
char const* Value(TKCBLKeyword const* item, int32_t n) { return n < item->numValues ? item->values[n] : nullptr; }

// Items with an empty keyword, or one that starts with a semicolon, space or tab, carry no data.
// The writer's spacer items, whose keyword is a single space, fall under this too and are skipped
// when a written list is read back.
bool IsComment(TKCBLKeyword const* item)
{
    char const first = item->keyword[0];
    return first == '\0' || first == ';' || first == ' ' || first == '\t';
}

// A chunk is an item with an opening brace as its keyword and its kind as the first value. Further
// values belong to the chunk's head: a module chunk has the module's name at index 1.
bool IsChunk(TKCBLKeyword const* item, char const* kind)
{
    return item->subChunk && ListWordEquals(item->keyword, "{") && ListWordEquals(Value(item, 0), kind);
}

// The items of a chunk in order, walked straight through its list: a large
// document is read once, not gathered first and then read again.
class ChunkItems {
public:
    // A forward walk over the node list with a null node as its end. The constructor and each step
    // move past sentinels, so a dereference before the end yields a real item. Equality needs only
    // the node, because both iterators of a loop come from the same chunk.
    class Iterator {
    public:
        Iterator(TKCBLChunk const* chunk, CNode const* node)
            : m_chunk(chunk)
            , m_node(node)
        {
            SkipSentinel();
        }
        TKCBLKeyword const* operator*() const { return TKCBLKeyword::FromNode(m_node); }
        Iterator& operator++()
        {
            m_node = m_node->next;
            SkipSentinel();
            return *this;
        }
        bool operator==(Iterator const& other) const { return m_node == other.m_node; }

    private:
        // The null test comes first because a skip can run off the end of the list; m_node is then
        // null and equals end(). A chunk that holds nothing but sentinels is therefore an empty
        // range.
        void SkipSentinel()
        {
            while (m_node && m_chunk->IsSentinel(TKCBLKeyword::FromNode(m_node)))
                m_node = m_node->next;
        }
        TKCBLChunk const* m_chunk;
        CNode const* m_node;
    };

    // From the chunk's first item, or from `from` (an item of the chunk) on.
    explicit ChunkItems(TKCBLChunk const* chunk, TKCBLKeyword const* from = nullptr)
        : m_chunk(chunk)
        , m_first(from ? &from->node : chunk->GetHeadNode())
    {
    }
    [[nodiscard]] Iterator begin() const { return { m_chunk, m_first }; }
    [[nodiscard]] Iterator end() const { return { m_chunk, nullptr }; }

private:
    TKCBLChunk const* m_chunk;
    // May be null or a sentinel as it stands; the Iterator constructor deals with both.
    CNode const* m_first;
};

// The first item with the keyword at or after `from` (the chunk's first item
// when null); null when there is none.
TKCBLKeyword const* FindFrom(TKCBLChunk const* chunk, TKCBLKeyword const* from, char const* keyword)
{
    for (TKCBLKeyword const* item : ChunkItems(chunk, from))
        if (ListWordEquals(item->keyword, keyword))
            return item;
    return nullptr;
}

// Gathers the main chunk's items once, so that the passes of Reader can loop over a plain vector
// without moving the document's cursor. The items stay owned by the document. The cursor is set to
// the main chunk before and after the walk, so the position the caller had is not kept.
Items TopLevelItems(CKCBL& document)
{
    Items items;
    document.MainChunk();
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        TKCBLKeyword const* item = document.GetCurKeyword();
        if (item)
            items.push_back(item);
    }
    document.MainChunk();
    return items;
}

// TRUE gives 1, FALSE 0, anything else -1.
int32_t TrueFalse(char const* text)
{
    if (!text)
        return -1;
    // The first letter picks the one word worth comparing.
    char const first = static_cast<char>(text[0] | 0x20);
    // Setting bit 0x20 folds an ASCII capital onto its small letter: T is 0x54 and becomes 0x74,
    // the same as t. An empty text folds to 0x20, matches neither letter and ends at -1.
    if (first == 't')
        return ListWordEquals(text, "TRUE") ? 1 : -1;
    if (first == 'f')
        return ListWordEquals(text, "FALSE") ? 0 : -1;
    return -1;
}

// ListWordEquals of the item's keyword, ruling most keywords out by their
// first letter; `word` begins with a letter.
bool KeywordIs(TKCBLKeyword const* item, char const* word)
{
    // The fold can make a keyword that begins with some other character look like a match, so the
    // first test can only reject; ListWordEquals has the final say.
    return (item->keyword[0] | 0x20) == (word[0] | 0x20) && ListWordEquals(item->keyword, word);
}

// Value n as text of known length: a plain value's length follows from the
// item's layout, so a name is not scanned for its end once more. Value n
// exists.
std::string_view ValueView(TKCBLKeyword const* item, int32_t n)
{
    char const* text = item->values[n];
    TKCBLKeyword::Kind const kind = item->GetKind(n);
    // ValueEnd lies one past the terminating zero, hence the 1 taken off: for a.dll the end is 6
    // bytes after the text and the length is 5. The other kinds take the last return, where
    // string_view counts up to the zero itself.
    if (kind == TKCBLKeyword::KindPlain || kind == TKCBLKeyword::KindRaw)
        return { text, static_cast<size_t>(item->ValueEnd(n) - text - 1) };
    return text;
}

} // namespace

// Holds the state of one read: the list being filled, the two format settings and the module
// chunks that ReadModules leaves for ReadFiles. It keeps pointers into the document, so the
// document must stay alive and unchanged until Read returns.
class CFVModuleHandler::Reader {
public:
    Reader(CFVModuleHandler& list, int32_t full, int32_t kpk)
        : m_list(list)
        , m_full(full)
        , m_kpk(kpk)
    {
    }

    bool Read(CKCBL& document)
    {
        Items const top = TopLevelItems(document);
        // The first pass to fail stops the rest. ReadFiles has to follow ReadModules, since it
        // works from m_modules and looks up modules that AddModule has put into the list by then.
        // Entries added before a failure stay in the list until ReadModuleList clears it.
        return ReadRestartFiles(top) && ReadFtpSites(top) && ReadDelta(top) && ReadModules(top) && ReadFiles();
    }

private:
    // Each pass over the top-level items picks out its own kind and passes over the others, so the
    // kinds may come in any order in the document. Here all three values are required, and one bad
    // line fails the whole read.
    bool ReadRestartFiles(Items const& top)
    {
        for (TKCBLKeyword const* item : top) {
            if (!ListWordEquals(item->keyword, "restartfile"))
                continue;
            char const* file = Value(item, 0);
            char const* unpack = Value(item, 1);
            char const* flag = Value(item, 2);
            if (!file)
                return log.Error("CFVModuleHandler::ReadModuleList [restartfile]: Unable to read filename");
            if (!unpack)
                return log.Error("CFVModuleHandler::ReadModuleList [restartfile]: Unable to read unpackfilename");
            if (!flag)
                return log.Error("CFVModuleHandler::ReadModuleList [restartfile]: Unable to read fullrestartflag");
            int32_t const fullRestart = TrueFalse(flag);
            if (fullRestart < 0)
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [restartfile]: fullrestartflag is invalid (not TRUE or FALSE)");
            if (!IsSafeListName(file) || !IsSafeListName(unpack))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [restartfile]: unsafe file name '%s' or '%s'", file, unpack);
            if (!m_list.AddRestartFile(file, unpack, fullRestart))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [restartfile]: AddRestartFile function returned error");
        }
        return true;
    }

    // Several FileFtps chunks are accepted, and their sites are added one after another. Items in
    // them other than ftp are ignored.
    bool ReadFtpSites(Items const& top)
    {
        static char const* const kMissing[] = { "ftpsitename", "ftp loginname", "ftp password", "ftp subdir" };
        for (TKCBLKeyword const* chunk : top) {
            if (!IsChunk(chunk, "FileFtps"))
                continue;
            for (TKCBLKeyword const* item : ChunkItems(chunk->subChunk)) {
                if (!ListWordEquals(item->keyword, "ftp"))
                    continue;
                // These four values are required. kMissing is indexed by n, so its order has to
                // follow the order of the values on the line.
                for (int32_t n = 0; n < 4; ++n)
                    if (!Value(item, n))
                        return log.Error("CFVModuleHandler::ReadModuleList [FileFtps]: Unable to read %s", kMissing[n]);
                int32_t connectTimeout = -1;
                int32_t dataTimeout = -1;
                // Unlike the four values before them, the timeouts cannot fail the read: whatever
                // ParseListSigned rejects becomes -1. The variable is set again after a rejection
                // so that nothing the parser may have left in it gets through.
                if (!ParseListSigned(Value(item, 4), connectTimeout))
                    connectTimeout = -1;
                if (!ParseListSigned(Value(item, 5), dataTimeout))
                    dataTimeout = -1;
                if (!m_list.AddFtpSite(
                        Value(item, 0), Value(item, 1), Value(item, 2), Value(item, 3), connectTimeout, dataTimeout))
                    return log.Error("CFVModuleHandler::ReadModuleList [FileFtps]: AddFtpSite function returned error");
            }
        }
        return true;
    }

    bool ReadDelta(Items const& top)
    {
        static char const* const kFields[]
            = { "TYPE", "SRC_NAME", "SRC_CRC", "SRC_MD5", "PATCH_NAME", "PATCH_CRC", "PATCH_SIZE" };
        bool seen = false;
        for (TKCBLKeyword const* chunk : top) {
            if (!IsChunk(chunk, "Delta"))
                continue;
            // Unlike FileFtps, Delta may occur once at most; a second chunk fails the read even if
            // it is empty.
            if (seen)
                return log.Error("CFVModuleHandler::ReadModuleList [Delta]: more than one Delta chunk");
            seen = true;
            for (TKCBLKeyword const* item : ChunkItems(chunk->subChunk)) {
                if (!ListWordEquals(item->keyword, "Patch"))
                    continue;
                uint32_t numbers[7] = {};
                // numbers, kFields and the line's values share one index, so the slots of the text
                // fields, 1, 3 and 4, stay 0. A number that is present but does not parse is
                // reported with the same message as a missing one.
                for (int32_t n = 0; n < 7; ++n) {
                    bool const numeric = n == 0 || n == 2 || n == 5 || n == 6;
                    if (!Value(item, n) || (numeric && !ParseListUnsigned(Value(item, n), numbers[n])))
                        return log.Error(
                            "CFVModuleHandler::ReadModuleList [Delta]: Invalid Patch line: missing %s", kFields[n]);
                }
                if (!IsSafeListName(Value(item, 1)) || !IsSafeListName(Value(item, 4)))
                    return log.Error("CFVModuleHandler::ReadModuleList [Delta]: Invalid Patch line: unsafe file name "
                                     "'%s' or '%s'",
                        Value(item, 1), Value(item, 4));
                // The type is parsed as unsigned but stored signed. The writer casts it back, so
                // the text survives a round trip.
                if (!m_list.AddPatchFile(static_cast<int32_t>(numbers[0]), Value(item, 1), numbers[2], Value(item, 3),
                        Value(item, 4), numbers[5], numbers[6]))
                    return log.Error("CFVModuleHandler::ReadModuleList [Delta]: AddPatchFile function returned error");
            }
        }
        return true;
    }

    // First of two passes over the modules: it adds the modules themselves and leaves their files
    // to ReadFiles. The searches are chained: Classname is looked for from Description on,
    // PackedFile or PackedFileName from Classname on, and MustDownload from Mode on, so an item
    // standing before its anchor counts as missing. Description and Mode are searched from the
    // chunk's start.
    bool ReadModules(Items const& top)
    {
        for (TKCBLKeyword const* chunk : top) {
            if (!IsChunk(chunk, "module"))
                continue;
            char const* name = Value(chunk, 1);
            if (!name)
                return log.Error("CFVModuleHandler::ReadModuleList [module]: Unable to find module name");
            // The searches stop at what they look for, which stands near the
            // chunk's head: only the file pass walks the whole chunk.
            TKCBLChunk const* const items = chunk->subChunk;
            // Recorded before the checks below, which does no harm: a module that fails them ends
            // the read before ReadFiles runs.
            m_modules.push_back({ name, items });

            TKCBLKeyword const* const description = FindFrom(items, nullptr, "Description");
            if (!description || !Value(description, 0))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: Unable to find Description (module: %s)", name);
            TKCBLKeyword const* const className = FindFrom(items, description, "Classname");
            if (!className || !Value(className, 0))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: Unable to find classname (module: %s)", name);

            std::string packedName;
            uint32_t packedCRC = 0;
            uint32_t packedSize = 0;
            // The full form has name, CRC and size at values 1, 3 and 5 of PackedFile. If that
            // item is absent or does not begin with TRUE, the size stays 0, which later makes the
            // writer leave PackedFile out.
            if (m_full) {
                TKCBLKeyword const* const item = FindFrom(items, className, "PackedFile");
                if (item && TrueFalse(Value(item, 0)) == 1) {
                    packedName = Value(item, 1) ? Value(item, 1) : "";
                    if (!ParseListUnsigned(Value(item, 3), packedCRC))
                        return log.Error("CFVModuleHandler::ReadModuleList [reading PackedFile]: NormCRC string is "
                                         "invalid (module: %s)",
                            name);
                    if (!ParseListUnsigned(Value(item, 5), packedSize))
                        return log.Error("CFVModuleHandler::ReadModuleList [reading PackedFile]: NormFileSize string "
                                         "is invalid (module: %s)",
                            name);
                }
            } else {
                // The short form either names the packed file or leaves the name to be built from
                // the module's: My Module gives modules/My_Module.zpk, or modules/My_Module.kpk
                // when m_kpk is set. Size and CRC stay 0 in this form.
                TKCBLKeyword const* const packed = FindFrom(items, className, "PackedFileName");
                if (packed && Value(packed, 0)) {
                    packedName = Value(packed, 0);
                } else {
                    packedName = std::string("modules/") + name + (m_kpk ? ".kpk" : ".zpk");
                    for (char& c : packedName)
                        if (c == ' ')
                            c = '_';
                }
            }
            // The check waits until the name is settled, because a built name also contains text
            // from the document, namely the module name.
            if (!IsSafeListName(packedName.c_str()))
                return log.Error("CFVModuleHandler::ReadModuleList [module]: unsafe packed file name '%s' (module: %s)",
                    packedName.c_str(), name);

            int32_t mode = 0;
            TKCBLKeyword const* const modeAt = FindFrom(items, nullptr, "Mode");
            // ReadMode can fail for a missing value as well as for an unknown word; the inner test
            // tells the two apart so that the message fits.
            if (!modeAt || !ReadMode(modeAt, mode)) {
                if (!modeAt || !Value(modeAt, 0))
                    return log.Error(
                        "CFVModuleHandler::ReadModuleList [module]: Unable to find Mode (module: %s)", name);
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: Mode for this module is invalid (module: %s)", name);
            }
            TKCBLKeyword const* const mustAt = FindFrom(items, modeAt, "MustDownload");
            if (!mustAt || !Value(mustAt, 0))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: Unable to find MustDownload (module: %s)", name);
            char const* must = Value(mustAt, 0);
            // MustDownload takes the digits 1 and 0 besides the two words. For "1" TrueFalse gives
            // -1 and the second comparison makes it 1; "2" is still -1 after both steps and is
            // refused.
            int32_t forced = TrueFalse(must);
            if (forced < 0)
                forced = ListWordEquals(must, "1") ? 1 : ListWordEquals(must, "0") ? 0 : -1;
            if (forced < 0)
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: MustDownload for this module is invalid (module: %s)",
                    name);

            if (!m_list.AddModule(name, Value(description, 0), Value(className, 0), packedName.c_str(),
                    static_cast<int32_t>(packedSize), packedCRC, mode, forced))
                return false;
        }
        return true;
    }

    // Both module passes use this, so they accept the same words. On failure mode is left as it
    // was and must not be relied on.
    static bool ReadMode(TKCBLKeyword const* item, int32_t& mode)
    {
        char const* text = Value(item, 0);
        if (ListWordEquals(text, "Normal"))
            mode = CFVModule::kModeNormal;
        else if (ListWordEquals(text, "Indirect"))
            mode = CFVModule::kModeIndirect;
        else
            return false;
        return true;
    }

    // Second pass: walks each recorded chunk from end to end and adds its File and IndFile lines.
    // The module is looked up once per chunk rather than once per file. A chunk of 1025 nodes has
    // its name tables sized up front, while one of 1024 lets them grow.
    bool ReadFiles()
    {
        for (ModuleChunk const& chunk : m_modules) {
            char const* name = chunk.name;
            m_module = m_list.LookUp(name);
            TKCBLChunk const* const items = chunk.items;
            int32_t mode = 0;
            // The mode is taken from the chunk again because ReadIndFile needs it and m_modules
            // does not carry it.
            TKCBLKeyword const* const modeAt = FindFrom(items, nullptr, "Mode");
            if (!modeAt)
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [adding files]: Unable to find Mode (module: %s)", name);
            if (!ReadMode(modeAt, mode))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [adding files]: Type for this module is invalid (module: %s)",
                    name);
            // A large chunk sizes its module's name tables once. A small one
            // lets them grow with its files: its item count overstates them
            // (IndFile lines, the module's own items), which can double tables
            // that every file of a large list then spreads over, while the
            // small tables given up on the way are what the next module's
            // tables are made from.
            if (m_module && items->GetNumNodes() > kReservedChunk)
                ExpectNormalFiles(*m_module, static_cast<size_t>(items->GetNumNodes()));
            // Keywords other than File and IndFile are passed over without an error, which is how
            // Description, Mode and the module's other own items get through this loop.
            for (TKCBLKeyword const* item : ChunkItems(items)) {
                if (IsComment(item))
                    continue;
                if (KeywordIs(item, "IndFile")) {
                    if (!ReadIndFile(item, name, mode))
                        return false;
                } else if (KeywordIs(item, "File")) {
                    // m_full has to fit the document. A short line has one value, so ReadFullFile
                    // fails on it at the second; a full line read as short would have its first
                    // flag, such as TRUE, taken for the file name.
                    if (!(m_full ? ReadFullFile(item, name) : ReadShortFile(item, name)))
                        return false;
                }
            }
        }
        return true;
    }

    bool ReadIndFile(TKCBLKeyword const* item, char const* module, int32_t mode)
    {
        // Indirect modules may list File lines only; a single IndFile line in one fails the whole
        // read.
        if (mode == CFVModule::kModeIndirect)
            return log.Error("CFVModuleHandler::ReadModuleList [adding files:IndFile]: A module marked as a indirect "
                             "module contains indirect files, and this is not permitted (module: %s)",
                module);
        char const* file = Value(item, 0);
        if (!file)
            return log.Error(
                "CFVModuleHandler::ReadModuleList [adding files:IndFile]: FileName string is invalid (module: %s)",
                module);
        if (!IsSafeListName(file))
            return log.Error(
                "CFVModuleHandler::ReadModuleList [adding files:IndFile]: unsafe file name '%s' (module: %s)", file,
                module);
        return m_list.AddIndirectFile(module, file) != 0;
    }

    bool ReadShortFile(TKCBLKeyword const* item, char const* module)
    {
        char const* file = Value(item, 0);
        if (!file)
            return log.Error(
                "CFVModuleHandler::ReadModuleList [adding files:File]: FileName string is invalid (module: %s)",
                module);
        // ValueView needs the value to exist, so the null test above has to come first. The plain
        // pointer is kept for the messages, whose %s wants zero-terminated text.
        std::string_view const name = ValueView(item, 0);
        if (!IsSafeListName(name))
            return log.Error("CFVModuleHandler::ReadModuleList [adding files:File]: unsafe file name '%s' (module: %s)",
                file, module);
        // A short line tells nothing but the name, so the name's flag is 1, the other flags and
        // numbers are 0 and the packed name is empty.
        return m_list.AddNormalFileTo(m_module, module, 1, name, 0, 0, 0, 0, 0, {}, 0, 0, 0, 0) != 0;
    }

    // A full line is six pairs of a flag and its value. Even positions hold TRUE or FALSE,
    // positions 1 and 7 hold names, and the remaining odd positions hold unsigned numbers, so the
    // number at 3 belongs to the flag at 2.
    bool ReadFullFile(TKCBLKeyword const* item, char const* module)
    {
        static char const* const kNames[12] = { "HaveNormName", "NormName", "HaveNormCRC", "NormCRC",
            "HaveNormFileSize", "NormFileSize", "HavePackedName", "PackedName", "HavePackedCRC", "PackedCRC",
            "HavePackedFileSize", "PackedFileSize" };
        int32_t flags[12] = {};
        uint32_t numbers[12] = {};
        // A value is checked even when the flag before it is FALSE, so all twelve have to be
        // present and every number has to parse.
        for (int32_t n = 0; n < 12; ++n) {
            char const* text = Value(item, n);
            bool ok = text != nullptr;
            if (ok && n % 2 == 0) {
                flags[n] = TrueFalse(text);
                ok = flags[n] >= 0;
            } else if (ok && n != 1 && n != 7) {
                ok = ParseListUnsigned(text, numbers[n]);
            }
            if (!ok)
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [adding files:File]: %s string is invalid (module: %s)",
                    kNames[n], module);
        }
        // The loop has shown that all twelve values exist, which ValueView requires.
        std::string_view const normName = ValueView(item, 1);
        std::string_view const packedName = ValueView(item, 7);
        // A name counts only when its flag is TRUE, so a FALSE flag may go with a name that would
        // not pass the check.
        if ((flags[0] == 1 && !IsSafeListName(normName)) || (flags[6] == 1 && !IsSafeListName(packedName)))
            return log.Error(
                "CFVModuleHandler::ReadModuleList [adding files:File]: unsafe file name '%s' or '%s' (module: %s)",
                Value(item, 1), Value(item, 7), module);
        return m_list.AddNormalFileTo(m_module, module, flags[0], normName, flags[2], numbers[3], flags[4], numbers[5],
                   flags[6], packedName, flags[8], numbers[9], flags[10], numbers[11])
            != 0;
    }

    // The module chunks in order.
    struct ModuleChunk {
        char const* name;
        TKCBLChunk const* items;
    };

    // Items of a module chunk above which its name tables are sized at once.
    static constexpr int32_t kReservedChunk = 1024;

    CFVModuleHandler& m_list;
    // Nonzero for the form with PackedFile items and twelve-value File lines, zero for the form in
    // which a File line is just a name.
    int32_t m_full;
    // Picks the extension of a built packed file name, so it has no effect when m_full is set.
    int32_t m_kpk;
    // One entry per module chunk in document order, filled by ReadModules and walked by ReadFiles.
    std::vector<ModuleChunk> m_modules;
    // The module whose files ReadFiles adds (null sends AddNormalFileTo
    // looking for it by name).
    CFVModule* m_module { nullptr };
};

// Either replaces the whole list or leaves it empty. The old content goes before reading starts,
// and a failed read or validation discards whatever was added. Validation runs only once the
// document has been read to its end. Returns 1 on success and 0 on failure.
int32_t CFVModuleHandler::ReadModuleList(CKCBL& document, int32_t full, int32_t kpk)
{
    KillAll();
    Reader reader(*this, full, kpk);
    if (!reader.Read(document) || !ValidateModuleList()) {
        KillAll();
        return 0;
    }
    return 1;
}

namespace {

// Any flag other than 1 is written as FALSE, not just 0.
char const* TrueFalseText(int32_t flag) { return flag == 1 ? "TRUE" : "FALSE"; }

// Writes items of text values into the document's arena: a written list is
// a whole new document, so its items need no heap block each. Numbers are
// written as the typed items write them (plain decimal).
class ItemWriter {
public:
    explicit ItemWriter(CKCBL& document)
        : m_document(document)
    {
    }

    // The text of `value` in a buffer of its own, valid until Clear.
    std::string_view Number(int64_t value)
    {
        // Each call takes the next of six buffers, so no more than six numbers may be pending
        // before an Item call; the File and Patch lines, which need the most, use four. The result
        // of to_chars is not tested because 24 characters hold any int64_t, whose longest text is
        // 20 with its sign. The view carries the length, so no terminating zero is added.
        char* const begin = m_numbers[m_used++];
        auto const result = std::to_chars(begin, begin + kNumberSize, value);
        return { begin, static_cast<size_t>(result.ptr - begin) };
    }
    void Clear() { m_used = 0; }
    bool Item(char const* keyword, std::initializer_list<std::string_view> values)
    {
        // The values may point into m_numbers, so the buffers are released only after NewTextItem
        // has returned. They are released on failure too. A view from Number must not be used
        // beyond the Item call it was made for, since the next number overwrites it.
        bool const ok = m_document.NewTextItem(keyword, std::span<std::string_view const>(values.begin(), values.size())) != 0;
        Clear();
        return ok;
    }

private:
    static constexpr size_t kNumberSize = 24;
    CKCBL& m_document;
    char m_numbers[6][kNumberSize] {};
    size_t m_used { 0 };
};

} // namespace

// Writes the current module as one chunk, so the caller has to set m_currentModule first. Mode and
// MustDownload are checked before the first item goes out, because neither has a text for values
// beyond its two known ones.
int32_t CFVModuleHandler::WriteModuleList_ModuleInternal(CKCBL& document, int32_t full)
{
    CFVModule* module = NeedModule("WriteModuleList_ModuleInternal");
    if (!module)
        return 0;
    char const* name = module->GetModName();
    char const* mode = module->m_mode == CFVModule::kModeNormal ? "Normal"
        : module->m_mode == CFVModule::kModeIndirect            ? "Indirect"
                                                                : nullptr;
    if (!mode)
        return log.Error(
            "CFVModuleHandler::WriteModuleList_ModuleInternal: invalid mode %d (module: %s)", module->m_mode, name);
    if (module->m_forcedDownload != 0 && module->m_forcedDownload != 1)
        return log.Error("CFVModuleHandler::WriteModuleList_ModuleInternal: invalid MustDownload %d (module: %s)",
            module->m_forcedDownload, name);
    ItemWriter write(document);
    // ok carries the first failure to the end: every later write sits behind it, in an && or a
    // loop condition, so nothing more is written and one message at the end covers all cases.
    bool ok = write.Item(" ", {}) && write.Item("{", { "module", module->m_name })
        && write.Item("Description", { module->m_description })
        && write.Item("Classname", { module->m_className });
    // Size 0 stands for a module without packed file details. Otherwise name, CRC and size are
    // written twice, first behind TRUE and then behind FALSE; ReadModules looks at the first set
    // only.
    if (ok && module->m_packedFileSize != 0) {
        std::string_view const packed = module->m_packedFileName;
        std::string_view const crc = write.Number(module->m_packedFileCRC);
        // The cast keeps the text free of a minus sign for ParseListUnsigned: a stored -1 goes out
        // as 4294967295, and the cast in ReadModules makes it -1 again.
        std::string_view const size = write.Number(static_cast<uint32_t>(module->m_packedFileSize));
        ok = write.Item("PackedFile",
            { "TRUE", packed, "TRUE", crc, "TRUE", size, "FALSE", packed, "FALSE", crc, "FALSE", size });
    }
    ok = ok && write.Item("Mode", { mode })
        && write.Item("MustDownload", { TrueFalseText(module->m_forcedDownload) }) && write.Item(" ", {});
    for (CNode const* node = module->m_normalFiles.GetHeadNode(); ok && node; node = node->next) {
        auto const* file = static_cast<CFVNormFile const*>(node->item);
        std::string_view const normName = file->m_haveNormName == 1 ? file->m_names.NormView() : "";
        if (!full) {
            ok = write.Item("File", { normName });
            continue;
        }
        // Absent values still take their place, names as empty text and numbers as 0, because
        // ReadFullFile goes by position and wants all twelve.
        std::string_view const packedName
            = file->m_havePackedName == 1 ? file->m_names.PackedView() : "";
        std::string_view const normCRC = write.Number(file->m_haveNormCRC == 1 ? file->m_normCRC : 0);
        std::string_view const normSize = write.Number(file->m_haveNormFileSize == 1 ? file->m_normFileSize : 0);
        std::string_view const packedCRC = write.Number(file->m_havePackedCRC == 1 ? file->m_packedCRC : 0);
        std::string_view const packedSize
            = write.Number(file->m_havePackedFileSize == 1 ? file->m_packedFileSize : 0);
        ok = write.Item("File",
            { TrueFalseText(file->m_haveNormName), normName, TrueFalseText(file->m_haveNormCRC), normCRC,
                TrueFalseText(file->m_haveNormFileSize), normSize, TrueFalseText(file->m_havePackedName), packedName,
                TrueFalseText(file->m_havePackedCRC), packedCRC, TrueFalseText(file->m_havePackedFileSize),
                packedSize });
    }
    ok = ok && write.Item(" ", {});
    for (CNode const* node = module->m_indirectFiles.GetHeadNode(); ok && node; node = node->next)
        ok = write.Item("IndFile", { static_cast<CFVIndFile const*>(node->item)->GetFileName() });
    // Closes the chunk that the { item opened, so that what is written next lands beside this
    // module and not inside it. After a failed write the chunk is left open.
    ok = ok && document.ExitChunk();
    if (!ok)
        return log.Error("CFVModuleHandler::WriteModuleList_ModuleInternal: failed to write module %s", name);
    return 1;
}

// Rebuilds the document from the list. A list that fails validation is emptied before the document
// is touched, and a failed write empties the list as well, so after a return of 0 the caller has
// no modules left to work with.
int32_t CFVModuleHandler::WriteModuleList(CKCBL& document, int32_t full)
{
    if (!ValidateModuleList()) {
        KillAll();
        return 0;
    }
    document.Free();
    // WriteModuleList_ModuleInternal takes its module from m_currentModule, so the loop moves that
    // from one module to the next. The saved value is put back even when a module could not be
    // written.
    CFVModule* const saved = m_currentModule;
    bool ok = true;
    // All normal modules go out before the indirect ones, so the document does not show how the
    // two kinds were interleaved when they were added.
    for (CLList* list : { &m_normalModules, &m_indirectModules })
        for (CNode const* node = list->GetHeadNode(); ok && node; node = node->next) {
            m_currentModule = static_cast<CFVModule*>(node->item);
            ok = WriteModuleList_ModuleInternal(document, full) != 0;
        }
    m_currentModule = saved;
    ItemWriter write(document);
    for (CNode const* node = m_restartFiles.GetHeadNode(); ok && node; node = node->next) {
        auto const* entry = static_cast<SRestartFile const*>(node->item);
        ok = write.Item("restartfile", { entry->fileName, entry->unpackName, TrueFalseText(entry->fullRestart) });
    }
    // The FileFtps and Delta chunks are written even when they have no entries. Delta must be
    // written just once, since ReadDelta refuses a second one.
    ok = ok && write.Item("{", { "FileFtps" });
    for (CNode const* node = m_ftpSites.GetHeadNode(); ok && node; node = node->next) {
        auto const* site = static_cast<SFtpSite const*>(node->item);
        // A timeout of -1 is written as -1 and is -1 again after reading, whether it is parsed or
        // falls back to the default.
        std::string_view const connect = write.Number(site->connectTimeout);
        std::string_view const data = write.Number(site->dataTimeout);
        ok = write.Item("ftp", { site->site, site->loginName, site->password, site->subDir, connect, data });
    }
    ok = ok && document.ExitChunk() && write.Item("{", { "Delta" });
    for (CNode const* node = m_patchFiles.GetHeadNode(); ok && node; node = node->next) {
        auto const* patch = static_cast<SPatchFile const*>(node->item);
        // The values follow the order of kFields in ReadDelta. The cast writes a negative type as
        // its unsigned equivalent, -1 as 4294967295, which ReadDelta can parse and casts back.
        std::string_view const type = write.Number(static_cast<uint32_t>(patch->type));
        std::string_view const srcCRC = write.Number(patch->srcCRC);
        std::string_view const patchCRC = write.Number(patch->patchCRC);
        std::string_view const patchSize = write.Number(patch->patchSize);
        ok = write.Item(
            "Patch", { type, patch->srcName, srcCRC, patch->srcMD5, patch->patchName, patchCRC, patchSize });
    }
    ok = ok && document.ExitChunk();
    if (!ok) {
        log.Error("CFVModuleHandler::WriteModuleList: failed to write the list");
        KillAll();
        return 0;
    }
    return 1;
}
