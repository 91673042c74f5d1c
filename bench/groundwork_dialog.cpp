// Building a dialog of 200 controls (100 static texts, 60 buttons, 40 check
// boxes with captions, each with a few common entries; no pictures or fonts)
// from a loaded resource document, beside CResData::Load of that document.
// The build walks the same items the load parsed once more, creating and
// configuring a control for each, so the ratio build/load says what the
// controls cost over reading their text; goal: at most 1. Each side's result
// is checked once before timing: the load's ids and texts, and the built
// dialog's controls with their texts and colours.
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/file/relocation.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int kStatics = 100;
constexpr int kButtons = 60;
constexpr int kCheckboxes = 40;

// A scratch folder that is the current directory while it lives, removed
// with everything in it at the end.
struct ScratchFolder {
    ScratchFolder()
        : path((std::filesystem::temp_directory_path() / "bench-dialog-XXXXXX").string())
    {
        if (!mkdtemp(path.data()) || chdir(path.c_str()) != 0)
            std::abort();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;
    std::string path;
};

// Writes dialog.xrs into a scratch folder that becomes the current
// directory; once per process, the folder removed at its end.
void MakeFile()
{
    static ScratchFolder const folder;
    static bool const done = [] {
        platform::SetRelocationEnabledForTesting(false);
        std::ofstream file("dialog.xrs", std::ios::binary);
        int const total = kStatics + kButtons + kCheckboxes;
        file << "{ = Defines\n    IDD_BENCH = 1\n";
        for (int i = 0; i < total; ++i)
            file << "    IDC_CONTROL_" << i << " = " << 100 + i << "\n";
        file << "}\n{ = Strings\n";
        for (int i = 0; i < total; ++i)
            file << "    IDS_TEXT_" << i << " = " << 1000 + i << ", \"The text of control " << i << "\"\n";
        file << "}\n{ = Window, IDD_BENCH\n    Create = 0, 0, 0, 800, 600, 0\n    Opacity = 255\n";
        for (int i = 0; i < total; ++i) {
            int const x = (i % 10) * 80;
            int const y = (i / 10) * 30;
            if (i < kStatics)
                file << "    { = Static, IDC_CONTROL_" << i << "\n        Create = IDS_TEXT_" << i << ", " << x << ", "
                     << y << ", 78, 28, CNTRL_CENTERV\n";
            else if (i < kStatics + kButtons)
                file << "    { = Button, IDC_CONTROL_" << i << "\n        Create = IDS_TEXT_" << i << ", " << x << ", "
                     << y << ", 78, 28, XKEY_NONE, 0\n        ReleasedMessage = \"Bench.Click\", \"" << i
                     << "\"\n        Cursor = hand\n";
            else
                file << "    { = Checkbox, IDC_CONTROL_" << i << "\n        Create = IDS_TEXT_" << i << ", " << x
                     << ", " << y << ", 78, 28, 16\n        { = Caption\n            Flags = CNTRL_CENTERV\n"
                     << "            TextColor = white\n        }\n";
            file << "        TextColor = \"200 200 200 255\"\n        TextArea = 2, 2, 74, 24\n    }\n";
        }
        file << "}\n";
        return true;
    }();
    (void)done;
}

std::string TextOf(int i) { return "The text of control " + std::to_string(i); }

// What the load must have read: the last control's id and every text.
void CheckLoad(CResData const& res)
{
    int32_t id = 0;
    int const total = kStatics + kButtons + kCheckboxes;
    bench::Require(res.GetResId("IDC_CONTROL_199", &id) && id == 100 + total - 1, "the load lost a control's id");
    for (int i = 0; i < total; ++i)
        bench::Require(res.GetResString(1000 + i) == TextOf(i), "the load read another text for " + TextOf(i));
}

// What the build must have made: a record per control, with its text and
// the document's colour.
void CheckBuild(CDialog& dialog)
{
    int const total = kStatics + kButtons + kCheckboxes;
    bench::Require(dialog.IsShowing() && dialog.RecordCount() == size_t(total), "the dialog lacks controls");
    for (int i = 0; i < total; ++i) {
        CControlBase* control = dialog.GetCtrl(100 + i);
        bench::Require(
            control && dialog.GetText(100 + i) == TextOf(i) && control->GetTextColor() == TRGBA(200, 200, 200, 255),
            "the dialog built another control for " + TextOf(i));
    }
}

struct Host {
    Host() { CWinCtrl::JoinGlobals(); }
    ~Host() { CWinCtrl::LeaveGlobals(); }
};

void BM_ResDataLoad(benchmark::State& state)
{
    MakeFile();
    {
        CResData res;
        bench::Require(res.Load("dialog.xrs") == 1, "the document did not load");
        CheckLoad(res);
    }
    for (auto _ : state) {
        CResData res;
        if (!res.Load("dialog.xrs"))
            state.SkipWithError("the document did not load");
        benchmark::DoNotOptimize(res);
    }
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
}
BENCHMARK(BM_ResDataLoad)->Unit(benchmark::kMicrosecond);

void BM_DialogBuild(benchmark::State& state)
{
    MakeFile();
    Host const host;
    HostGlobals const globals;
    CResData res;
    if (!res.Load("dialog.xrs")) {
        state.SkipWithError("the document did not load");
        return;
    }
    {
        CDialog dialog;
        bench::Require(dialog.Create(&res, 1, nullptr, 0, nullptr) == 1, "the dialog did not build");
        CheckBuild(dialog);
        dialog.Destroy();
    }
    for (auto _ : state) {
        CDialog dialog;
        if (!dialog.Create(&res, 1, nullptr, 0, nullptr))
            state.SkipWithError("the dialog did not build");
        benchmark::DoNotOptimize(dialog);
        dialog.Destroy();
    }
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
}
BENCHMARK(BM_DialogBuild)->Unit(benchmark::kMicrosecond);
BENCH_RATIO(BM_DialogBuild, BM_ResDataLoad);
// CPU time as well: the host is shared, and a case that waited for the CPU
// shows it in its wall time only.
BENCH_RATIO(BM_DialogBuild, BM_ResDataLoad, bench::Measure::CpuTime);

} // namespace
