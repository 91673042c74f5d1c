#include "groundwork/render/bitmapmanager.h"

#include "groundwork/log/log.h"
#include "groundwork/render/render.h"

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
    Bitmap* bitmap = Create(std::max(clip->GetWidth(), 0), std::max(clip->GetHeight(), 0));
    if (bitmap)
        Render::Instance().Copy(clip, bitmap, 0, 0);
    return bitmap;
}

Bitmap* BitmapManager::Create(Bitmap const* bitmap)
{
    return bitmap ? new Bitmap(bitmap) : nullptr;
}

BitmapClip* BitmapManager::CreateClip(Bitmap const* bitmap, render::Rectangle<int> const& rect)
{
    if (!bitmap)
        return nullptr;
    int const width = bitmap->GetWidth();
    int const height = bitmap->GetHeight();
    render::Rectangle<int> area;
    if (rect.x >= 0 && rect.x < width && rect.y >= 0 && rect.y < height) {
        area = rect;
        if (rect.width == -1 || rect.width > width - rect.x)
            area.width = width - rect.x;
        if (rect.height == -1 || rect.height > height - rect.y)
            area.height = height - rect.y;
    }
    auto* clip = new BitmapClip(bitmap, area);
    if (CachedBitmap* cached = FindCached(bitmap))
        ++cached->m_references;
    return clip;
}

BitmapClip* BitmapManager::CreateClip(Bitmap const* bitmap)
{
    return bitmap ? CreateClip(bitmap, { 0, 0, bitmap->GetWidth(), bitmap->GetHeight() }) : nullptr;
}

CachedBitmap* BitmapManager::FindCached(Bitmap const* bitmap) const
{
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
    if (CachedBitmap* cached = FindCached(clip->GetSource()))
        Release(cached);
    delete clip;
    clip = nullptr;
    return true;
}

void BitmapManager::Exit()
{
    for (auto const& [name, cached] : m_cache)
        log.Warning("BitmapManager::Exit - Not unloaded: %s", cached->GetFilename().c_str());
    m_cache.clear();
}
