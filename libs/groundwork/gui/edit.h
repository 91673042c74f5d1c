#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/fontdrawingcache.h"
#include "groundwork/gui/validinput.h"

#include <string>
#include <vector>

class KeyboardEvent;

// The single-line text entry: UCS-4 text shown in the control's font (as
// "*" in password mode) from a first visible character on, within the text
// area (the view scrolls to keep the caret inside it), a blinking caret,
// characters and editing keys from the focused window's keyboard events,
// pastes (character 22) from the clipboard, each new character checked
// against an optional named filter and an optional pattern.
//
// Notifications (third value): 0 a character event reached the focused,
// writable control (a pointer to a copy of the event, valid during the
// callback); 1 pointer over or pressed and 2 released (messaging value);
// 17 focus gained, 21 text changed, 28 focus lost (0).
class Edit : public CControlBase {
public:
    using CControlBase::Create;
    static constexpr int kPasteCharacter = 22;

    Edit() = default;
    ~Edit() override;

    // Caret blink (200 ms).
    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;
    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetSize(int32_t w, int32_t h) override;
    // Leaving its window takes the focus away, without notification.
    int32_t SetParent(int32_t id, CWindowBase* window) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    // RELEASED also takes the focus away (notification 28).
    int32_t SetState(int32_t state) override;
    [[nodiscard]] std::string GetText() const override;
    // No length, filter or pattern check and no notification; caret and view
    // back to the start.
    bool SetText(char const* text) override;
    bool SetText(std::string const& text) override;
    // "settext" with the new text; nothing while disabled or hidden.
    void OnGuiCommandMsg(std::string command, std::list<std::string> const& arguments) override;
    [[nodiscard]] virtual int GetTextLength() const;

    // `flags` always gain CNTRL_TABSTOP. 0 when the base creation fails.
    int32_t Create(int32_t id, std::string const& text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t maxLength,
        int32_t flags);
    void SetCaretPos(int pos);
    [[nodiscard]] int GetCaretPos() const { return m_caret; }
    [[nodiscard]] int GetFirstVisible() const { return m_first; }
    [[nodiscard]] bool HasFocus() const { return m_focus; }
    // Gives the control the keyboard without a click.
    void ActivateCaret();
    // False, keeping the current filter, for a name the registry does not know.
    bool SetValidInputFilter(std::string const& name);
    // A search anywhere in the text: a pattern for the whole text carries its
    // own anchors. Empty for none. True.
    bool SetRegularExpression(std::string const& pattern);
    // Not owned; null draws no caret.
    void SetCaretBitmap(BitmapClip const* caret) { m_caretBitmap = caret; }
    [[nodiscard]] ValidInput::Filter const* GetFilter() const { return m_filter; }

private:
    int32_t HandleFocus(intptr_t value);
    int32_t HandleMouse(int32_t x, int32_t y, bool left);
    int32_t HandleKey(KeyboardEvent const* event);
    int32_t HandleCharacter(KeyboardEvent const& event);
    void Paste();
    [[nodiscard]] bool PassesPattern(int ch) const;
    void InsertAt(int ch);
    // The text as drawn: itself, or one "*" per character in password mode.
    [[nodiscard]] std::vector<int> ShownText() const;
    // Pixel width of text[from, to) in the control's font.
    [[nodiscard]] int Width(std::vector<int> const& text, size_t from, size_t to) const;
    void ScrollRight();
    void ScrollAfterTyping();
    void RefitAfterBackspace();
    void CaretToClick(int32_t x);
    void TextChanged();
    [[nodiscard]] bool ReadOnly() const { return (m_flags & CNTRL_READONLY) != 0; }

    // Not owned; stays valid until the registry ends.
    ValidInput::Filter const* m_filter { nullptr };
    std::string m_pattern;
    bool m_focus { false };
    int m_first { 0 };
    int m_caret { 0 };
    bool m_caretShown { false };
    int32_t m_maxLength { 0 };
    BitmapClip const* m_caretBitmap { nullptr };
    std::vector<int> m_ucs;
    FontDrawingCache m_cache;
};
