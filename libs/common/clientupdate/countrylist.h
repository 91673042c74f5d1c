#pragma once

#include "groundwork/container/llist.h"

#include <cstddef>
#include <cstdint>

class AppServerRequest;

// One country of the registration choice.
struct SCountry {
    char name[51]; // at most 50 characters and a NUL
    char iso[3]; // two letters and a NUL
    uint8_t flag; // 1: hidden from the installer's choice
};

// The process's list of countries, cached in "countries.lst" and refreshed
// from the application server ("DEDEVOUser.GetCountries") when the server's
// list differs from the cache by CRC-32. The cache is a sequence of records:
// name, 0x01, ISO code, 0x01, flag byte, end byte. All static; one thread.
// Logs go to "common.countrylist".
class CCountryList {
public:
    static constexpr char const* kCacheFileName = "countries.lst";
    // The compressed list is far smaller than this; a larger claim is refused
    // before anything is allocated.
    static constexpr uint32_t kMaxCacheSize = 4u << 20;

    virtual ~CCountryList() { DumpList(); }

    // Sends the request with the cache's CRC-32 (4294967295 without a cache).
    static int32_t Request(AppServerRequest& request, char const* dbConnection);
    // Polls the request while IsRequesting; a new list replaces the cache
    // (in one step, so a failure keeps the old one) and is loaded.
    static void ScanResponse(AppServerRequest& request);
    // Rebuilds the list from the cache.
    static int32_t LoadFromFile();
    // Rebuilds the list from cache bytes; never reads beyond them.
    static int32_t LoadFromBuffer(uint8_t const* data, size_t size);
    // Look-ups ignoring case; the outputs are emptied when nothing matches.
    static int32_t GetCountryName(char const* iso, char* name51);
    static int32_t GetISOCode(char const* name, char* iso3);
    // The SCountry records, in file order; valid until the next load.
    static CLList& GetCountryList() { return m_listCountries; }
    static int32_t NumberOfCountries() { return m_listCountries.GetNumNodes(); }
    static int IsRequesting() { return m_bRequesting; }
    static void DumpList();

private:
    static CLList m_listCountries;
    static int m_bRequesting;
};
