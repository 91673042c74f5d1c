#pragma once

#include "groundwork/gui/cursor.h"
#include "platform/window/cursor.h"

// One of the system's own cursors; the system draws it.
class WindowsCursor : public Cursor {
public:
    explicit WindowsCursor(platform::SystemCursor kind);

    void Draw(int, int) override { }
    void Invalidate(int, int) override { }
    void Activate() override { }
    void Deactivate() override { }
    void OnSetCursor() override;

    [[nodiscard]] platform::CursorHandle Handle() const { return m_handle; }

private:
    // Shared by the system; never destroyed.
    platform::CursorHandle m_handle;
};
