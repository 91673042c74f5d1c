// "HistoryLed" chunks and animation items made from the input, read through
// CResData into CClientHistoryLed::Create and CAnimationControl::Create;
// then the input's bytes as "WinHistoryArray" values into
// ProcessIncomingData and ShowHistory. A JPEG "a.jpg" of 8 x 8 stands beside.
#include "common/widgets/animationcontrol.h"
#include "common/widgets/clienthistoryled.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/image/image.h"
#include "support/scratchfolder.h"
#include "wirelink/node/commnode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Small counts, the edges of the signed and unsigned 32-bit ranges, a number too big for either,
// and words. "A" names the bitmap that Generate defines, so a value can also refer to something
// that exists.
char const* const kValues[] = { "0", "1", "2", "3", "-1", "7", "4096", "4097", "2147483647", "4294967295",
    "99999999999", "A", "Nope", "x", "\"\"", "-2147483648", "10", "64" };
char const* const kKeywords[] = { "Layout", "SymbolsBitmap", "CanvasId", "NumHistory", "NumSymbolPositions",
    "NumSymbols", "NumPlayerPositions", "SymbolSpaces", "P", "S" };
char const* const kChunks[] = { "SymbolPositions", "SymbolSizes", "PlayerPositions" };

void Setup()
{
    // The lambda runs on the first call only. The scratch folder must be entered before the JPEG
    // is saved, because a.jpg is a relative name and the generated document uses the same one.
    static bool const done = [] {
        fuzzsupport::EnterScratchFolder("historyled");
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

// A document whose "HistoryLed" chunk and animation item "Anim" take their
// entries and values from the input.
std::string Generate(uint8_t const* data, size_t size)
{
    // Each byte is one step: the low three bits choose the action, the upper five the table entry,
    // wrapped to the table's size. Bytes 0x0a and 0x1d are actions 2 and 5 with picks 1 and 3, and
    // give "SymbolsBitmap = 3". inItem says that a line is unfinished; open counts the chunks
    // still to be closed.
    std::string led;
    std::string anim = "Anim = A";
    int open = 0;
    bool inItem = false;
    for (size_t i = 0; i < size; ++i) {
        uint8_t const pick = data[i] >> 3;
        switch (data[i] & 7) {
        case 0:
            if (inItem)
                led += "\n";
            inItem = false;
            led += std::string("{ = ") + kChunks[pick % std::size(kChunks)] + "\n";
            ++open;
            break;
        case 1:
            if (inItem)
                led += "\n";
            inItem = false;
            // A close with no open chunk is dropped, since its brace would end HistoryLed itself
            // and push the rest out of it.
            if (open > 0) {
                led += "}\n";
                --open;
            }
            break;
        case 2:
        case 3:
            if (inItem)
                led += "\n";
            led += std::string(kKeywords[pick % std::size(kKeywords)]) + " = ";
            inItem = true;
            break;
        case 4:
            anim += std::string(", ") + kValues[pick % std::size(kValues)];
            break;
        default:
            // A value with no keyword before it starts an item of its own: action 5 with pick 1
            // gives "P = 1".
            led += std::string(inItem ? ", " : "P = ") + kValues[pick % std::size(kValues)];
            inItem = true;
            break;
        }
    }
    if (inItem)
        led += "\n";
    // Chunks left open would take the closing braces of the frame below for themselves, and Anim
    // would land inside HistoryLed.
    for (; open > 0; --open)
        led += "}\n";
    return "{ = Defines\nIDD_W = 10\nIDC_C = 10\nIDC_F = 2\n}\n{ = Bitmaps\nA = a.jpg, 0, 0, -1, -1\n}\n"
           "{ = Window, IDD_W\nCreate = 0, 0, 0, 200, 100, 0\n{ = Canvas, IDC_C\nCreate = 5, 5, 60, 40\n}\n"
           "{ = Static, IDC_F\nCreate = t, 0, 0, 10, 10\n}\n}\n{ = Data\n{ = HistoryLed\n"
        + led + "}\n" + anim + "\n}\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    {
        CResData res;
        std::string const text = Generate(data, size);
        CDialog dialog;
        if (res.Import(text.c_str(), static_cast<int32_t>(text.size()))
            && dialog.Create(&res, 10, nullptr, 0, nullptr)) {
            // As large as the window in the document, and declared before led so that it is
            // destroyed after it.
            ManagedBitmap background(BitmapManager::Instance().Create(200, 100));
            CClientHistoryLed led;
            if (led.Create(&dialog, &res, background.get())) {
                // The input's bytes, four to a value, as the server's history.
                CCommNode node(false, "fuzz");
                std::string item = "WinHistoryArray = {";
                // Whole groups of four only, and at most 64 of them; trailing bytes are left out.
                // Bytes 41 01 00 00, low byte first, are 321, and 321 % 64 puts a 1 in the array.
                for (size_t i = 0; i + 4 <= size && i < 4 * 64; i += 4) {
                    uint32_t const value = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16
                        | uint32_t(data[i + 3]) << 24;
                    item += (i ? ", " : "") + std::to_string(value % 64);
                }
                item += "}\n";
                if (node.recvKCBL.Import(item.c_str(), -1))
                    led.ProcessIncomingData(&node);
                led.ShowHistory();
                led.SetShowPosition(data[0] % 4, background.get());
                (void)led.GetHistorySize();
            }
            CAnimationControl animation;
            if (animation.Create(&res, "Anim", &dialog, 1, nullptr, nullptr, 1)) {
                animation.Start(size % 6, 0, -1);
                animation.Start(size % 5, 1, int32_t(size % 9) - 1);
                for (int i = 0; i < 20; ++i)
                    animation.TimerHandler(0, 0, false);
            }
        }
    }
    // The manager is shared by the whole process, so anything left in it would carry over to the
    // next input. By now the dialog and the document are gone.
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    return 0;
}
