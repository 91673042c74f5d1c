/*
 * Shows a message window that looks after its own lifetime. The create function allocates the
 * object, and Init loads the resource, builds the dialog, sets the text and starts the timer last.
 * After that the timer callback frees everything; when Init fails, the create function does.
 */
#include "common/table/autoclosemessage.h"

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

static ox::log::Log const log("game.general.clienttablebase");

namespace {
constexpr int32_t kWindowId = 22;
constexpr int32_t kTextControl = 12;
} // namespace

CAutoCloseMessage::CAutoCloseMessage() = default;

CAutoCloseMessage::~CAutoCloseMessage()
{
    RemoveAllTimers();
    if (m_box)
        m_box->Destroy();
}

int CAutoCloseMessage::Init(char const* text, int32_t ms, int32_t flags)
{
    m_res = std::make_unique<CResData>();
    if (m_res->Load("xrs/message.xrs") != 1)
        return log.Error("Couldn't load message res");
    m_box = std::make_unique<CDialog>();
    if (m_box->Create(m_res.get(), kWindowId, nullptr, 0, this) != 1)
        return log.Error("Couldn't create dialog!");
    m_box->SetFlag(flags);
    CControlBase* control = m_box->GetCtrl(kTextControl);
    if (!control)
        return log.Error("Couldn't create text control!");
    control->SetText(text ? text : "");
    // A time of 0 or less counts as a failure, so CreateAutoCloseMessageBox deletes the object and
    // its destructor takes the dialog down.
    if (ms <= 0 || AddTimer(static_cast<uint32_t>(ms), false, false) == 0)
        return log.Error("CAutoCloseMessage::Init: Unable to start the timer of %d ms", ms);
    return 1;
}

void CAutoCloseMessage::TimerHandler(uint32_t, uint32_t, bool last)
{
    if (!last)
        return;
    RemoveAllTimers();
    if (m_box)
        m_box->Destroy();
    // The dialog is released before the resource it was created from, and nothing may touch a
    // member after the delete.
    m_box.reset();
    m_res.reset();
    delete this;
}

int CreateAutoCloseMessageBox(char const* text, int32_t ms, int32_t flags)
{
    auto* box = new CAutoCloseMessage;
    if (!box->Init(text, ms, flags)) {
        // A box that did not start its timer would never delete itself.
        delete box;
        return 0;
    }
    return 1;
}
