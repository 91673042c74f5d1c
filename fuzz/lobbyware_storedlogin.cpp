// A per-user value file with arbitrary content, and every value in it read
// as a stored password: reading never fails loudly, what reads back formats
// and reads again to the same values, and no password read overruns.
#include "common/player/storedpassword.h"
#include "groundwork/crypto/md5.h"
#include "platform/file/uservaluestore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const content(reinterpret_cast<char const*>(data), size);
    auto const values = platform::UserValueStore::Parse(content);
    if (platform::UserValueStore::Parse(platform::UserValueStore::Format(values)) != values)
        std::abort();
    for (auto const& [name, value] : values)
        (void)common::DecodeStoredPassword(value, common::DefaultStoredPasswordKey());
    // The whole input as the UU text of a value with a right digest, so that
    // the decoding behind the digest check is reached.
    char digest[33] = {};
    CMD5().DigestBase16(digest, data, static_cast<uint32_t>(size));
    (void)common::DecodeStoredPassword(std::string(content) + digest, common::DefaultStoredPasswordKey());
    return 0;
}
