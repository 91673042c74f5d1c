/*
 * Keeps the process's one digital output open for as long as a sound object lives. The object
 * counter decides when: the first constructor opens the driver and fills the voice table, the last
 * destructor empties the table and closes the driver. The driver, its rate and depth and the
 * voices are static, so sound objects share them, without a lock. A null driver handle stands for
 * silence, and loading and master volume calls then return 0.
 */
#include "groundwork/sound/miles.h"

#include "groundwork/core/globals.h"
#include "groundwork/file/folder.h"
#include "groundwork/log/log.h"
#include "groundwork/sound/milesfile.h"
#include "groundwork/sound/soundlevel.h"
#include "platform/system/clock.h"
#include "platform/window/window.h"

#include <algorithm>
#include <new>

uint32_t CMiles::m_ulObjectCounter = 0;
int CMiles::m_bWaveDeviceOK = 0;
platform::HDIGDRIVER CMiles::m_hDigDriver = nullptr;
uint8_t CMiles::m_uChannels = 2;
uint8_t CMiles::m_uBits = 16;
uint32_t const CMiles::m_ulRates[4] = { 44100, 32000, 22050, 11025 };
uint32_t const CMiles::m_ulRatesCount = 4;
uint32_t CMiles::m_ulRatesIndex = 0;
int CMiles::m_bMuteWhenFocusLost = 1;
CMilesSampleHandle CMiles::m_arrSampleHandles[10] = {};

namespace {
uint32_t s_closeWait = 500;
ox::log::Log const log("sound.miles");

// On a machine without sound the system's sound library reports every device
// it tries; the open falls back to a silent output, and the lines only matter
// to someone looking into the sound.
void LogSystemSoundLine(char const* line) { log.Debug("%s", line); }
}

void CMiles::SetCloseWaitForTesting(uint32_t milliseconds) { s_closeWait = milliseconds; }

void CMiles::ResetFormatForTesting()
{
    m_uBits = 16;
    m_ulRatesIndex = 0;
}

CMiles::CMiles()
    : m_pFile(new (std::nothrow) CMilesFile())
{
    if (m_ulObjectCounter++ == 0)
        OpenDriver();
}

CMiles::~CMiles()
{
    // The file goes first: if it is the last one, its cached images are freed while the sound
    // library is still up, before CloseDriver shuts it down.
    delete m_pFile;
    m_pFile = nullptr;
    if (m_ulObjectCounter != 0 && --m_ulObjectCounter == 0)
        CloseDriver();
}

void CMiles::OpenDriver()
{
    m_hDigDriver = nullptr;
    m_bWaveDeviceOK = 0;
    if (platform::IsLeftShiftDown())
        return;
    char* folder = xGetWorkingDirectory();
    platform::AIL_set_redist_directory(folder != nullptr ? folder : "");
    delete[] folder;
    platform::AIL_startup();
    platform::SetAudioDiagnosticHandler(&LogSystemSoundLine);
    // The preference and the driver flags only matter to the vendor's library;
    // they are passed as chosen and the driver ignores them.
    uint32_t flags = 0;
    if (platform::IsControlDown() || xGetDebugLevel() == 0) {
        platform::AIL_set_preference(15, 1);
        flags = 1;
    }
    // The index and depth outlast a close, so a reopened output starts from what worked last:
    // after settling on 22050 Hz at index 2, the next open begins there and skips the two higher
    // rates.
    for (uint32_t index = m_ulRatesIndex; index < m_ulRatesCount && m_hDigDriver == nullptr; ++index) {
        m_hDigDriver = platform::AIL_open_digital_driver(m_ulRates[index], m_uBits, m_uChannels, flags);
        if (m_hDigDriver != nullptr)
            m_ulRatesIndex = index;
    }
    if (m_hDigDriver == nullptr && m_uBits == 16) {
        m_uBits = 8;
        m_ulRatesIndex = m_ulRatesCount - 1;
        m_hDigDriver = platform::AIL_open_digital_driver(m_ulRates[m_ulRatesIndex], m_uBits, m_uChannels, flags);
    }
    if (m_hDigDriver == nullptr)
        return;
    // Getting fewer voices than the table holds is no failure; the remaining entries keep a null
    // handle.
    for (CMilesSampleHandle& entry : m_arrSampleHandles) {
        platform::HSAMPLE handle = platform::AIL_allocate_sample_handle(m_hDigDriver);
        if (handle == nullptr)
            break;
        entry.SetHandle(handle);
        entry.SetSample(nullptr);
    }
    m_bWaveDeviceOK = 1;
}

void CMiles::CloseDriver()
{
    platform::SleepMilliseconds(s_closeWait);
    // Voices go back before the driver they were allocated from is closed.
    for (CMilesSampleHandle& entry : m_arrSampleHandles) {
        platform::AIL_release_sample_handle(entry.GetHandle());
        entry.SetHandle(nullptr);
        entry.SetSample(nullptr);
    }
    if (m_hDigDriver != nullptr) {
        platform::AIL_close_digital_driver(m_hDigDriver);
        m_hDigDriver = nullptr;
        platform::AIL_shutdown();
    }
    m_bWaveDeviceOK = 0;
}

char const* CMiles::GetLastError() const { return m_hDigDriver != nullptr ? platform::AIL_last_error() : nullptr; }

int32_t CMiles::Load(char const* fileName)
{
    if (m_hDigDriver == nullptr || m_pFile == nullptr)
        return 0;
    return m_pFile->Load(fileName) ? 1 : 0;
}

int32_t CMiles::SetMasterVolume(int32_t volume)
{
    if (m_hDigDriver == nullptr)
        return 0;
    // 255 gives level 1.0 and 51 gives 0.2; values outside 0 to 255 are clamped, so 300 also gives
    // 1.0.
    platform::AIL_set_digital_master_volume_level(
        m_hDigDriver, std::clamp(static_cast<float>(volume) / 255.0f, 0.0f, 1.0f));
    return 1;
}

int32_t CMiles::GetMasterVolume()
{
    if (m_hDigDriver == nullptr)
        return 0;
    return sound::LevelToVolume(platform::AIL_digital_master_volume_level(m_hDigDriver));
}
