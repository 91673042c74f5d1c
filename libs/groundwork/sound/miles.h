#pragma once

#include "platform/audio/audio.h"

#include <cstdint>

class CMilesFile;
class CMilesSample;

// One entry of the process's table of sample voices: the voice and the sample
// that owns it at the moment (null when free).
class CMilesSampleHandle {
public:
    [[nodiscard]] platform::HSAMPLE GetHandle() const { return m_handle; }
    void SetHandle(platform::HSAMPLE handle) { m_handle = handle; }
    // Not owned; the owning sample clears it before it goes.
    [[nodiscard]] CMilesSample* GetSample() const { return m_sample; }
    void SetSample(CMilesSample* sample) { m_sample = sample; }

private:
    platform::HSAMPLE m_handle;
    CMilesSample* m_sample;
};

// The base of every sound object. The first live object opens the process's
// one digital output (rates 44100, 32000, 22050 and 11025 Hz at 16 bits, then
// 11025 Hz at 8 bits) unless left Shift is held, in which case the process runs
// silent; the last one closes it. Main thread only.
class CMiles {
public:
    CMiles();
    virtual ~CMiles();
    CMiles(CMiles const&) = delete;
    CMiles& operator=(CMiles const&) = delete;

    // The sound library's last failure while the driver is open, else null.
    [[nodiscard]] virtual char const* GetLastError() const;
    // Loads the file through the shared cache; 0 without a driver.
    virtual int32_t Load(char const* fileName);
    virtual int32_t Start(int loop, int wait) = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t Resume() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t IsPlaying() = 0;
    virtual int32_t SetVolume(int32_t volume) = 0;
    // Master level volume / 255 of the whole output; 0 without a driver.
    virtual int32_t SetMasterVolume(int32_t volume);
    virtual int32_t SetLoopCount(int32_t count) = 0;
    virtual int32_t GetStatus() = 0;
    virtual int32_t GetVolume() = 0;
    virtual int32_t GetMasterVolume();
    virtual int32_t GetLoopCount() = 0;
    virtual int32_t GetPosition() = 0;
    virtual int32_t SetPosition(int32_t milliseconds) = 0;

    static uint8_t GetChannels() { return m_uChannels; }
    static uint8_t GetBits() { return m_uBits; }
    static uint32_t GetRate() { return m_ulRates[m_ulRatesIndex]; }
    static void SetMuteWhenFocusLost(int mute) { m_bMuteWhenFocusLost = mute; }

    // Test hook: the pause before the last object closes the output (500 ms).
    static void SetCloseWaitForTesting(uint32_t milliseconds);
    // Test hook: forget the rate and depth an earlier fall-back settled on.
    static void ResetFormatForTesting();

protected:
    static uint32_t m_ulObjectCounter;
    static int m_bWaveDeviceOK;
    static platform::HDIGDRIVER m_hDigDriver;
    static uint8_t m_uChannels;
    static uint8_t m_uBits;
    static uint32_t const m_ulRates[4];
    static uint32_t const m_ulRatesCount;
    static uint32_t m_ulRatesIndex;
    static int m_bMuteWhenFocusLost;
    static CMilesSampleHandle m_arrSampleHandles[10];

    // Owned; null when it could not be made.
    CMilesFile* m_pFile;

private:
    static void OpenDriver();
    static void CloseDriver();
};
