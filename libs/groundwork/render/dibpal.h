#pragma once

#include <cstdint>
#include <vector>

class CDib;

// A logical palette made from a DIB's colour table or a grey ramp. The
// screen is never a palette device here, so the palette is only data.
class CDIBPal {
public:
    struct Entry {
        uint8_t red;
        uint8_t green;
        uint8_t blue;
        uint8_t flags;
    };

    CDIBPal() = default;
    ~CDIBPal() { Exit(); }
    CDIBPal(CDIBPal const&) = delete;
    CDIBPal& operator=(CDIBPal const&) = delete;

    // 256 greys, entry i = (i, i, i); 1.
    int Create();
    // The DIB's colour table; 0 when it has none.
    int Create(CDib* dib);
    // 0: no device here has a system palette to take.
    int SetSysPalColors(void* deviceContext);
    void Exit();

    [[nodiscard]] bool IsCreated() const { return m_created; }
    [[nodiscard]] std::vector<Entry> const& GetEntries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
    bool m_created { false };
};
