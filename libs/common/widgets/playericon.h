#pragma once

#include "groundwork/render/bitmapmanager.h"

#include <cstdint>

class Bitmap;
class CControlBase;

// Drives the controls that show one seat of a table: the avatar picture on
// a canvas, the player's name, a think bubble, a join button and two
// controls whose content is the game module's (second and status). The
// avatars come from one picture of two rows, named by "AVATAR_FILENAME" in
// "xrs/config_common_main.xrs" and cut into "AVATAR_COUNT" columns; a
// secondary seat (icon flags holding 4) shows its picture half transparent.
//
// The controls are not owned: they must stay valid while this object lives
// (its destructor takes its picture off the icon canvas). Not copied: the
// icon canvas shows the bitmap this object owns.
class CPlayerIcon {
public:
    // Whether bubbles are shown, for every seat; each constructor sets it to 1.
    static int m_bGlobalShowBubbles;

    CPlayerIcon();
    virtual ~CPlayerIcon();
    CPlayerIcon(CPlayerIcon const&) = delete;
    CPlayerIcon& operator=(CPlayerIcon const&) = delete;

    // Keeps the controls and loads the avatars. 0 (logged) when the
    // configuration cannot be read or gives no avatar count of at least 1.
    // A missing picture is reported by SetIcon. Init again replaces it all.
    int Init(CControlBase* bubble, CControlBase* icon, CControlBase* second, CControlBase* name,
        CControlBase* status, CControlBase* join, int showStatus);

    // Shows avatar `icon` (beyond the count: the second row) at the bottom
    // centre of the icon canvas. 0 (logged) without an icon canvas or
    // avatars.
    int SetIcon(uint32_t flags, uint32_t icon, int mode);
    // Shows (mode above 0) or hides (0) the seat's controls; a negative
    // mode does nothing. 0 (logged) when one of them is missing.
    int SetPlayMode(int32_t mode);
    // Keeps the value and shows it when bubbles are shown: above 0 shows the
    // bubble, 0 hides it. 0 (logged) without a bubble control.
    int SetBubble(int value);
    // Shows the kept value, or hides the bubble when bubbles are not shown.
    void UpdateBubbleFromGlobal();
    static void SetGlobalBubbleVisible(int visible) { m_bGlobalShowBubbles = visible; }
    // The argument is not read.
    int ShowJoinButton(int);
    int HideJoinButton();
    // Ignored for null.
    void SetJoinButton(CControlBase* join);
    void SetName(char const* name);
    [[nodiscard]] CControlBase* GetIconCtrl() const { return m_icon; }

    [[nodiscard]] uint32_t GetIconFlags() const { return m_iconFlags; }
    [[nodiscard]] bool IsSecondary() const { return m_secondary != 0; }
    [[nodiscard]] uint32_t GetIconNumber() const { return m_iconNumber; }
    [[nodiscard]] int32_t GetAvatarCount() const { return m_avatarCount; }
    [[nodiscard]] int32_t GetAvatarWidth() const { return m_avatarWidth; }
    [[nodiscard]] int32_t GetAvatarHeight() const { return m_avatarHeight; }
    // The picture the icon canvas shows; null before SetIcon. Valid until the
    // next SetIcon or the end of this object.
    [[nodiscard]] Bitmap const* GetIconBitmap() const { return m_iconBitmap.get(); }

private:
    int ShowBubble(int value);
    void DetachIcon();

    CControlBase* m_bubble { nullptr };
    CControlBase* m_icon { nullptr };
    CControlBase* m_second { nullptr };
    CControlBase* m_name { nullptr };
    CControlBase* m_status { nullptr };
    CControlBase* m_join { nullptr };
    uint32_t m_iconFlags { 0 };
    int m_secondary { 0 };
    uint32_t m_iconNumber { 0 };
    ManagedBitmap m_avatars; // one reference of the manager's shared bitmap
    int32_t m_avatarCount { 0 };
    ManagedBitmap m_iconBitmap;
    int32_t m_avatarWidth { 0 };
    int32_t m_avatarHeight { 0 };
    int m_showStatus { 1 };
    int m_lastMode { 0 };
    int m_bubbleValue { 0 };
};
