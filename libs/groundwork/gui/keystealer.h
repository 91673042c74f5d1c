#pragma once

#include "groundwork/gui/controlbase.h"

// An invisible control at the end of a dialog that consumes every keyboard
// event the controls before it let through, while it is neither disabled
// nor hidden.
class CKeyStealer : public CControlBase {
public:
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
};
