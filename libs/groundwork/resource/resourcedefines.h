#pragma once

#include "groundwork/resource/firstwinsindex.h"
#include "groundwork/resource/resourcechunkreader.h"
#include "groundwork/resource/resourcenamepool.h"

#include <cstdint>
#include <string>
#include <string_view>

// The chunk "Defines": names (case-sensitive, at most 31 characters) with
// their numeric ids, looked up both ways; the first definition of a name or
// an id wins. When the chunk exists the names IDS_NONE, IDB_NONE, IDP_NONE,
// IDG_NONE and IDL_NONE (id 0) and XCNTRL_CLOSE (1002) come first.
class ResourceDefines : public ResourceChunkReader {
public:
    static constexpr size_t kMaxNameLength = 31;

    bool Read(CResData& resources) override;
    void Free() override;

    [[nodiscard]] bool GetId(std::string_view name, int32_t& id) const;
    // The first name of the id; empty when it has none.
    [[nodiscard]] std::string GetName(int32_t id) const;

private:
    class NameOrder;
    void Add(std::string_view name, int32_t id);

    ResourceNamePool m_pool;
    // Name (pool index) to id, and id to name.
    FirstWinsIndex<uint32_t, int32_t> m_ids;
    FirstWinsIndex<int32_t, uint32_t> m_names;
};
