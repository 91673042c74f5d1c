#pragma once

// A mouse cursor: a system cursor, or an image the GUI draws itself.
class Cursor {
public:
    Cursor() = default;
    Cursor(Cursor const&) = delete;
    Cursor& operator=(Cursor const&) = delete;
    virtual ~Cursor() = default;

    // Draws the cursor for the mouse at (x, y).
    virtual void Draw(int x, int y) = 0;
    // Marks what must be drawn again for the mouse at (x, y).
    virtual void Invalidate(int x, int y) = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // Answers the window's request to set the system cursor.
    virtual void OnSetCursor() = 0;
};
