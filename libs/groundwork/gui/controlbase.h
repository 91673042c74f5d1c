#pragma once

#include "groundwork/frame/timer.h"
#include "groundwork/gui/cntrlanim.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/render/rectangle.h"
#include "groundwork/render/rgba.h"
#include "groundwork/render/trgba.h"
#include "groundwork/value/rect.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class Bitmap;
class BitmapClip;
class CFont;
class CTooltip;
class CWindowBase;
class KeyboardEvent;

// The answer of every GUI message handler of windows and controls.
enum MSG_HANDLER_RESPONSE : int32_t { MSG_HANDLED = 0, MSG_NOT_HANDLED = 1 };
// Where a point lies for a window or a control.
enum HitTestResponse : int32_t { HIT_ON = 0, HIT_DRAGHANDLE = 1, HIT_NONE = 2 };

// The base of every rendered control. A control lives in a window, which
// lists it (without owning it), routes GUI messages to it (0 keyboard, 8
// mouse, 17 focus) and asks it to draw itself each frame. The control never
// owns its bitmaps, animations, font or window. A control is listed by one
// window at a time: added to another, it leaves the first. A control that
// leaves its window (taken out, the window emptied or deleted) has no parent
// window afterwards, and a control deleted while listed is taken out of the
// list, so neither side keeps a pointer to the other.
//
// GuiMsgHandler arguments: for message 0, c is a KeyboardEvent*; for
// message 8, a and b are the mouse position in window coordinates and c is 1
// while the left button is down.
class CControlBase : public CTimer {
public:
    enum TextOverflow : int32_t { TEXT_OVERFLOW_NONE = 0, TEXT_OVERFLOW_ELLIPSIS = 1 };
    static constexpr int32_t kNoSavedState = 22;

    CControlBase();
    ~CControlBase() override;
    CControlBase(CControlBase const&) = delete;
    CControlBase& operator=(CControlBase const&) = delete;

    // Frame animations and anim lines (interval 20).
    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;

    virtual int32_t Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags);
    virtual int32_t Create(int32_t id);
    // Stops every timer and clears the id.
    virtual int32_t Destroy();
    // A new copy owned by the caller, or null when the control cannot be copied.
    virtual CControlBase* Clone();
    virtual int32_t LoseHotKey();
    virtual int32_t SetFont(CFont* font, TRGBA* colour);
    virtual int32_t SetTextColor(TRGBA colour);
    [[nodiscard]] virtual TRGBA GetTextColor() const;
    virtual int32_t SetBitmap(
        Bitmap const* normal, Bitmap const* pressed, Bitmap const* highlight, Bitmap const* disabled);
    // Slots released, pressed, highlight, disabled; each clip is sized to the control.
    virtual int32_t SetBitmap(
        BitmapClip const* normal, BitmapClip const* pressed, BitmapClip const* highlight, BitmapClip const* disabled);
    [[nodiscard]] virtual CTooltip* GetTooltip();
    virtual CControlBase* GetCtrl(int32_t id);
    virtual CControlBase* GetGuiCtrl(int32_t id);
    virtual int32_t SetDefault();
    virtual void SetID(int32_t id);
    [[nodiscard]] virtual int32_t GetID() const;
    virtual int32_t GetPos(int32_t& x, int32_t& y) const;
    [[nodiscard]] virtual int32_t GetX() const;
    [[nodiscard]] virtual int32_t GetY() const;
    virtual int32_t SetPos(int32_t x, int32_t y);
    virtual int32_t GetSize(int32_t& w, int32_t& h) const;
    virtual int32_t SetSize(int32_t w, int32_t h);
    [[nodiscard]] virtual int32_t GetWidth() const;
    [[nodiscard]] virtual int32_t GetHeight() const;
    virtual int32_t SetHotkey(SpecialKey key);
    [[nodiscard]] virtual SpecialKey GetHotkey() const;
    virtual int32_t SetFlag(int32_t flags);
    [[nodiscard]] virtual int32_t GetFlags() const;
    virtual int32_t GetParent(int32_t* id, CWindowBase** window) const;
    [[nodiscard]] virtual int32_t GetParentId() const;
    // Composite controls pass the window on to their parts; a null window
    // is the control leaving its window.
    virtual int32_t SetParent(int32_t id, CWindowBase* window);
    // Not owned; null once the control has left its window.
    [[nodiscard]] virtual CWindowBase* GetParentWindow() const;
    virtual int32_t RemoveFlag(int32_t flags);
    virtual int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p);
    virtual int32_t InternalMsgHandler(int32_t id, int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p);
    // (x, y) is the window's origin on the screen.
    virtual void Draw(int32_t x, int32_t y);
    // In control coordinates.
    virtual void InvalidateRect(render::Rectangle<int> const& rect);
    // In window coordinates.
    virtual void InvalidateRect(CRect const* rect);
    virtual void Invalidate();
    // 0 when s is the current state, else 1.
    virtual int32_t SetState(int32_t s);
    [[nodiscard]] virtual int32_t GetState() const;
    virtual int32_t SetCntrlMessagingSystem(int32_t value);
    virtual int32_t DrawBitmap(Bitmap const* bitmap, int32_t x, int32_t y);
    virtual int32_t DrawBitmap(BitmapClip const* clip, int32_t x, int32_t y);
    // State 2 slot 0, 1 slot 1, 3 slot 2 (with their animation flags), 4 slot 3.
    virtual int32_t SetAnimBitmap(TCntrlAnim* anim, int32_t state, int32_t mode);
    // Adds an anim line to the slot of `state` (1..4); the texts are copied.
    virtual int32_t SetAnimLine(int32_t state, char const* name, uint32_t preMin, uint32_t preMax, TCntrlAnim* anim,
        uint32_t postMin, uint32_t postMax, char const* next1, char const* next2, char const* next3, char const* next4,
        char const* next5);
    virtual bool SetAnimLine_InsertNewAnimLine(std::vector<TAnimNextLine>& nextLines, char const* name);
    [[nodiscard]] virtual std::string GetText() const;
    virtual bool SetText(char const* text);
    virtual bool SetText(std::string const& text);
    [[nodiscard]] virtual bool HighLightIfInactive() const;
    virtual int32_t SetFrameRate(int32_t state, int32_t delay);
    [[nodiscard]] virtual int32_t GetSelected() const;
    virtual int32_t SetSelected(int32_t value);
    virtual int32_t GetMouseArea(CRect* area) const;
    // Runs the anim line of one slot (0..2).
    virtual int32_t AnimLineHandler(int slot);
    virtual void AnimLineHandlerAll();
    virtual int32_t SetMouseAreaXYWH(int32_t x, int32_t y, int32_t w, int32_t h);
    virtual int32_t SetTextArea(int32_t x, int32_t y, int32_t w, int32_t h);
    virtual int32_t GetTextArea(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;
    // The full pixel width of the text in the control's font; 0 without a font.
    [[nodiscard]] virtual int32_t GetTextWidth();
    [[nodiscard]] virtual int32_t GetTextXOffset() const;
    [[nodiscard]] virtual int32_t GetTextYOffset() const;
    virtual int32_t SetBitmapCoords(int32_t x, int32_t y);
    virtual int32_t GetBitmapCoords(int32_t& x, int32_t& y) const;
    virtual void HandlePasteFromClipboard(char const* text);
    virtual void SetCursor(std::string const& name);
    virtual bool GetCurrentCursor(int x, int y, std::string& name);
    [[nodiscard]] virtual bool IsVisible() const;
    virtual void OnGuiCommandMsg(std::string command, std::list<std::string> const& arguments);
    virtual int32_t HitTest(int32_t x, int32_t y);

    // A consistency test, not used for control flow.
    explicit operator int() const;

    [[nodiscard]] int GetOpacity() const { return m_opacity; }
    void SetOpacity(int opacity) { m_opacity = opacity; }
    [[nodiscard]] CRect const& GetBkgClip() const { return m_bkgClip; }
    int32_t SetBkgClip(CRect const* rect);
    [[nodiscard]] TextOverflow GetTextOverflow() const { return m_textOverflow; }
    void SetTextOverflow(TextOverflow overflow);
    void SetEllipsisPart(int head, int middle);
    void GetEllipsisPart(int& head, int& middle) const;
    // Not owned; must outlive this control's use of it.
    void SetClipParent(CControlBase* parent) { m_clipParent = parent; }
    [[nodiscard]] std::string const& GetResID() const { return m_resId; }
    void SetResID(std::string const& id) { m_resId = id; }
    [[nodiscard]] uint32_t GetUserData() const { return m_userData; }
    void SetUserData(uint32_t value) { m_userData = value; }
    [[nodiscard]] std::string const& GetUserStrData() const { return m_userString; }
    void SetUserStrData(std::string const& value) { m_userString = value; }
    void SetBackgroundColor(Rgba const& colour);
    [[nodiscard]] Rgba const& GetBackgroundColor() const { return m_background; }
    void SetBorderWidth(int width);
    [[nodiscard]] int GetBorderWidth() const { return m_borderWidth; }
    void SetBorderColor(Rgba const& colour);
    [[nodiscard]] Rgba const& GetBorderColor() const { return m_borderColour; }
    [[nodiscard]] int GetMouseOver() const { return m_mouseOver; }
    void SetMouseOver(int value) { m_mouseOver = value; }
    [[nodiscard]] CFont* GetFont() const { return m_font; }
    // The text without a copy; valid until the text changes.
    [[nodiscard]] std::string const& TextRef() const { return m_text; }
    [[nodiscard]] int32_t GetCntrlMessagingSystem() const { return m_messagingSystem; }
    [[nodiscard]] std::string const& GetCursorName() const { return m_cursor; }
    [[nodiscard]] BitmapClip const* GetStateBitmap(int slot) const
    {
        return slot >= 0 && slot < 4 ? m_bitmaps[slot] : nullptr;
    }
    [[nodiscard]] TCntrlAnim* GetAnim(int slot) const { return slot >= 0 && slot < 4 ? m_anims[slot] : nullptr; }
    [[nodiscard]] TAnimLine const* GetCurrentAnimLine(int slot) const
    {
        return slot >= 0 && slot < 4 ? m_currentLine[slot] : nullptr;
    }

    // Copies the drawing block, id, flags, geometry, text and state of
    // `other`; anim line lists are shared afterwards.
    void Copy(CControlBase& other);
    // Hands the arguments after the first to OnGuiCommandMsg with the first
    // as command; nothing for an empty list.
    void OnGuiMsg(std::list<std::string> const& arguments);

protected:
    // Hands (msg, the parent window, b, c, p) to the window manager; a is
    // not passed on.
    int32_t SendGUIMessage(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p);
    // The notification every control sends: (msg, parent id, id, messaging system).
    int32_t Notify(int32_t msg) { return SendGUIMessage(msg, m_parentId, m_id, m_messagingSystem, nullptr); }
    void DrawTiledBitmap(int x, int y, int w, int h, BitmapClip const* clip);
    // The slot drawn for a state (-1 for none): pressed 1, released 0, highlight 2, disabled 3.
    static int SlotOfState(int32_t state);
    // The picture of the current state's slot, when the control shows bitmaps.
    void DrawStateBitmap(int32_t x, int32_t y);
    bool WindowIsActive() const;

    // What drawing reads of every control each frame comes first, in two
    // cache lines: a frame walks every control of every window.
    int32_t m_flags { 0 };
    int m_state { XGUI_RELEASED };
    int32_t m_x { 0 };
    int32_t m_y { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    int m_opacity { 255 };
    int32_t m_bitmapX { 0 };
    int32_t m_bitmapY { 0 };
    int m_borderWidth { 0 };
    Rgba m_background;
    Rgba m_borderColour;
    CControlBase* m_clipParent { nullptr };
    CRect m_bkgClip;
    std::string m_text;
    int m_mouseOver { 0 };
    int m_savedState { kNoSavedState };
    int m_highlightIfInactive { 0 };
    int32_t m_parentId { 0 };
    int32_t m_id { 0 };
    SpecialKey m_hotkey { XKEY_NONE };
    CWindowBase* m_window { nullptr };
    std::string m_resId;
    CRect m_mouseArea;
    // The press tracking of buttons and check boxes: 0 idle, 1 armed by the
    // mouse, 2 held by the hotkey.
    int m_hotkeyDown { 0 };
    BitmapClip const* m_bitmaps[4] {};
    TCntrlAnim* m_anims[4] {};
    TAnimLine* m_currentLine[4] {};
    std::shared_ptr<TAnimLineList> m_lines[4];
    int m_animMode[3] { ANIM_LOOP, ANIM_LOOP, ANIM_LOOP };
    int m_pingPong[3] {};
    int32_t m_textX { 0 };
    int32_t m_textY { 0 };
    int32_t m_textW { 0 };
    int32_t m_textH { 0 };
    TRGBA m_textColour { 255, 255, 255, 0 };
    CFont* m_font { nullptr };
    int32_t m_messagingSystem { 0 };
    TextOverflow m_textOverflow { TEXT_OVERFLOW_NONE };
    uint32_t m_userData { 0 };
    std::string m_userString;
    std::string m_cursor { "arrow" };
    int m_ellipsisHead { 0 };
    int m_ellipsisMiddle { -1 };

private:
    friend class CWindowBase;

    void StepAnimation(int slot);
    TAnimLine* FindLine(int slot, std::string const& name) const;

    // Whether the control still exists after a call that may delete it (a
    // window running another window's handlers on it). Held on the stack,
    // so nested watches end in reverse order.
    class Watch {
    public:
        explicit Watch(CControlBase* control);
        ~Watch();
        Watch(Watch const&) = delete;
        Watch& operator=(Watch const&) = delete;
        [[nodiscard]] bool Alive() const { return m_control != nullptr; }

    private:
        friend class CControlBase;
        CControlBase* m_control;
        Watch* m_outer;
    };

    // The window whose list holds this control, kept by that window alone:
    // m_window may name the window of a composite that holds this control
    // as a part, which lists only the composite.
    CWindowBase* m_listedIn { nullptr };
    Watch* m_watches { nullptr };
};
