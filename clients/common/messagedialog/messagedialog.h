#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class CDialog;
class CResData;
namespace msgcoord {
template<typename T> class SubscriptionHookup;
}

namespace common {

// The modal message box of the client programs: a caption, a text, an icon
// and one or two buttons, drawn from "xrs/gui_common_messagedialog.xrs".
// The owner keeps one object per box it may need, calls Init once and Show
// whenever a message is to be shown. The answer comes back through GetResult
// and as the closed message (named at Init) with "OK", "CANCEL", "YES" or
// "NO". While a box is shown the quit request is switched off, so closing the
// main window cannot end the program behind the box.
//
// Every object answers the messages "MessageDialog.Button.Yes", ".No", ".Ok"
// and ".Cancel" as if that button had been pressed, whether or not it shows a
// box. Texts are shown as they are: nothing the caller gives is read as a
// format. Main thread only.
class MessageDialog {
public:
    // The answer of the last closed box.
    enum DIALOG_RESULT : int32_t {
        DIALOG_RESULT_NONE = -1,
        DIALOG_RESULT_OK = 0,
        DIALOG_RESULT_CANCEL = 1,
        DIALOG_RESULT_YES = 2,
        DIALOG_RESULT_NO = 3,
    };
    // Which buttons show; another value leaves them as the resource file has them.
    using DIALOG_TYPE = int32_t;
    static constexpr DIALOG_TYPE DIALOG_TYPE_OK = 0;
    static constexpr DIALOG_TYPE DIALOG_TYPE_YES_NO = 1;
    static constexpr DIALOG_TYPE DIALOG_TYPE_OK_CANCEL = 2;
    // n shows the resource file's bitmap "iconBm<n>" in the icon control;
    // the named ones are those the client programs' picture sheet draws.
    using ICON_TYPES = int32_t;
    static constexpr ICON_TYPES ICON_INFORMATION = 0;
    static constexpr ICON_TYPES ICON_QUESTION = 1;
    static constexpr ICON_TYPES ICON_WARNING = 2;
    static constexpr ICON_TYPES ICON_SUCCESS = 3;
    static constexpr ICON_TYPES ICON_ERROR = 4;

    // The controls of the dialog resource.
    static constexpr int32_t kDialogId = 100000;
    static constexpr int32_t kOkId = 100001;
    static constexpr int32_t kCaptionId = 100002;
    static constexpr int32_t kTextId = 100003;
    static constexpr int32_t kIconId = 100004;
    static constexpr int32_t kCloseId = 100005;
    static constexpr int32_t kYesId = 100006;
    static constexpr int32_t kNoId = 100007;
    static constexpr int32_t kCancelId = 100008;
    static constexpr int32_t kOkCancelOkId = 100009;

    static constexpr char const* kResourceFile = "xrs/gui_common_messagedialog.xrs";

    MessageDialog();
    // Takes a shown box's window down without touching the quit switch.
    virtual ~MessageDialog();
    // The window manager and the subscriptions hold this object's address.
    MessageDialog(MessageDialog const&) = delete;
    MessageDialog& operator=(MessageDialog const&) = delete;

    // Keeps both names (an empty shown-message name posts
    // "MessageDialog.OnShow"; an empty closed-message name posts nothing) and
    // loads the resource file; false (logged) when it cannot be loaded.
    bool Init(std::string const& closedMessage, std::string const& shownMessage);

    // Opens a box; false (logged) while this object shows one (which stays as
    // it is) or when the dialog cannot be built. `restoreQuitSwitch`: on
    // closing, put the quit switch back as it was here (true) or switch it
    // on (false).
    bool Show(std::string caption, std::string text, ICON_TYPES icon, DIALOG_TYPE type, bool showCloseButton,
        bool restoreQuitSwitch);
    [[nodiscard]] bool IsShowing() const;
    void ToFront();

    [[nodiscard]] DIALOG_RESULT GetResult() const { return m_result; }
    // Plays "GUI_CONFIRM", then stores the result.
    void SetResult(DIALOG_RESULT result);
    // Deletes a shown box's window, then switches the quit request on again:
    // as saved by the last Show when it asked to restore, else on.
    void Destroy();

    // Post the shown or the closed message, with `argument` when it is not empty.
    void SendShowedMsg(std::string const& argument);
    void SendClosedMsg(std::string const& argument);

private:
    static void OnWindow(int32_t msg, int32_t windowId, intptr_t control, intptr_t, void* user);
    void Close(DIALOG_RESULT result, char const* argument);
    void SetDialogType(DIALOG_TYPE type);
    void ShowControl(int32_t id, bool show);

    void OnYes(std::list<std::string> const& arguments);
    void OnNo(std::list<std::string> const& arguments);
    void OnOk(std::list<std::string> const& arguments);
    void OnCancel(std::list<std::string> const& arguments);

    std::unique_ptr<CDialog> m_dialog;
    std::unique_ptr<CResData> m_resources;
    DIALOG_RESULT m_result { DIALOG_RESULT_NONE };
    std::string m_closedMessage;
    std::string m_shownMessage;
    std::unique_ptr<msgcoord::SubscriptionHookup<MessageDialog>> m_hookup;
    bool m_restoreQuitSwitch { false };
    bool m_savedQuitSwitch { true };
};

} // namespace common
