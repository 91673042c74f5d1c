#pragma once

#include "groundwork/fontsystem/font.h"

#include <cstdint>
#include <map>
#include <string>

// The fonts of the resource files: one font object per file, size and line
// advance, reachable under every name that loaded it. Main thread only.
class TrueTypeFontCache {
public:
    // A counted reference to a font and the size it was asked for; the last
    // reference deletes the font. Empty: no font, size 8.
    class Entry {
    public:
        Entry() = default;
        Entry(CFont* font, int32_t size);
        Entry(Entry const& other);
        Entry& operator=(Entry const& other);
        ~Entry();

        [[nodiscard]] CFont* GetFont() const { return m_font; }
        [[nodiscard]] int32_t GetSize() const { return m_size; }
        [[nodiscard]] bool IsEmpty() const { return m_font == nullptr; }

    private:
        void Release();

        CFont* m_font { nullptr };
        int32_t m_size { 8 };
    };

    static TrueTypeFontCache& Instance();

    TrueTypeFontCache(TrueTypeFontCache const&) = delete;
    TrueTypeFontCache& operator=(TrueTypeFontCache const&) = delete;

    // The font of the file at that size and line advance under `fontName`,
    // made when the file has none of both yet ("ttf" and "tbf" files only,
    // without regard to case; a size below 1 draws at 8 pixels, a line
    // advance below 1 is the drawn size). Empty on failure, which changes
    // nothing.
    static Entry Load(std::string const& fontName, std::string const& fileName, int32_t size, int32_t lineAdvance = 0);
    // The font stored under the name, or an empty entry.
    static Entry Find(std::string const& fontName);
    // Empties the file table, then the name table.
    static void Clear();

    // Lets the frame loop empty the caches at exit.
    static void JoinFrame();
    static void LeaveFrame();

private:
    TrueTypeFontCache() = default;
    ~TrueTypeFontCache() = default;

    std::multimap<std::string, Entry> m_files;
    std::map<std::string, Entry> m_names;
};
