#pragma once

#include <cstdint>

// The translator overlay of the process globals (glb->languageTool). While
// its debug option "showtextframes" is "yes", text caches draw every frame so
// that each text can be framed and reported.
class LanguageTool {
public:
    LanguageTool() = default;
    ~LanguageTool() = default;
    LanguageTool(LanguageTool const&) = delete;
    LanguageTool& operator=(LanguageTool const&) = delete;

    // False unless the key is "showtextframes"; then the option is whether
    // the value is "yes" (both without regard to case).
    bool ParseDebugOptions(char const* key, char const* value);
    [[nodiscard]] bool IsDialogShow() const { return m_dialogOption; }
    // A control's text field, reported by the text caches each frame.
    void CheckTextFieldIntersect(int32_t x, int32_t y, int32_t w, int32_t h);

    // The overlay of the process globals, made on first use; null without globals.
    static LanguageTool* Get();
    static bool IsDialogShowing();
    static void CheckTextField(int32_t x, int32_t y, int32_t w, int32_t h);

private:
    bool m_dialogOption { false };
};
