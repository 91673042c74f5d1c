/*
 * Runs the process's windows on SDL behind a message queue in the style of Win32. CreateWindow
 * opens the display if needed and makes a record whose address is the window's handle. When the
 * queue is empty, PeekMessage pumps SDL, the Translate functions turn events into queued messages,
 * and DispatchMessage hands a message to its window's procedure; SendMessage calls the procedure
 * without the queue. All of it shares one WindowSystem without locks, so the calls belong on one
 * thread. Each window holds the display open until it is destroyed.
 */
#include "platform/window/window.h"

#include "platform/window/sdlwindow.h"
#include "platform/window/windowdirectory.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace platform {

// One live window. Its address serves as the handle, so the record must stay where it is for as
// long as the window lives.
struct WindowRecord {
    SDL_Window* sdl { nullptr };
    // SDL's events name their window by this number; FromSdlId leads back from it to the record.
    uint32_t sdlId { 0 };
    std::string className;
    std::string title;
    WindowProcedure procedure { nullptr };
    // What ShowWindow last asked for. A minimised window still counts as visible.
    bool visible { false };
    // The dummy and offscreen drivers never report a minimised window, so
    // the layer keeps the state it was told or asked for itself.
    bool minimized { false };
    // A request for one WM_MOUSELEAVE, set by TrackMouseLeave and cleared when PeekMessage
    // delivers the message.
    bool trackLeave { false };
};

namespace {

    struct WindowClass {
        std::string name;
        uint16_t atom;
        WindowProcedure procedure;
    };

    // Messages in arrival order. A ring that only grows, so that a steady frame
    // loop never allocates.
    class MessageRing {
    public:
        void Push(WindowMessage const& message)
        {
            // Also true for the very first message, when there are no slots yet. The mask then
            // wraps the index: with 64 slots, head 60 and 10 messages waiting, the new one goes to
            // 70 & 63 = 6.
            if (m_count == m_slots.size())
                Grow();
            m_slots[(m_head + m_count) & m_mask] = message;
            ++m_count;
        }
        bool Pop(WindowMessage& out)
        {
            if (m_count == 0)
                return false;
            out = m_slots[m_head];
            m_head = (m_head + 1) & m_mask;
            --m_count;
            return true;
        }
        bool Empty() const { return m_count == 0; }
        // Forgets the messages but keeps the slots, so refilling allocates nothing.
        void Clear()
        {
            m_head = 0;
            m_count = 0;
        }
        // Keeps the messages for which `keep` is true, in order.
        template<typename Keep> void Filter(Keep keep)
        {
            // Compacts in place. `kept` never runs ahead of `i`, so no message is overwritten
            // before it has been read: if the second of three is dropped, the third moves into its
            // slot.
            size_t kept = 0;
            for (size_t i = 0; i < m_count; ++i) {
                WindowMessage const message = m_slots[(m_head + i) & m_mask];
                if (keep(message))
                    m_slots[(m_head + kept++) & m_mask] = message;
            }
            m_count = kept;
        }

    private:
        void Grow()
        {
            // Starts at 64 and doubles, which keeps the length a power of two. The messages are
            // copied oldest first to the front, so the head returns to 0.
            std::vector<WindowMessage> larger(std::max<size_t>(64, m_slots.size() * 2));
            for (size_t i = 0; i < m_count; ++i)
                larger[i] = m_slots[(m_head + i) & m_mask];
            m_slots.swap(larger);
            m_mask = m_slots.size() - 1;
            m_head = 0;
        }

        // A power of two long, so that a slot is found with a mask rather than a division.
        std::vector<WindowMessage> m_slots;
        // The slot count less one, set by Grow before any index is formed with it.
        size_t m_mask { 0 };
        size_t m_head { 0 };
        size_t m_count { 0 };
    };

    // The window system of this process; the frame loop's thread alone uses it.
    struct WindowSystem {
        std::vector<WindowClass> classes;
        // Oldest first; the front one receives input that names no window. The pointers keep each
        // record in place when the vector grows.
        std::vector<std::unique_ptr<WindowRecord>> windows;
        MessageRing queue;
        // Runs from 0xC000 to 0xFFFF and then starts again.
        uint16_t nextAtom { 0xC000 };
        // One for each window, plus those who call AcquireDisplay themselves. SDL's video part is
        // open while this is above 0.
        int displayHolders { 0 };
        WindowHandle capture { nullptr };
        // Which WM_ACTIVATEAPP was queued last, so that focus moving among our windows is not
        // announced.
        bool appActive { false };
        bool leftShift { false };
        bool leftControl { false };
        bool rightControl { false };
        // The MK_ bits of the buttons held down, as of the last translated event.
        uint32_t buttons { 0 };
        uint32_t lastServed { 0 };
    };

    WindowSystem& System()
    {
        static WindowSystem system;
        return system;
    }

    // Compares addresses only, so a handle whose window is gone is never followed.
    bool Live(WindowHandle window)
    {
        if (!window)
            return false;
        for (auto const& record : System().windows)
            if (record.get() == window)
                return true;
        return false;
    }

    // The result points into the class list and is good only until a class is added or removed.
    WindowClass* FindClass(std::string const& name)
    {
        for (auto& windowClass : System().classes)
            if (windowClass.name == name)
                return &windowClass;
        return nullptr;
    }

    // Null for an id that belongs to none of our windows, such as one already destroyed.
    WindowHandle FromSdlId(uint32_t id)
    {
        for (auto const& window : System().windows)
            if (window->sdlId == id)
                return window.get();
        return nullptr;
    }

    // Mouse and keyboard events without a window go to the one with the focus,
    // else to the oldest.
    WindowHandle TargetOf(uint32_t id)
    {
        if (WindowHandle window = FromSdlId(id))
            return window;
        if (SDL_Window* focus = SDL_GetKeyboardFocus())
            if (WindowHandle window = FromSdlId(SDL_GetWindowID(focus)))
                return window;
        return System().windows.empty() ? nullptr : System().windows.front().get();
    }

    void Queue(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam)
    {
        System().queue.Push(WindowMessage { window, number, wParam, lParam });
    }

    // Queues a separate message for each window, oldest first.
    void QueueToAll(uint32_t number, uintptr_t wParam, intptr_t lParam)
    {
        for (auto const& window : System().windows)
            Queue(window.get(), number, wParam, lParam);
    }

    // Turns SDL's key codes into Win32 virtual keys. Letters become their capital's code, so 'v'
    // gives 86, and left and right modifiers share one code. An unlisted key gives 0, which makes
    // TranslateKey queue nothing.
    uint32_t VirtualKeyOf(SDL_Keycode key)
    {
        if (key >= SDLK_a && key <= SDLK_z)
            return static_cast<uint32_t>('A' + (key - SDLK_a));
        if (key >= SDLK_0 && key <= SDLK_9)
            return static_cast<uint32_t>('0' + (key - SDLK_0));
        // F1 is 112, so F5 gives 116.
        if (key >= SDLK_F1 && key <= SDLK_F12)
            return 112u + static_cast<uint32_t>(key - SDLK_F1);
        // SDL numbers keypad 1 to 9 in a row and puts 0 after them, so keypad 0 has its own case
        // below.
        if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
            return 0x61u + static_cast<uint32_t>(key - SDLK_KP_1);
        switch (key) {
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return 16;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return 17;
        case SDLK_LALT:
        case SDLK_RALT:
            return 18;
        case SDLK_PAUSE:
            return 19;
        case SDLK_CAPSLOCK:
            return 20;
        case SDLK_ESCAPE:
            return 27;
        case SDLK_SPACE:
            return 32;
        case SDLK_PAGEUP:
            return 33;
        case SDLK_PAGEDOWN:
            return 34;
        case SDLK_END:
            return 35;
        case SDLK_HOME:
            return 36;
        case SDLK_LEFT:
            return 37;
        case SDLK_UP:
            return 38;
        case SDLK_RIGHT:
            return 39;
        case SDLK_DOWN:
            return 40;
        case SDLK_INSERT:
            return 45;
        case SDLK_DELETE:
            return 46;
        case SDLK_KP_0:
            return 0x60;
        case SDLK_KP_MULTIPLY:
            return 0x6A;
        case SDLK_KP_PLUS:
            return 0x6B;
        case SDLK_KP_MINUS:
            return 0x6D;
        case SDLK_KP_PERIOD:
            return 0x6E;
        case SDLK_KP_DIVIDE:
            return 0x6F;
        case SDLK_SEMICOLON:
            return 0xBA;
        case SDLK_EQUALS:
            return 0xBB;
        case SDLK_COMMA:
            return 0xBC;
        case SDLK_MINUS:
            return 0xBD;
        case SDLK_PERIOD:
            return 0xBE;
        case SDLK_SLASH:
            return 0xBF;
        case SDLK_BACKQUOTE:
            return 0xC0;
        case SDLK_LEFTBRACKET:
            return 0xDB;
        case SDLK_BACKSLASH:
            return 0xDC;
        case SDLK_RIGHTBRACKET:
            return 0xDD;
        case SDLK_QUOTE:
            return 0xDE;
        default:
            return 0;
        }
    }

    // The state word that mouse messages carry: held buttons, already stored as MK_ bits, plus
    // Shift and Control.
    uintptr_t MouseKeys()
    {
        WindowSystem const& s = System();
        uintptr_t keys = s.buttons;
        if (s.leftShift)
            keys |= MK_SHIFT;
        if (s.leftControl || s.rightControl)
            keys |= MK_CONTROL;
        return keys;
    }

    void TranslateKey(SDL_KeyboardEvent const& key)
    {
        bool const down = key.type == SDL_KEYDOWN;
        WindowSystem& s = System();
        // The modifier flags change before a target is looked for, so they stay right even when no
        // window takes the key.
        switch (key.keysym.sym) {
        case SDLK_LSHIFT:
            s.leftShift = down;
            break;
        case SDLK_LCTRL:
            s.leftControl = down;
            break;
        case SDLK_RCTRL:
            s.rightControl = down;
            break;
        default:
            break;
        }
        WindowHandle const window = TargetOf(key.windowID);
        uint32_t const vk = VirtualKeyOf(key.keysym.sym);
        if (!window || vk == 0)
            return;
        // Repeat count 1, scan code, previous state (bit 30), transition (bit 31).
        uint32_t flags = 1u | ((static_cast<uint32_t>(key.keysym.scancode) & 0xFFu) << 16);
        // Return has SDL scan code 40, so a first press carries 0x00280001 and its release
        // 0xC0280001. A repeat sets only bit 30, because the key was already down.
        if (!down)
            flags |= (1u << 30) | (1u << 31);
        else if (key.repeat)
            flags |= 1u << 30;
        Queue(window, down ? WM_KEYDOWN : WM_KEYUP, vk, static_cast<intptr_t>(flags));
        // Control with a letter types the control characters 1 to 26, as the
        // system's keyboard translation does (Ctrl+V, 22, pastes).
        bool const control = (key.keysym.mod & KMOD_CTRL) != 0 && (key.keysym.mod & KMOD_ALT) == 0;
        // Comes after the key-down, so the program sees WM_KEYDOWN for V first and then WM_CHAR
        // 22. Auto-repeat types the character again.
        if (down && control && key.keysym.sym >= SDLK_a && key.keysym.sym <= SDLK_z)
            Queue(window, WM_CHAR, static_cast<uintptr_t>(key.keysym.sym - SDLK_a + 1), static_cast<intptr_t>(flags));
    }

    // One WM_CHAR per code point; a broken sequence ends the text.
    void TranslateText(SDL_TextInputEvent const& text)
    {
        WindowHandle const window = TargetOf(text.windowID);
        if (!window)
            return;
        auto const* bytes = reinterpret_cast<unsigned char const*>(text.text);
        // The text sits in a fixed array inside the event, so the search for its end stops at the
        // array's size.
        size_t const length = strnlen(text.text, sizeof(text.text));
        size_t i = 0;
        while (i < length) {
            unsigned char const lead = bytes[i];
            uint32_t code = 0;
            size_t extra = 0;
            // The lead byte's top bits tell how many bytes follow: 0xC3 starts with 110, so one
            // more is expected and its low five bits begin the code.
            if (lead < 0x80) {
                code = lead;
            } else if ((lead & 0xE0) == 0xC0) {
                code = lead & 0x1Fu;
                extra = 1;
            } else if ((lead & 0xF0) == 0xE0) {
                code = lead & 0x0Fu;
                extra = 2;
            } else if ((lead & 0xF8) == 0xF0) {
                code = lead & 0x07u;
                extra = 3;
            } else {
                // Not a byte that can start a character. What was queued before it stays queued.
                return;
            }
            for (size_t k = 1; k <= extra; ++k) {
                // A following byte must lie within the text and start with the bits 10; this check
                // also keeps the read inside the array.
                if (i + k >= length || (bytes[i + k] & 0xC0) != 0x80)
                    return;
                // Each following byte adds six bits. For F0 9F 98 80 the code goes 0, 0x1F, 0x7D8,
                // 0x1F600.
                code = (code << 6) | (bytes[i + k] & 0x3Fu);
            }
            Queue(window, WM_CHAR, code, 1);
            i += extra + 1;
        }
    }

    // Focus moving between two windows of this program arrives as a loss
    // followed by a gain; only a loss without one leaves the program. `ahead`
    // holds the events already taken from SDL but not yet translated.
    bool FocusComesBack(std::span<SDL_Event const> ahead)
    {
        // Only a gain by a window of this layer counts.
        auto const gain = [](SDL_Event const& event) {
            return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED
                && FromSdlId(event.window.windowID);
        };
        if (std::any_of(ahead.begin(), ahead.end(), gain))
            return true;
        SDL_Event pending[32];
        // Peeks without removing, since these events still have to be translated in their turn. An
        // error gives a negative count and the loop does not run.
        int const count = SDL_PeepEvents(pending, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
        for (int i = 0; i < count; ++i)
            if (gain(pending[i]))
                return true;
        return false;
    }

    void TranslateWindowEvent(SDL_WindowEvent const& event, std::span<SDL_Event const> ahead)
    {
        // Unlike keys and mouse input, a window event has no substitute target: if its window is
        // gone, it is dropped.
        WindowHandle const window = FromSdlId(event.windowID);
        if (!window)
            return;
        WindowSystem& s = System();
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Queue(window, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Queue(window, WM_PAINT, 0, 0);
            break;
        // Whether anyone asked for the leave is decided when it is taken: the
        // move that asks may still wait in the queue before it.
        case SDL_WINDOWEVENT_LEAVE:
            Queue(window, WM_MOUSELEAVE, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // When focus arrives from another of our windows the program is already active, and
            // nothing is announced.
            if (!s.appActive) {
                s.appActive = true;
                QueueToAll(WM_ACTIVATEAPP, 1, 0);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The loss is swallowed when a gain is on its way, which leaves appActive true, so
            // that gain stays silent too.
            if (s.appActive && !FocusComesBack(ahead)) {
                s.appActive = false;
                QueueToAll(WM_ACTIVATEAPP, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT_MOVED:
            Queue(window, WM_MOVE, 0, MakePointParam(event.data1, event.data2));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            window->minimized = true;
            Queue(window, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // A new size alone does not prove that the window is back from being minimised; a
            // maximise or restore does.
            if (event.event != SDL_WINDOWEVENT_SIZE_CHANGED)
                window->minimized = false;
            int width = event.data1;
            int height = event.data2;
            // Only the size event carries the size in its data. For the other two SDL is asked.
            if (event.event != SDL_WINDOWEVENT_SIZE_CHANGED)
                SDL_GetWindowSize(window->sdl, &width, &height);
            uintptr_t const kind = event.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED;
            // Width in the low half and height in the high half: 640 by 480 becomes 0x01E00280.
            Queue(window, WM_SIZE, kind,
                static_cast<intptr_t>(
                    (static_cast<uint32_t>(width) & 0xFFFFu) | ((static_cast<uint32_t>(height) & 0xFFFFu) << 16)));
            break;
        }
        default:
            break;
        }
    }

    void TranslateButton(SDL_MouseButtonEvent const& button)
    {
        WindowHandle const window = TargetOf(button.windowID);
        if (!window)
            return;
        bool const down = button.type == SDL_MOUSEBUTTONDOWN;
        uint32_t bit = 0;
        uint32_t number = 0;
        switch (button.button) {
        case SDL_BUTTON_LEFT:
            bit = MK_LBUTTON;
            number = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            bit = MK_RBUTTON;
            number = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            bit = MK_MBUTTON;
            number = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        default:
            // Further buttons have no message here and leave the button state alone.
            return;
        }
        WindowSystem& s = System();
        // Updated before the message is built, so a press already includes its own button and a
        // release no longer does.
        s.buttons = down ? (s.buttons | bit) : (s.buttons & ~bit);
        Queue(window, number, MouseKeys(), MakePointParam(button.x, button.y));
    }

    void TranslateWheel(SDL_MouseWheelEvent const& wheel)
    {
        WindowHandle const window = TargetOf(wheel.windowID);
        // A purely sideways scroll has y 0 and gives no message.
        if (!window || wheel.y == 0)
            return;
        int notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
        // The distance must fit in 16 signed bits: 300 notches would be 36000 and are cut to
        // 32767.
        int const delta = std::clamp(notches * WHEEL_DELTA, -32768, 32767);
        int x = 0;
        int y = 0;
        // The position is the pointer's place at the time of translation, not one taken from the
        // event.
        SDL_GetMouseState(&x, &y);
        // Going through 16 unsigned bits keeps a negative distance from filling the bits above:
        // -240 becomes 0xFF10 and lands as 0xFF100000, leaving the key bits below intact.
        uintptr_t const wParam = MouseKeys() | (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16);
        Queue(window, WM_MOUSEWHEEL, wParam, MakePointParam(x, y));
    }

    void Translate(SDL_Event const& event, std::span<SDL_Event const> ahead)
    {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(event.key);
            break;
        case SDL_TEXTINPUT:
            TranslateText(event.text);
            break;
        case SDL_MOUSEMOTION:
            if (WindowHandle window = TargetOf(event.motion.windowID)) {
                // Queued ahead of the move, so the window can choose its cursor before it handles
                // the new position.
                Queue(window, WM_SETCURSOR, reinterpret_cast<uintptr_t>(window),
                    static_cast<intptr_t>(HTCLIENT | (WM_MOUSEMOVE << 16)));
                Queue(window, WM_MOUSEMOVE, MouseKeys(), MakePointParam(event.motion.x, event.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TranslateButton(event.button);
            break;
        case SDL_MOUSEWHEEL:
            TranslateWheel(event.wheel);
            break;
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(event.window, ahead);
            break;
        case SDL_QUIT:
            // A request to end the program becomes a close of the oldest window, which lets its
            // procedure decide. With no window left it is dropped.
            if (!System().windows.empty())
                Queue(System().windows.front().get(), WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
    }

    // Wraps after about 49.7 days, so only differences between two readings mean anything.
    uint32_t CoarseMilliseconds()
    {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return static_cast<uint32_t>(
            static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
    }

    void Pump()
    {
        // Without a holder SDL's video part is closed and has no events to give; the directory
        // below is served all the same.
        if (System().displayHolders > 0) {
            // One pump and whole batches: taking the events one at a time
            // would lock SDL's queue once per event.
            SDL_PumpEvents();
            constexpr int kBatch = 32;
            SDL_Event batch[kBatch];
            int count = kBatch;
            // A full batch may have more behind it. A short one, or an error's negative count,
            // ends the loop.
            while (count == kBatch) {
                count = SDL_PeepEvents(batch, kBatch, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
                // Each event is passed along with the rest of its batch: for the fourth of ten
                // these are the last six. They have left SDL's queue, so FocusComesBack could not
                // find them there.
                for (int i = 0; i < count; ++i)
                    Translate(batch[i], std::span<SDL_Event const>(batch + i + 1, batch + count));
            }
        }
        // Other programs' requests are rare: looking every few milliseconds
        // keeps the frame's pump free of system calls most of the time. The
        // coarse clock is ample for that and costs far less to read.
        uint32_t const now = CoarseMilliseconds();
        // Unsigned subtraction holds across the wrap: from 0xFFFFFFFE to 8 is 10.
        if (now - System().lastServed >= 10) {
            System().lastServed = now;
            windowdirectory::ServeRequests();
        }
    }

} // namespace

bool AcquireDisplay()
{
    WindowSystem& s = System();
    if (s.displayHolders == 0) {
        // The window surface is our front buffer. Left to itself, SDL on X11 would first open an
        // OpenGL context to decide whether to back the surface with a texture: on a software GL
        // that costs a JIT start-up, an extra copy per present, and a driver that SDL unloads
        // while its allocations are still held. A user's SDL_FRAMEBUFFER_ACCELERATION still wins.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // A failed start returns before the count goes up, so a caller that got false must not
        // call ReleaseDisplay.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "platform: cannot open the display: %s\n", SDL_GetError());
            return false;
        }
        // Has SDL report typed text as the events that TranslateText turns into WM_CHAR.
        SDL_StartTextInput();
    }
    ++s.displayHolders;
    return true;
}

void ReleaseDisplay()
{
    WindowSystem& s = System();
    // A release without a holder is ignored and keeps the count from going negative.
    if (s.displayHolders == 0)
        return;
    if (--s.displayHolders == 0) {
        FreeDisplayCursors();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Only a full shutdown closes the D-Bus connection that the video start-up opened.
        if (SDL_WasInit(0) == 0)
            SDL_Quit();
        // Once the display is closed, the releases of keys and buttons held at that moment no
        // longer arrive. Without this reset they would seem pressed when it opens again.
        s.appActive = false;
        s.leftShift = s.leftControl = s.rightControl = false;
        s.buttons = 0;
    }
}

SDL_Window* SdlWindowOf(WindowHandle window) { return IsWindow(window) ? window->sdl : nullptr; }

uint16_t RegisterWindowClass(std::string const& name, WindowProcedure procedure)
{
    // 0 means refusal: an empty name, no procedure, or a name already taken.
    if (name.empty() || !procedure || FindClass(name))
        return 0;
    WindowSystem& s = System();
    uint16_t const atom = s.nextAtom++;
    // After 0xFFFF the counter wraps to 0, which stands for failure and must not be given out.
    if (s.nextAtom == 0)
        s.nextAtom = 0xC000;
    s.classes.push_back(WindowClass { name, atom, procedure });
    return atom;
}

bool UnregisterWindowClass(std::string const& name)
{
    WindowSystem& s = System();
    // A class stays registered while any window of it lives.
    if (FindOwnWindow(name))
        return false;
    auto const found
        = std::find_if(s.classes.begin(), s.classes.end(), [&](WindowClass const& c) { return c.name == name; });
    if (found == s.classes.end())
        return false;
    s.classes.erase(found);
    return true;
}

bool UnregisterWindowClass(uint16_t atom)
{
    // The name is passed as a copy because the entry that holds it gets erased. The loop returns
    // at once and never steps on through the changed list.
    for (auto const& windowClass : System().classes)
        if (windowClass.atom == atom)
            return UnregisterWindowClass(std::string(windowClass.name));
    return false;
}

bool IsWindowClassRegistered(std::string const& name) { return FindClass(name) != nullptr; }

WindowHandle CreateWindow(std::string const& className, std::string const& title, int x, int y, int width, int height)
{
    WindowClass const* windowClass = FindClass(className);
    // The class is checked first, so an unknown one does not open the display.
    if (!windowClass || !AcquireDisplay())
        return nullptr;
    // The window starts hidden until ShowWindow, and any width or height below 1 is raised to 1.
    SDL_Window* sdl = SDL_CreateWindow(
        title.c_str(), x, y, std::max(width, 1), std::max(height, 1), SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!sdl) {
        std::fprintf(stderr, "platform: cannot create a window: %s\n", SDL_GetError());
        // Gives back the hold taken above, since no window will do it later.
        ReleaseDisplay();
        return nullptr;
    }
    auto record = std::make_unique<WindowRecord>();
    record->sdl = sdl;
    record->sdlId = SDL_GetWindowID(sdl);
    record->className = className;
    record->title = title;
    // Copied, so the window does not depend on the class entry, which may move when the list
    // grows.
    record->procedure = windowClass->procedure;
    WindowHandle const window = record.get();
    // Joins the list before WM_CREATE is sent, because calls made from the procedure accept only
    // handles found there.
    System().windows.push_back(std::move(record));
    windowdirectory::Publish(window);
    window->procedure(window, WM_CREATE, 0, 0);
    return window;
}

bool DestroyWindow(WindowHandle window)
{
    if (!IsWindow(window))
        return false;
    // Sent while everything still exists, so the procedure can use the handle one last time.
    window->procedure(window, WM_DESTROY, 0, 0);
    // The procedure may have destroyed the window itself.
    if (!IsWindow(window))
        return true;
    WindowSystem& s = System();
    // The directory entry goes first, while the record behind it is still whole.
    windowdirectory::Withdraw(window);
    // Takes out the window's waiting messages; those of other windows and the ones without a
    // window keep their order.
    s.queue.Filter([window](WindowMessage const& message) { return message.window != window; });
    if (s.capture == window)
        ReleaseCapture();
    SDL_DestroyWindow(window->sdl);
    auto const found = std::find_if(
        s.windows.begin(), s.windows.end(), [window](auto const& record) { return record.get() == window; });
    // Frees the record; from here on the handle is stale.
    s.windows.erase(found);
    // Comes after SDL_DestroyWindow, because the last release closes SDL's video part.
    ReleaseDisplay();
    return true;
}

bool IsWindow(WindowHandle window) { return Live(window); }

void ShowWindow(WindowHandle window, int command)
{
    if (!IsWindow(window))
        return;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(window->sdl);
        window->visible = false;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SDL_ShowWindow(window->sdl);
        window->visible = true;
        MinimizeWindow(window);
        break;
    case SW_MAXIMIZE:
        SDL_ShowWindow(window->sdl);
        window->visible = true;
        window->minimized = false;
        SDL_MaximizeWindow(window->sdl);
        break;
    case SW_RESTORE:
        SDL_ShowWindow(window->sdl);
        window->visible = true;
        RestoreWindow(window);
        break;
    // Any other command, such as SW_SHOWDEFAULT, simply shows the window and leaves its minimised
    // state alone.
    default:
        SDL_ShowWindow(window->sdl);
        window->visible = true;
        break;
    }
}

bool IsWindowVisible(WindowHandle window) { return IsWindow(window) && window->visible; }

bool IsMinimized(WindowHandle window)
{
    if (!IsWindow(window))
        return false;
    // Either source is enough: the flag covers drivers that report nothing, and SDL's own flag
    // covers a change whose event has not been translated yet.
    return window->minimized || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void RestoreWindow(WindowHandle window)
{
    if (!IsWindow(window))
        return;
    window->minimized = false;
    SDL_RestoreWindow(window->sdl);
}

void MinimizeWindow(WindowHandle window)
{
    if (!IsWindow(window))
        return;
    window->minimized = true;
    SDL_MinimizeWindow(window->sdl);
}

void BringWindowToFront(WindowHandle window)
{
    if (!IsWindow(window))
        return;
    // A minimised window is restored first, so that raising it has something to show.
    if (window->minimized)
        RestoreWindow(window);
    SDL_RaiseWindow(window->sdl);
}

void SetWindowTitle(WindowHandle window, std::string const& title)
{
    if (!IsWindow(window) || window->title == title)
        return;
    // The entry is withdrawn before the title changes and published again afterwards, so the title
    // never changes while the window is published.
    windowdirectory::Withdraw(window);
    window->title = title;
    SDL_SetWindowTitle(window->sdl, title.c_str());
    windowdirectory::Publish(window);
}

std::string GetWindowTitle(WindowHandle window) { return IsWindow(window) ? window->title : std::string(); }

std::string GetWindowClassName(WindowHandle window) { return IsWindow(window) ? window->className : std::string(); }

uint32_t NativeWindowId(WindowHandle window)
{
    if (!IsWindow(window))
        return 0;
    SDL_SysWMinfo info;
    // SDL reads this version to learn which layout of the structure the caller was built with, so
    // it must be set before the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window->sdl, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        return static_cast<uint32_t>(info.info.x11.window);
    // Away from X11 this is SDL's own number, which has meaning only inside this process.
    return window->sdlId;
}

// With several windows of the class, the oldest one is returned.
WindowHandle FindOwnWindow(std::string const& className)
{
    for (auto const& record : System().windows)
        if (record->className == className)
            return record.get();
    return nullptr;
}

void SetCapture(WindowHandle window)
{
    if (!IsWindow(window))
        return;
    System().capture = window;
    // Not every driver can capture; the record still routes input here.
    SDL_CaptureMouse(SDL_TRUE);
}

void ReleaseCapture()
{
    WindowSystem& s = System();
    if (!s.capture)
        return;
    s.capture = nullptr;
    SDL_CaptureMouse(SDL_FALSE);
}

WindowHandle GetCapture() { return System().capture; }

void TrackMouseLeave(WindowHandle window)
{
    // Asking again before the mouse leaves changes nothing: one leave is still delivered.
    if (IsWindow(window))
        window->trackLeave = true;
}

bool PostMessage(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    // Null is allowed and makes a message without a window, which PeekMessage returns and
    // DispatchMessage ignores.
    if (window && !IsWindow(window))
        return false;
    Queue(window, number, wParam, lParam);
    return true;
}

void PostQuitMessage(int32_t exitCode)
{
    // The code goes through 32 unsigned bits, so -1 arrives as 0xFFFFFFFF and not as a 64-bit
    // value. The message waits behind everything already queued.
    Queue(nullptr, WM_QUIT, static_cast<uintptr_t>(static_cast<uint32_t>(exitCode)), 0);
}

// Never waits. SDL is pumped only when the queue is empty, so messages already waiting go first.
// WM_QUIT also returns true, so the caller has to look for it. After false, `message` may still
// hold a leave that was discarded.
bool PeekMessage(WindowMessage& message)
{
    WindowSystem& s = System();
    if (s.queue.Empty())
        Pump();
    while (s.queue.Pop(message)) {
        if (message.number != WM_MOUSELEAVE || !Live(message.window))
            return true;
        // The flag is read only now, after the moves queued ahead of this leave were handed out.
        // Without a request the leave is dropped and the loop tries the next message.
        if (message.window->trackLeave) {
            message.window->trackLeave = false;
            return true;
        }
    }
    return false;
}

intptr_t DispatchMessage(WindowMessage const& message)
{
    // The caller holds its own copy of the message, and the window may have been destroyed since
    // it was taken.
    if (!Live(message.window))
        return 0;
    return message.window->procedure(message.window, message.number, message.wParam, message.lParam);
}

intptr_t SendMessage(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    if (!IsWindow(window))
        return 0;
    return window->procedure(window, number, wParam, lParam);
}

intptr_t DefaultWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// Drops only messages already translated; events still waiting in SDL arrive with the next pump.
void ClearMessageQueue() { System().queue.Clear(); }

// SDL's own modifier state also counts, so that a key held before the window
// had any event (or set with SDL_SetModState) is seen.
bool IsLeftShiftDown() { return System().leftShift || (SDL_GetModState() & KMOD_LSHIFT) != 0; }

bool IsControlDown()
{
    WindowSystem const& s = System();
    return s.leftControl || s.rightControl || (SDL_GetModState() & KMOD_CTRL) != 0;
}

} // namespace platform
