#pragma once

#include <cstdint>

class Bitmap;
class CFont;

// The translator overlay reaches the text code through these hooks, which it
// fills when it starts. Until then its dialog counts as never shown and no
// bounding rectangle is drawn.
struct TextOverlayHooks {
    // While its dialog is shown every font load makes a new font object.
    bool (*isDialogShow)() { nullptr };
    // Called by every Text with the target, the box's width and height and the font.
    void (*drawBoundingRect)(Bitmap* target, int16_t w, int16_t h, CFont* font) { nullptr };
};

void SetTextOverlayHooks(TextOverlayHooks const& hooks);
[[nodiscard]] TextOverlayHooks const& GetTextOverlayHooks();
