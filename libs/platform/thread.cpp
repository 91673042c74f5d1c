/*
 * Gives the calling thread's kernel id and wraps pthread keys as 32-bit slot indexes, turning
 * pthread's zero for success into true.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "slot index must fit the 32-bit field that stores it");

uint32_t CurrentThreadId()
{
    // Asked of the kernel once per thread and then kept, so later calls make no system call.
    thread_local uint32_t const id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

bool ThreadSlot::Allocate(uint32_t& index)
{
    pthread_key_t key {};
    if (pthread_key_create(&key, nullptr) != 0)
        return false;
    index = static_cast<uint32_t>(key);
    return true;
}

bool ThreadSlot::Free(uint32_t index)
{
    return pthread_key_delete(static_cast<pthread_key_t>(index)) == 0;
}

void* ThreadSlot::Get(uint32_t index)
{
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

bool ThreadSlot::Set(uint32_t index, void* value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0;
}

} // namespace platform
