/*
 * Keeps a list of countries in step with an application server. Request sends the checksum of the
 * cache file, and ScanResponse, called again and again with the same request object, waits for the
 * answer, expands its attachment, replaces the cache and reloads it. Loading goes from
 * LoadFromFile to LoadFromBuffer, which fills the static list that the two look-ups search from
 * the front. The list and the requesting flag are shared by the whole process.
 */
#include "common/clientupdate/countrylist.h"

#include "common/clientupdate/expandattachment.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"
#include "platform/file/atomicreplace.h"
#include "wirelink/appserver/appserverrequest.h"
#include "xml/paramio/paramio.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

ox::log::Log const log("common.countrylist");
constexpr char kService[] = "DEDEVOUser.GetCountries";

bool EqualsNoCase(char const* a, char const* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

CLList CCountryList::m_listCountries;
int CCountryList::m_bRequesting = 0;

int32_t CCountryList::Request(AppServerRequest& request, char const* dbConnection)
{
    uint32_t crc = 0xFFFFFFFFu;
    // Set again here because a checksum run that fails may already have changed `crc`.
    if (!xFileExists(kCacheFileName) || !xCalcFileCrc(kCacheFileName, crc, XCRC32_POLYNOMIAL))
        crc = 0xFFFFFFFFu;
    ParamIO tree;
    if (!tree.write("DEDEVOUser.GetCountries:DBConnection", std::string(dbConnection ? dbConnection : "")))
        return log.Error("CCountryList::Request: Failed to write DB connection name.");
    if (!tree.write("DEDEVOUser.GetCountries:CountriesChecksum", std::to_string(crc)))
        return log.Error("CCountryList::Request: Failed to write countries checksum.");
    if (!request.Ask(tree, nullptr, false))
        return log.Error("CCountryList::Request: Ask failed.");
    // Raised only once the request is on its way; until then ScanResponse returns at once.
    m_bRequesting = 1;
    return 1;
}

void CCountryList::ScanResponse(AppServerRequest& request)
{
    if (!m_bRequesting)
        return;
    AppServerCommData answer;
    AppServerRequest::E_ASK_RESULT const result = request.AskTicker(kService, &answer, false);
    if (result == AppServerRequest::ASK_RESULT_WORKING)
        return;
    // Cleared before the result is judged, so a failed or unusable answer is not polled again; a
    // new Request is needed to try once more.
    m_bRequesting = 0;
    if (result != AppServerRequest::ASK_RESULT_ANSWER) {
        log.Error("CCountryList::ScanResponse: AskTicker failed.");
        return;
    }
    if (!answer.HasXML() || answer.GetXMLSize() == 0) {
        log.Error("CCountryList::ScanResponse: No XML in answer.");
        return;
    }
    // No attachment means there is no new list to take, which is not an error: the cache and the
    // list in memory stay as they are.
    if (!answer.HasRaw())
        return;
    uint8_t const* raw = nullptr;
    uint32_t rawSize = 0;
    answer.GetRaw(raw, rawSize);
    std::unique_ptr<uint8_t[]> cache;
    uint32_t cacheSize = 0;
    switch (ExpandAttachment(raw, rawSize, kMaxCacheSize, cache, cacheSize)) {
    case ExpandResult::Ok:
        break;
    case ExpandResult::BadSize:
        log.Error("CCountryList::ScanResponse: Failed to get uncompressed buffer size.");
        return;
    case ExpandResult::NoMemory:
        log.Error("CCountryList::ScanResponse: Out of memory (uncompressed buffer).");
        return;
    case ExpandResult::BadData:
        log.Error("CCountryList::ScanResponse: Error decompressing data.");
        return;
    }
    std::string path;
    // Done before the path is asked for, so that a cache marked read-only does not block its own
    // replacement.
    xRemoveReadOnly(kCacheFileName);
    if (!xWritePath(kCacheFileName, path)) {
        log.Error("CCountryList::ScanResponse: Failed to open cache file.");
        return;
    }
    if (!platform::ReplaceFileAtomically(path, cache.get(), cacheSize)) {
        log.Error("CCountryList::ScanResponse: Failed to write to cache file.");
        return;
    }
    // Loads from the file just written rather than from `cache`, so memory and disk hold the same
    // list.
    LoadFromFile();
}

int32_t CCountryList::LoadFromFile()
{
    // The old list goes first, so after any failure below the list is empty rather than out of
    // date.
    DumpList();
    uint32_t size = 0;
    if (!xFileExists(kCacheFileName))
        return log.Error("CCountryList::LoadFromFile: Failed to open chache file for reading.");
    if (!xFileSize(kCacheFileName, &size))
        return log.Error("CCountryList::LoadFromFile: Failed to get file size.");
    if (size == 0)
        return log.Error("CCountryList::LoadFromFile: File size is zero.");
    if (size > kMaxCacheSize)
        return log.Error("CCountryList::LoadFromFile: Out of memory.");
    std::vector<uint8_t> bytes(size);
    if (!xReadFile(kCacheFileName, bytes.data(), size))
        return log.Error("CCountryList::LoadFromFile: Failed to read from cache.");
    return LoadFromBuffer(bytes.data(), bytes.size());
}

int32_t CCountryList::LoadFromBuffer(uint8_t const* data, size_t size)
{
    DumpList();
    if (!data)
        return 0;
    uint8_t const* const end = data + size;
    uint8_t const* p = data;
    // One turn reads one record. For "Chad" 01 "TD" 01 00 and an end byte, the name ends at offset
    // 4, the code at 7, the flag sits at 8, and the next record starts at 10. The flag is found by
    // its place, so a flag byte of 01 is not mistaken for a separator.
    while (p < end) {
        uint8_t const* nameEnd = std::find(p, end, 0x01);
        // Bytes without a 0x01 cannot hold a name and a code; the rest is dropped and the records
        // read so far are kept.
        if (nameEnd == end)
            break;
        uint8_t const* isoStart = nameEnd + 1;
        uint8_t const* isoEnd = std::find(isoStart, end, 0x01);
        // A last record cut inside its code or before its flag keeps what it
        // has: the code read so far and a clear flag.
        uint8_t const flag = isoEnd != end && isoEnd + 1 < end ? isoEnd[1] : 0;
        // Zeroed, so the texts end in a NUL even when they are cut to 50 and 2 characters. When
        // memory runs out the record is skipped and the reading goes on.
        auto* country = new (std::nothrow) SCountry {};
        if (country) {
            size_t const nameLength = std::min<size_t>(static_cast<size_t>(nameEnd - p), 50);
            std::memcpy(country->name, p, nameLength);
            size_t const isoLength = std::min<size_t>(static_cast<size_t>(isoEnd - isoStart), 2);
            std::memcpy(country->iso, isoStart, isoLength);
            country->flag = flag != 0 ? 1 : 0;
            // The list owns a record once it is in; a record it refuses has to be freed here.
            if (!m_listCountries.InsertLast(country))
                delete country;
        }
        if (isoEnd == end)
            break;
        // The code's 0x01, the flag byte and the end byte.
        p = isoEnd + std::min<size_t>(3, static_cast<size_t>(end - isoEnd));
    }
    return 1;
}

int32_t CCountryList::GetCountryName(char const* iso, char* name51)
{
    if (name51)
        name51[0] = '\0';
    if (!iso || !*iso)
        return log.Error("CCountryList::GetCountryName: No ISO code.");
    for (CNode const* node = m_listCountries.GetHeadNode(); node; node = node->next) {
        auto const* country = static_cast<SCountry const*>(node->item);
        if (EqualsNoCase(country->iso, iso)) {
            // Copies the whole 51-byte field, so the caller's buffer must be that large however
            // short the name is. A null buffer just asks whether the code is known.
            if (name51)
                std::memcpy(name51, country->name, sizeof(country->name));
            return 1;
        }
    }
    return 0;
}

int32_t CCountryList::GetISOCode(char const* name, char* iso3)
{
    if (iso3)
        iso3[0] = '\0';
    if (!name || !*name)
        return log.Error("CCountryList::GetISOCode: No name.");
    for (CNode const* node = m_listCountries.GetHeadNode(); node; node = node->next) {
        auto const* country = static_cast<SCountry const*>(node->item);
        if (EqualsNoCase(country->name, name)) {
            // Copies all 3 bytes with the NUL; null is allowed here too.
            if (iso3)
                std::memcpy(iso3, country->iso, sizeof(country->iso));
            return 1;
        }
    }
    return 0;
}

// Frees the records as well as the nodes, so pointers taken from GetCountryList are dead
// afterwards.
void CCountryList::DumpList() { m_listCountries.KillAllData<SCountry>(); }
