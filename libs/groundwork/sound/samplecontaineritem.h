#pragma once

#include <cstdint>

class CMilesSample;

// One sound of a sample container: the sample (owned) under its id.
class CSampleContainerItem {
public:
    // With `make` nonzero the item gets an empty sample (no file yet).
    explicit CSampleContainerItem(int make);
    virtual ~CSampleContainerItem();
    CSampleContainerItem(CSampleContainerItem const&) = delete;
    CSampleContainerItem& operator=(CSampleContainerItem const&) = delete;

    [[nodiscard]] uint32_t GetID() const { return m_id; }
    void SetID(uint32_t id) { m_id = id; }
    // Lives as long as the item; null when none was made.
    [[nodiscard]] CMilesSample* GetSample() const { return m_sample; }

private:
    CMilesSample* m_sample { nullptr };
    uint32_t m_id { 0 };
};
