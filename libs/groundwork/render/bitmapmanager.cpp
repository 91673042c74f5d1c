/*
 * Loads image files into bitmaps and decides how long shared bitmaps live. LoadFile takes the
 * bytes from the archive or else from the disk, drops the scramble marker, decodes them and hands
 * the pixels to a new CachedBitmap. LoadShared enters such a bitmap in m_cache with a reference
 * count: each shared load and each clip on it adds one, Destroy and DestroyClip give one back, and
 * the last one back deletes it. A bitmap outside the cache is deleted by Destroy at once, so clips
 * on it must not be read afterwards.
 */
#include "groundwork/render/bitmapmanager.h"

#include "groundwork/file/file.h"
#include "groundwork/file/scramble.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/render/compositebitmapclip.h"
#include "groundwork/render/render.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/text/stringhelpers.h"
#include "groundwork/vfs/virtualfilemanager.h"
#include "platform/image/image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

static ox::log::Log const log("render.bitmapmanager");

BitmapManager& BitmapManager::Instance()
{
    static BitmapManager manager;
    return manager;
}

BitmapManager::~BitmapManager()
{
    m_cache.clear();
}

Bitmap* BitmapManager::Create(int width, int height)
{
    // Checked here because the constructor cannot report a refused size; it would just leave an
    // empty bitmap.
    if (!IsBitmapSizeValid(width, height)) {
        log.Error("BitmapManager::Create: Invalid size: %d x %d", width, height);
        return nullptr;
    }
    return new Bitmap(width, height);
}

Bitmap* BitmapManager::Create(BitmapClip const* clip)
{
    if (!clip)
        return nullptr;
    // A negative clip extent counts as 0, which gives an empty bitmap and not an error.
    Bitmap* bitmap = Create(std::max(clip->GetWidth(), 0), std::max(clip->GetHeight(), 0));
    if (bitmap)
        Render::Instance().Copy(clip, bitmap, 0, 0);
    return bitmap;
}

Bitmap* BitmapManager::Create(Bitmap const* bitmap)
{
    // The copy is not entered in the cache, even when its original is there, so Destroy deletes it
    // directly.
    return bitmap ? new Bitmap(bitmap) : nullptr;
}

namespace {

// A whole file's bytes, in whichever block its reader handed out.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t length { 0 };
};

// Cuts (x, y, -1 or w, -1 or h) inside a width x height area: the extents are
// cut to the edges. False when x or y lies outside.
bool CutToArea(render::Rectangle<int> const& rect, int width, int height, render::Rectangle<int>& area)
{
    // In an area of 100 x 50, the rectangle (90, 10, 20, -1) becomes (90, 10, 10, 40). A corner at
    // x = 100 is already outside, so an area of zero size has no valid corner at all.
    if (rect.x < 0 || rect.x >= width || rect.y < 0 || rect.y >= height)
        return false;
    area = rect;
    if (rect.width == -1 || rect.width > width - rect.x)
        area.width = width - rect.x;
    if (rect.height == -1 || rect.height > height - rect.y)
        area.height = height - rect.y;
    return true;
}

} // namespace

int BitmapManager::GetFormatNumber(std::string const& name)
{
    size_t const point = name.rfind('.');
    // Only the part after the last point counts: "a.b.PNG" gives "png". A name without a point
    // gives an empty extension, which matches no entry and ends in 0.
    std::string const extension = point == std::string::npos ? std::string() : MakeLowerCase(name.c_str() + point + 1);
    static struct {
        char const* extension;
        int format;
    } const table[] = {
        { "bmp", 1 }, { "gif", 2 }, { "jpg", 3 }, { "jpeg", 3 }, { "png", 4 }, { "ico", 5 }, { "tif", 6 },
        { "tiff", 6 }, { "tga", 7 }, { "pcx", 8 }, { "wbmp", 9 }, { "wmf", 10 }, { "emf", 10 }, { "jp2", 11 },
        { "j2k", 11 }, { "jpc", 12 }, { "j2c", 12 }, { "pgx", 13 }, { "pnm", 14 }, { "pgm", 14 }, { "ppm", 14 },
        { "ras", 15 },
    };
    for (auto const& entry : table)
        if (extension == entry.extension)
            return entry.format;
    return 0;
}

CachedBitmap* BitmapManager::LoadFile(std::string const& name, bool reportMissing)
{
    // The mapped name only finds the bytes; the format, the messages and the stored file name use
    // the name as requested.
    std::string const mapped = LanguageHandler::Instance().GetLanguageFilename(name);
    FileBytes file;
    uint8_t* archived = nullptr;
    int32_t archivedLength = 0;
    if (VirtualFileManager::Instance().GetFile(mapped, archived, archivedLength, false)) {
        // Ownership of the archive's block passes to file here, so every return below frees it.
        file.data.reset(archived);
        // A negative length would turn into a huge size_t; it counts as 0.
        file.length = size_t(std::max(archivedLength, 0));
        // The archive unscrambled the entry in place but left its marker.
        if (file.length >= XCRYPT_MARKER_LENGTH
            && std::memcmp(file.data.get() + file.length - XCRYPT_MARKER_LENGTH, "XICRYPTEDFILE", XCRYPT_MARKER_LENGTH) == 0)
            file.length -= XCRYPT_MARKER_LENGTH;
    } else {
        CFile disk;
        if (!disk.Open(mapped.c_str(), XFILE_READ)) {
            if (reportMissing)
                log.Error("Failed to load bitmap(%s): File not found.", name.c_str());
            return nullptr;
        }
        uint32_t size = 0;
        disk.GetSize(&size);
        if (size > uint32_t(std::numeric_limits<int32_t>::max())) {
            log.Error("Failed read bitmap file data(%s).", name.c_str());
            return nullptr;
        }
        file.data.reset(new uint8_t[size_t(size) + 1]);
        file.length = size;
        if (!disk.Read(file.data.get(), size)) {
            log.Error("Failed read bitmap file data(%s).", name.c_str());
            return nullptr;
        }
        disk.Close();
        if (xIsCrypt(file.data.get(), size)) {
            xDecrypt(file.data.get(), size);
            // The marker at the end is not image data, so the decoder must not see it.
            file.length -= XCRYPT_MARKER_LENGTH;
        }
    }

    int const format = GetFormatNumber(name);
    if (format == 0) {
        log.Error("Unsupported bitmap format of file(%s).", name.c_str());
        return nullptr;
    }
    platform::DecodedImage image;
    std::string reason;
    platform::ImageStatus const status = image.Decode(file.data.get(), file.length, format, reason, m_imageSideLimit);
    // Read before the status is checked because the message for a too large image reports it, and
    // kept as a copy because the image is reset before the bitmap is made.
    platform::ImageSize const size = image.GetSize();
    if (status != platform::ImageStatus::Ok) {
        if (status == platform::ImageStatus::TooLarge)
            log.Error("BitmapManager::Load: Image too large: %s (%d x %d, at most %d on a side)", name.c_str(),
                size.width, size.height, m_imageSideLimit);
        else if (status == platform::ImageStatus::Unsupported)
            log.Error("Unsupported bitmap format of file(%s).", name.c_str());
        else
            log.Error("BitmapManager::Load: Unable to decode %s: %s", name.c_str(), reason.c_str());
        return nullptr;
    }
    // The file's bytes go before the pixels come: less memory held at once.
    size_t const fileLength = file.length;
    file.data.reset();
    std::unique_ptr<Rgba[]> pixels(new Rgba[size_t(size.width) * size_t(size.height)]);
    if (!image.CopyPixels(pixels.get(), reason)) {
        log.Error("BitmapManager::Load: Unable to decode %s: %s", name.c_str(), reason.c_str());
        return nullptr;
    }
    image.Reset();
    // From here on the bitmap owns the pixels; until the release, a failed copy frees them through
    // the unique_ptr.
    auto* bitmap = new CachedBitmap(size.width, size.height, pixels.release());
    bitmap->SetFilename(name);
    log.Info("Bitmap successfully loaded. Filename(%s), Size(%d), Width(%d), Height(%d)", name.c_str(),
        int(fileLength), size.width, size.height);
    return bitmap;
}

// A limit of 0 or less becomes 1. The new limit applies to later decodes; bitmaps already loaded
// stay as they are.
void BitmapManager::SetImageSideLimit(int pixels) { m_imageSideLimit = std::clamp(pixels, 1, platform::kMaxImageSide); }

// The bitmap does not enter the cache: each call reads and decodes the file again, and the caller
// ends it with Destroy.
Bitmap* BitmapManager::Load(std::string const& name, bool reportMissing)
{
    return LoadFile(name, reportMissing);
}

Bitmap* BitmapManager::LoadShared(std::string const& name)
{
    // The key is the requested name, before the language mapping. While an entry lives, the same
    // name returns the same bitmap, even if the mapping has since changed.
    if (auto found = m_cache.find(name); found != m_cache.end()) {
        ++found->second->m_references;
        return found->second;
    }
    CachedBitmap* bitmap = LoadFile(name, true);
    // A failed load is never entered, so the cache holds no null pointers; deleting a null bitmap
    // does nothing.
    if (!bitmap || !m_cache.emplace(name, bitmap).second) {
        delete bitmap;
        log.Error("Failed to insert bitmap in cache(%s).", name.c_str());
        return nullptr;
    }
    // This one belongs to the caller. Loading a name twice and making one clip brings the count to
    // 3, and it takes three releases to delete the bitmap.
    bitmap->m_references = 1;
    return bitmap;
}

BitmapClip* BitmapManager::CreateClip(Bitmap const* bitmap, render::Rectangle<int> const& rect)
{
    if (!bitmap)
        return nullptr;
    render::Rectangle<int> area;
    // A corner outside the bitmap still yields a clip, of size 0 x 0; the overload that cuts a
    // clip returns null instead.
    if (!CutToArea(rect, bitmap->GetWidth(), bitmap->GetHeight(), area))
        area = {};
    auto* clip = new BitmapClip(bitmap, area);
    // The clip's own reference keeps a shared bitmap alive after its loader has called Destroy.
    if (CachedBitmap* cached = FindCached(bitmap))
        ++cached->m_references;
    return clip;
}

BitmapClip* BitmapManager::CreateClip(Bitmap const* bitmap)
{
    return bitmap ? CreateClip(bitmap, { 0, 0, bitmap->GetWidth(), bitmap->GetHeight() }) : nullptr;
}

BitmapClip* BitmapManager::CreateClip(BitmapClip const* clip, render::Rectangle<int> const& rect)
{
    if (!clip)
        return nullptr;
    // Works on cached sources only: a clip of a bitmap outside the cache gives null.
    CachedBitmap* cached = FindCached(clip->GetSource());
    render::Rectangle<int> area;
    if (!cached || !CutToArea(rect, clip->GetWidth(), clip->GetHeight(), area))
        return nullptr;
    // The rectangle was relative to the clip and becomes relative to the bitmap: (5, 5) in a clip
    // at (10, 20) is (15, 25) in the source.
    area.x += clip->GetX();
    area.y += clip->GetY();
    auto* result = new BitmapClip(cached, area);
    ++cached->m_references;
    return result;
}

BitmapClip* BitmapManager::CreateClip(BitmapClip const* clip)
{
    return clip ? CreateClip(clip, { 0, 0, clip->GetWidth(), clip->GetHeight() }) : nullptr;
}

BitmapClip* BitmapManager::CloneClip(BitmapClip const& clip)
{
    // The rectangle is taken over as it is, so an empty clip can be cloned here, while CreateClip
    // returns null for it.
    if (CachedBitmap* cached = FindCached(clip.GetSource())) {
        auto* result = new BitmapClip(cached, clip.GetRect());
        ++cached->m_references;
        return result;
    }
    // A composite clip is built anew from its template, looked up by name; if the template is not
    // found, the result is null.
    if (auto const* composite = dynamic_cast<CompositeBitmapClip const*>(&clip)) {
        TemplateManager::Template templ;
        if (TemplateManager::Instance().GetTemplate(composite->GetName(), templ))
            return new CompositeBitmapClip(templ);
    }
    return nullptr;
}

CachedBitmap* BitmapManager::FindCached(Bitmap const* bitmap) const
{
    // Compares addresses and never reads through the argument, so null or a bitmap outside the
    // cache simply gives null. The search is linear in the number of cached bitmaps.
    for (auto const& [name, cached] : m_cache)
        if (cached == bitmap)
            return cached;
    return nullptr;
}

void BitmapManager::Release(CachedBitmap* bitmap)
{
    if (--bitmap->m_references != 0)
        return;
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->second == bitmap) {
            // The entry goes before the bitmap is deleted, so FindCached cannot return a dead
            // pointer. The loop must end here because erasing invalidates the iterator.
            m_cache.erase(it);
            break;
        }
    }
    delete bitmap;
}

bool BitmapManager::Destroy(Bitmap*& bitmap)
{
    if (!bitmap)
        return false;
    // For a shared bitmap this gives back one reference only, and it may live on for other
    // holders; the caller's pointer becomes null either way.
    if (CachedBitmap* cached = FindCached(bitmap))
        Release(cached);
    else
        delete bitmap;
    bitmap = nullptr;
    return true;
}

bool BitmapManager::DestroyClip(BitmapClip*& clip)
{
    if (!clip)
        return false;
    // The source has to be looked up while the clip still exists, so this comes before the delete.
    if (CachedBitmap* cached = FindCached(clip->GetSource()))
        Release(cached);
    delete clip;
    clip = nullptr;
    return true;
}

void BitmapManager::Exit()
{
    // Entries leave the cache with their last reference, so each one still here has a holder that
    // did not give it back.
    for (auto const& [name, cached] : m_cache)
        log.Warning("BitmapManager::Exit - Not unloaded: %s", cached->GetFilename().c_str());
    m_cache.clear();
}
