/*
 * Loads a resource document and answers look-ups in it. Load expands the includes and passes the
 * text to Import, which frees the old state, parses the text, lets the readers collect their
 * chunks through ChunkItems and then removes the chunks that are no longer needed. While parsing,
 * large item tables bypass the document and wait in m_taken, which is filled only for the length
 * of one Import. The getters afterwards combine the cursor's current item with the readers' tables
 * and the process-wide services, so those taking an index depend on where the cursor stands.
 */
#include "groundwork/resource/resdata.h"

#include "groundwork/file/fileutil.h"
#include "groundwork/fontsystem/textcolormanager.h"
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/kcbl/kcbllinebreak.h"
#include "groundwork/kcbl/kcblnumber.h"
#include "groundwork/log/log.h"
#include "groundwork/render/compositebitmapclip.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/resource/colortext.h"
#include "groundwork/resource/includeexpander.h"
#include "groundwork/resource/resourcetext.h"
#include "groundwork/resource/simpleitemline.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/text/stringhelpers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

static ox::log::Log const log("resource.resdata");

namespace {

// Beyond this a chunk's lists grow as they need.
constexpr size_t kMaxReservedItems = size_t { 1 } << 16;

// The name of a chunk is the first value of the item that opens it. An array there is refused
// before values[0] is read as text.
bool IsTakenChunkName(TKCBLKeyword const& item)
{
    if (item.numValues < 1 || item.GetKind(0) == TKCBLKeyword::KindArray)
        return false;
    char const* name = item.values[0];
    return kcbl_number::EqualsNoCase(name, "Defines") || kcbl_number::EqualsNoCase(name, "Values")
        || kcbl_number::EqualsNoCase(name, "Strings");
}

} // namespace

// The pointers refer to this object's own members. Their order is a dependency order: SetUp walks
// it forwards and Free backwards, so a new reader belongs after those whose results it uses.
CResData::CResData()
    : m_readers { &m_archives, &m_defines, &m_strings, &m_values, &m_fonts, &m_bitmaps, &m_animations, &m_defaults,
        &m_colors, &m_cursors }
{
}

CResData::~CResData() { Free(); }

int32_t CResData::Load(char const* fileName)
{
    // A missing file is refused before anything is changed, so the earlier document and file name
    // stay in place.
    if (!fileName || !xFileExists(fileName))
        return log.Error("CResData::Load - Could not find \"%s\".", fileName ? fileName : "");
    // Set before the import, because the name also selects the string list that GetResString
    // searches. It stays even when the load fails later on.
    m_fileName = fileName;
    ResourceText text;
    if (!IncludeExpander().Preprocess(m_fileName, text)) {
        Free();
        return log.Error("CResData::Load - Preprocessing of \"%s\" failed.", fileName);
    }
    // The cast cannot overflow: the expander limits the text to 64 MiB, far below the int32_t
    // maximum.
    if (!Import(text.View().data(), static_cast<int32_t>(text.Size())))
        return log.Error("CResData::Load - Import failed (%s)", fileName);
    return 1;
}

int32_t CResData::Import(char const* text, int32_t length)
{
    Free();
    if (!text || !ImportTakingChunks(text, length)) {
        m_taken.clear();
        return 0;
    }
    // The readers find the taken chunks through ChunkItems, so m_taken must stay filled until
    // SetUp has returned.
    bool const ok = SetUp();
    bool const tookChunks = !m_taken.empty();
    // The entries point at chunks of the document, which the steps below replace or remove, so
    // they are dropped first; tookChunks remembers that there were some.
    m_taken.clear();
    m_chunkItems.Clear();
    if (!ok) {
        // A failed load keeps the whole document, the chunks taken from the
        // text included.
        if (tookChunks)
            CKCBL::Import(text, length);
        return 0;
    }
    RemoveLoadedChunks();
    MainChunk();
    // RemoveLoadedChunks leaves the restart mode at 0 and the cursor wherever its last search
    // ended, so both are set again for the caller.
    RestartMode(1);
    FirstItem();
    return 1;
}

// Parses as CKCBL::Import does, except that the lines of the top-level
// "Defines", "Values" and "Strings" chunks that have the plain item form go
// straight to their readers' lists instead of into the document: those
// chunks are removed once read, and files hold tens of thousands of such
// lines, whose items would be built only to be read once and dropped.
// Everything else (other lines of those chunks too) the document reads.
bool CResData::ImportTakingChunks(char const* text, int32_t length)
{
    size_t const size = length < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(length));
    // Only a negative length can lead here, as strnlen never exceeds its int32_t limit. The
    // offsets below are narrowed to int32_t, so such a text is left to the base class.
    if (size > INT32_MAX)
        return CKCBL::Import(text, length) != 0;
    Init();
    TKCBLChunk* const main = CurrentChunk();
    char const* p = text;
    char const* const end = text + size;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first line.
    if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    try {
        while (p < end) {
            // Looked up afresh for each line, since AddLine may open or close a chunk and a
            // push_back may move the entries that `taken` points into.
            TKCBLChunk* const chunk = CurrentChunk();
            // Items are only ever appended, so a taken chunk being read is
            // the one taken last.
            ResourceItems* const taken
                = !m_taken.empty() && m_taken.back().chunk == chunk ? &m_taken.back().items : nullptr;
            if (taken) {
                // Null means the line is not in the plain form; it then goes through AddLine
                // below, and the resulting item is copied to the same list, which keeps the file
                // order.
                if (char const* next = ReadSimpleItemLine(p, end, *taken)) {
                    p = next;
                    continue;
                }
            }
            // A higher count after AddLine shows that the line added an item to this chunk, even
            // if the current chunk has changed by then.
            int32_t const nodes = chunk->GetNumNodes();
            int32_t const read = AddLine(p, end);
            if (read < 0) {
                // The document holds the lines before the failing one, as
                // after a failed CKCBL::Import; the failure is logged.
                CKCBL::Import(text, static_cast<int32_t>(p - text));
                return false;
            }
            if (chunk->GetNumNodes() > nodes) {
                chunk->Last();
                auto const* item = static_cast<TKCBLKeyword const*>(chunk->Get());
                if (taken)
                    taken->AddItem(*item);
                else if (chunk == main && item->subChunk && IsTakenChunkName(*item)) {
                    // Only chunks directly under the main one get here, so a "Strings" chunk
                    // nested in "Data" stays in the document. A second top-level chunk of the same
                    // name gets an entry of its own.
                    m_taken.push_back({ item->subChunk, {} });
                    // Sized from the text left (plain lines take some 24
                    // bytes or more), so that the lists of a large chunk are
                    // not copied over and over as they grow.
                    size_t const items = std::min(static_cast<size_t>(end - p) / 24, kMaxReservedItems);
                    m_taken.back().items.Reserve(items, 2 * items);
                }
            }
            char const* next = kcbl_text::SkipLineBreak(p + read, end);
            // Neither the line nor a line break moved the position, so another round would loop
            // forever.
            if (next == p)
                break;
            p = next;
        }
    } catch (std::bad_alloc const&) {
        // The document's own import reports it.
        m_taken.clear();
        // With m_taken empty, ChunkItems reads every chunk from the document, so set-up can still
        // go on if this import succeeds.
        return CKCBL::Import(text, length) != 0;
    }
    MainChunk();
    FirstItem();
    return true;
}

// A taken chunk returns its complete list wherever the cursor stands. Any other chunk is copied
// into m_chunkItems, which the next such call overwrites.
ResourceItems const& CResData::ChunkItems()
{
    for (auto const& taken : m_taken)
        if (taken.chunk == CurrentChunk())
            return taken.items;
    m_chunkItems.Clear();
    m_chunkItems.AddChunk(*this);
    return m_chunkItems;
}

bool CResData::SetUp()
{
    try {
        for (auto* reader : m_readers) {
            // A reader may leave the cursor inside its own chunk, so each one starts again from
            // the main chunk.
            MainChunk();
            if (!reader->Read(*this))
                return false;
        }
    } catch (std::bad_alloc const&) {
        return log.Error("CResData::Import: Out of memory (%s)", m_fileName.c_str());
    }
    return true;
}

void CResData::RemoveLoadedChunks()
{
    for (char const* name : { "Defines", "Strings", "Values", "Bitmaps", "Animations" }) {
        MainChunk();
        RestartMode(0);
        FirstItem();
        // Repeats until nothing is found, because a file and its includes may each bring a chunk
        // of the same name.
        while (FindItem("{", name))
            KillItem();
    }
}

// Runs from the destructor too, while all the readers are still alive.
int32_t CResData::Free()
{
    CKCBL::Free();
    // Backwards, so that what a later reader handed on (the window
    // manager's default bitmaps) is taken back before its clips go.
    for (auto reader = m_readers.rbegin(); reader != m_readers.rend(); ++reader)
        (*reader)->Free();
    return 1;
}

int32_t CResData::EnterDataChunk() { return EnterChunk("Data", true); }

int32_t CResData::ExitDataChunk() { return ExitChunk(); }

int32_t CResData::GetResId(char const* name, int32_t* id) const
{
    if (!name || !id)
        return 0;
    return m_defines.GetId(name, *id) ? 1 : 0;
}

std::string CResData::GetResName(int32_t id) const { return m_defines.GetName(id); }

int32_t CResData::GetResValue(int32_t id) const
{
    int32_t value = 0;
    if (!m_values.Get(id, value)) {
        log.Error("No value associated with this is id(%d)", id);
        return 0;
    }
    return value;
}

std::string CResData::GetResString(char const* key, char const* defaultText) const
{
    // A null key is replaced because a std::string cannot be built from a null pointer. A key
    // whose text is empty is treated like a missing one and yields the default.
    std::string text = ResourceStrings::StringListManager::GetSharedInstance().GetString(key ? key : "", m_fileName);
    if (text.empty() && defaultText)
        text = defaultText;
    return text;
}

std::string CResData::GetSecondResString(char const* key, char const* defaultText) const
{
    std::string text
        = ResourceStrings::StringListManager::GetSharedInstance().GetSecondString(key ? key : "", m_fileName);
    if (text.empty() && defaultText)
        text = defaultText;
    return text;
}

std::string CResData::GetResString(int32_t id) const { return GetResString(id, nullptr); }

std::string CResData::GetResString(int32_t id, char const* defaultText) const
{
    // Two steps: the id gives the key through this file's table, then the key gives the text
    // through the shared string lists.
    std::string const key = m_strings.GetKey(id);
    if (key.empty())
        return defaultText ? defaultText : "";
    return GetResString(key.c_str(), defaultText);
}

std::string CResData::GetSecondResString(int32_t id) const
{
    std::string const key = m_strings.GetKey(id);
    return key.empty() ? std::string() : GetSecondResString(key.c_str());
}

int32_t CResData::GetResFlags(int32_t index, int32_t* flags) const
{
    if (!flags)
        return 0;
    *flags = 0;
    char const* text = GetString(index);
    return text && ReadGuiFlags(text, GuiFlagTable(), *flags) ? 1 : 0;
}

int32_t CResData::GetHotkey(int32_t index, SpecialKey* key) const
{
    if (!key)
        return 0;
    *key = XKEY_NONE;
    // Read into a local first, so that a failed read leaves XKEY_NONE in the caller's key.
    int32_t value = 0;
    char const* text = GetString(index);
    if (!text || !ReadGuiFlags(text, GuiKeyTable(), value))
        return 0;
    *key = static_cast<SpecialKey>(value);
    return 1;
}

BitmapClip const* CResData::GetBm(char const* name, int32_t* a, int32_t* b)
{
    if (!name)
        return nullptr;
    std::string const lower = MakeLowerCase(name);
    TemplateManager::Template templ;
    // Every call adds another clip that is held until Free, so callers should look a template up
    // once and keep the pointer.
    if (TemplateManager::Instance().GetTemplate(lower, templ))
        return m_bitmaps.Hold(std::make_unique<CompositeBitmapClip>(templ));
    TBitmapRes const* record = m_bitmaps.Find(lower);
    if (!record) {
        log.Error("Unable to find the \"%s\" bitmap in the res file", name);
        return nullptr;
    }
    if (a)
        *a = record->a;
    if (b)
        *b = record->b;
    return record->clip.get();
}

// A missing value arrives in GetBm as a null name and gives null without a log line.
BitmapClip const* CResData::GetBitmap(int32_t index, int32_t* a, int32_t* b) { return GetBm(GetString(index), a, b); }

CFont* CResData::GetFont(int32_t index) const
{
    char const* name = GetString(index);
    return name ? GetFont(name) : nullptr;
}

CFont* CResData::GetFont(char const* name)
{
    if (!name)
        return nullptr;
    CFont* font = TrueTypeFontCache::Find(name).GetFont();
    if (!font)
        log.Error("The \"%s\" font hasn't been preloaded in the res file", name);
    return font;
}

TCntrlAnim* CResData::GetAnim(int32_t index) const
{
    char const* name = GetString(index);
    TCntrlAnim* animation = m_animations.Find(name);
    if (!animation)
        log.Error("Unable to find the \"%s\" anim in the res file", name ? name : "");
    return animation;
}

int32_t CResData::GetColor(int32_t index, TRGBA* colour) const
{
    char const* text = GetString(index);
    if (!text || !colour)
        return 0;
    // Registered names come first, so a text colour registered as "red" overrides the built-in red
    // of ParseColorText.
    if (TextColorManager::Instance().GetColor(text, *colour))
        return 1;
    return ParseColorText(text, *colour) ? 1 : 0;
}
