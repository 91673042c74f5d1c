#pragma once

class CResData;

// One step of setting up a loaded resource document: reads the chunk (or
// chunks) of one kind and keeps or registers what they declare. CResData runs
// its readers in a fixed order after parsing and stops at the first that
// fails; each kind of resource is added as a reader of its own, so the
// document's interface does not change when one is added.
class ResourceChunkReader {
public:
    virtual ~ResourceChunkReader() = default;

    // Reads from the document, whose cursor it may move. False after logging
    // ends the load; a missing chunk is no failure.
    virtual bool Read(CResData& resources) = 0;
    // Lets go of what the last Read kept (Free and the next load call it).
    virtual void Free() = 0;

protected:
    ResourceChunkReader() = default;
    ResourceChunkReader(ResourceChunkReader const&) = default;
    ResourceChunkReader& operator=(ResourceChunkReader const&) = default;
};
