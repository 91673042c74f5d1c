/*
 * Checks the Blowfish decryption against data made by OpenSSL itself, and then two small services
 * for number text and the network check. Encrypt makes the input, and the decrypting side takes
 * its key from process-wide state set by xSetDecryptBlowFishKey. The fixture replaces that key
 * after each test. Where OpenSSL cannot supply the cipher, Encrypt returns nothing and the tests
 * skip.
 */
#include "groundwork/log/capturesink.h"
#include "wirelink/services/commmisc.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <string>
#include <vector>

namespace {

// Encrypts with OpenSSL's own Blowfish-CBC (legacy provider), zero vector, standard padding.
std::vector<unsigned char> Encrypt(std::string const& key, std::string const& plain)
{
    // A library context of its own keeps the legacy provider out of the process's default context,
    // so loading it here cannot change what the tested code finds there.
    OSSL_LIB_CTX* library = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(library, "legacy");
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(library, "default");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(library, "BF-CBC", nullptr);
    // Padding adds 1 to 8 bytes, so 16 spare bytes are enough: 3000 bytes of text become 3008.
    std::vector<unsigned char> out(plain.size() + 16);
    int total = 0;
    if (cipher) {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        unsigned char const vector[8] {};
        int length = 0;
        // BF-CBC reads 16 key bytes by default and no length is passed, so the key must hold at
        // least that many.
        EVP_EncryptInit_ex(context, cipher, nullptr, reinterpret_cast<unsigned char const*>(key.data()), vector);
        EVP_EncryptUpdate(context, out.data(), &length, reinterpret_cast<unsigned char const*>(plain.data()),
            static_cast<int>(plain.size()));
        total = length;
        EVP_EncryptFinal_ex(context, out.data() + total, &length);
        total += length;
        EVP_CIPHER_CTX_free(context);
        EVP_CIPHER_free(cipher);
    }
    out.resize(static_cast<size_t>(total));
    OSSL_PROVIDER_unload(base);
    OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(library);
    return out;
}

class BlowFishDecrypt : public ::testing::Test {
protected:
    // The key outlives a test, and one test starts by expecting that there is no usable key.
    ~BlowFishDecrypt() override { xSetDecryptBlowFishKey(""); }
    ox::log::CaptureSink m_log;
};

TEST_F(BlowFishDecrypt, DecryptsWithTheFirst16KeyBytes)
{
    std::string const key = "0123456789abcdefTHIS PART NEVER COUNTS........................";
    std::string const plain(3000, 'p'); // larger than the old fixed output buffer
    auto data = Encrypt(key.substr(0, 16), plain);
    if (data.empty())
        GTEST_SKIP() << "OpenSSL's legacy provider with Blowfish is not available";
    xSetDecryptBlowFishKey(key);
    std::string result;
    ASSERT_TRUE(xDecryptBlowFishOpenSSL(data.data(), static_cast<int>(data.size()), result));
    EXPECT_EQ(result, plain);

    // The length 17 is 8 + 1 + 8; without it the string would end at the zero byte. Decryption
    // returns the text up to that byte.
    auto withZero = Encrypt(key.substr(0, 16), std::string("cut here\0not this", 17));
    ASSERT_TRUE(xDecryptBlowFishOpenSSL(withZero.data(), static_cast<int>(withZero.size()), result));
    EXPECT_EQ(result, "cut here");
}

TEST_F(BlowFishDecrypt, FailsWithoutKeyOnBadLengthsAndOnBadPadding)
{
    std::string const key = "sixteen byte key";
    auto data = Encrypt(key, "some secret text");
    if (data.empty())
        GTEST_SKIP() << "OpenSSL's legacy provider with Blowfish is not available";
    std::string result = "untouched";
    EXPECT_FALSE(xDecryptBlowFishOpenSSL(data.data(), static_cast<int>(data.size()), result));
    EXPECT_TRUE(m_log.Contains("Unable to initialize cipher for decryption\n"));

    xSetDecryptBlowFishKey(key);
    // The 16 byte text encrypts to 24 bytes. Less 3 that is 21, not a multiple of the 8 byte
    // block, so the final step fails.
    EXPECT_FALSE(xDecryptBlowFishOpenSSL(data.data(), static_cast<int>(data.size()) - 3, result));
    EXPECT_TRUE(m_log.Contains("unable to finalize data encryption\n"));
    // A wrong key is noticed only through the padding it garbles. Key and text are fixed, so the
    // outcome is the same on each run. The log is cleared because the previous step wrote the same
    // line.
    xSetDecryptBlowFishKey("another key here");
    m_log.Clear();
    EXPECT_FALSE(xDecryptBlowFishOpenSSL(data.data(), static_cast<int>(data.size()), result));
    EXPECT_TRUE(m_log.Contains("unable to finalize data encryption\n"));
    EXPECT_EQ(result, "untouched");
}

TEST(CommServices, NumbersAsTextAndTheNetworkCheck)
{
    EXPECT_EQ(xLongToString(0), "0");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int.
    EXPECT_EQ(xLongToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(xLongToString(123456), "123456");

    ox::log::CaptureSink log;
    xEstablishDialUpConnection();
    // Which line appears depends on the machine's network, so either will do.
    EXPECT_TRUE(log.Contains("User is connected to the internet...")
        || log.Contains("No modem connection found, LAN or PROXY configuration is probably broken."));
}

} // namespace
