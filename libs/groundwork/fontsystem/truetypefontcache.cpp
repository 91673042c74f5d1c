/*
 * Hands out shared fonts built from font files. Load searches the file table for a font of the
 * same requested size and line advance, builds one when there is none, and stores it under the
 * name that Find looks up. The tables and the callers hold counted entries, so a font may outlive
 * Clear while an entry elsewhere still refers to it.
 */
#include "groundwork/fontsystem/truetypefontcache.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/textoverlay.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/text/stringhelpers.h"

TrueTypeFontCache::Entry::Entry(CFont* font, int32_t size)
    : m_font(font)
    , m_size(size)
{
    if (m_font)
        m_font->_Increment();
}

TrueTypeFontCache::Entry::Entry(Entry const& other)
    : Entry(other.m_font, other.m_size)
{
}

TrueTypeFontCache::Entry& TrueTypeFontCache::Entry::operator=(Entry const& other)
{
    if (this != &other) {
        // The new reference is taken before the old one goes, so the count of a font that both
        // entries hold does not dip in between.
        if (other.m_font)
            other.m_font->_Increment();
        Release();
        m_font = other.m_font;
        m_size = other.m_size;
    }
    return *this;
}

TrueTypeFontCache::Entry::~Entry()
{
    Release();
}

void TrueTypeFontCache::Entry::Release()
{
    if (m_font && m_font->_Decrement() == 0)
        delete m_font;
    m_font = nullptr;
}

TrueTypeFontCache& TrueTypeFontCache::Instance()
{
    static TrueTypeFontCache cache;
    return cache;
}

TrueTypeFontCache::Entry TrueTypeFontCache::Load(
    std::string const& fontName, std::string const& fileName, int32_t size, int32_t lineAdvance)
{
    TrueTypeFontCache& cache = Instance();
    int32_t const drawnSize = size < 1 ? 8 : size;
    int32_t const advance = lineAdvance < 1 ? drawnSize : lineAdvance;
    // While a dialog shows, the search is passed over: a successful load then adds a further
    // record for the file and moves the name to it.
    auto const isDialogShow = GetTextOverlayHooks().isDialogShow;
    if (!(isDialogShow && isDialogShow())) {
        auto const [first, last] = cache.m_files.equal_range(fileName);
        for (auto it = first; it != last; ++it) {
            // Sizes compare as requested, not as drawn: a font loaded with size 0 is drawn at 8,
            // yet a later request for 8 does not match it and builds another.
            if (it->second.GetSize() == size && it->second.GetFont()->GetLineAdvance() == advance) {
                cache.m_names[fontName] = it->second;
                return it->second;
            }
        }
    }
    size_t const point = fileName.rfind('.');
    std::string const extension = point == std::string::npos ? std::string() : fileName.substr(point + 1);
    if (!StrICmp(extension, "ttf") && !StrICmp(extension, "tbf"))
        return {};
    auto* font = new TrueTypeFont(drawnSize, advance);
    // The entry owns the font from here on, so the return after a failed Load releases it too.
    Entry entry(font, size);
    if (!font->Load(fileName.c_str(), 0))
        return {};
    cache.m_files.emplace(fileName, entry);
    cache.m_names[fontName] = entry;
    return entry;
}

TrueTypeFontCache::Entry TrueTypeFontCache::Find(std::string const& fontName)
{
    TrueTypeFontCache& cache = Instance();
    auto const found = cache.m_names.find(fontName);
    return found == cache.m_names.end() ? Entry() : found->second;
}

void TrueTypeFontCache::Clear()
{
    TrueTypeFontCache& cache = Instance();
    cache.m_files.clear();
    cache.m_names.clear();
}

void TrueTypeFontCache::JoinFrame()
{
    FrameHookTable().clearFontCaches = &TrueTypeFontCache::Clear;
}

void TrueTypeFontCache::LeaveFrame()
{
    FrameHookTable().clearFontCaches = nullptr;
}
