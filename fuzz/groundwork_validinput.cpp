// Character filters and the edit control: the input, cut at the lines "%%",
// is a filter document (loaded into a registry of its own), a pattern, the
// clipboard's bytes and a key stream for an edit that holds one of a few
// fixed filters. In the key stream a byte 1 to 15 is that special key, 22
// a paste, 16 to 21 switch the filter, anything else starts one UTF-8
// character. Loading, typing, pasting and drawing must fail cleanly.
#include "groundwork/fontsystem/textcolormanager.h"
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/gui/edit.h"
#include "groundwork/gui/keyboardevent.h"
#include "groundwork/gui/validinput.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/strings/stringlistmanager.h"
#include "platform/window/clipboard.h"
#include "platform/window/sdlwindow.h"
#include "support/scratchfolder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string g_folder;

std::vector<std::string_view> Sections(std::string_view input)
{
    std::vector<std::string_view> sections;
    while (sections.size() < 3) {
        size_t const cut = input.find("\n%%\n");
        if (cut == std::string_view::npos)
            break;
        sections.push_back(input.substr(0, cut));
        input.remove_prefix(cut + 4);
    }
    sections.push_back(input);
    sections.resize(4);
    return sections;
}

bool Setup()
{
    g_folder = fuzzsupport::EnterScratchFolder("validinput");
    msgcoord::Coordinator::Instance().Enable(false);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The clipboard lives while the display is open.
    if (!platform::AcquireDisplay())
        std::abort();
    std::string const fixed = g_folder + "/fixed.xrs";
    std::ofstream(fixed) << "{ = ValidInput\ndigits = \"0-9\"\nlower = \"a-z\", \"-\"\nnone =\nall = \"\x01-\"\n}\n";
    if (!ValidInput::Instance().LoadConfig(fixed))
        std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const ready = Setup();
    (void)ready;
    std::vector<std::string_view> const parts = Sections(std::string_view(reinterpret_cast<char const*>(data), size));

    std::string const file = g_folder + "/filters.xrs";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(parts[0].data(), static_cast<std::streamsize>(parts[0].size()));
    ValidInput registry;
    if (registry.LoadConfig(file))
        for (char const* name : { "a", "b", "digits" })
            if (ValidInput::Filter const* filter = registry.GetFilter(name))
                for (int ch : { -1, 0, int { 'a' }, int { '0' }, 0xFFFF, 0x10000, 0x7FFFFFFF })
                    (void)filter->IsUCS4CharacterValid(ch);
    // What the document registered in the process-wide services goes with it.
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    TemplateManager::Instance().Clear();
    TextColorManager::Instance().Free();
    TrueTypeFontCache::Clear();

    platform::SetClipboardText(std::string(parts[2]));
    Edit edit;
    edit.Create(1, "", 0, 0, 120, 20, 24, 0);
    edit.SetRegularExpression(std::string(parts[1]));
    edit.ActivateCaret();
    char const* const filters[] = { "digits", "lower", "none", "all", "unknown", "" };
    std::string_view keys = parts[3];
    while (!keys.empty()) {
        auto const lead = static_cast<unsigned char>(keys.front());
        if (lead >= 1 && lead <= 15) {
            KeyboardEvent const event(KeyboardEvent::Pressed, true, "", static_cast<SpecialKey>(lead));
            edit.GuiMsgHandler(0, 0, 0, reinterpret_cast<intptr_t>(&event), nullptr);
            keys.remove_prefix(1);
            continue;
        }
        if (lead >= 16 && lead <= 21) {
            edit.SetValidInputFilter(filters[lead - 16]);
            keys.remove_prefix(1);
            continue;
        }
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, keys.size());
        KeyboardEvent const event(KeyboardEvent::Pressed, false, std::string(keys.substr(0, length)), XKEY_NONE);
        edit.GuiMsgHandler(0, 0, 0, reinterpret_cast<intptr_t>(&event), nullptr);
        keys.remove_prefix(length);
    }
    edit.Draw(0, 0);
    (void)edit.GetText();
    return 0;
}
