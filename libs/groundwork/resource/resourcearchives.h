#pragma once

#include "groundwork/resource/resourcechunkreader.h"

#include <string>
#include <vector>

// The chunk "Archives": "Module name" opens "data/<name>.kpk", and
// "LanguageModule name" opens "language/_<iso>/data/<name>_<iso>.kpk" of the
// current language among the priority archives, in the virtual file manager.
// An archive that does not open is logged and skipped; an item of any other
// keyword ends the chunk. The archives opened stay open until Free.
class ResourceArchives : public ResourceChunkReader {
public:
    ResourceArchives() = default;
    ~ResourceArchives() override;
    ResourceArchives(ResourceArchives const&) = delete;
    ResourceArchives& operator=(ResourceArchives const&) = delete;

    bool Read(CResData& resources) override;
    void Free() override;

    [[nodiscard]] std::vector<std::string> const& Opened() const { return m_opened; }

private:
    std::vector<std::string> m_opened;
};
