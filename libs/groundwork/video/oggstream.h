#pragma once

#include <cstdint>
#include <memory>

class Bitmap;

// The reader behind the video control: a whole Ogg file in memory (from an
// opened archive or the disk, unscrambled when marked), of which only the
// Theora video stream is decoded, one picture per call, into a bitmap. GUI
// thread only.
class OggStream {
public:
    OggStream();
    ~OggStream();
    OggStream(OggStream const&) = delete;
    OggStream& operator=(OggStream const&) = delete;

    // The current language's version of the file. A null name loads nothing
    // and succeeds; a file that is missing, unreadable or without a Theora
    // stream fails (logged).
    bool LoadMediaStream(char const* fileName);
    // The picture size of the stream (0 without one).
    [[nodiscard]] uint32_t GetWidth() const;
    [[nodiscard]] uint32_t GetHeight() const;
    [[nodiscard]] float GetFps() const;
    // Writes the next picture at the target's top left: true when one was
    // written (or nothing is loaded), false at the end of the data, for a
    // target that cannot take the picture, and on every call after the end
    // until Rewind.
    bool DecodeNextFrame(Bitmap* target);
    // Back to the first picture; false when the headers cannot be read again.
    bool Rewind();
    void Close();

private:
    struct State;

    int32_t FeedData();
    bool ParseHeaders();
    void ClearDecoding();

    std::unique_ptr<uint8_t[]> m_data;
    int32_t m_length { 0 };
    int32_t m_position { 0 };
    int m_theoraHeaders { 0 };
    int m_secondStream { 0 };
    int m_ready { 0 };
    bool m_pictureReady { false };
    std::unique_ptr<State> m_state;
};
