/*
 * Loads bitmaps and cuts named clips out of them. Read sends each item to ReadSingle, ReadGroup or
 * the template reader, by its type and first value. The first two get their bitmap from LoadFile,
 * which keeps it in m_loaded, then cut a clip and store it through Register. Hold takes in
 * composite clips built elsewhere, so that they live as long as the rest.
 */
#include "groundwork/resource/resourcebitmaps.h"

#include "groundwork/log/log.h"
#include "groundwork/render/compositebitmapclip.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/resource/resourcetemplate.h"
#include "groundwork/text/stringhelpers.h"

#include <array>
#include <cstring>

static ox::log::Log const log("resource.bitmaps");

namespace {

// Values first .. first + 3 as x, y, width and height; false unless all are
// 32-bit numbers.
bool ReadRectangle(CResData const& resources, int32_t first, render::Rectangle<int>& rect)
{
    std::array<int32_t, 4> values {};
    for (int32_t i = 0; i < 4; ++i)
        if (!resources.GetLong(first + i, &values[size_t(i)]))
            return false;
    // Written only once all four values are read, so a failure leaves the caller's rectangle as it
    // was.
    rect = { values[0], values[1], values[2], values[3] };
    return true;
}

} // namespace

// Defined here because destroying m_composites needs the complete CompositeBitmapClip, which the
// header only declares.
ResourceBitmaps::ResourceBitmaps() = default;

// Left to themselves the members would go in reverse order of declaration, m_loaded before
// m_records, and so bitmaps before the clips cut from them. Free empties them in the right order
// first.
ResourceBitmaps::~ResourceBitmaps() { Free(); }

bool ResourceBitmaps::Read(CResData& resources)
{
    if (!resources.EnterChunk("Bitmaps", false))
        return true;
    bool ok = true;
    for (bool more = resources.ItemExists() != 0; more && ok; more = resources.NextItem(0) != 0) {
        if (resources.IsComment())
            continue;
        // Type 2 is the braced form. Its first value then decides: "template" in any case means a
        // template, anything else is the file of a group.
        if (resources.ItemType() != 2) {
            ok = ReadSingle(resources);
        } else if (char const* name = resources.GetString(0); name && StrICmp(name, "template")) {
            if (!ReadResourceTemplate(resources))
                ok = log.Error("CResData::LoadBitmaps: Failed to load template.");
        } else {
            ok = ReadGroup(resources);
        }
    }
    resources.MainChunk();
    return ok;
}

bool ResourceBitmaps::ReadSingle(CResData& resources)
{
    char const* name = resources.GetKeyword();
    if (!name)
        return log.Error("defName is invalid");
    if (std::strlen(name) > kMaxNameLength)
        return log.Error("Bitmap define name to big : \"%s\"", name);
    char const* file = resources.GetString(0);
    if (!file)
        return log.Error("fname is invalid");
    if (std::strlen(file) > kMaxFileNameLength)
        return log.Error("Bitmap filename to big : \"%s\"", file);
    render::Rectangle<int> rect;
    // Value 0 is the file here, so the rectangle is values 1 to 4; inside a group it starts at
    // value 0.
    if (!ReadRectangle(resources, 1, rect))
        return log.Error("Failed to read in the x,y,w,h data fields for bitmap \"%s\"", name);
    Bitmap const* bitmap = LoadFile(file);
    if (!bitmap)
        return false;
    ManagedClip clip(BitmapManager::Instance().CreateClip(bitmap, rect));
    if (!clip)
        return false;
    // A single bitmap named twice fails quietly; the load's own line names the file.
    return Register({ MakeLowerCase(name), file, std::move(clip), 0, 0 });
}

bool ResourceBitmaps::ReadGroup(CResData& resources)
{
    char const* group = resources.GetString(0);
    if (!group)
        return log.Error("fname is invalid");
    // The record keeps the file's name as the single form does, so the
    // same limit holds.
    if (std::strlen(group) > kMaxFileNameLength)
        return log.Error("Bitmap filename to big : \"%s\"", group);
    // Copied because each record and the duplicate message need the name after the cursor has
    // moved into the group.
    std::string const file(group);
    Bitmap const* bitmap = LoadFile(file);
    if (!bitmap)
        return log.Error("Couldn't load bitmap");
    // A group with no chunk to enter counts as success, and its bitmap stays held.
    if (!resources.EnterChunk())
        return true;
    bool ok = true;
    for (bool more = resources.ItemExists() != 0; more && ok; more = resources.NextItem(0) != 0) {
        if (resources.IsComment())
            continue;
        char const* name = resources.GetKeyword();
        render::Rectangle<int> rect;
        if (!name) {
            ok = log.Error("defName is invalid");
        } else if (std::strlen(name) > kMaxNameLength) {
            ok = log.Error("Bitmap define name to big : \"%s\"", name);
        } else if (resources.ItemType() == 2 || !ReadRectangle(resources, 0, rect)) {
            ok = log.Error("Failed to read in the x,y,w,h data fields for bitmap");
        } else {
            ManagedClip clip(BitmapManager::Instance().CreateClip(bitmap, rect));
            // Register is given copies of this and of the file name, so both can still be printed
            // when it refuses the record.
            std::string lowerName = MakeLowerCase(name);
            if (!clip)
                ok = false;
            else if (!Register({ lowerName, file, std::move(clip), rect.x, rect.y }))
                ok = log.Error("CResData::Copybitmap: Duplicate copy of defname(%s) in file(%s).", lowerName.c_str(),
                    file.c_str());
        }
    }
    // Steps out one level only, since Read is still walking the outer chunk and goes on with its
    // next item.
    resources.ExitChunk();
    return ok;
}

Bitmap const* ResourceBitmaps::LoadFile(std::string const& fileName)
{
    ManagedBitmap bitmap(BitmapManager::Instance().LoadShared(fileName));
    if (!bitmap)
        return nullptr;
    // The pointer returned is to the bitmap, not to the vector's element, so it stays valid when
    // m_loaded grows.
    m_loaded.push_back(std::move(bitmap));
    return m_loaded.back().get();
}

bool ResourceBitmaps::Register(TBitmapRes record)
{
    // The key is copied first because the record is moved from in the same call. An existing entry
    // is left untouched, and the refused record releases its clip when the parameter is destroyed.
    std::string key = record.name;
    return m_records.emplace(std::move(key), std::move(record)).second;
}

TBitmapRes const* ResourceBitmaps::Find(std::string const& lowerName) const
{
    auto const found = m_records.find(lowerName);
    return found == m_records.end() ? nullptr : &found->second;
}

BitmapClip const* ResourceBitmaps::Hold(std::unique_ptr<CompositeBitmapClip> clip)
{
    m_composites.push_back(std::move(clip));
    return m_composites.back().get();
}

void ResourceBitmaps::Free()
{
    // Clips before the bitmaps they show.
    m_composites.clear();
    m_records.clear();
    m_loaded.clear();
}
