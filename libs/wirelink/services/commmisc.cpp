/*
 * Small services for the communication code: passing on the global pointers, logging the network
 * state, number formatting and Blowfish decryption. The decryption key is shared by the whole
 * process and guarded by a mutex; it has to be set before the first decryption, which works on its
 * own copy.
 */
#include "wirelink/services/commmisc.h"

#include "groundwork/core/globals.h"
#include "groundwork/crypto/blowfish.h"
#include "groundwork/log/log.h"
#include "platform/machine/machineidentity.h"

#include <algorithm>
#include <mutex>
#include <sstream>
#include <vector>

static ox::log::Log const log("com.misc");

namespace {

constexpr size_t kKeyBytesUsed = 16;
constexpr int kBlock = 8;

struct DecryptKey {
    std::mutex lock;
    std::string key;
};

// The local static is built on first use, which C++ makes thread-safe, so no start-up order is
// needed.
DecryptKey& Key()
{
    static DecryptKey key;
    return key;
}

uint32_t Word(unsigned char const* at)
{
    return (uint32_t { at[0] } << 24) | (uint32_t { at[1] } << 16) | (uint32_t { at[2] } << 8) | uint32_t { at[3] };
}

void PutWord(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

} // namespace

void xCommDllSetGlobals(SGlobals* globals, SSysGlobals* systemGlobals)
{
    glb = globals;
    sglb = systemGlobals;
}

void xEstablishDialUpConnection()
{
    uint8_t address[4] {};
    if (platform::FirstIPv4Address(address)) {
        // Only the success of the lookup counts; the address itself is not used.
        log.Info("User is connected to the internet...");
        return;
    }
    log.Info("No active connection, check if using modem....");
    log.Info("No modem connection found, LAN or PROXY configuration is probably broken.");
}

void xSetDecryptBlowFishKey(std::string const& key)
{
    auto& stored = Key();
    std::lock_guard guard(stored.lock);
    stored.key = key;
}

bool xDecryptBlowFishOpenSSL(unsigned char* data, int length, std::string& plain)
{
    std::string key;
    {
        auto& stored = Key();
        std::lock_guard guard(stored.lock);
        // Copied under the lock, so a key set meanwhile affects later calls only and the
        // decryption itself holds no lock.
        key = stored.key.substr(0, kKeyBytesUsed);
    }
    if (key.empty() || (!data && length > 0) || length < 0) {
        log.Info("Unable to initialize cipher for decryption\n");
        return false;
    }
    if (length == 0 || length % kBlock != 0) {
        log.Info("unable to finalize data encryption\n");
        return false;
    }
    CBlowfish cipher;
    cipher.Init(reinterpret_cast<uint8_t const*>(key.data()), static_cast<int32_t>(key.size()));

    std::vector<unsigned char> output(static_cast<size_t>(length));
    uint32_t previousLeft = 0;
    uint32_t previousRight = 0;
    for (int at = 0; at < length; at += kBlock) {
        uint32_t const cipherLeft = Word(data + at);
        uint32_t const cipherRight = Word(data + at + 4);
        uint32_t left = cipherLeft;
        uint32_t right = cipherRight;
        cipher.Decrypt(&left, &right);
        // Each decrypted block is XORed with the ciphertext block before it; the first one meets
        // zeros, the zero vector.
        PutWord(output.data() + at, left ^ previousLeft);
        PutWord(output.data() + at + 4, right ^ previousRight);
        // Keeps the ciphertext words, not the decrypted ones, for the next round.
        previousLeft = cipherLeft;
        previousRight = cipherRight;
    }
    // The last byte gives the padding length, and that many bytes must all hold it. A 16-byte
    // buffer ending in 3, 3, 3 leaves 13 bytes of text.
    unsigned char const padding = output.back();
    bool const padded = padding >= 1 && padding <= kBlock
        && std::all_of(output.end() - padding, output.end(), [padding](unsigned char c) { return c == padding; });
    if (!padded) {
        log.Info("unable to finalize data encryption\n");
        return false;
    }
    auto const end = output.end() - padding;
    // Reached only after all checks, so the caller's string is unchanged on failure.
    plain.assign(output.begin(), std::find(output.begin(), end, 0));
    return true;
}

std::string xLongToString(int32_t value)
{
    std::stringstream stream;
    stream << value;
    return stream.str();
}
