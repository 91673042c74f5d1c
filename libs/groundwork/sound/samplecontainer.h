#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAvlBinaryTree;
class CMilesSample;
class CSampleContainerItem;

// The sound bank of a screen or a game: samples loaded under numeric ids and
// tagged with a type name ("Undefined" when none is given), played by id. On
// top: volumes per type shared by every container of the process, a volume
// and pan for the whole container, an enable switch, a queue of up to 32 ids
// played one after another, and sequences of ids with a pause between the
// entries. Volumes are 0 to 255. Main thread only.
class CSampleContainer {
public:
    static constexpr int32_t QueueSize = 32;

    // `pause`: milliseconds between the entries of a sequence.
    explicit CSampleContainer(uint32_t pause = 110);
    // Stops and deletes every sample.
    virtual ~CSampleContainer();
    CSampleContainer(CSampleContainer const&) = delete;
    CSampleContainer& operator=(CSampleContainer const&) = delete;

    // 1 on success or when the id is loaded already (nothing changes then).
    int32_t Load(uint32_t id, char const* fileName, char const* typeName);
    // Stops and deletes the sample of that id, whose id may then be loaded
    // anew; 0 for an unknown id.
    int32_t Unload(uint32_t id);
    // 1 without playing while disabled; 0 for an unknown id; else 1 whatever
    // the start gave.
    int32_t Play(uint32_t id, int loop, int wait);
    int32_t Stop(uint32_t id);
    int32_t IsFading(uint32_t id);
    // With anyVolume clear, a sample that plays at volume 0 does not count.
    int32_t IsPlaying(uint32_t id, int anyVolume);
    // Switching off stops every playing sample. Returns 1.
    int32_t Enable(int enable);
    [[nodiscard]] int32_t IsEnabled() const { return m_enabled; }

    int32_t SetVolume(int32_t volume);
    [[nodiscard]] int32_t GetVolume() const { return m_volume; }
    int32_t SetVolume(uint32_t id, int32_t volume);
    int32_t GetVolume(uint32_t id);
    int32_t Fade(uint32_t id, float target, float milliseconds);
    int32_t SetPan(int16_t pan);
    [[nodiscard]] int16_t GetPan() const { return m_pan; }

    // Changes the samples of this container whose type matches without regard
    // to case; 255 or more removes the type volume and gives every such sample
    // its own volume back.
    int32_t SetTypeVolume(std::string const& type, int32_t volume);
    // Only records the type volume (exact name) for samples loaded later.
    static void AddTypeVolume(std::string const& type, int32_t volume);

    // The queue. A 33rd id is refused (logged), never written over the head.
    int32_t AddCircularBuffer(int32_t id);
    // Called regularly by the owner: starts the next queued sample once the
    // current one ended or is fading.
    void PlayCircularBuffer();
    void StopCircularBuffer();
    int32_t IsInCircularBuffer(int32_t id, int anyVolume);
    void RemoveFromCircularBuffer(int32_t id);
    void FadeAndRemoveFromCircularBuffer(int32_t id, int32_t volume, int32_t target, int32_t milliseconds);

    // Sequences: arrays of ids ended by -1.
    void SetSequenceSize(int32_t size);
    int32_t AddSample(int32_t id);
    // The array stays the caller's and must live while the sequence runs.
    int32_t StartSequence(int32_t* ids);
    int32_t StartInternalSequence();
    // Polled by the owner: 1 when no sequence runs or it finished, 0 while it runs.
    int32_t PlaySequence();

    // Null for an unknown id; the sample lives as long as the container.
    CMilesSample* FindSample(uint32_t id);

private:
    struct SampleType {
        std::string type;
        int volume { 0 };
    };

    CSampleContainerItem* FindContainerItem(uint32_t id);
    std::vector<CSampleContainerItem*> Items() const;
    void StopAll();
    void FreeAll();
    void DropSequence();
    static bool HasTypeVolume(std::string const& type);
    static std::map<std::string, int>& TypeVolumes();

    int32_t m_queueHead { 0 };
    int32_t m_queueCount { 0 };
    CMilesSample* m_queueSample { nullptr };
    int32_t m_queue[QueueSize] {};
    std::unique_ptr<CAvlBinaryTree> m_tree;
    int32_t* m_sequence { nullptr };
    uint32_t m_pause;
    int32_t m_sequencePosition { 0 };
    int32_t m_volume { 255 };
    int m_enabled { 1 };
    int16_t m_pan { 0 };
    int m_sequenceOwned { 0 };
    int32_t m_sequenceSize { 10 };
    std::map<uint32_t, SampleType> m_sampleTypes;
    // The container's own sequence storage (m_sequence points into it when
    // the sequence is the container's).
    std::unique_ptr<int32_t[]> m_ownSequence;
};
