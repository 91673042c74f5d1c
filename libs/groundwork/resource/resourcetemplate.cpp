/*
 * Builds a composite template from its chunk and registers it with the template manager.
 * ReadResourceTemplate checks the identifier and prepares the cursor, then ReadParts fills in the
 * parts. The restart mode and the chunk level are put back before the result is acted on, so a bad
 * part leaves the cursor as a good one does. The template is registered only if every part found
 * was accepted.
 */
#include "groundwork/resource/resourcetemplate.h"

#include "groundwork/log/log.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/stringhelpers.h"

#include <string>

static ox::log::Log const log("resource.templates");

namespace {

constexpr char const* kParts[TemplateManager::PartCount]
    = { "TopLeft", "Top", "TopRight", "Left", "Center", "Right", "BottomLeft", "Bottom", "BottomRight" };

// Non-numbers (and numbers beyond 32 bits) count as 0 here.
int Number(CResData const& resources, int32_t index)
{
    int32_t value = 0;
    return resources.GetLong(index, &value) ? value : 0;
}

bool ReadParts(CResData& resources, TemplateManager::Template& templ, std::string file)
{
    for (int index = 0; index < TemplateManager::PartCount; ++index) {
        // Starting over for each part lets the parts stand in any order in the chunk.
        resources.FirstItem();
        if (!resources.FindItem(kParts[index]))
            continue;
        if (resources.GetNumStrings() < 4)
            return log.Error("CResData::LoadBitmaps: Incorrect template element specification.");
        // Carries over to later parts: if only "Top" names a file, "TopLeft" uses the default and
        // the other eight use that file.
        if (char const* own = resources.GetString(4))
            file = own;
        // A part of -1 size takes the picture's size, so the picture must load.
        if (!templ.SetPart(
                index, file, Number(resources, 0), Number(resources, 1), Number(resources, 2), Number(resources, 3)))
            return log.Error("CResData::LoadBitmaps: Incorrect template element specification.");
    }
    return true;
}

} // namespace

bool ReadResourceTemplate(CResData& resources)
{
    if (resources.GetNumStrings() != 3)
        return log.Error("CResData::LoadBitmaps: Incorrect template identifier.");
    TemplateManager& manager = TemplateManager::Instance();
    TemplateManager::Template templ;
    templ.name = MakeLowerCase(resources.GetString(1));
    if (manager.GetTemplate(templ.name, templ))
        return true;
    // Read before EnterChunk, while the cursor is still on the item that holds it.
    std::string const defaultFile = resources.GetString(2);
    if (!resources.EnterChunk())
        return log.Error("CResData::LoadBitmaps: Failed to enter template chunk.");
    // The search for a part must not wrap past the chunk's end and back.
    int32_t const restart = resources.GetRestartMode();
    resources.RestartMode(0);
    bool const ok = ReadParts(resources, templ, defaultFile);
    resources.RestartMode(restart);
    resources.ExitChunk();
    return ok && manager.AddTemplate(templ);
}
