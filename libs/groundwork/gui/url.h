#pragma once

#include "groundwork/gui/button.h"

#include <string>

// A button that opens a link when it is clicked (released over it) or its
// hotkey is released: an address with "@" as a "mailto:" link, a web address
// in the desktop's browser or, when asked (SetGizmo), in the system's
// browser-window program. Only plain e-mail addresses and http or https
// addresses are opened; anything else is refused with a log line.
class CURL : public CButton {
public:
    using CButton::Create;

    CURL() = default;
    ~CURL() override = default;

    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;

    // 0 (logged) without a URL; else the button's creation result.
    int32_t Create(int32_t id, char const* text, char const* url, int32_t x, int32_t y, int32_t w, int32_t h,
        SpecialKey hotkey, int32_t flags);
    // 0 for null (nothing changes), else 1.
    int32_t SetURL(char const* url);
    int32_t SetHeader(char const* header);
    void SetHeader(std::string const& header) { m_header = header; }
    void SetGizmo(bool on) { m_gizmo = on; }
    [[nodiscard]] std::string const& GetURL() const { return m_url; }
    // Opens the link now; 1 when an opener was started.
    int32_t Open() const;

private:
    [[nodiscard]] bool IsHit(intptr_t x, intptr_t y) const;

    std::string m_url;
    std::string m_header;
    bool m_gizmo { false };
};
