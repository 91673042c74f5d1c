#include "installer/presentation/downloadview.h"

#include "groundwork/gui/progressex.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

#include <charconv>
#include <iterator>

namespace installer {

namespace {

ox::log::Log const log("installer.downloader");

void Ignore(int32_t, int32_t, intptr_t, intptr_t, void*) { }

} // namespace

DownloadView::DownloadView(ViewServices& services)
    : SetupView(services)
    , m_hookup(std::make_unique<msgcoord::SubscriptionHookup<DownloadView>>(this))
{
    m_hookup->Subscribe("Downloader.DownloadProgress", &DownloadView::OnDownloadProgress);
    m_hookup->Subscribe("Downloader.ValidatingEnded", &DownloadView::OnValidatingEnded);
}

DownloadView::~DownloadView()
{
    DownloadView::Exit();
    m_hookup.reset();
}

bool DownloadView::Init()
{
    return SetupView::Init()
        && BuildDialog(m_resources, m_dialog, kFile, kWindow, &Ignore, this, "Init: Couldn't create dialog.", log);
}

void DownloadView::Exit() { m_dialog.Destroy(); }

bool DownloadView::Show(bool show)
{
    if (show)
        m_dialog.ShowWindow();
    else
        m_dialog.HideWindow();
    return true;
}

void DownloadView::SetProgress(double value)
{
    if (auto* bar = dynamic_cast<CProgressEx*>(m_dialog.GetCtrl(kProgress)))
        bar->SetValue(value);
}

void DownloadView::OnDownloadProgress(std::list<std::string> const& arguments)
{
    if (arguments.size() < 2)
        return;
    std::string const& text = *std::next(arguments.begin());
    double value = 0.0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        value = 0.0;
    SetProgress(value);
}

void DownloadView::OnValidatingEnded(std::list<std::string> const&) { SetProgress(1.0); }

} // namespace installer
