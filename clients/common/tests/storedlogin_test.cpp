/*
 * Saves user names and passwords through a player and checks both what reaches the value store and
 * what is read back. A password travels from the player through Blowfish, UU encoding and an MD5
 * digest into a file below XDG_CONFIG_HOME, which the fixture points into a temporary folder
 * before it creates the player. StoredValue reads that file past the player, and
 * ExpectedStoredText computes the same text with OpenSSL, sharing just the UU encoder with the
 * library. The damaged and oversized values are built by hand and go straight to the decoding
 * function.
 */
#include "common/connection/connection.h"
#include "common/player/player.h"
#include "common/player/storedpassword.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "groundwork/text/uucode.h"
#include "platform/file/uservaluestore.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class StoredLoginConnection : public common::Connection {
public:
    StoredLoginConnection() = default;
};

class StoredLoginPlayer : public common::Player {
public:
    explicit StoredLoginPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
};

// 112 digits for 56 bytes. They must match DefaultStoredPasswordKey, because the expected text is
// compared with what a player stores before any other key is set.
std::string const kKeyHex
    = "7c3e91d0a4f25b68e0137d9ac25f48b1963d0e7fa1c84b2d5e06f93a7b1c42d8e5f0a3968b2d7c14e9f36a05d28b4c"
      "71e3f09a6d52b8c4e1";

std::vector<unsigned char> KeyBytes()
{
    std::vector<unsigned char> key;
    for (size_t i = 0; i < kKeyHex.size(); i += 2)
        key.push_back(static_cast<unsigned char>(std::stoi(kKeyHex.substr(i, 2), nullptr, 16)));
    return key;
}

// Reverses the bytes within each group of four, so 01 02 03 04 becomes 04 03 02 01. Applying it
// twice restores the data; a tail shorter than four bytes stays as it is.
void SwapWords(std::vector<unsigned char>& data)
{
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        std::swap(data[i], data[i + 3]);
        std::swap(data[i + 1], data[i + 2]);
    }
}

// The stored text computed apart from the library's cipher and digest: the
// standard cipher (EVP, ECB) sees each 32-bit half most significant byte
// first, the stored form little-endian, hence the swaps around it.
std::string ExpectedStoredText(std::string const& password, size_t bufferBytes)
{
    // OpenSSL 3 keeps Blowfish in the legacy provider. Loading one explicitly turns off the
    // automatic loading of the default provider, which MD5 needs, so both are loaded.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
    // The zeros behind the password are part of what is ciphered. `bufferBytes` must be at least
    // the password's length and a multiple of 8, since padding is switched off below.
    std::vector<unsigned char> plain(bufferBytes, 0);
    std::copy(password.begin(), password.end(), plain.begin());
    SwapWords(plain);
    std::vector<unsigned char> cipher(bufferBytes + 8, 0);
    std::vector<unsigned char> const key = KeyBytes();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    int last = 0;
    // The order is required: the cipher is chosen first, then the key length raised from its
    // default of 16 bytes, and the key given last. Otherwise only the first 16 of the 56 bytes
    // would count.
    bool const ok = EVP_EncryptInit_ex(context, EVP_bf_ecb(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size())) == 1
        && EVP_EncryptInit_ex(context, nullptr, nullptr, key.data(), nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(context, 0) == 1
        && EVP_EncryptUpdate(context, cipher.data(), &written, plain.data(), static_cast<int>(plain.size())) == 1
        && EVP_EncryptFinal_ex(context, cipher.data() + written, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    // This text cannot equal a stored value, so the comparison fails and names the reason.
    if (!ok)
        return "<no Blowfish in OpenSSL>";
    cipher.resize(bufferBytes);
    SwapWords(cipher);

    std::string text(2 * bufferBytes + 64, '\0');
    text.resize(
        UUEncode(reinterpret_cast<char const*>(cipher.data()), text.data(), static_cast<uint32_t>(bufferBytes)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The digest covers the UU text of the cipher, not the password, and is taken before the hex
    // digits are appended to that same string.
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static char const hex[] = "0123456789abcdef";
    for (unsigned i = 0; i < length; ++i)
        text += std::string { hex[digest[i] >> 4], hex[digest[i] & 15] };
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(fallback);
    return text;
}

// Encodes by length, so zero bytes inside `bytes` are kept.
std::string UU(std::string const& bytes)
{
    std::string text(2 * bytes.size() + 64, '\0');
    text.resize(UUEncode(bytes.data(), text.data(), static_cast<uint32_t>(bytes.size())));
    return text;
}

// Gives the permission bits alone, and 0 for a path that does not exist, so a missing file fails
// the comparison too.
unsigned ModeOf(std::string const& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

class StoredLoginTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        if (char const* old = std::getenv("XDG_CONFIG_HOME"))
            m_savedConfig = old;
        // Has to come before the player is created and used, or the tests would write into the
        // user's real settings. The old value is copied first because setenv can invalidate the
        // pointer from getenv.
        setenv("XDG_CONFIG_HOME", At("config").c_str(), 1);
        m_player = std::make_unique<StoredLoginPlayer>(m_connection);
        ASSERT_TRUE(m_player->Init("EUR", "en", "DIDIRU", "Software\\Didiru\\Casino", "dd"));
    }
    void TearDown() override
    {
        m_player.reset();
        // An empty saved value is treated as not set; the XDG rules give both the same meaning.
        if (m_savedConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", m_savedConfig.c_str(), 1);
        TempFolder::TearDown();
    }
    // Opens a store of its own on every call, so it sees what was written and nothing the player
    // may remember. A missing value gives an empty string.
    std::string StoredValue(char const* name)
    {
        std::string value;
        platform::UserValueStore("Software\\Didiru\\Casino").Get(name, value);
        return value;
    }

    HostGlobals m_globals;
    ox::log::CaptureSink m_sink;
    // Declared before the player, which is constructed with a reference to it, and so destroyed
    // after it.
    StoredLoginConnection m_connection;
    std::unique_ptr<StoredLoginPlayer> m_player;
    std::string m_savedConfig;
};

} // namespace

TEST_F(StoredLoginTest, StoredTextIsTheCipheredUuTextAndItsDigest)
{
    struct Row {
        std::string password;
        size_t bufferBytes;
    };
    // The buffer is larger than rounding up to the next block would make it: 21 characters take
    // 112 bytes, not 24. The size shows in the stored text, so it is part of the format.
    for (Row const& row : { Row { "x", 8 }, Row { "s3cret!!", 40 }, Row { "correct horse battery", 112 } }) {
        ASSERT_TRUE(m_player->SetStoredPassword(row.password)) << row.password;
        std::string const stored = StoredValue("Password");
        EXPECT_EQ(stored, ExpectedStoredText(row.password, row.bufferBytes)) << row.password;
        EXPECT_EQ(m_player->GetStoredPassword(), row.password);
    }
    // One block: the UU text of 8 bytes (one line) and the digest.
    ASSERT_TRUE(m_player->SetStoredPassword("x"));
    // Eight bytes make three groups of three, the last one filled up, at four characters each;
    // with the length character and the newline that is 14. The 16 digest bytes add 32 hex digits.
    EXPECT_EQ(StoredValue("Password").size(), 14u + 32u);
}

TEST_F(StoredLoginTest, PasswordsOfEveryLengthRoundTripAndNeverReachTheLog)
{
    std::string password;
    for (int length = 1; length <= 200; ++length) {
        // Steps through the printable characters: length 1 adds 32 + 37, an 'E'. As 37 and 95
        // share no factor, all 95 occur, the space included, before any repeats.
        password += static_cast<char>(' ' + (length * 37) % 95);
        ASSERT_TRUE(m_player->SetStoredPassword(password)) << length;
        ASSERT_EQ(m_player->GetStoredPassword(), password) << length;
    }
    ASSERT_TRUE(m_player->SetStoredUsername("bob"));
    EXPECT_EQ(m_player->GetStoredUsername(), "bob");
    // Every password of eight characters or more begins with these eight, so one search per line
    // covers them all.
    for (auto const& line : m_sink.Lines())
        EXPECT_EQ(line.find(password.substr(0, 8)), std::string::npos) << line;
    // The parts of the registry path become folders, and the last one names the file.
    std::string const file = At("config/Didiru/Software/Didiru/Casino.values");
    EXPECT_EQ(ModeOf(file), 0600u);
    for (char const* folder : { "config/Didiru", "config/Didiru/Software", "config/Didiru/Software/Didiru" })
        EXPECT_EQ(ModeOf(At(folder)), 0700u) << folder;
}

TEST_F(StoredLoginTest, DamagedAndEmptyValuesReadEmpty)
{
    EXPECT_EQ(m_player->GetStoredPassword(), "");
    EXPECT_EQ(m_player->GetStoredUsername(), "");
    EXPECT_FALSE(m_player->SetStoredUsername("")); // nothing stored yet: nothing to delete from

    ASSERT_TRUE(m_player->SetStoredUsername("bob"));
    ASSERT_TRUE(m_player->SetStoredPassword("s3cret!!"));
    std::string stored = StoredValue("Password");
    // The last character is a digit of the digest and is certain to change. The ciphered text
    // stays intact, so it is the mismatch alone that makes the password read empty.
    stored.back() = stored.back() == '0' ? '1' : '0';
    ASSERT_TRUE(platform::UserValueStore("Software\\Didiru\\Casino").Set("Password", stored));
    EXPECT_EQ(m_player->GetStoredPassword(), "");

    // Succeeds now that there is a value to remove, unlike the call on the empty store above.
    EXPECT_TRUE(m_player->SetStoredPassword(""));
    EXPECT_TRUE(m_player->SetStoredUsername(""));
    EXPECT_EQ(m_player->GetStoredPassword(), "");
    EXPECT_EQ(m_player->GetStoredUsername(), "");
    EXPECT_EQ(StoredValue("Password"), "");
}

TEST_F(StoredLoginTest, UntrustedValuesAreBoundedBeforeTheyAreRead)
{
    // Values with a right digest whose UU text claims more than its length holds,
    // decodes to a count that is no whole number of blocks, or is too long.
    auto const withDigest = [](std::string const& text) {
        std::string value = text;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
        static char const hex[] = "0123456789abcdef";
        for (unsigned i = 0; i < length; ++i)
            value += std::string { hex[digest[i] >> 4], hex[digest[i] & 15] };
        return value;
    };
    std::string const key = common::DefaultStoredPasswordKey();
    EXPECT_EQ(key.size(), 56u);
    EXPECT_EQ(common::DecodeStoredPassword(withDigest("_"), key), ""); // claims 63 bytes
    EXPECT_EQ(common::DecodeStoredPassword(withDigest("_\n_\n_\n_\n"), key), "");
    // The explicit length keeps the three zeros. Decoding returns the text up to the first of
    // them.
    std::string const six(UU(std::string("abc\0\0\0", 6)));
    EXPECT_EQ(common::DecodeStoredPassword(withDigest(six), key), "abc"); // 6 bytes: no whole block to decipher
    EXPECT_EQ(common::DecodeStoredPassword(withDigest(std::string(5000, 'A')), key), "");
    EXPECT_EQ(common::DecodeStoredPassword("", key), "");
    EXPECT_EQ(common::EncodeStoredPassword(std::string(2000, 'p'), key), ""); // would not read back
    EXPECT_FALSE(m_player->SetStoredPassword(std::string(2000, 'p')));
}

TEST_F(StoredLoginTest, TheKeyIsASetting)
{
    ASSERT_TRUE(m_player->SetStoredPassword("s3cret!!"));
    EXPECT_FALSE(m_player->SetStoredPasswordKey(""));
    // One byte more than the 56 that Blowfish takes; shorter keys such as the one below are
    // accepted.
    EXPECT_FALSE(m_player->SetStoredPasswordKey(std::string(57, 'k')));
    ASSERT_TRUE(m_player->SetStoredPasswordKey("another key"));
    // Compared for inequality and not with an empty string: the digest covers the ciphered text
    // and still matches under a wrong key, so the result may be garbage.
    EXPECT_NE(m_player->GetStoredPassword(), "s3cret!!");
    ASSERT_TRUE(m_player->SetStoredPassword("s3cret!!"));
    EXPECT_EQ(m_player->GetStoredPassword(), "s3cret!!");
    // Changing the key does not convert what is stored; the value written under the other key
    // stays unreadable with the default one.
    ASSERT_TRUE(m_player->SetStoredPasswordKey(common::DefaultStoredPasswordKey()));
    EXPECT_NE(m_player->GetStoredPassword(), "s3cret!!");
}

TEST_F(StoredLoginTest, AnUnsafeRegistryPathStoresNothing)
{
    StoredLoginPlayer player(m_connection);
    // Init accepts the path with its upward steps; the refusal comes when a value is stored.
    ASSERT_TRUE(player.Init("EUR", "en", "DIDIRU", "Software\\..\\..\\escape", "dd"));
    EXPECT_FALSE(player.SetStoredUsername("bob"));
    EXPECT_FALSE(player.SetStoredPassword("s3cret"));
    EXPECT_EQ(player.GetStoredUsername(), "");
    // Not even the folder is created. The fixture's own player has stored nothing in this test, so
    // a folder here could come only from the refused calls.
    EXPECT_FALSE(std::filesystem::exists(At("config")));
    EXPECT_FALSE(std::filesystem::exists(At("escape.values")));
}
