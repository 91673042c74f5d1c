/*
 * Keeps a single pointer to the latest failure text, shared by all threads; a later failure
 * replaces the earlier one.
 */
#include "platform/audio/audioerror.h"

#include <atomic>

namespace platform::audio {

namespace {
    std::atomic<char const*> s_lastFailure { "" };
}

void Fail(char const* reason) { s_lastFailure.store(reason, std::memory_order_relaxed); }

char const* LastFailure() { return s_lastFailure.load(std::memory_order_relaxed); }

} // namespace platform::audio
