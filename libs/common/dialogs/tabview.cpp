/*
 * Places itself between an owner dialog and the owner's event callback to switch pages with radio
 * buttons. Init must come first: it saves the old callback and installs winCallback with the view
 * as user pointer; without an owner, AddTabView and Select refuse. Checked and unchecked events,
 * or a call of Select, then show and hide the pages and update m_selected, which Show uses too.
 * The old callback is put back by cleanup, which both Init and the destructor run.
 */
#include "common/dialogs/tabview.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/guictrl.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/log/log.h"

static ox::log::Log const log("gui.control.tabview");

namespace {
CWinCtrl* Manager() { return glb ? glb->windowManager : nullptr; }
} // namespace

TabView::~TabView()
{
    cleanup();
    m_tabs.clear();
}

void TabView::cleanup()
{
    if (m_owner) {
        CWinCtrl* manager = Manager();
        WindowCallback callback = nullptr;
        void* user = nullptr;
        int32_t const id = m_owner->GetID();
        // Given back only while the owner still carries this view: another
        // view or dialog that took it over since keeps it.
        if (manager && manager->GetWindow(id) == m_owner && manager->GetWindowCallback(id, callback, user)
            && user == this)
            manager->SetWindowCallback(id, m_saved.callback, m_saved.user);
        m_owner = nullptr;
    }
    m_saved = {};
    m_own = {};
}

bool TabView::Init(CDialog* owner)
{
    // Hands back an owner taken earlier before the new one is examined. Without this, a second
    // Init on the same owner would find winCallback still installed and fail below.
    cleanup();
    m_owner = owner;
    m_own = { owner, &TabView::winCallback, this };
    CWinCtrl* manager = Manager();
    WindowCallback callback = nullptr;
    void* user = nullptr;
    if (!owner || !manager || manager->GetWindow(owner->GetID()) != owner
        || !manager->GetWindowCallback(owner->GetID(), callback, user)) {
        m_owner = nullptr;
        return false;
    }
    // Only the function is compared, not the user pointer, so an owner held by a different view is
    // refused too.
    if (callback == &TabView::winCallback) {
        m_owner = nullptr;
        return log.Error("TabView::Init() - Callbacks are equal.");
    }
    m_saved = { owner, callback, user };
    manager->SetWindowCallback(owner->GetID(), &TabView::winCallback, this);
    return true;
}

bool TabView::AddTabView(int32_t controlId, CDialog* page)
{
    if (m_tabs.count(controlId) != 0 || !m_owner)
        return false;
    TGuiCtrl* record = m_owner->GetGuiCtrl(controlId);
    if (!record || !record->control)
        return log.Error("TabView::AddTabView() - Tab control not found in owner window");
    if (record->type != GUICTRL_RADIO)
        return log.Error("TabView::AddTabView() - Tab controls can only be of type 'CTRLT_RADIOBTN'");
    // Picks up the initial selection without an event; if several added tabs are checked, the last
    // one added counts.
    if (record->control->GetState() == XGUI_CHECKED)
        m_selected = { controlId, page };
    m_tabs.emplace(controlId, page);
    return true;
}

bool TabView::Select(int32_t controlId)
{
    auto const tab = m_tabs.find(controlId);
    if (tab == m_tabs.end() || !m_owner)
        return false;
    // Id 0 stands for no selection yet. Selecting the current tab again unchecks its button and
    // then checks it once more.
    if (m_selected.first != 0)
        if (CControlBase* previous = m_owner->GetCtrl(m_selected.first))
            previous->SetState(XGUI_UNCHECKED);
    if (CControlBase* control = m_owner->GetCtrl(controlId))
        control->SetState(XGUI_CHECKED);
    // Two tabs may share one page, which is then not hidden when switching between them.
    if (m_selected.second && m_selected.second != tab->second)
        m_selected.second->HideWindow();
    if (tab->second) {
        if (m_visible)
            tab->second->ShowWindow();
        else
            tab->second->HideWindow();
    }
    m_selected = { controlId, tab->second };
    return true;
}

void TabView::Show(bool visible)
{
    m_visible = visible;
    for (CDialog* dialog : { m_owner, m_selected.second }) {
        if (!dialog)
            continue;
        if (visible)
            dialog->ShowWindow();
        else
            dialog->HideWindow();
    }
}

void TabView::winCallback(int32_t event, int32_t windowId, intptr_t controlId, intptr_t fourth, void* user)
{
    auto* view = static_cast<TabView*>(user);
    if (!view)
        return;
    if (view->m_owner && windowId == view->m_owner->GetID()) {
        auto const tab = view->m_tabs.find(static_cast<int32_t>(controlId));
        if (tab != view->m_tabs.end()) {
            // Only the page of the tab named in the event is touched. Hiding the old page is left
            // to that tab's own unchecked event, so the two events may come in either order.
            if (event == XGUI_CHECKED) {
                if (tab->second)
                    tab->second->ShowWindow();
                view->m_selected = { tab->first, tab->second };
            } else if (event == XGUI_UNCHECKED && tab->second) {
                tab->second->HideWindow();
            }
        }
    }
    // The saved callback may destroy the view: nothing of it is touched after.
    if (view->m_saved.callback)
        view->m_saved.callback(event, windowId, controlId, fourth, view->m_saved.user);
}
