/*
 * Keeps samples under numeric ids in a balanced tree and plays them singly, from a ring of waiting
 * ids, or as a sequence with pauses. Ring and sequence have no timer of their own:
 * PlayCircularBuffer and PlaySequence must be called repeatedly, and each call starts at most one
 * sample. Both store ids and look the sample up when its turn comes. Volumes have two layers: a
 * process-wide volume per type name, and a volume per id that the container remembers and returns
 * to when the type's volume is lifted.
 */
#include "groundwork/sound/samplecontainer.h"

#include "groundwork/container/avlbinarytree.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/sound/milessample.h"
#include "groundwork/sound/samplecontaineritem.h"

#include <algorithm>
#include <strings.h>

namespace {

ox::log::Log const log("sound.samplecontainer");

// Ends a sequence array, so this value cannot be used as an id inside a sequence.
constexpr int32_t EndOfSequence = -1;
constexpr char const UndefinedType[] = "Undefined";

// The signs run opposite to the usual order: ids 5 and 3 give -1. Comparing instead of subtracting
// keeps large unsigned ids from wrapping.
int32_t cbTreeCmp(void* a, void* b)
{
    uint32_t const first = static_cast<CSampleContainerItem*>(a)->GetID();
    uint32_t const second = static_cast<CSampleContainerItem*>(b)->GetID();
    if (second < first)
        return -1;
    return second > first ? 1 : 0;
}

// One clock for the pauses of every container's sequence.
struct SequenceClock {
    // While this is false, `since` has no meaning; the next poll that finds a sample finished sets
    // both.
    bool waiting { false };
    Tick since { true };
};

SequenceClock& SharedSequenceClock()
{
    static SequenceClock clock;
    return clock;
}

} // namespace

// An entry exists only for a type whose volume is below 255, and its mere presence makes the
// per-id setters store a volume instead of applying it.
std::map<std::string, int>& CSampleContainer::TypeVolumes()
{
    static std::map<std::string, int> volumes;
    return volumes;
}

bool CSampleContainer::HasTypeVolume(std::string const& type) { return TypeVolumes().count(type) != 0; }

CSampleContainer::CSampleContainer(uint32_t pause)
    : m_tree(std::make_unique<CAvlBinaryTree>(&cbTreeCmp))
    , m_pause(pause)
{
}

CSampleContainer::~CSampleContainer()
{
    StopAll();
    FreeAll();
}

// The tree holds the position of the traversal itself, so the walk is completed here and callers
// loop over a copy, which stays usable while the tree is emptied.
std::vector<CSampleContainerItem*> CSampleContainer::Items() const
{
    std::vector<CSampleContainerItem*> items;
    if (!m_tree)
        return items;
    m_tree->FullTraversal_Init();
    while (m_tree->FullTraversal_Exists()) {
        items.push_back(static_cast<CSampleContainerItem*>(m_tree->FullTraversal_Get()));
        m_tree->FullTraversal_Next();
    }
    m_tree->FullTraversal_Exit();
    return items;
}

void CSampleContainer::StopAll()
{
    for (CSampleContainerItem* item : Items())
        if (item->GetSample() != nullptr && item->GetSample()->IsPlaying())
            item->GetSample()->Stop();
}

void CSampleContainer::FreeAll()
{
    std::vector<CSampleContainerItem*> const items = Items();
    if (m_tree)
        m_tree->DeleteTree();
    for (CSampleContainerItem* item : items)
        delete item;
    // The samples are gone, so the pointer must go too. Ids still waiting in the ring stay;
    // PlayCircularBuffer drops those it no longer finds.
    m_queueSample = nullptr;
    DropSequence();
}

CSampleContainerItem* CSampleContainer::FindContainerItem(uint32_t id)
{
    if (!m_tree)
        return nullptr;
    // cbTreeCmp looks at nothing but the id, so a throwaway item serves as the search key.
    CSampleContainerItem key(0);
    key.SetID(id);
    void* found = nullptr;
    if (!m_tree->Find(&key, found))
        return nullptr;
    return static_cast<CSampleContainerItem*>(found);
}

CMilesSample* CSampleContainer::FindSample(uint32_t id)
{
    CSampleContainerItem* item = FindContainerItem(id);
    return item != nullptr ? item->GetSample() : nullptr;
}

int32_t CSampleContainer::Load(uint32_t id, char const* fileName, char const* typeName)
{
    if (fileName == nullptr || !m_tree)
        return 0;
    // A known id succeeds without a look at the file name; putting another file under it takes an
    // Unload first.
    if (FindContainerItem(id) != nullptr)
        return 1;
    // The pointer owns the item until the tree has accepted it, so the early returns free it.
    auto item = std::make_unique<CSampleContainerItem>(1);
    item->SetID(id);
    CMilesSample* sample = item->GetSample();
    if (sample == nullptr)
        return 0;
    std::string const mapped = LanguageHandler::Instance().GetLanguageFilename(fileName);
    if (!sample->Load(mapped.c_str()))
        return 0;
    std::string const type = typeName != nullptr && *typeName != '\0' ? typeName : UndefinedType;
    // An entry already present keeps its type and volume. Unload erases entries, FreeAll does not.
    if (m_sampleTypes.count(id) == 0)
        m_sampleTypes[id] = SampleType { type, m_volume };
    sample->SetPan(m_pan);
    sample->SetVolume(m_volume);
    // The type's volume wins over the container's. With 200 for the container and 80 for the type,
    // a new id sounds at 80 while its entry remembers 200.
    auto const typeVolume = TypeVolumes().find(type);
    if (typeVolume != TypeVolumes().end())
        sample->SetVolume(typeVolume->second);
    if (!m_tree->AddItem(item.get()))
        return 0;
    item.release();
    return 1;
}

int32_t CSampleContainer::Unload(uint32_t id)
{
    CSampleContainerItem* item = FindContainerItem(id);
    if (item == nullptr)
        return 0;
    CMilesSample* sample = item->GetSample();
    if (sample != nullptr && sample->IsPlaying())
        sample->Stop();
    if (m_queueSample == sample)
        m_queueSample = nullptr;
    // The node is removed before the item is deleted because the tree compares items by reading
    // their ids.
    m_tree->RemoveNode(item);
    m_sampleTypes.erase(id);
    delete item;
    return 1;
}

int32_t CSampleContainer::Play(uint32_t id, int loop, int wait)
{
    // A disabled container reports success, so callers need not treat silence as an error. Below,
    // the result of Start is dropped: 1 means the id is known, even if no voice was free.
    if (!m_enabled)
        return 1;
    CMilesSample* sample = FindSample(id);
    if (sample == nullptr)
        return 0;
    sample->Start(loop, wait);
    return 1;
}

// Ends the sample's own voice; overlapping copies made by repeated starts play on.
int32_t CSampleContainer::Stop(uint32_t id)
{
    CMilesSample* sample = FindSample(id);
    return sample != nullptr ? sample->Stop() : 0;
}

int32_t CSampleContainer::IsFading(uint32_t id)
{
    CMilesSample* sample = FindSample(id);
    return sample != nullptr ? sample->IsFading() : 0;
}

int32_t CSampleContainer::IsPlaying(uint32_t id, int anyVolume)
{
    CMilesSample* sample = FindSample(id);
    if (sample == nullptr)
        return 0;
    if (anyVolume)
        return sample->IsPlaying();
    // A fade stores its target as the volume at once, so a sample fading to 0 counts as not
    // playing here from the start of the fade.
    return sample->IsPlaying() && sample->GetVolume() > 0 ? 1 : 0;
}

int32_t CSampleContainer::Enable(int enable)
{
    m_enabled = enable;
    if (!enable)
        StopAll();
    return 1;
}

int32_t CSampleContainer::SetVolume(int32_t volume)
{
    // An unchanged volume leaves volumes set for single ids alone: after SetVolume(200) and 50 for
    // one id, another SetVolume(200) keeps the 50.
    if (volume == m_volume)
        return 1;
    m_volume = volume;
    for (CSampleContainerItem* item : Items()) {
        if (item->GetSample() == nullptr)
            continue;
        auto const type = m_sampleTypes.find(item->GetID());
        if (type != m_sampleTypes.end() && HasTypeVolume(type->second.type))
            type->second.volume = volume;
        item->GetSample()->SetVolume(volume);
    }
    return 1;
}

int32_t CSampleContainer::SetVolume(uint32_t id, int32_t volume)
{
    CMilesSample* sample = FindSample(id);
    if (sample == nullptr)
        return 0;
    auto const type = m_sampleTypes.find(id);
    // While the type has a volume, the new one is only remembered. With the type at 80, setting
    // 200 leaves the sample at 80 until the type's volume is lifted.
    if (type != m_sampleTypes.end() && HasTypeVolume(type->second.type))
        type->second.volume = volume;
    else
        sample->SetVolume(volume);
    return 1;
}

int32_t CSampleContainer::GetVolume(uint32_t id)
{
    CMilesSample* sample = FindSample(id);
    return sample != nullptr ? sample->GetVolume() : 0;
}

int32_t CSampleContainer::Fade(uint32_t id, float target, float milliseconds)
{
    CMilesSample* sample = FindSample(id);
    if (sample == nullptr)
        return 0;
    auto const type = m_sampleTypes.find(id);
    if (type != m_sampleTypes.end() && HasTypeVolume(type->second.type)) {
        // As with the volume of a single id, the target is only remembered and no ramp runs. The
        // fraction is cut off: 0.5 becomes 127.
        type->second.volume = static_cast<int>(target * 255.0f);
        return 1;
    }
    return sample->Fade(target, milliseconds);
}

int32_t CSampleContainer::SetPan(int16_t pan)
{
    if (m_tree && pan != m_pan) {
        m_pan = pan;
        for (CSampleContainerItem* item : Items())
            if (item->GetSample() != nullptr)
                item->GetSample()->SetPan(pan);
    }
    return 1;
}

int32_t CSampleContainer::SetTypeVolume(std::string const& type, int32_t volume)
{
    for (auto& [id, entry] : m_sampleTypes) {
        if (strcasecmp(entry.type.c_str(), type.c_str()) != 0)
            continue;
        CMilesSample* sample = FindSample(id);
        if (sample == nullptr)
            return 0;
        int32_t target = volume;
        // 255 or more lifts the type's volume. A sample at 200 whose type is set to 80 stores 200
        // and goes to 80; a later 255 brings back the 200.
        if (volume >= 255) {
            target = entry.volume;
        } else if (sample->GetVolume() != volume) {
            entry.volume = sample->GetVolume();
        }
        // A volume set on a sample waits for its next Start, so a playing one gets a fade of zero
        // length to change at once.
        if (sample->IsPlaying())
            sample->Fade(static_cast<float>(target) / 255.0f, 0.0f);
        else
            sample->SetVolume(target);
    }
    // Recorded even when no loaded sample has the type, so that Load can apply it later.
    AddTypeVolume(type, volume);
    return 1;
}

void CSampleContainer::AddTypeVolume(std::string const& type, int32_t volume)
{
    if (volume >= 255)
        TypeVolumes().erase(type);
    else
        TypeVolumes()[type] = volume;
}

int32_t CSampleContainer::AddCircularBuffer(int32_t id)
{
    if (!m_enabled)
        return 0;
    if (m_queueCount >= QueueSize)
        return log.Error("CSampleContainer::AddCircularBuffer: Queue full, sample %d not queued", id);
    // The index wraps: with the head on the last slot and one id waiting, the next id goes to slot
    // 0. The id is not checked here.
    m_queue[(m_queueHead + m_queueCount) % QueueSize] = id;
    ++m_queueCount;
    return 1;
}

void CSampleContainer::PlayCircularBuffer()
{
    if (!m_enabled)
        return;
    if (m_queueCount == 0) {
        if (m_queueSample != nullptr && !m_queueSample->IsPlaying())
            m_queueSample = nullptr;
        return;
    }
    // A sample that is fading out no longer holds up the next one.
    if (m_queueSample != nullptr && m_queueSample->IsPlaying() && !m_queueSample->IsFading())
        return;
    int32_t const id = m_queue[m_queueHead];
    m_queueSample = FindSample(static_cast<uint32_t>(id));
    if (m_queueSample != nullptr)
        m_queueSample->Start(0, 0);
    // The id leaves the ring whether or not a sample was found, so an unloaded id cannot block
    // those behind it.
    m_queueHead = (m_queueHead + 1) % QueueSize;
    --m_queueCount;
}

void CSampleContainer::StopCircularBuffer()
{
    if (m_queueCount > 0) {
        CMilesSample* sample = FindSample(static_cast<uint32_t>(m_queue[m_queueHead]));
        if (sample != nullptr && sample->IsPlaying())
            sample->Stop();
    }
    m_queueCount = 0;
}

int32_t CSampleContainer::IsInCircularBuffer(int32_t id, int anyVolume)
{
    // Only waiting ids are searched; one that has been started has already left the ring.
    for (int32_t i = 0; i < m_queueCount; ++i) {
        if (m_queue[(m_queueHead + i) % QueueSize] != id)
            continue;
        if (anyVolume)
            return 1;
        CMilesSample* sample = FindSample(static_cast<uint32_t>(id));
        return sample != nullptr && sample->GetVolume() > 0 ? 1 : 0;
    }
    return 0;
}

void CSampleContainer::RemoveFromCircularBuffer(int32_t id)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < m_queueCount; ++i) {
        int32_t const entry = m_queue[(m_queueHead + i) % QueueSize];
        // Closes the gaps in place. `kept` never passes `i`, so no unread entry is overwritten:
        // removing 4 from 4, 7, 4, 9 leaves 7, 9 and a count of 2.
        if (entry != id)
            m_queue[(m_queueHead + kept++) % QueueSize] = entry;
    }
    m_queueCount = kept;
}

void CSampleContainer::FadeAndRemoveFromCircularBuffer(int32_t id, int32_t volume, int32_t target, int32_t milliseconds)
{
    CMilesSample* sample = FindSample(static_cast<uint32_t>(id));
    if (sample == nullptr)
        return;
    if (sample->IsPlaying()) {
        // The ramp begins at the sample's stored volume, so the starting volume is set first. If
        // the fade is refused, the id stays in the ring.
        sample->SetVolume(volume);
        if (!Fade(static_cast<uint32_t>(id), static_cast<float>(target) / 255.0f, static_cast<float>(milliseconds)))
            return;
    }
    RemoveFromCircularBuffer(id);
}

void CSampleContainer::DropSequence()
{
    // Only the container's own array is freed; a caller's array is merely forgotten.
    m_sequence = nullptr;
    m_ownSequence.reset();
    m_sequenceOwned = 0;
    m_sequencePosition = 0;
}

void CSampleContainer::SetSequenceSize(int32_t size)
{
    m_sequenceSize = std::max<int32_t>(0, size);
    // An array of the container's own was allocated for the old size and cannot be kept.
    DropSequence();
}

int32_t CSampleContainer::AddSample(int32_t id)
{
    // A caller's array is never written: adding starts the container's own.
    if (m_ownSequence == nullptr || m_sequence != m_ownSequence.get()) {
        // The extra slot is for the end mark. With size 2, adding 5 and 6 gives 5, 6, -1, and a
        // third id is refused with 0.
        m_ownSequence.reset(new int32_t[static_cast<size_t>(m_sequenceSize) + 1]);
        m_ownSequence[0] = EndOfSequence;
        m_sequence = m_ownSequence.get();
        m_sequenceOwned = 0;
        m_sequencePosition = 0;
    }
    for (int32_t i = 0; i < m_sequenceSize; ++i) {
        if (m_sequence[i] == EndOfSequence) {
            m_sequence[i] = id;
            m_sequence[i + 1] = EndOfSequence;
            return 1;
        }
    }
    return 0;
}

int32_t CSampleContainer::StartSequence(int32_t* ids)
{
    if (ids == nullptr)
        return 0;
    m_ownSequence.reset();
    // The array is used in place, not copied: it must end with -1 and outlive the sequence. Its
    // first sample starts without a pause.
    m_sequence = ids;
    m_sequenceOwned = 0;
    m_sequencePosition = 0;
    SharedSequenceClock().waiting = false;
    if (ids[0] != EndOfSequence)
        Play(static_cast<uint32_t>(ids[0]), 0, 0);
    return 1;
}

int32_t CSampleContainer::StartInternalSequence()
{
    if (m_ownSequence == nullptr || m_sequence != m_ownSequence.get())
        return 1;
    // Tells PlaySequence to drop the array at its end. A caller's array stays set there, and
    // further polls return 1.
    m_sequenceOwned = 1;
    m_sequencePosition = 0;
    SharedSequenceClock().waiting = false;
    if (m_sequence[0] != EndOfSequence)
        Play(static_cast<uint32_t>(m_sequence[0]), 0, 0);
    return 1;
}

// Returns 0 while the sequence runs and 1 when it is over, absent, or stuck on an id that has no
// sample.
int32_t CSampleContainer::PlaySequence()
{
    if (m_sequence == nullptr)
        return 1;
    int32_t const id = m_sequence[m_sequencePosition];
    if (id != EndOfSequence) {
        CMilesSample* sample = FindSample(static_cast<uint32_t>(id));
        if (sample == nullptr)
            return 1;
        if (sample->IsPlaying())
            return 0;
        if (m_enabled) {
            SequenceClock& clock = SharedSequenceClock();
            // The pause counts from the first poll that finds the sample finished. With ids 3, 8
            // and a pause of 500, the first poll more or less 500 ms later starts 8; the last
            // sample is followed by a pause as well. A disabled container skips the pauses and
            // moves on one id per call.
            if (!clock.waiting) {
                clock.waiting = true;
                clock.since.Update();
            }
            if (!clock.since.Timeout(m_pause))
                return 0;
            clock.waiting = false;
        }
        ++m_sequencePosition;
        int32_t const next = m_sequence[m_sequencePosition];
        if (next != EndOfSequence)
            return Play(static_cast<uint32_t>(next), 0, 0) ? 0 : 1;
    }
    if (m_sequenceOwned)
        DropSequence();
    return 1;
}
