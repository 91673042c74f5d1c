#include "groundwork/gui/cursormanager.h"

#include "groundwork/gui/windowscursor.h"
#include "groundwork/render/bitmapmanager.h"

CursorManager& CursorManager::Instance()
{
    static CursorManager manager;
    return manager;
}

void CursorManager::AddStandardCursors()
{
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
    for (auto& [name, resource] : m_cursors)
        FreeCursorResource(resource);
    m_cursors.clear();
    m_standardPresent = false;
}

bool CursorManager::AddCursorResource(std::string const& name, CursorResource& resource)
{
    if (!m_standardPresent)
        AddStandardCursors();
    if (m_cursors.count(name) != 0) {
        FreeCursorResource(resource);
        return false;
    }
    m_cursors.emplace(name, std::move(resource));
    return true;
}

void CursorManager::FreeCursorResource(CursorResource& resource)
{
    resource.cursor.reset();
    for (BitmapClip*& clip : resource.clips)
        BitmapManager::Instance().DestroyClip(clip);
    resource.clips.clear();
}
