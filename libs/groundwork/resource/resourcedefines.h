#pragma once

#include "groundwork/resource/firstwinsindex.h"
#include "groundwork/resource/resourcechunkreader.h"
#include "groundwork/resource/resourcenameset.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    void Add(std::string_view name, int32_t id);

    ResourceNameSet m_nameSet;
    // The id of each name's first definition, by name number.
    std::vector<int32_t> m_ids;
    // Id to name number.
    FirstWinsIndex<int32_t, uint32_t> m_names;
};
