#pragma once

#include "groundwork/gui/controlbase.h"

#include <cstdint>
#include <memory>

// The type codes of a dialog's control records.
enum GuiCtrlType : int32_t {
    GUICTRL_STATIC = 0,
    GUICTRL_BUTTON = 1,
    GUICTRL_GROUPBOX = 2,
    GUICTRL_RADIO = 3,
    GUICTRL_SLIDER = 4,
    GUICTRL_COMBOBOXEX = 5,
    GUICTRL_EDIT = 6,
    GUICTRL_CHECKBOX = 7,
    GUICTRL_SCROLLTEXT = 8,
    GUICTRL_TIMEOUT = 9,
    GUICTRL_URL = 10,
    GUICTRL_CONTROLCONTAINER = 11,
    GUICTRL_VIDEO = 12,
    GUICTRL_LISTVIEW = 13,
    GUICTRL_PROGRESSEX = 14,
    GUICTRL_KEYSTEALER = 15,
    GUICTRL_TREEVIEW = 16,
    GUICTRL_TEXTVIEW = 17,
    GUICTRL_TOOLTIP = 18,
    GUICTRL_CANVAS = 19,
    GUICTRL_DRAGHANDLE = 20,
    GUICTRL_TRANSPARENT = 21,
};

// One control of a dialog: its type code, its define id and the control,
// which the record owns.
struct TGuiCtrl {
    TGuiCtrl() = default;
    TGuiCtrl(int32_t recordType, int32_t recordId, std::unique_ptr<CControlBase> owned = nullptr)
        : type(recordType)
        , id(recordId)
        , control(std::move(owned))
    {
    }

    // A type code of the table, and a control (if any) that passes its own test.
    explicit operator int() const
    {
        return type >= 0 && type <= GUICTRL_TRANSPARENT && (!control || static_cast<int>(*control)) ? 1 : 0;
    }

    int32_t type { 0 };
    int32_t id { 0 };
    std::unique_ptr<CControlBase> control;
};
