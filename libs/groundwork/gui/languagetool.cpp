#include "groundwork/gui/languagetool.h"

#include "groundwork/core/globals.h"

#include <strings.h>

bool LanguageTool::ParseDebugOptions(char const* key, char const* value)
{
    if (!key || ::strcasecmp(key, "showtextframes") != 0)
        return false;
    m_dialogOption = value && ::strcasecmp(value, "yes") == 0;
    return true;
}

void LanguageTool::CheckTextFieldIntersect(int32_t, int32_t, int32_t, int32_t) { }

LanguageTool* LanguageTool::Get() { return glb ? glb->languageTool : nullptr; }

bool LanguageTool::IsDialogShowing()
{
    LanguageTool const* tool = Get();
    return tool && tool->IsDialogShow();
}

void LanguageTool::CheckTextField(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (LanguageTool* tool = Get())
        tool->CheckTextFieldIntersect(x, y, w, h);
}
