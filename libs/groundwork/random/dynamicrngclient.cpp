/*
 * Loads the random number library from the program folder and hands out one shared client holding
 * the addresses of its functions. DynamicLibrary opens the debug build first when asked and falls
 * back to the release build; the client then looks up each function by name. Instance() creates
 * the client on first use and serves later calls from an atomic pointer without locking. A missing
 * library or symbol is printed to the console and does not stop construction.
 */
#include "groundwork/random/dynamicrngclient.h"

#include "groundwork/core/globals.h"
#include "platform/file/programfolder.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace ox3::bridgecalls {

namespace {

    constexpr char kDebugName[] = "bridgecallsDBG.dll";
    constexpr char kReleaseName[] = "bridgecalls.dll";

    // The foundation's console print: at most 200 characters, a line end added
    // to a short line that lacks one.
    void ConsolePrint(char const* format, ...) __attribute__((format(printf, 1, 2)));
    void ConsolePrint(char const* format, ...)
    {
        char text[201];
        va_list arguments;
        va_start(arguments, format);
        // The size passed is 200 with the terminator, so at most 199 characters are stored.
        std::vsnprintf(text, sizeof(text) - 1, format, arguments);
        va_end(arguments);
        size_t const length = std::strlen(text);
        // At length 198 the line end lands at index 198 and the terminator at 199. A cut text of
        // 199 characters goes out without a line end.
        if (length >= 1 && length <= 198 && text[length - 1] != '\n') {
            text[length] = '\n';
            text[length + 1] = '\0';
        }
        std::fputs(text, stdout);
        std::fflush(stdout);
    }

    bool LoadFromProgramFolder(platform::SharedLibrary& module, char const* name)
    {
        std::string path;
        if (platform::LibraryPathInProgramFolder(name, path) && module.Open(path)) {
            ConsolePrint("DynamicLibrary::DynamicLibrary: Loaded library '%s'.", path.c_str());
            return true;
        }
        // The path is empty when none could be built, so the plain name is printed instead.
        ConsolePrint("DynamicLibrary::LoadLibrary: Failed to load '%s'.", path.empty() ? name : path.c_str());
        return false;
    }

    // The file a log line names: the library as this platform names it
    // ("libbridgecalls.so" for "bridgecalls.dll").
    std::string FileName(char const* name)
    {
        std::string path;
        if (!platform::LibraryPathInProgramFolder(name, path))
            return name;
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text.
        return path.substr(path.rfind('/') + 1);
    }

} // namespace

DynamicLibrary::DynamicLibrary(bool tryDebugBuild)
{
    if (tryDebugBuild) {
        m_fileName = kDebugName;
        if (LoadFromProgramFolder(m_module, m_fileName))
            return;
    }
    m_fileName = kReleaseName;
    // The result is not passed on: the object exists without a library, and GetAddress then
    // returns null.
    LoadFromProgramFolder(m_module, m_fileName);
}

// Addresses obtained from GetAddress must not be called after this.
DynamicLibrary::~DynamicLibrary()
{
    if (!m_module.Close())
        ConsolePrint("DynamicLibrary::~DynamicLibrary: Failed to unload library 's'.");
}

void* DynamicLibrary::GetAddress(char const* name)
{
    if (!m_module.IsOpen()) {
        ConsolePrint("DynamicLibrary::GetAddress: Library '%s' or '%s' not loaded.", FileName(kDebugName).c_str(),
            FileName(kReleaseName).c_str());
        return nullptr;
    }
    return m_module.Symbol(name);
}

namespace rngclient {

    namespace {

        // The cast takes its type from the member passed in, so that member's declaration must
        // match the library's function. A missing symbol leaves it null and the other lookups go
        // on.
        template<typename Function> void Lookup(DynamicRNGClient& client, char const* name, Function& function)
        {
            function = reinterpret_cast<Function>(client.GetAddress(name));
            if (!function)
                ConsolePrint("DynamicRNGClient::DynamicRNGClient: Unable to find symbol '%s'.", name);
        }

        // Creation happens once, usually on the main thread, but any thread may be
        // first; afterwards every request reads one atomic pointer.
        struct ClientHolder {
            // Guards `client`, the owner; `current` is only a copy of its pointer for reading
            // without the lock.
            std::mutex mutex;
            std::unique_ptr<DynamicRNGClient> client;
            std::atomic<DynamicRNGClient*> current { nullptr };

            // A destructor body runs before the members are destroyed, so `current` is null before
            // the client is deleted.
            ~ClientHolder() { current.store(nullptr); }
        };

        ClientHolder& Holder()
        {
            static ClientHolder holder;
            return holder;
        }

    } // namespace

    DynamicRNGClient::DynamicRNGClient(bool tryDebugBuild)
        : DynamicLibrary(tryDebugBuild)
    {
        if (!IsLoaded()) {
            ConsolePrint("DynamicRNGClient::DynamicRNGClient: Library '%s' not loaded.", FileName(kReleaseName).c_str());
            return;
        }
        Lookup(*this, "Random", m_random);
        Lookup(*this, "RandomRange", m_randomRange);
        Lookup(*this, "RandomWeak", m_randomWeak);
        Lookup(*this, "RandomWeakRange", m_randomWeakRange);
        Lookup(*this, "RandomWeakFloat", m_randomWeakFloat);
    }

    DynamicRNGClient& DynamicRNGClient::Instance()
    {
        ClientHolder& holder = Holder();
        // Pairs with the release store below, so a thread that sees the pointer also sees the
        // finished lookups.
        if (DynamicRNGClient* client = holder.current.load(std::memory_order_acquire))
            return *client;
        std::lock_guard lock(holder.mutex);
        // Tested again under the lock, as another thread may have created the client since the
        // load above.
        if (!holder.client) {
            // The debug flag counts only at this moment; a later change has no effect until the
            // client is reloaded.
            holder.client = std::make_unique<DynamicRNGClient>(glb && glb->debugFlag != 0);
            holder.current.store(holder.client.get(), std::memory_order_release);
        }
        return *holder.client;
    }

    void DynamicRNGClient::ReloadForTesting()
    {
        ClientHolder& holder = Holder();
        std::lock_guard lock(holder.mutex);
        // Cleared before the client is deleted, so new calls go to the lock and build a fresh one.
        // References handed out earlier become invalid, so no thread may still be using one.
        holder.current.store(nullptr);
        holder.client.reset();
    }

} // namespace rngclient
} // namespace ox3::bridgecalls
