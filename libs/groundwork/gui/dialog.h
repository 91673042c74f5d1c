#pragma once

#include "groundwork/gui/guictrl.h"
#include "groundwork/gui/treeview.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/window.h"
#include "groundwork/kcbl/kcblchunkindex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CResData;
class CTooltip;
class ListView;

// A window built from a "Window" chunk of a resource document: its geometry,
// frame, opacity and drag area, and one configured control per control
// chunk, each kept in a record (TGuiCtrl) that owns it. The window manager
// hands the controls' queued notifications to the callback given to Create
// as (code, window id, b, c, the notification's pointer or `user`).
//
//   { = Window, IDD_LOGIN
//       Create = 0, 100, 80, 400, 300, XWIN_CENTER
//       { = Button, IDC_OK
//           Create = "OK", 10, 10, 80, 24
//
// A failed Create or Clone leaves the dialog empty (no records, window id 0,
// not registered), logged once on "gui.control.dialog", and Create may run
// again. Neither copied nor moved: the window manager holds its address and
// the records own their controls; Clone is the deep copy.
class CDialog : public CWindow {
public:
    // Group boxes, containers, drop-down entries and tree levels nested
    // deeper than this fail the build.
    static constexpr int kMaxNesting = 32;
    // The keywords and sub-chunk names the readers look up (listed with them).
    enum class Word : uint8_t;

    CDialog();
    ~CDialog() override;
    CDialog(CDialog const&) = delete;
    CDialog& operator=(CDialog const&) = delete;

    // Builds the window of the define `id`; flags bit 0 leaves it hidden.
    // 0 at once, silently, while a window exists.
    int32_t Create(CResData* res, int32_t id, WindowCallback callback, int32_t flags, void* user);
    // Unregisters the window and frees every record and control. 0 without
    // the process globals, else 1.
    int32_t Destroy() override;

    // The control (or a control a container holds) with that id, or null;
    // -1 gives the control under the record cursor when that record's id is -1.
    CControlBase* GetCtrl(int32_t id);
    // The record with that id, or one a control answers for; -1 the record
    // under the cursor. Null when none.
    TGuiCtrl* GetGuiCtrl(int32_t id);
    bool SetCtrlState(int32_t id, int32_t state);
    bool SetText(int32_t id, char const* text);
    bool SetText(int32_t id, std::string const& text);
    [[nodiscard]] std::string GetText(int32_t id);

    // The record cursor: nonzero while it stands on a record.
    int32_t First();
    int32_t Exists() const;
    int32_t Next();

    // Takes the record (first with XWIN_ZORDERFIRST, else last) and adds
    // its control to the window with the same flags.
    void AddGuiCtrl(std::unique_ptr<TGuiCtrl> record, int32_t flags);
    // Hands the record and its control back to the caller, out of the
    // record list and the window (its tooltip too); null when the record is
    // not this dialog's.
    std::unique_ptr<TGuiCtrl> RemoveGuiCntrl(TGuiCtrl* record);
    // A key stealer last in the window.
    void AddKeyStealer();

    // Copies the window and clones every control of `source` into this
    // (empty) dialog, then registers it. False, with this dialog empty, when
    // a control cannot be cloned or this dialog already has a window.
    bool Clone(CDialog& source, WindowCallback callback, void* user);

    [[nodiscard]] bool IsShowing() const;
    [[nodiscard]] size_t RecordCount() const { return m_records.size(); }
    explicit operator int() const;

protected:
    // Builds one control from the current item; 0 when the item was built
    // or skipped without fault, 1 on failure (logged). `record` receives the
    // new record, if any; `parent` is the enclosing group box or container.
    int32_t GetCntrl(CResData* res, std::unique_ptr<TGuiCtrl>& record, TGuiCtrl* parent);

    // The readers of the control chunks: 1 success, 0 failure (logged).
    int32_t GetCommon(CResData* res, TGuiCtrl* record, char const* kind);
    int32_t SetBitmaps(CResData* res, TGuiCtrl* record);
    int32_t SetAnimBitmaps(CResData* res, TGuiCtrl* record);
    int32_t SetAnimLines(CResData* res, TGuiCtrl* record);
    int32_t GetTooltip(CResData* res, TGuiCtrl* record, CControlBase* owner);
    int32_t GetStatic(CResData* res, TGuiCtrl* record);
    int32_t GetCreateStatic(CResData* res, TGuiCtrl* record);
    int32_t GetButton(CResData* res, TGuiCtrl* record);
    int32_t GetCheckbox(CResData* res, TGuiCtrl* record);
    int32_t GetControlContainer(CResData* res, TGuiCtrl* record);
    int32_t GetCanvas(CResData* res, TGuiCtrl* record);
    int32_t GetGroupbox(CResData* res, TGuiCtrl* record);
    int32_t GetRadiobtn(CResData* res, TGuiCtrl* record);
    int32_t GetEdit(CResData* res, TGuiCtrl* record);
    int32_t GetScrolltext(CResData* res, TGuiCtrl* record);
    int32_t GetTimeout(CResData* res, TGuiCtrl* record);
    int32_t GetURL(CResData* res, TGuiCtrl* record);
    int32_t GetProgressEx(CResData* res, TGuiCtrl* record);
    int32_t GetVideo(CResData* res, TGuiCtrl* record);
    int32_t GetTransparent(CResData* res, TGuiCtrl* record);
    int32_t GetDragHandle(CResData* res, TGuiCtrl* record);
    // The drop-down list box, its slider, drop button, list and entries.
    int32_t GetComboboxEx(CResData* res, TGuiCtrl* record);
    int32_t GetSlider(CResData* res, TGuiCtrl* record);
    int32_t GetTextView(CResData* res, TGuiCtrl* record);
    int32_t GetListView(CResData* res, TGuiCtrl* record);
    int32_t GetTreeView(CResData* res, TGuiCtrl* record);
    // The common entries of a stand-alone slider (the record names it), its
    // arrows and thumb.
    int32_t GetSliderCommon(CResData* res, TGuiCtrl* record);
    // The common entries of a slider the record names (a view's or a
    // drop-down's own), its arrows and thumb.
    int32_t GetSliderExCommon(CResData* res, TGuiCtrl* record);
    // The first "Level" sub-chunk of the current chunk becomes the child
    // level of `parent` (null: the tree's first level), its first "Level"
    // the next one, and so on; 0 (logged) past kMaxNesting levels.
    int32_t GetTreeViewLevels(TreeView* view, CResData* res, TreeView::Level const* parent, int depth = 0);

private:
    // Frees the records and controls and forgets the window, leaving the
    // dialog empty; `notify` posts the hidden notice of a shown window.
    void Empty(bool notify);
    int32_t Build(CResData* res, int32_t id, WindowCallback callback, int32_t flags, void* user);
    int32_t ReadFrame(CResData* res);
    static KcblChunkIndex::Vocabulary const& Words();
    // The "Tooltip" sub-chunk of a control whose tooltip `make` creates.
    template<typename Owner> int32_t ReadTooltipChunk(CResData* res, Owner* owner);
    // The sub-chunk `chunk` of a part the control owns (a caption, a
    // slider's arrow or thumb): its "Flags" replace the part's own, then its
    // common entries as `kind`. `part` names it in the failure ("textfield",
    // "up button"). 1 when the part or the sub-chunk is absent.
    int32_t ReadPartChunk(CResData* res, CControlBase* control, Word chunk, char const* part, char const* kind);
    // The "Up", "Down" and "Drag" sub-chunks of a slider's three buttons.
    int32_t ReadSliderButtons(CResData* res, CControlBase* up, CControlBase* down, CControlBase* drag);
    // One "Column" sub-chunk (entered) of a list whose headers are
    // `headerHeight` high.
    int32_t ReadListColumn(CResData* res, ListView* list, int column, int32_t headerHeight);
    // The "Slider" sub-chunk of a view, for its own scroll bar.
    int32_t ReadViewSlider(CResData* res, CControlBase* slider);
    // The children of a group box or container chunk, in file order;
    // `take` receives each built child record.
    template<typename Take> int32_t ReadChildren(CResData* res, TGuiCtrl* parent, Take&& take);

    std::vector<std::unique_ptr<TGuiCtrl>> m_records;
    size_t m_cursor { 0 };
    bool m_created { false };
    int m_depth { 0 };
    // The keywords of the chunk being read; only valid while Create builds.
    KcblChunkIndex m_keywords;
};
