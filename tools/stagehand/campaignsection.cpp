#include "tools/stagehand/campaignsection.h"

#include <array>

namespace {

constexpr std::array<char, stagehand::kCampaignSlotSize> Asterisks()
{
    std::array<char, stagehand::kCampaignSlotSize> slot {};
    slot.fill('*');
    return slot;
}

// Read through a volatile view only: the compiler must not fold the asterisks
// into the code, since the bytes in the file change after the link.
[[gnu::used, gnu::section(".campaign")]] std::array<char, stagehand::kCampaignSlotSize> const s_campaignSlot
    = Asterisks();

} // namespace

namespace stagehand {

std::string CampaignIdentifier()
{
    char const volatile* slot = s_campaignSlot.data();
    std::string identifier;
    for (size_t i = 0; i < kCampaignSlotSize && slot[i] != '\0'; ++i)
        identifier += slot[i];
    return identifier;
}

} // namespace stagehand
