// The token login's payload builders with arbitrary texts (NULs included):
// each payload must hold exactly its parts in order, and survive gloox's
// Base64 both ways.
#include "common/chat/saslpayload.h"

#include <gloox/base64.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Splits the input at 0xFF bytes into up to five texts.
std::vector<std::string> Parts(uint8_t const* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && parts.size() < 5)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(5);
    return parts;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::vector<std::string> const p = Parts(data, size);
    std::string const& authzid = p[0];
    std::string const& authcid = p[1];
    std::string const& password = p[2];
    std::string const& token = p[3];
    std::string const& systemId = p[4];

    std::string expected;
    if (!token.empty())
        expected += token + std::string("\0player\0", 8);
    if (!systemId.empty())
        expected += systemId + std::string(1, '\0');
    std::string const kx = common::TokenPayload(token, systemId);
    Check(kx == expected);

    expected = authzid + std::string(1, '\0') + authcid + std::string(1, '\0') + password;
    if (!token.empty())
        expected += std::string(1, '\0') + token;
    if (!systemId.empty())
        expected += std::string(1, '\0') + systemId;
    std::string const plain = common::PlainPayload(authzid, authcid, password, token, systemId);
    Check(plain == expected);

    for (std::string const* payload : { &kx, &plain }) {
        std::string const encoded = gloox::Base64::encode64(*payload);
        Check(encoded.size() % 4 == 0);
        Check(gloox::Base64::decode64(encoded) == *payload);
    }
    return 0;
}
