#pragma once

#include "groundwork/render/trgba.h"

#include <map>
#include <memory>
#include <string>

// The named text colours of the resource files; names compare without regard
// to case. Main thread only.
class TextColorManager {
public:
    static TextColorManager& Instance();

    TextColorManager(TextColorManager const&) = delete;
    TextColorManager& operator=(TextColorManager const&) = delete;
    virtual ~TextColorManager();

    // Takes the colour (new) under the name, replacing an earlier one; a null
    // colour is ignored.
    void AddColor(std::string name, TRGBA* colour);
    // Copies the named colour out; false (colour unchanged) when unknown.
    bool GetColor(char const* name, TRGBA& colour) const;
    void Free();

private:
    TextColorManager() = default;

    std::map<std::string, std::unique_ptr<TRGBA>> m_colours;
};
