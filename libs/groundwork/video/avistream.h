#pragma once

#include "groundwork/file/file.h"

#include <cstdint>
#include <utility>
#include <vector>

// A reader of RIFF AVI files that indexes the video frame chunks ("00dc",
// "00db") of the first stream. Every length read from the file is checked
// against the file's end: a chunk that reaches past it ends the walk.
class AviStream : public CFile {
public:
    AviStream();
    ~AviStream() override;

    // True when the file has a main header, a stream header, a "movi" list
    // and at least one frame.
    bool LoadAVI(char const* fileName);
    void UnLoadAVI();
    // Copies frame `frame` (the last one for a larger number) into the
    // buffer; its size, or 0 when there is no such frame, the buffer is too
    // small or the read fails.
    uint32_t ReadFrame(uint32_t frame, void* buffer, uint32_t bufferSize);

    // All 0 (VideoFCC "DEAD") while nothing is loaded.
    [[nodiscard]] uint32_t NumberOfFrames() const;
    [[nodiscard]] uint32_t VideoWidth() const;
    [[nodiscard]] uint32_t VideoHeight() const;
    [[nodiscard]] uint32_t VideoFCC() const;
    [[nodiscard]] float GetFps() const;
    [[nodiscard]] uint32_t SuggestedBufSize() const;

private:
    bool analyzeFile();
    bool iterateChunks();
    bool doChunk(uint32_t chunk);
    bool skipChunk();
    bool wordAlignFile();
    bool read4(uint32_t& value);
    bool readFCC(uint32_t& value) { return read4(value); }
    [[nodiscard]] uint32_t filePos() const;
    bool fileSkip(int64_t count);
    static int lckidToNumber(char const* id);
    void reset();
    [[nodiscard]] uint32_t Header(uint8_t const* header, uint32_t offset) const;

    uint8_t m_streamHeader[64] {};
    uint8_t m_mainHeader[64] {};
    uint32_t m_moviPos { 0 };
    uint32_t m_frameCount { 0 };
    uint32_t m_largestChunk { 0 };
    bool m_hasStream { false };
    bool m_haveMainHeader { false };
    bool m_haveStreamHeader { false };
    uint32_t m_fileSize { 0 };
    std::vector<std::pair<uint32_t, uint32_t>> m_frames;
    std::vector<std::pair<uint32_t, uint32_t>> m_unused;
};
