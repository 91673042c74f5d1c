#pragma once

// The process's globals (glb, sglb) and the calling thread's block, made the
// way a host program makes them for the life of the object and taken down in
// the reverse order. One per process, on the main thread.
class GlobalsScope {
public:
    GlobalsScope();
    ~GlobalsScope();
    GlobalsScope(GlobalsScope const&) = delete;
    GlobalsScope& operator=(GlobalsScope const&) = delete;
};
