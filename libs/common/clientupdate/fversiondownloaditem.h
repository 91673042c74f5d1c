#pragma once

#include <cstdint>
#include <string>

// One file to fetch and unpack.
class SFVersionDownloadItem {
public:
    SFVersionDownloadItem() = default;
    SFVersionDownloadItem(SFVersionDownloadItem const&) = default;
    SFVersionDownloadItem& operator=(SFVersionDownloadItem const&) = default;
    virtual ~SFVersionDownloadItem() = default;

    // Equal normal names (case-sensitive).
    bool operator==(SFVersionDownloadItem const& other) const { return m_normalFileName == other.m_normalFileName; }
    // True when both the normal name and the remote packed name hold a
    // character other than a blank: the item is complete.
    explicit operator int() const;

    // Sets the normal and the unpack name.
    void SetNormalFileName(char const* name);
    void SetUnpackFileName(char const* name) { m_unpackFileName = name ? name : ""; }
    // The remote name as given; the destination "download\" + the name with
    // every '/' turned into '\'.
    void SetPackedFileName(char const* name);

    [[nodiscard]] char const* GetNormalFileName() const { return m_normalFileName.c_str(); }
    [[nodiscard]] char const* GetUnpackFileName() const { return m_unpackFileName.c_str(); }
    [[nodiscard]] char const* GetRemotePackedFileName() const { return m_remotePackedFileName.c_str(); }
    [[nodiscard]] char const* GetDestinationPackedFileName() const { return m_destinationPackedFileName.c_str(); }

    uint32_t normalCRC { 0 };
    uint32_t normalFileSize { 0 };
    uint32_t packedCRC { 0 };
    uint32_t packedFileSize { 0 };

private:
    std::string m_normalFileName;
    std::string m_unpackFileName;
    std::string m_remotePackedFileName;
    std::string m_destinationPackedFileName;
};
