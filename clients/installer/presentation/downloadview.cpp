/*
 * Turns downloader messages into a progress bar, a percentage caption and a status text. The three
 * handlers feed SetProgress and SetStatus, while Begin latches that a download exists and Apply
 * combines that latch with the caller's wish to decide visibility. Value and flags live in the
 * view and not in the dialog, so Init can rebuild the dialog and restore its contents.
 */
#include "installer/presentation/downloadview.h"

#include "common/business/downloader/downloadermessages.h"
#include "groundwork/gui/progressex.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace installer {

namespace {

    ox::log::Log const log("installer.downloader");

    // BuildDialog is given a callback, but the strip reacts to no dialog event.
    void Ignore(int32_t, int32_t, intptr_t, intptr_t, void*) { }

} // namespace

DownloadView::DownloadView(ViewServices& services)
    : SetupView(services)
    , m_hookup(std::make_unique<msgcoord::SubscriptionHookup<DownloadView>>(this))
{
    // Subscribing in the constructor and not in Init lets messages that arrive before the dialog
    // is built still be recorded.
    m_hookup->Subscribe(common::messages::kDownloaderDownloadProgress, &DownloadView::OnDownloadProgress);
    m_hookup->Subscribe(common::messages::kDownloaderValidatingEnded, &DownloadView::OnValidatingEnded);
    m_hookup->Subscribe(common::messages::kDownloaderDownloadStarted, &DownloadView::OnDownloadStarted);
}

DownloadView::~DownloadView()
{
    // The qualified name makes plain that this class's Exit runs, since virtual dispatch in a
    // destructor goes no further down.
    DownloadView::Exit();
    m_hookup.reset();
}

bool DownloadView::Init()
{
    if (!SetupView::Init()
        || !BuildDialog(m_resources, m_dialog, kFile, kWindow, &Ignore, this, "Init: Couldn't create dialog.", log))
        return false;
    // Built again after a language change: what the downloader said so far stays.
    if (m_began) {
        SetProgress(m_value);
        SetStatus(m_ended ? "CONST_DOWNLOAD_DONE" : "CONST_DOWNLOAD_RUNNING");
    }
    Apply();
    return true;
}

void DownloadView::Exit() { m_dialog.Destroy(); }

bool DownloadView::Show(bool show)
{
    m_wanted = show;
    Apply();
    return true;
}

void DownloadView::Apply()
{
    if (m_wanted && m_began)
        m_dialog.ShowWindow();
    else
        m_dialog.HideWindow();
}

std::string DownloadView::Percent(double value)
{
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(value > 0.0))
        value = 0.0;
    if (value > 1.0)
        value = 1.0;
    // Rounding down keeps 0.999 at "99 %"; only a value of 1.0 or more after clamping gives "100
    // %".
    return std::to_string(static_cast<int>(std::floor(value * 100.0))) + " %";
}

void DownloadView::SetProgress(double value)
{
    // Stored before the control lookup, so the value survives a missing bar and is there for the
    // next Init.
    m_value = value;
    auto* bar = dynamic_cast<CProgressEx*>(m_dialog.GetCtrl(kProgress));
    if (!bar)
        return;
    bar->SetValue(value);
    double minimum = 0.0;
    double maximum = 1.0;
    bar->GetRange(minimum, maximum);
    double const span = maximum - minimum;
    // The caption follows the value read back from the bar, rescaled by its range: with a range of
    // 0 to 2 and a value of 1 it says "50 %". An empty range gives "0 %" instead of a division by
    // zero.
    bar->SetText(Percent(span > 0.0 ? (bar->GetValue() - minimum) / span : 0.0));
}

void DownloadView::SetStatus(char const* key)
{
    std::string const text = Text(key);
    // Without a text of its own the end clears the layout's "downloading"
    // rather than leave it standing under a full bar.
    if (m_dialog.GetCtrl(kStatus) && (!text.empty() || m_ended))
        m_dialog.SetText(kStatus, text);
}

void DownloadView::Begin()
{
    if (m_began)
        return;
    m_began = true;
    SetStatus("CONST_DOWNLOAD_RUNNING");
    Apply();
}

void DownloadView::OnDownloadStarted(std::list<std::string> const&)
{
    // Must be read before Begin sets the flag. Only the first start zeroes the bar; a later one
    // leaves the progress as it is.
    bool const first = !m_began;
    Begin();
    if (first)
        SetProgress(0.0);
}

void DownloadView::OnDownloadProgress(std::list<std::string> const& arguments)
{
    if (arguments.size() < 2)
        return;
    std::string const& text = *std::next(arguments.begin());
    double value = 0.0;
    // Parsing ignores the locale, so the decimal separator is always a point. Trailing characters
    // are tolerated, and unreadable text counts as 0 but still begins the download.
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        value = 0.0;
    Begin();
    SetProgress(value);
}

void DownloadView::OnValidatingEnded(std::list<std::string> const&)
{
    SetProgress(1.0);
    if (!m_began)
        return;
    // Has to precede SetStatus, which writes an empty text only once this flag is set.
    m_ended = true;
    SetStatus("CONST_DOWNLOAD_DONE");
}

} // namespace installer
