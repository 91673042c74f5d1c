#pragma once

#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/cachedbitmap.h"
#include "groundwork/render/rectangle.h"
#include "platform/image/image.h"

#include <map>
#include <memory>
#include <string>

// The one place where bitmaps and clips are made and destroyed. Created
// bitmaps and every clip belong to the caller, who hands them back through
// Destroy and DestroyClip; cached bitmaps belong to the manager.
class BitmapManager {
public:
    static BitmapManager& Instance();

    BitmapManager(BitmapManager const&) = delete;
    BitmapManager& operator=(BitmapManager const&) = delete;

    // A zero-filled (transparent black) bitmap; null for a negative size or one
    // whose byte size does not fit in 32 signed bits.
    Bitmap* Create(int width, int height);
    // A bitmap holding a copy of the clip's pixels; null for a null clip.
    Bitmap* Create(BitmapClip const* clip);
    // A deep copy (pixels, not the file name); null for null.
    Bitmap* Create(Bitmap const* bitmap);

    // Decodes the image file of that name (the current language's version of
    // it, from an opened archive or else from disk, unscrambled when marked)
    // into a new bitmap that the caller owns and hands back through Destroy.
    // The format follows the extension of `name`; a file whose content has
    // its own signature decodes as what it is. Null on failure; a missing file
    // is logged only when `reportMissing` is set.
    Bitmap* Load(std::string const& name, bool reportMissing);
    // Pictures claiming more pixels on a side fail before they are decoded;
    // taken within 1..platform::kMaxImageSide.
    void SetImageSideLimit(int pixels);
    // The cached bitmap of that name (compared exactly) with one more
    // reference, loaded on the first call; null on failure.
    Bitmap* LoadShared(std::string const& name);

    // The image format number of a file name: its lower-cased extension in
    // the table of decoders, 0 when unsupported.
    [[nodiscard]] static int GetFormatNumber(std::string const& name);

    // A clip of the bitmap. A rectangle whose x and y lie inside the bitmap
    // keeps them; a width or height of -1, or one reaching past the edge, is
    // cut to the edge. Any other rectangle becomes (0, 0, 0, 0). A clip of a
    // cached bitmap holds one reference of it.
    BitmapClip* CreateClip(Bitmap const* bitmap, render::Rectangle<int> const& rect);
    BitmapClip* CreateClip(Bitmap const* bitmap);
    // A clip of a clip of a cached bitmap: `rect` is relative to the clip,
    // x and y must lie inside it and the extents are cut as above. Null for
    // any other clip or position.
    BitmapClip* CreateClip(BitmapClip const* clip, render::Rectangle<int> const& rect);
    BitmapClip* CreateClip(BitmapClip const* clip);
    // A new clip equal to `clip`: the same rectangle of a cached bitmap, or a
    // fresh composite of the same template (empty until resized). Null for
    // anything else.
    BitmapClip* CloneClip(BitmapClip const& clip);

    // Releases the bitmap (one reference of a cached one) and nulls the
    // pointer; false for null.
    bool Destroy(Bitmap*& bitmap);
    // Deletes the clip, releasing its reference of a cached source, and nulls
    // the pointer; false for null.
    bool DestroyClip(BitmapClip*& clip);

    // Forgets the cache at shutdown, naming each bitmap still in it.
    void Exit();

    virtual ~BitmapManager();

protected:
    BitmapManager() = default;

    // The cached bitmap behind the pointer, or null when it is not cached.
    CachedBitmap* FindCached(Bitmap const* bitmap) const;
    CachedBitmap* LoadFile(std::string const& name, bool reportMissing);
    void Release(CachedBitmap* bitmap);

    std::map<std::string, CachedBitmap*> m_cache;
    int m_imageSideLimit { platform::kDefaultImageSideLimit };
};

// Owners of what the manager made, handing it back when they go.
struct BitmapRelease {
    void operator()(Bitmap* bitmap) const { BitmapManager::Instance().Destroy(bitmap); }
};
struct ClipRelease {
    void operator()(BitmapClip* clip) const { BitmapManager::Instance().DestroyClip(clip); }
};
using ManagedBitmap = std::unique_ptr<Bitmap, BitmapRelease>;
using ManagedClip = std::unique_ptr<BitmapClip, ClipRelease>;
