/*
 * Keeps one socket context per thread, made on the first xGetContext and destroyed by
 * xCommClosedown. The context hands out records under random ids and reuses those no longer in
 * use.
 */
#include "wirelink/socket/commcontext.h"

#include "groundwork/log/log.h"
#include "groundwork/process/process.h"
#include "groundwork/random/random.h"
#include "wirelink/socket/socketmultiplexbase.h"

static ox::log::Log const log("com.socketbase");

xCommCtx::xCommCtx()
    : m_threadId(xGetThreadID())
{
}

xCommCtx::~xCommCtx() = default;

void xCommCtx::Sweep()
{
    // Erasing returns the next entry, so the loop advances by itself only past records still in
    // use.
    for (auto entry = m_registry.begin(); entry != m_registry.end();) {
        if (entry->second->m_inUse) {
            ++entry;
            continue;
        }
        entry->second->Close(true);
        m_freeRecords.push_back(std::move(entry->second));
        entry = m_registry.erase(entry);
    }
}

xCommCtx::Record xCommCtx::TakeRecord()
{
    // The registry is swept only when the free list has run dry; until then unused records stay
    // registered and unclosed.
    if (m_freeRecords.empty())
        Sweep();
    Record record;
    if (m_freeRecords.empty()) {
        record = std::make_shared<SocketMultiplexBase>();
    } else {
        record = std::move(m_freeRecords.front());
        m_freeRecords.pop_front();
    }
    record->m_inUse = true;
    uint32_t id = xRandForFun();
    // Draws again until the id is free.
    while (m_registry.count(id))
        id = xRandForFun();
    record->m_id = id;
    m_registry.emplace(id, record);
    return record;
}

xCommCtx* xGetContext()
{
    SThreadGlobals* globals = xThreadLocalData_Get();
    if (!globals) {
        log.Error("xGetContext: globals != NULL failed: this thread has no foundation data.");
        return nullptr;
    }
    if (!globals->commContext)
        globals->commContext = new xCommCtx;
    return static_cast<xCommCtx*>(globals->commContext);
}

int32_t xCommClosedown()
{
    SThreadGlobals* globals = xThreadLocalData_Get();
    if (globals && globals->commContext) {
        delete globals->commContext;
        // Cleared so that a later xGetContext makes a new context.
        globals->commContext = nullptr;
    }
    return 1;
}
