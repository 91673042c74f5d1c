/*
 * Checks SHA-256 digests and Ed25519 signatures against published test vectors. CSha256 digests a
 * buffer or a file in one call, or takes pieces between Start and Finish. CEd25519Verifier first
 * collects public keys from PEM text or a file and then tests a message and its signature against
 * them. Failures come back as false or as a count of zero, and the digest tests also look for the
 * logged message.
 */
#include "groundwork/crypto/ed25519verifier.h"
#include "groundwork/crypto/sha256.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Hex(CSha256& sha, std::string const& data)
{
    uint8_t digest[CSha256::kDigestSize];
    EXPECT_TRUE(sha.DigestBuffer(data.data(), data.size(), digest));
    return CSha256::ToHex(digest);
}

// RFC 8032, 7.1, test 1: the empty message.
char const kRfcPublicPem[] = "-----BEGIN PUBLIC KEY-----\n"
                             "MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"
                             "-----END PUBLIC KEY-----\n";
char const kRfcSignature[]
    = "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
      "46bd25bf5f0595bbe24655141438e7a100b";

// Reads two hex digits per output byte, so `hex` must hold at least 2 * size digits; 64 signature
// bytes need 128.
void FromHex(char const* hex, uint8_t* out, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
}

} // namespace

class Sha256File : public TempFolder { };

TEST(Sha256, KnownDigestsWholeAndInPieces)
{
    CSha256 sha;
    EXPECT_EQ(Hex(sha, ""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(sha, "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string const million(1000000, 'a');
    uint8_t digest[CSha256::kDigestSize];
    ASSERT_TRUE(sha.Start());
    // 1001 pieces of 999 bytes make 999999, and the last piece is the one byte left. 999 is no
    // multiple of SHA-256's 64-byte block, so pieces end inside blocks and the object must carry
    // the remainder over.
    for (size_t done = 0; done < million.size(); done += 999)
        ASSERT_TRUE(sha.Update(million.data() + done, std::min<size_t>(999, million.size() - done)));
    ASSERT_TRUE(sha.Finish(digest));
    EXPECT_EQ(CSha256::ToHex(digest), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

    ox::log::CaptureSink sink;
    // The first Finish ended the digest, so another without a new Start fails and is logged.
    EXPECT_FALSE(sha.Finish(digest));
    EXPECT_TRUE(sink.Contains("CSha256::Finish"));
}

TEST_F(Sha256File, DigestsAFileAndReportsAMissingOne)
{
    Put(At("install/data.bin"), "abc");
    CSha256 sha;
    uint8_t digest[CSha256::kDigestSize];
    // The bare name must lead to the file written under install/.
    ASSERT_TRUE(sha.DigestFile("data.bin", digest));
    EXPECT_EQ(CSha256::ToHex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ox::log::CaptureSink sink;
    EXPECT_FALSE(sha.DigestFile("missing.bin", digest));
    EXPECT_TRUE(sink.Contains("CSha256::DigestFile: Unable to open file: missing.bin"));
}

TEST(Ed25519Verifier, VerifiesTheRfcVectorAndNothingElse)
{
    uint8_t signature[CEd25519Verifier::kSignatureSize];
    FromHex(kRfcSignature, signature, sizeof(signature));
    CEd25519Verifier none;
    // With no keys even a genuine signature is refused.
    EXPECT_FALSE(none.Verify("", 0, signature));

    CEd25519Verifier verifier;
    // A second copy and junk around the keys: both copies count, the junk does not.
    EXPECT_EQ(verifier.AddPublicKeysPem(std::string("junk\n") + kRfcPublicPem + kRfcPublicPem), 2u);
    EXPECT_TRUE(verifier.Verify("", 0, signature));
    EXPECT_FALSE(verifier.Verify("x", 1, signature));
    // One flipped bit is enough to spoil the signature.
    signature[10] ^= 1;
    EXPECT_FALSE(verifier.Verify("", 0, signature));
    // The result counts the keys added by this call, not those already held, hence 0 although two
    // are loaded.
    EXPECT_EQ(verifier.AddPublicKeysPem("-----BEGIN PUBLIC KEY-----\nnot base64\n-----END PUBLIC KEY-----\n"), 0u);
    EXPECT_EQ(verifier.AddPublicKeysFile("/nonexistent/keys.pem"), 0u);
}
