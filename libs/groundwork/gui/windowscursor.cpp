/*
 * Loads one system cursor at construction and sets it on request.
 */
#include "groundwork/gui/windowscursor.h"

WindowsCursor::WindowsCursor(platform::SystemCursor kind)
    : m_handle(platform::LoadSystemCursor(kind))
{
}

void WindowsCursor::OnSetCursor() { platform::SetCursor(m_handle); }
