// Dialog creation from window chunks generated from the input: each byte
// picks a piece (a control chunk of some type word and define, the end of a
// chunk, a sub-chunk, an entry keyword, a value: huge, negative, zero, a
// flag, a key or a colour name), so that every reader sees odd values and
// deep nesting. The input is also loaded as a resource file of its own and
// its window IDD_W, if any, built. A JPEG "a.jpg" of 8 x 8 stands beside.
#include "groundwork/fontsystem/textcolormanager.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/image/image.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns each input into a resource text, builds dialogs from it, and then does the same with the
// raw bytes as a resource. Setup prepares the process once, Generate writes text whose braces
// balance by drawing on these tables, and Build creates, walks and clones the dialog. Both passes
// share process-wide managers, which are cleared at the end of the run.
char const* const kTypes[] = { "Static", "button", "Checkbox", "ControlContainer", "Canvas", "Groupbox", "Radio",
    "ComboboxEx", "ListView", "TreeView", "Slider", "TextView", "Gadget" };
char const* const kDefines[] = { "IDC_0", "IDC_1", "IDC_2", "IDC_3", "IDC_NONE", "IDD_W" };
char const* const kSubChunks[]
    = { "Tooltip", "Caption", "Slider", "Up", "Down", "Drag", "Column", "Level", "DropList" };
char const* const kKeywords[] = { "Create", "Bitmap", "TextColor", "State", "TextArea", "TextOverflow",
    "BackgroundColor", "Border", "Cursor", "Font", "AnimBitmap", "AnimLine", "ReleasedMessage", "Flags", "ShowDelay",
    "Timeout", "Mirrored", "Downward", "CreateStatic", "FrameFlags", "FrameBitmap", "Opacity", "DragArea", "Text",
    "StartBitmaps", "EndBitmaps", "ExpandButton", "Indent", "Column", "InfoFont", "DragBitmap", "TrackBitmap" };
char const* const kValues[] = { "0", "-1", "1", "20", "2147483647", "4294967296", "-2147483649", "99999999999", "\"\"",
    "A", "a", "XGUI_HIDDEN", "XGUI_DISABLED", "CNTRL_HASBITMAP", "XWIN_CLOSE", "XKEY_F5", "NULL", "red", "\"1 2 3 4\"",
    "Ellipsis", "true", "None", "IDC_1", "x" };

void Setup()
{
    // The static initialiser runs on the first call only. The folder has to be entered first,
    // because a.jpg is saved under a relative name.
    static bool const done = [] {
        fuzzsupport::EnterScratchFolder("dialog");
        msgcoord::Coordinator::Instance().Enable(false);
        std::vector<uint32_t> pixels(64, 0xff8040c0u);
        std::string reason;
        if (!platform::SaveJpeg(pixels.data(), 8, 8, 85, "a.jpg", reason))
            std::abort();
        CWinCtrl::JoinGlobals();
        static HostGlobals globals;
        return true;
    }();
    (void)done;
}

// The low three bits of a byte choose the kind of piece and the upper five, 0 to 31, choose the
// table entry. Remainders keep the index inside tables shorter than 32. The fixed opening defines
// the window and the bitmaps that the pieces can name.
std::string Generate(uint8_t const* data, size_t size)
{
    std::string text = "{ = Defines\nIDD_W = 10\nIDC_0 = 0\nIDC_1 = 1\nIDC_2 = 2\nIDC_3 = -1\n}\n"
                       "{ = Bitmaps\nA = a.jpg, 0, 0, -1, -1\nB = a.jpg, 2, 2, 4, 4\n}\n"
                       "{ = Window, IDD_W\nCreate = 0, 0, 0, 200, 100, 0\n";
    // Counts the chunks opened inside the window, not the window itself.
    int open = 0;
    bool inItem = false;
    // An entry is one line that grows value by value, so it must be ended before a brace or
    // another entry is written.
    auto endItem = [&] {
        if (inItem)
            text += "\n";
        inItem = false;
    };
    for (size_t i = 0; i < size; ++i) {
        uint8_t const byte = data[i];
        uint8_t const pick = byte >> 3;
        switch (byte & 7) {
        case 0: // a control chunk
            endItem();
            // One number picks both words: byte 200 is kind 0 with pick 25, which gives type 25 %
            // 13 = 12, "Gadget", and define 25 / 11 = 2, "IDC_2".
            text += std::string("{ = ") + kTypes[pick % std::size(kTypes)] + ", "
                + kDefines[(pick / 11) % std::size(kDefines)] + "\n";
            ++open;
            break;
        case 1: // the end of a chunk
            endItem();
            // With no inner chunk open the byte adds no brace; otherwise it would close the window
            // early and leave later pieces outside it.
            if (open > 0) {
                text += "}\n";
                --open;
            }
            break;
        case 2: // a sub-chunk
            endItem();
            text += std::string("{ = ") + kSubChunks[pick % std::size(kSubChunks)] + "\n";
            ++open;
            break;
        case 3:
        case 4: // an entry
            endItem();
            text += std::string(kKeywords[pick % std::size(kKeywords)]) + " = ";
            inItem = true;
            break;
        default: // a value
            // A value with no entry before it starts a Create line. Bytes 5 and 13 have picks 0
            // and 1 and together give "Create = 0, -1".
            if (!inItem) {
                text += "Create = ";
                inItem = true;
            } else {
                text += ", ";
            }
            text += kValues[pick % std::size(kValues)];
            break;
        }
    }
    endItem();
    // Closes what the input left open; the return then adds the brace of the window itself.
    for (; open > 0; --open)
        text += "}\n";
    return text + "}\n";
}

// Does nothing if the resource has no IDD_W, which is common for raw input.
void Build(CResData& res)
{
    int32_t id = 0;
    if (!res.GetResId("IDD_W", &id))
        return;
    CDialog dialog;
    if (dialog.Create(&res, id, nullptr, 0, nullptr)) {
        for (bool more = dialog.First() != 0; more; more = dialog.Next() != 0)
            (void)dialog.GetGuiCtrl(-1);
        (void)dialog.GetCtrl(1);
        dialog.SetText(1, "text");
        // The copy ends with this block, while the dialog it was cloned from still exists.
        CDialog copy;
        copy.Clone(dialog, nullptr, nullptr);
    }
    // Built even if the first attempt failed, and while the first dialog is still alive, so two
    // dialogs from one resource overlap.
    CDialog again;
    again.Create(&res, id, nullptr, 1, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    {
        // The inner scope ends the generated resource before the raw one is loaded, and both are
        // gone before the managers are cleared.
        CResData generated;
        std::string const text = Generate(data, size);
        if (generated.Import(text.c_str(), static_cast<int32_t>(text.size())))
            Build(generated);
    }
    {
        CResData raw;
        if (raw.Import(reinterpret_cast<char const*>(data), static_cast<int32_t>(size)))
            Build(raw);
    }
    // These instances outlive the call; clearing them keeps one input from affecting the next.
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    TemplateManager::Instance().Clear();
    TextColorManager::Instance().Free();
    return 0;
}
