#pragma once

#include "groundwork/file/file.h"

#include <array>

// A file of nested chunks: each chunk is its name as bytes ended by a zero
// byte, a 32-bit length (in the byte order chosen at Open) and that many bytes
// of data, which may themselves be chunks. The file is one chunk "XIFF" that
// holds the top-level chunks. While inside a chunk, the file's bounds are that
// chunk's data, so seeks and positions count from its start.
//
// Reading never leaves the chunk it is in: a search or a step that would run
// past the end of the current chunk fails, and a chunk that claims more bytes
// than its parent holds cannot be entered.
class CXIFF : public CFile {
public:
    static constexpr int32_t MaxLevels = 16; // the file itself plus 15 nested chunks

    CXIFF() = default;
    ~CXIFF() override;

    // Read and read-write opens enter the "XIFF" chunk (false when the file
    // does not start with one); write starts it; append starts it in an empty
    // file and leaves a non-empty one as it is, positioned at its end (the
    // file is opened for update, so chunk lengths can still be put in place).
    bool Open(char const* name, int32_t flags) override;
    // Finds the chunk `name` in the current level (from its start, or from the
    // position with `fromCurrent`) and leaves the position at it; `length`
    // receives its data length when not null.
    int32_t FindChunk(char const* name, int32_t* length, int32_t fromCurrent);
    // Starts a chunk at the position and enters it; a nonzero `length` fixes
    // its data length, 0 lets EndChunk measure it.
    int32_t AddChunk(char const* name, int32_t length);
    // Writes the data length of the chunk being written and leaves it.
    int32_t EndChunk();
    // Enters the chunk at the position: the position moves to its data.
    int32_t EnterChunk();
    // Back to the parent level, positioned at the start of its data.
    int32_t ExitChunk();
    int32_t FirstChunk();
    // Steps over the chunk at the position.
    int32_t NextChunk();
    // Ends every chunk still being written, then closes the file.
    void Close() override;

    [[nodiscard]] int32_t GetLevel() const { return m_level; }

private:
    struct Level {
        uint32_t offset { 0 }; // absolute offset of the data
        uint32_t length { 0 };
        bool known { false }; // length is exact (0 is then an empty chunk)
    };

    // Reads a chunk header at the position; false at the end of the level.
    bool ReadHeader(char const* wanted, bool& matches, uint32_t& length) const;
    // True when `count` more bytes from the position stay inside the level.
    bool FitsInLevel(uint64_t count) const;
    void SetLevel(int32_t level);

    int32_t m_level { 0 };
    std::array<Level, MaxLevels> m_levels {};
    int32_t m_writing { 0 };
};
