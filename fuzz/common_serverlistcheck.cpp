// Server lists come from servers. The check must refuse what is not signed,
// and what is signed must read without faults: the target signs each input
// with a key of its own that it trusts.
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/serverlistcheck.h"
#include "groundwork/kcbl/kcbl.h"
#include "platform/file/programfolder.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

EVP_PKEY* TrustedKey()
{
    static EVP_PKEY* key = [] {
        EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        std::filesystem::path const folder = std::filesystem::temp_directory_path() / "fuzz_serverlistcheck";
        std::filesystem::create_directories(folder);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, made);
        char* pem = nullptr;
        long const length = BIO_get_mem_data(bio, &pem);
        std::ofstream(folder / "update-keys.pem") << std::string(pem, static_cast<size_t>(length));
        BIO_free(bio);
        platform::SetProgramFolderForTesting(folder.string());
        return made;
    }();
    return key;
}

std::string Sign(std::string const& text)
{
    unsigned char signature[64];
    size_t length = sizeof(signature);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, TrustedKey());
    EVP_DigestSign(context, signature, &length, reinterpret_cast<unsigned char const*>(text.data()), text.size());
    EVP_MD_CTX_free(context);
    std::string line = "Signature = ED25519, ";
    char digits[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof(digits), "%02x", signature[i]);
        line += digits;
    }
    return text + line + "\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    TrustedKey();
    std::string const text(reinterpret_cast<char const*>(data), size);
    CServerListCheck check;
    CKCBL document;
    CFVModuleHandler list;
    // Unsigned bytes never pass (a forged signature line would need the key).
    if (check.Check(text.data(), text.size(), document, list) && text.find("Signature") == std::string::npos)
        std::abort();
    std::string signedText = text;
    if (!signedText.empty() && signedText.back() != '\n')
        signedText += '\n';
    std::string const bytes = Sign(signedText);
    check.Check(bytes.data(), bytes.size(), document, list);
    return 0;
}
