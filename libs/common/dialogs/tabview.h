#pragma once

#include "groundwork/gui/winctrl.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

class CDialog;
class CWindowBase;

// Turns radio buttons of an owner dialog into tabs, each showing one page
// dialog. It takes over the owner's event callback: the owner's events still
// reach the owner's own callback (with its own user pointer and arguments)
// after the view has shown or hidden the pages. The owner and the pages are
// not owned; the owner must stay registered while the view is initialised,
// and the pages must outlive the view.
class TabView {
public:
    using Selection = std::pair<int32_t, CDialog*>;

    TabView() = default;
    // Gives the owner's callback back.
    ~TabView();
    TabView(TabView const&) = delete;
    TabView& operator=(TabView const&) = delete;

    // False when the owner is not registered with the window manager or its
    // callback is already a view's.
    bool Init(CDialog* owner);
    // False for an id that is a tab already, that the owner has no record
    // of, or whose control is not a radio button. A checked tab becomes the
    // selected one; the page is neither shown nor hidden.
    bool AddTabView(int32_t controlId, CDialog* page);
    // Checks the tab, hides the page of the tab selected before and shows
    // the new page while the view is visible. False for an unknown id.
    bool Select(int32_t controlId);
    // Shows or hides the owner and the selected page.
    void Show(bool visible);

    [[nodiscard]] bool IsVisible() const { return m_visible; }
    [[nodiscard]] Selection Selected() const { return m_selected; }
    [[nodiscard]] size_t GetTabViewSize() const { return m_tabs.size(); }

    static void winCallback(int32_t event, int32_t windowId, intptr_t controlId, intptr_t fourth, void* user);

private:
    struct WindowRecord {
        CWindowBase* window { nullptr };
        WindowCallback callback { nullptr };
        void* user { nullptr };
    };

    void cleanup();

    bool m_visible { true };
    std::map<int32_t, CDialog*> m_tabs;
    CDialog* m_owner { nullptr };
    WindowRecord m_saved;
    WindowRecord m_own;
    Selection m_selected { 0, nullptr };
};
