#pragma once

#include <cstdint>

// The main window's screen state: window or full screen, title bar, frame,
// maximize, and the offset that centres the rendered screen in a larger
// window.
class CScreenState {
public:
    // Window styles.
    static constexpr uint32_t kFullScreenStyle = 0x020B0000;
    static constexpr uint32_t kTitleBarStyle = 0x02CB0000;
    static constexpr uint32_t kBorder = 0x00800000;
    static constexpr uint32_t kMaximizeBox = 0x00010000;

    CScreenState() = default;
    virtual ~CScreenState() = default;

    // 0 when the size exceeds the screen; else stores it as the active size, 1.
    int Init(uint32_t width, uint32_t height);
    // Applies the style, size and centred position to the main window, and
    // maximizes it when the flag says so and `maximize` allows it.
    void Update(bool maximize = true);
    void CalculateOffsets();
    // 1 on success; turning it on posts "ScreenState.FullScreen".
    int FullScreen(int on);
    void NormalScreen();

    void TitleBar(int on) { m_titleBar = on; }
    void Frame(int on) { m_frame = on; }
    void Maximize(int on) { m_maximize = on; }
    void SetActiveSize(uint32_t width, uint32_t height)
    {
        m_activeWidth = width;
        m_activeHeight = height;
    }

    [[nodiscard]] bool IsFullScreen() const { return m_fullScreen != 0; }
    [[nodiscard]] int32_t GetOffsetX() const { return m_offsetX; }
    [[nodiscard]] int32_t GetOffsetY() const { return m_offsetY; }
    // The style Update gives the window.
    [[nodiscard]] uint32_t Style() const;

private:
    void PassOffsetsToMouse() const;

    uint32_t m_activeWidth { 0 };
    uint32_t m_activeHeight { 0 };
    int m_fullScreen { 0 };
    int m_titleBar { 0 };
    int m_frame { 0 };
    int m_maximize { 1 };
    int32_t m_offsetX { 0 };
    int32_t m_offsetY { 0 };
};
