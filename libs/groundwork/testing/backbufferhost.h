#pragma once

#include "groundwork/render/render.h"
#include "groundwork/testing/hostglobals.h"

// The globals as a host program makes them and the renderer's back buffer,
// for benches and tests that draw without a window. A member declared before
// what draws, so that it is made first and taken down last.
class BackBufferHost {
public:
    BackBufferHost(int width, int height) { Render::Instance().CreateBackBuffer(width, height); }
    ~BackBufferHost() { Render::Instance().Exit(); }
    BackBufferHost(BackBufferHost const&) = delete;
    BackBufferHost& operator=(BackBufferHost const&) = delete;

private:
    HostGlobals m_globals;
};
