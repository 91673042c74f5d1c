// The campaign key code over one "cam.cas": loaded with the code optional and
// with validation, then decoded for its campaign and visitor id, and stored
// back when it is accepted again.
#include "common/config/configmainxrs.h"
#include "common/player/keycode.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void Setup()
{
    static bool const done = [] {
        fuzzsupport::EnterScratchFolder("keycode");
        std::filesystem::create_directory("xrs");
        std::ofstream("xrs/config_common_main.xrs")
            << "{ = Config\nCASINO_PREFIX = DIDIRU\nKEYCODE_BACKDOOR = open\n}\n";
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    std::ofstream("cam.cas", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    common::KeyCode key;
    key.Init();
    std::string code;
    std::string campaign;
    std::string visitor;
    if (key.GetKeyCode(code)) {
        if (code.size() > common::KeyCode::kMaxLength)
            std::abort();
        key.GetCampaignCode(campaign);
        key.GetVisitorId(visitor);
        if (campaign.size() > common::KeyCode::kMaxLength || visitor.size() > 10)
            std::abort();
        key.SetKeyCode(code);
    }
    return 0;
}
