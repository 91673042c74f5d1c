#pragma once

#include <string>

// The operator's side of the signed server list: a throwaway Ed25519 key pair
// made for one demo site, and the signature line the client checks.
class ListSigning {
public:
    ListSigning();
    ~ListSigning();
    ListSigning(ListSigning const&) = delete;
    ListSigning& operator=(ListSigning const&) = delete;

    [[nodiscard]] bool Valid() const { return m_key != nullptr; }
    [[nodiscard]] std::string PublicPem() const;
    // The private key, for the site's own folder only.
    [[nodiscard]] std::string PrivatePem() const;
    // The text with "Signature = ED25519, <hex>" appended as its last line.
    [[nodiscard]] std::string Sign(std::string const& text) const;

    static std::string Sha256Hex(std::string const& data);

private:
    struct evp_pkey_st* m_key { nullptr };
};
