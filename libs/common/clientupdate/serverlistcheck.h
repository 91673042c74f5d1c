#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class CKCBL;
class CFVModuleHandler;

// The one way a server module list ("srvmap.lst") is trusted. The operator
// signs the list: its last line is "Signature = ED25519, <128 hex digits>",
// an Ed25519 signature over every byte before that line, and a top-level
// chunk "{ = Digests" holds "SHA256 = <name>, <64 hex digits>" for every file
// the list makes the client download, unpack or run. The trusted public keys
// are the PEM keys of "update-keys.pem" in the program folder; without that
// file, or without a key in it, every list is refused.
//
// A check takes the bytes once, verifies them, reads those same bytes into
// the document and the module list, and keeps the digest table for the files
// the caller is about to use. Failures log one line to
// "clientupdate.serverlistcheck" and leave the document and the list empty.
class CServerListCheck {
public:
    static constexpr char const* kKeyFileName = "update-keys.pem";
    // Lists beyond this size are refused before anything is read.
    static constexpr size_t kMaxListSize = 256u << 20;

    CServerListCheck() = default;
    CServerListCheck(CServerListCheck const&) = delete;
    CServerListCheck& operator=(CServerListCheck const&) = delete;

    // Verifies `size` bytes of list text; on success `document` holds the
    // signed text and `list` the module list read from it (full form), and
    // every file name of the list has a digest.
    bool Check(void const* data, size_t size, CKCBL& document, CFVModuleHandler& list);
    // The same for a file, read once (found like every CFile path).
    bool CheckFile(char const* path, CKCBL& document, CFVModuleHandler& list);

    // The digest that the last good check gave for a file name of the list
    // (case-blind, '\' as '/'); false when the list names none.
    [[nodiscard]] bool GetDigest(char const* name, std::array<uint8_t, 32>& digest) const;
    // True when the file at `path` has the digest the list gives for `name`.
    // No digest for the name counts as a mismatch.
    [[nodiscard]] bool FileMatches(char const* name, char const* path) const;
    // True when `digest32`, taken by the caller from a file's bytes, is the
    // digest the list gives for `name`; mismatches are logged as FileMatches
    // logs them.
    [[nodiscard]] bool DigestMatches(char const* name, uint8_t const* digest32) const;
    [[nodiscard]] bool BufferMatches(char const* name, void const* data, size_t size) const;

private:
    bool ReadDigests(CKCBL& document);
    bool EveryNameHasADigest(CFVModuleHandler& list) const;

    std::unordered_map<std::string, std::array<uint8_t, 32>> m_digests;
};
