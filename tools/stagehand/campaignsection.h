#pragma once

#include <cstddef>
#include <string>

namespace stagehand {

// The installer program carries its campaign identifier in a section of its
// own, ".campaign", of kCampaignSlotSize bytes, all '*' as built (no campaign).
// An operator's build writes the identifier over it
// (objcopy --update-section .campaign=<file of 1000 bytes> setupdesk), padded
// with zero bytes; `stagehand extcamp` reads it back.
inline constexpr char kCampaignSection[] = ".campaign";
inline constexpr size_t kCampaignSlotSize = 1000;

// The identifier of the running program: its slot up to the first zero byte.
[[nodiscard]] std::string CampaignIdentifier();

} // namespace stagehand
