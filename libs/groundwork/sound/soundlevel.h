#pragma once

#include <algorithm>
#include <cstdint>

namespace sound {

// Volumes are 0 to 255 at the interfaces and levels 0.0 to 1.0 in the mixer.
inline float VolumeToLevel(int32_t volume) { return std::clamp(static_cast<float>(volume) / 255.0f, 0.0f, 1.0f); }

// Cut toward zero, with a hair of slack so that a volume set is the volume read
// back despite the float in between.
inline int32_t LevelToVolume(float level) { return static_cast<int32_t>(level * 255.0f + 0.001f); }

} // namespace sound
