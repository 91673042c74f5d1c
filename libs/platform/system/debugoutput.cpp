/*
 * Sends a text to the installed handler or, without one, straight to standard error with write,
 * unbuffered. The atomic pointer both selects the path and publishes the handler's data.
 */
#include "platform/system/debugoutput.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

    struct Handler {
        DebugOutputHandler function;
        void* context;
    };

    std::atomic<Handler*> s_handler { nullptr };
    Handler s_installed {};

} // namespace

void WriteDebugOutput(char const* text)
{
    if (!text)
        return;
    if (Handler* handler = s_handler.load(std::memory_order_acquire)) {
        handler->function(text, handler->context);
        return;
    }
    size_t left = std::strlen(text);
    while (left > 0) {
        // write may take part of the text, so the loop goes on with the rest; an error drops what
        // is left.
        ssize_t const written = ::write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void SetDebugOutputHandlerForTesting(DebugOutputHandler handler, void* context)
{
    if (!handler) {
        s_handler.store(nullptr, std::memory_order_release);
        return;
    }
    // Filled before the release store, so a thread that loads the pointer sees function and
    // context.
    s_installed = Handler { handler, context };
    s_handler.store(&s_installed, std::memory_order_release);
}

} // namespace platform
