/*
 * Records what the mixer plays and turns it into numbers that tests can compare. SetUp points SDL
 * at an output file in a scratch folder; the test then writes a sound with WriteWav or Sox, plays
 * it, waits, and passes the result of ReadOutput to MeasureTone. The environment must be set
 * before a sample opens the device, because SDL reads it then.
 */
#pragma once

#include "groundwork/sound/miles.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Sound tests run on SDL's disk audio driver, which writes what the mixer
// makes into a raw file in the test's folder at the pace of a real device.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written outside
        // a scratch folder.
        ASSERT_FALSE(m_folder.Path().empty());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_DISKAUDIOFILE", OutputPath().c_str(), 1);
        SDL_SetModState(KMOD_NONE);
        CMiles::SetCloseWaitForTesting(0);
        // Forgets the format an earlier test in this process settled on, such as an 8-bit
        // fall-back.
        CMiles::ResetFormatForTesting();
        platform::SetRefusedAudioFormatsForTesting(nullptr);
    }
    void TearDown() override { platform::SetRefusedAudioFormatsForTesting(nullptr); }

    std::string OutputPath() const { return m_folder / "output.raw"; }
    std::string Path(std::string const& name) const { return m_folder / name; }

    // Makes a file with sox; false when sox (or its format) is missing.
    bool Sox(std::string const& arguments) const
    {
        std::string const command = "sox " + arguments + " > /dev/null 2>&1";
        // The shell returns a non-zero status for a missing program, so that case needs no check
        // of its own.
        return std::system(command.c_str()) == 0;
    }

    // A mono 16-bit PCM WAV of `frames` samples from `sample(i)`.
    void WriteWav(std::string const& name, uint32_t rate, uint32_t frames, std::function<int16_t(uint32_t)> sample,
        int bits = 16) const
    {
        // The samples are collected first because the header holds their size.
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < frames; ++i) {
            int16_t const value = sample(i);
            if (bits == 16) {
                data.push_back(static_cast<uint8_t>(value));
                data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
            } else {
                // 8-bit WAV samples are unsigned with silence at 128: -32768 becomes 0, 0 becomes
                // 128 and 32767 becomes 255.
                data.push_back(static_cast<uint8_t>((value >> 8) + 128));
            }
        }
        std::ofstream out(Path(name), std::ios::binary);
        // Writes the lowest byte first, as WAV requires, whatever the byte order of the host.
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.put(static_cast<char>(v >> (8 * i)));
        };
        auto put16 = [&](uint32_t v) {
            out.put(static_cast<char>(v));
            out.put(static_cast<char>(v >> 8));
        };
        out.write("RIFF", 4);
        // The RIFF size leaves out its own 8 bytes: 36 of the 44 header bytes plus the data, so
        // 8820 data bytes give 8856.
        put32(36 + static_cast<uint32_t>(data.size()));
        out.write("WAVEfmt ", 8);
        put32(16);
        // Format 1 is PCM; the next 1 is the channel count.
        put16(1);
        put16(1);
        put32(rate);
        put32(rate * static_cast<uint32_t>(bits / 8));
        put16(static_cast<uint32_t>(bits / 8));
        put16(static_cast<uint32_t>(bits));
        out.write("data", 4);
        put32(static_cast<uint32_t>(data.size()));
        out.write(reinterpret_cast<char const*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    // The stereo output so far as (left, right) pairs of 16-bit samples; an
    // 8-bit output is widened.
    std::vector<int16_t> ReadOutput(int bits = 16) const
    {
        // A file that does not exist yet reads as empty and gives no samples.
        std::ifstream in(OutputPath(), std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples;
        if (bits == 16) {
            // The division drops an odd last byte, which can occur while the driver is still
            // writing.
            samples.resize(raw.size() / 2);
            std::memcpy(samples.data(), raw.data(), samples.size() * 2);
        } else {
            // Reverses the 8-bit form of WriteWav: 128 becomes 0 and 255 becomes 32512.
            for (char c : raw)
                samples.push_back(static_cast<int16_t>((static_cast<int>(static_cast<uint8_t>(c)) - 128) * 256));
        }
        return samples;
    }

    // Gives up without a word after the limit, so callers check the state afterwards. It counts
    // its own sleeps, so a fake clock does not shorten the wait.
    static void WaitFor(std::function<bool()> done, int milliseconds = 5000)
    {
        for (int waited = 0; waited < milliseconds && !done(); waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    static void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

    HostGlobals m_globals;
    ScratchFolder m_folder;
};

// Amplitude and frequency of a tone in one channel of interleaved stereo.
struct ToneMeasure {
    // Peak of the sine in 16-bit units; 0 when no sound was found.
    double amplitude { 0.0 };
    // In Hz; stays 0 with fewer than two upward zero crossings.
    double frequency { 0.0 };
    // From the first to the last loud frame, quiet ones in between included.
    size_t soundingFrames { 0 };
};

inline ToneMeasure MeasureTone(std::vector<int16_t> const& stereo, int channel, uint32_t rate)
{
    ToneMeasure result;
    size_t const frames = stereo.size() / 2;
    // Starts past the end, so silence leaves first above last and returns the zeros.
    size_t first = frames;
    size_t last = 0;
    for (size_t i = 0; i < frames; ++i) {
        if (std::abs(stereo[i * 2 + static_cast<size_t>(channel)]) > 200) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last)
        return result;
    result.soundingFrames = last - first + 1;
    // The middle half, away from the edges of the sound.
    size_t const from = first + (last - first) / 4;
    // For loud frames 0 to 26459 this measures 6614 up to 19845. The end never passes the last
    // loud frame, so reading frame i + 1 below stays in range.
    size_t const to = last - (last - first) / 4;
    double sumSquares = 0.0;
    double firstCrossing = -1.0;
    double lastCrossing = -1.0;
    int crossings = 0;
    for (size_t i = from; i < to; ++i) {
        double const a = stereo[i * 2 + static_cast<size_t>(channel)];
        double const b = stereo[(i + 1) * 2 + static_cast<size_t>(channel)];
        sumSquares += a * a;
        // Only upward crossings count, one per period. The exact place is interpolated: from -100
        // to 300 it lies a quarter of a frame after i.
        if (a < 0.0 && b >= 0.0) {
            double const at = static_cast<double>(i) + (-a) / (b - a);
            if (firstCrossing < 0.0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    // A sine's peak is its root mean square times the square root of 2; averaging is steadier than
    // taking the single highest sample.
    result.amplitude = std::sqrt(sumSquares / static_cast<double>(to - from)) * std::sqrt(2.0);
    // n crossings enclose n - 1 periods: 133 crossings over 13230 frames at 44100 give 440 Hz.
    if (crossings > 1)
        result.frequency = (crossings - 1) * static_cast<double>(rate) / (lastCrossing - firstCrossing);
    return result;
}
