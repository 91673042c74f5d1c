#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/fontdrawingcache.h"

#include <list>

// Groups child controls so that they move and change state with it, and
// draws a state bitmap and a caption of its own. The children are controls
// of the window as well (the window draws them); the container neither owns
// nor draws them, and lives as long as they do.
class CControlContainer : public CControlBase {
public:
    using CControlBase::Create;
    CControlContainer() = default;
    ~CControlContainer() override = default;

    int32_t SetPos(int32_t x, int32_t y) override;
    void Draw(int32_t x, int32_t y) override;
    int32_t SetState(int32_t s) override;

    int Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, SpecialKey hotkey, int32_t flags);
    // The child's position is taken relative to the container.
    void Add(CControlBase* child);

private:
    std::list<CControlBase*> m_children;
    FontDrawingCache m_cache;
};
