/*
 * Keeps cursors by name in one map and fills it from two sources: the system cursors, added on
 * first use, and the cursor items of resource files. The loaders read an item's chunk, clone its
 * images and pass the finished cursor to AddCursorResource, which decides whether the name is
 * free. Each map entry owns its cursor and the cloned clips it draws, and FreeCursorResource is
 * the one place that releases them.
 */
#include "groundwork/gui/cursormanager.h"

#include "groundwork/gui/animatedcursor.h"
#include "groundwork/gui/imagecursor.h"
#include "groundwork/gui/windowscursor.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/xstring.h"

CursorManager& CursorManager::Instance()
{
    static CursorManager manager;
    return manager;
}

void CursorManager::AddStandardCursors()
{
    // The flag is set before the first insertion because AddCursorResource tests it and would
    // otherwise call back here without end.
    m_standardPresent = true;
    struct Standard {
        char const* name;
        platform::SystemCursor kind;
    };
    for (Standard const standard : { Standard { "arrow", platform::SystemCursor::Arrow },
             Standard { "wait", platform::SystemCursor::Wait }, Standard { "ibeam", platform::SystemCursor::IBeam },
             Standard { "sizeall", platform::SystemCursor::SizeAll },
             Standard { "hand", platform::SystemCursor::Hand } }) {
        CursorResource resource { std::make_unique<WindowsCursor>(standard.kind) };
        AddCursorResource(standard.name, resource);
    }
}

Cursor* CursorManager::GetCursor(std::string const& name)
{
    if (!m_standardPresent)
        AddStandardCursors();
    auto const found = m_cursors.find(name);
    return found == m_cursors.end() ? nullptr : found->second.cursor.get();
}

void CursorManager::DestroyCursors()
{
    // The clips are plain pointers that clearing the map would not release, so each entry is freed
    // first.
    for (auto& [name, resource] : m_cursors)
        FreeCursorResource(resource);
    m_cursors.clear();
    m_standardPresent = false;
}

bool CursorManager::AddCursorResource(std::string const& name, CursorResource& resource)
{
    // The standard names are entered before any other, so a resource file that defines "arrow" is
    // refused and the system cursor keeps the name.
    if (!m_standardPresent)
        AddStandardCursors();
    if (m_cursors.count(name) != 0) {
        // The resource is used up on both paths, freed here or moved into the map below, so the
        // caller must not touch it or its clips afterwards.
        FreeCursorResource(resource);
        return false;
    }
    m_cursors.emplace(name, std::move(resource));
    return true;
}

void CursorManager::FreeCursorResource(CursorResource& resource)
{
    // The cursor goes before its clips, so it never exists with released images.
    resource.cursor.reset();
    for (BitmapClip*& clip : resource.clips)
        BitmapManager::Instance().DestroyClip(clip);
    resource.clips.clear();
}

bool CursorManager::LoadCursors(CResData& resources)
{
    for (bool more = resources.FirstItem() != 0; more; more = resources.NextItem(0) != 0) {
        if (resources.ItemType() != 2 || resources.IsComment())
            continue;
        char const* kind = resources.GetString(0);
        char const* name = resources.GetString(1);
        if (!kind || !name)
            continue;
        // Each reader enters the item's chunk and leaves it, so the walk goes on from the item.
        if (xStricmp(kind, "imagecursor") == 0)
            LoadImageCursor(resources, name);
        else if (xStricmp(kind, "animatedcursor") == 0)
            LoadAnimatedCursor(resources, name);
    }
    return true;
}

bool CursorManager::LoadImageCursor(CResData& resources, std::string const& name)
{
    if (!resources.EnterChunk())
        return false;
    BitmapClip const* image = nullptr;
    int32_t hot[2] {};
    int alwaysRedraw = 0;
    // Going back to the first item before each search lets the keywords stand in any order.
    resources.FirstItem();
    if (resources.FindItem("Image"))
        image = resources.GetBitmap(0);
    resources.FirstItem();
    if (resources.FindItem("HotSpot"))
        resources.GetItem(nullptr, KLONG, &hot[0], KLONG, &hot[1], KEND);
    resources.FirstItem();
    if (resources.FindItem("AlwaysRedraw") && !resources.GetBool(0, &alwaysRedraw))
        alwaysRedraw = 0;
    // The chunk is left before any test that can fail, so that each path out of here keeps the
    // caller's walk in place.
    resources.ExitChunk();
    if (!image)
        return false;
    BitmapClip* clone = BitmapManager::Instance().CloneClip(*image);
    if (!clone)
        return false;
    // The cursor and the clip list hold the same clone: the cursor draws it, the list gets it
    // released.
    CursorResource resource { std::make_unique<ImageCursor>(clone, hot[0], hot[1], alwaysRedraw), { clone } };
    return AddCursorResource(name, resource);
}

bool CursorManager::LoadAnimatedCursor(CResData& resources, std::string const& name)
{
    if (!resources.EnterChunk())
        return false;
    std::vector<BitmapClip*> clips;
    std::vector<render::Animation::Frame> frames;
    resources.FirstItem();
    // The inner chunk is left only if it was entered, hence the exit inside this block.
    if (resources.FindSubChunk("animation") && resources.EnterChunk()) {
        for (bool more = resources.FirstItem() != 0; more; more = resources.NextItem(0) != 0) {
            char const* keyword = resources.GetKeyword();
            if (!keyword || xStricmp(keyword, "frame") != 0 || resources.GetNumStrings() < 2)
                continue;
            BitmapClip const* image = resources.GetBitmap(0);
            if (!image)
                continue;
            int32_t delay = 0;
            // A frame whose delay cannot be read is kept with a delay of 0.
            if (!resources.GetLong(1, &delay))
                delay = 0;
            BitmapClip* clone = BitmapManager::Instance().CloneClip(*image);
            if (!clone)
                continue;
            // Both lists grow together, so the clip list names every clone that the frames point
            // to.
            clips.push_back(clone);
            frames.push_back({ clone, delay });
        }
        resources.ExitChunk();
    }
    int32_t size[2] {};
    int32_t hot[2] {};
    int loop = 1;
    resources.FirstItem();
    if (resources.FindItem("Size"))
        resources.GetItem(nullptr, KLONG, &size[0], KLONG, &size[1], KEND);
    resources.FirstItem();
    if (resources.FindItem("Loop") && !resources.GetBool(0, &loop))
        loop = 1;
    resources.FirstItem();
    if (resources.FindItem("HotSpot"))
        resources.GetItem(nullptr, KLONG, &hot[0], KLONG, &hot[1], KEND);
    resources.ExitChunk();
    // The size starts at zero, so an item without "Size" fails here too: with two good frames,
    // both clones are released and no cursor is added.
    if (frames.empty() || size[0] == 0 || size[1] == 0) {
        // The clones made so far belong to no cursor.
        CursorResource unused { nullptr, std::move(clips) };
        FreeCursorResource(unused);
        return false;
    }
    CursorResource resource { std::make_unique<AnimatedCursor>(frames, size[0], size[1], hot[0], hot[1], loop == 1),
        std::move(clips) };
    return AddCursorResource(name, resource);
}
