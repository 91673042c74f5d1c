/*
 * Plays short sounds on voices borrowed from a table that the samples share. Start gives back the
 * voices of finished sounds, takes a free one, puts the image on it and starts the clock; a sound
 * that has ended keeps its voice until such a sweep or its own release. The table records who
 * holds which voice, so playback calls look their voice up first and do nothing without one.
 * Whether a sound still plays is decided by the voice's status together with a time limit that
 * Start and Resume compute and that Pause and Stop set to 0.
 */
#include "groundwork/sound/milessample.h"

#include "groundwork/container/llist.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/log/log.h"
#include "groundwork/sound/milesfile.h"
#include "groundwork/sound/soundlevel.h"
#include "groundwork/vfs/virtualfilemanager.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

ox::log::Log const log("sound.milessample");

constexpr uint32_t Endless = 4294967295u;
// Added to the computed playing time so that a voice running slightly late is not taken for
// finished.
constexpr uint32_t EndSlackMs = 100;

} // namespace

CLList& CMilesSample::OtherInstances()
{
    static CLList list;
    return list;
}

int32_t CMilesSample::GetOtherInstanceCount() { return OtherInstances().GetNumNodes(); }

CMilesSample::CMilesSample(char const* fileName)
{
    SetDefaults();
    if (fileName != nullptr)
        Load(fileName);
}

// The loop count is not taken over, so an overlapping copy plays once unless its Start is told to
// loop.
CMilesSample::CMilesSample(CMilesSample* other)
{
    SetDefaults();
    if (other != nullptr) {
        if (m_pFile != nullptr)
            m_pFile->Clone(other->m_pFile);
        SetVolume(other->GetVolume());
        SetPan(other->GetPan());
    }
}

CMilesSample::~CMilesSample()
{
    // The table holds a bare pointer to this object, so the voice has to be given back before the
    // object goes.
    DeallocateHandle();
    if (!m_isExtraInstance)
        RemoveOtherInstances(0);
}

void CMilesSample::SetDefaults()
{
    m_volume = 1.0f;
    m_pan = 0.5f;
    m_loopCount = 1;
    m_expectedPlayTime = 0;
}

platform::HSAMPLE CMilesSample::GetHandle() const
{
    for (CMilesSampleHandle const& entry : m_arrSampleHandles)
        if (entry.GetSample() == this)
            return entry.GetHandle();
    return nullptr;
}

platform::HSAMPLE CMilesSample::AllocateHandle()
{
    if (platform::HSAMPLE own = GetHandle())
        return own;
    for (CMilesSampleHandle& entry : m_arrSampleHandles) {
        // An entry without a handle has no voice to give. When no entry is free the caller gets
        // null: a playing sound is not cut off to make room.
        if (entry.GetHandle() != nullptr && entry.GetSample() == nullptr) {
            entry.SetSample(this);
            return entry.GetHandle();
        }
    }
    return nullptr;
}

void CMilesSample::DeallocateHandle()
{
    for (CMilesSampleHandle& entry : m_arrSampleHandles) {
        if (entry.GetSample() == this) {
            platform::AIL_end_sample(entry.GetHandle());
            entry.SetSample(nullptr);
        }
    }
    m_expectedPlayTime = 0;
}

// Takes back the voices of samples that no longer play. A paused sample counts as not playing, so
// it can lose its voice here, and its Resume then returns 0.
void CMilesSample::DeallocateHandles()
{
    for (CMilesSampleHandle& entry : m_arrSampleHandles) {
        CMilesSample* owner = entry.GetSample();
        if (owner != nullptr && !owner->IsPlaying()) {
            platform::AIL_end_sample(entry.GetHandle());
            entry.SetSample(nullptr);
        }
    }
}

// The list is taken apart before any instance is destroyed, and an extra
// instance's destructor never walks it, so no walk sees a node vanish under it.
void CMilesSample::RemoveOtherInstances(int onlyFinished)
{
    CLList& list = OtherInstances();
    std::vector<CMilesSample*> doomed;
    list.First();
    while (list.Exists()) {
        auto* instance = static_cast<CMilesSample*>(list.Get());
        if (!onlyFinished || instance == nullptr || !instance->IsPlaying()) {
            doomed.push_back(instance);
            // The loop does not step on after Delete, because it relies on the list's cursor then
            // standing on the following node.
            list.Delete();
        } else {
            list.Next();
        }
    }
    for (CMilesSample* instance : doomed) {
        if (instance != nullptr && instance->IsPlaying())
            instance->Stop();
        delete instance;
    }
}

int32_t CMilesSample::Load(char const* fileName)
{
    if (fileName == nullptr)
        return 0;
    if (!VirtualFileManager::Instance().FileExists(fileName) && platform::AIL_file_size(fileName) == -1)
        return log.Error("CMilesSample::Load: Failed to load sound file (%s)", fileName);
    // Without a digital driver nothing is loaded but the call succeeds; Start returns 0 as long as
    // there is no image.
    if (m_hDigDriver == nullptr)
        return 1;
    RemoveOtherInstances(1);
    // The voice must not play the old image while the cache may drop it.
    DeallocateHandle();
    return CMiles::Load(fileName);
}

int32_t CMilesSample::Start(int loop, int wait)
{
    if (m_pFile == nullptr || m_pFile->GetImage() == nullptr)
        return 0;
    RemoveOtherInstances(1);
    if (IsPlaying()) {
        auto* extra = new (std::nothrow) CMilesSample(this);
        if (extra == nullptr)
            return 0;
        extra->m_isExtraInstance = true;
        // The new instance holds no voice yet, so its own IsPlaying is 0 and this call does not
        // branch here again. It joins the list only afterwards: its Start sweeps finished
        // instances and would delete the very object it runs on.
        int32_t const result = extra->Start(loop, wait);
        OtherInstances().InsertLast(extra);
        return result;
    }
    if (loop)
        m_loopCount = 0;
    // This has to come before AllocateHandle, which takes only entries without an owner.
    DeallocateHandles();
    platform::HSAMPLE handle = AllocateHandle();
    if (handle == nullptr)
        return 0;
    if (!platform::AIL_set_sample_file(handle, m_pFile->GetImage(), m_pFile->GetImageSize(), 0)) {
        DeallocateHandle();
        return 0;
    }
    platform::AIL_set_sample_volume_pan(handle, m_volume, m_pan);
    platform::AIL_set_sample_loop_count(handle, m_loopCount);
    if (m_loopCount > 0) {
        uint32_t const length = static_cast<uint32_t>(GetLength());
        // The length is read from the voice, so the file must already be set on it. A sound of
        // 2000 ms played 3 times gets 6000 + 100 = 6100 ms. An unknown length of 0 becomes
        // Endless, leaving the end to the voice's status.
        m_expectedPlayTime = length * static_cast<uint32_t>(m_loopCount);
        m_expectedPlayTime = m_expectedPlayTime != 0 ? m_expectedPlayTime + EndSlackMs : Endless;
    } else {
        m_expectedPlayTime = Endless;
    }
    m_startTime.Update();
    platform::AIL_start_sample(handle);
    // An endless sound is not waited for. Otherwise xHandler runs until the sound ends; a nonzero
    // result breaks off the waiting, not the sound.
    if (wait && !loop) {
        while (IsPlaying())
            if (xHandler() != 0)
                break;
    }
    return 1;
}

int32_t CMilesSample::IsPlaying()
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr)
        return 0;
    uint32_t const status = platform::AIL_sample_status(handle);
    // A stopped voice passes this test too. Pause therefore clears the time limit, and the
    // comparison below then reports a paused sound as not playing.
    if (status != platform::SMP_PLAYING && status != platform::SMP_STOPPED)
        return 0;
    return m_startTime.Elapsed() < m_expectedPlayTime ? 1 : 0;
}

int32_t CMilesSample::Pause()
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr)
        return 0;
    platform::AIL_stop_sample(handle);
    m_expectedPlayTime = 0;
    return 1;
}

int32_t CMilesSample::Stop()
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr)
        return 0;
    platform::AIL_end_sample(handle);
    m_expectedPlayTime = 0;
    return 1;
}

int32_t CMilesSample::Resume()
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr)
        return 0;
    if (m_loopCount > 0) {
        // The limit counts from now: 2000 ms played twice, resumed at 500, gives 4000 - 500 + 100
        // = 3600 ms. The 64-bit product cannot overflow, and the clamp keeps a negative rest from
        // becoming a huge unsigned time.
        int64_t const rest = static_cast<int64_t>(GetLength()) * m_loopCount - GetPosition() + EndSlackMs;
        m_expectedPlayTime = static_cast<uint32_t>(std::max<int64_t>(rest, 0));
        m_startTime.Update();
    } else {
        m_expectedPlayTime = Endless;
    }
    platform::AIL_resume_sample(handle);
    return 1;
}

int32_t CMilesSample::SetVolume(int32_t volume)
{
    m_volume = sound::VolumeToLevel(volume);
    return 1;
}

int32_t CMilesSample::GetVolume() { return sound::LevelToVolume(m_volume); }

int32_t CMilesSample::SetPan(int32_t pan)
{
    // Maps -128 to 0.0, 127 to 1.0 and 0 to 128 / 255, about 0.502. Values outside the range end
    // at the nearer edge.
    m_pan = std::clamp(static_cast<float>(pan + 128) / 255.0f, 0.0f, 1.0f);
    return 1;
}

int32_t CMilesSample::GetPan() { return sound::LevelToVolume(m_pan) - 128; }

int32_t CMilesSample::SetLoopCount(int32_t count)
{
    // A count of -1 reaches the voice unchanged. Start and Resume set no time limit for counts
    // that are not positive.
    m_loopCount = count < -1 ? 1 : count;
    return 1;
}

int32_t CMilesSample::GetLoopCount() { return m_loopCount; }

int32_t CMilesSample::GetStatus()
{
    platform::HSAMPLE handle = GetHandle();
    return handle != nullptr ? static_cast<int32_t>(platform::AIL_sample_status(handle))
                             : static_cast<int32_t>(platform::SMP_DONE);
}

int32_t CMilesSample::GetPosition()
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr)
        return 0;
    int32_t current = 0;
    platform::AIL_sample_ms_position(handle, nullptr, &current);
    return current;
}

// Length of one pass in milliseconds, known only while the sample holds a voice.
int32_t CMilesSample::GetLength()
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr)
        return 0;
    int32_t total = 0;
    platform::AIL_sample_ms_position(handle, &total, nullptr);
    return total;
}

int32_t CMilesSample::SetPosition(int32_t milliseconds)
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr)
        return 0;
    platform::AIL_set_sample_ms_position(handle, milliseconds);
    return 1;
}

int32_t CMilesSample::Fade(float target, float milliseconds)
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr)
        return 0;
    platform::HPROVIDER filter = 0;
    if (platform::AIL_find_filter("Volume Ramp Filter", &filter))
        platform::AIL_set_sample_processor(handle, 1, filter);
    float current = 0.0f;
    float pan = 0.5f;
    platform::AIL_sample_volume_pan(handle, &current, &pan);
    float const zero = 0.0f;
    // A ramp of zero length to the old volume comes first, giving the real ramp below its starting
    // point. From the next assignment on, m_volume is the target, so GetVolume reports it while
    // the ramp still runs.
    platform::AIL_sample_stage_property(handle, 1, "Ramp Time", nullptr, &zero, nullptr);
    platform::AIL_sample_stage_property(handle, 1, "Ramp To", nullptr, &m_volume, nullptr);
    m_volume = std::clamp(target, 0.0f, 1.0f);
    if (current < m_volume)
        platform::AIL_set_sample_volume_pan(handle, m_volume, pan);
    // At 1000 ms into a sound of 3000 ms, a negative time becomes a ramp of 2000 ms.
    float const time
        = milliseconds >= 0.0f ? milliseconds : static_cast<float>(std::max(0, GetLength() - GetPosition()));
    platform::AIL_sample_stage_property(handle, 1, "Ramp Time", nullptr, &time, nullptr);
    platform::AIL_sample_stage_property(handle, 1, "Ramp To", nullptr, &m_volume, nullptr);
    return 1;
}

int32_t CMilesSample::IsFading()
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr || !IsPlaying())
        return 0;
    float at = 0.0f;
    float const probe = 0.0f;
    platform::AIL_sample_stage_property(handle, 1, "Ramp At", &at, &probe, nullptr);
    return at > 0.001f && at <= 1.0f ? 1 : 0;
}

int32_t CMilesSample::LowPassFilter(float cutoff)
{
    platform::HSAMPLE handle = GetHandle();
    if (handle == nullptr)
        return 0;
    platform::AIL_set_sample_low_pass_cut_off(handle, cutoff);
    return 1;
}
