#pragma once

#include "config/entry/iarray.h"

#include <cstdint>
#include <string>

class xmoney;

namespace ox2::config {

// What readers see of a chunk. Keys are compared without regard to case;
// `index` selects one value of an item (0 first).
//
// Item look-ups: in restart mode (the default) the search starts at the first
// entry and the entry cursor stays on the found item; with restart mode off it
// starts at the entry cursor and moves it one past the found item, so repeated
// look-ups of one key walk through the items of that key in file order.
//
// The getters throw the library's error when no item has the key, when the
// item has no value at the index, when the value is of the other kind or when
// its text does not convert. Those with a default return it only when no item
// has the key. Returned chunks and arrays stay valid as long as this chunk.
class IChunk {
public:
    virtual ~IChunk() = default;

    virtual void GetName(std::string& out) = 0;
    // A found chunk moves the chunk cursor behind it.
    [[nodiscard]] virtual bool ChunkExists(std::string const& key) = 0;
    // The sub-chunk, its chunk cursor reset; throws when there is none.
    [[nodiscard]] virtual IChunk* GetChunk(std::string const& key) = 0;
    // The next sub-chunk from the chunk cursor on; throws when none is left.
    [[nodiscard]] virtual IChunk* GetNextChunk() = 0;
    [[nodiscard]] virtual bool HasNextChunk() = 0;
    // A found item becomes the entry cursor's position.
    [[nodiscard]] virtual bool ItemExists(std::string const& key) = 0;
    // Also moves the entry cursor to the first entry.
    virtual void SetRestartMode(bool restart) = 0;

    [[nodiscard]] virtual bool GetBool(std::string const& key, uint32_t index, bool defaultValue) = 0;
    [[nodiscard]] virtual bool GetBool(std::string const& key, uint32_t index) = 0;
    // The value as a string: a quoted text loses its quotes and escapes.
    virtual void GetString(std::string& out, std::string const& key, uint32_t index, std::string const& defaultValue) = 0;
    virtual void GetString(std::string& out, std::string const& key, uint32_t index) = 0;
    // The string in a new character array that the caller frees with delete[].
    [[nodiscard]] virtual char* GetCString(std::string const& key, uint32_t index) = 0;
    [[nodiscard]] virtual double GetDouble(std::string const& key, uint32_t index, double defaultValue) = 0;
    [[nodiscard]] virtual double GetDouble(std::string const& key, uint32_t index) = 0;
    virtual void GetMoney(xmoney& out, std::string const& key, uint32_t index, xmoney const& defaultValue) = 0;
    virtual void GetMoney(xmoney& out, std::string const& key, uint32_t index) = 0;
    [[nodiscard]] virtual int32_t GetLong(std::string const& key, uint32_t index, int32_t defaultValue) = 0;
    [[nodiscard]] virtual int32_t GetLong(std::string const& key, uint32_t index) = 0;
    [[nodiscard]] virtual uint32_t GetULong(std::string const& key, uint32_t index, uint32_t defaultValue) = 0;
    [[nodiscard]] virtual uint32_t GetULong(std::string const& key, uint32_t index) = 0;
    [[nodiscard]] virtual IArray* GetArray(std::string const& key, uint32_t index) = 0;

protected:
    IChunk() = default;
    IChunk(IChunk const&) = default;
    IChunk& operator=(IChunk const&) = default;
};

} // namespace ox2::config
