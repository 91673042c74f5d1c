/*
 * Lets the user pick the installer's language from a list filled once in Init. NEXT compares the
 * chosen entry with the language in use, applies a different one through the view services and
 * tells the rest of the program by an asynchronous message. Both buttons act directly in the
 * dialog callback and leave a request flag, so this view needs no step of its own on the tick.
 */
#include "installer/presentation/languageselectionview.h"

#include "groundwork/gui/comboboxex.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "installer/presentation/installermessages.h"

namespace installer {

namespace {

ox::log::Log const log("installer.languageselectionview");

std::string TrimBlanks(std::string const& text)
{
    size_t const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // For "  English " the first kept index is 2 and the last is 8, which gives a length of 8 - 2
    // + 1 = 7.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

LanguageSelectionView::LanguageSelectionView(ViewServices& services)
    : SetupView(services)
{
}

LanguageSelectionView::~LanguageSelectionView() { LanguageSelectionView::Exit(); }

bool LanguageSelectionView::Init()
{
    if (!SetupView::Init()
        || !BuildDialog(m_resources, m_dialog, kFile, kWindow, &DialogCallback, this, "Init: Couldn't create dlg.", log))
        return false;
    std::string const info = Text("CONST_STR_LANGUAGESELECTION_INFO_TEXT1");
    if (!m_services.Settings().enableLanguageSelection)
        m_dialog.SetText(kInfo, info);
    // This needs the dialog built above, since the list is one of its controls.
    FillAndSelect();
    return true;
}

void LanguageSelectionView::Exit() { m_dialog.Destroy(); }

bool LanguageSelectionView::Show(bool show)
{
    if (show)
        m_dialog.ShowWindow();
    else
        m_dialog.HideWindow();
    return true;
}

void LanguageSelectionView::FillAndSelect()
{
    auto* list = dynamic_cast<CComboboxEx*>(m_dialog.GetCtrl(kList));
    if (!list)
        return;
    // Emptying the list first keeps a second fill from adding to the entries of the first.
    list->RemoveAll();
    list->Add(m_services.Languages());
    std::string const current = m_services.LanguageName(m_services.CurrentLanguage());
    // When the current language has no name, or its name is not in the list, entry 1 is selected
    // instead.
    if (current.empty() || !list->SetSelected(current.c_str()))
        list->SetSelected(1);
}

// Turns the selected name back into a language code. With no list, no selection or a blank name
// the current language stays.
void LanguageSelectionView::ApplySelection()
{
    auto* list = dynamic_cast<CComboboxEx*>(m_dialog.GetCtrl(kList));
    CControlBase const* selected = list ? list->GetSelectedControl() : nullptr;
    if (!selected)
        return;
    std::string const name = TrimBlanks(selected->GetText());
    if (name.empty())
        return;
    std::string const code = m_services.LanguageCode(name);
    // Choosing the language already in use causes neither a reload nor a message.
    if (code == m_services.CurrentLanguage())
        return;
    // The language is applied before the message is sent, so receivers that ask for the current
    // language find the new one.
    m_services.ApplyLanguage(code);
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(messages::kLanguageChanged));
}

void LanguageSelectionView::DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    if (windowId != kWindow || type != kClick || !user)
        return;
    auto* view = static_cast<LanguageSelectionView*>(user);
    if (control == kNext) {
        log.Info("NEXT");
        // NEXT is locked at the first click, and the choice is applied before next is requested.
        view->m_dialog.SetCtrlState(kNext, kDisabled);
        view->ApplySelection();
        view->m_nextRequested = true;
    } else if (control == kCancel) {
        view->m_cancelRequested = true;
        log.Info("CANCEL");
    }
}

} // namespace installer
