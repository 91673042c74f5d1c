/*
 * Turns a database error number into the player's text in two steps: MappedText walks the mapping
 * file to the string name for the number and fetches that string, then GetDBErrorMessage fills in
 * the tags that belong to the number. An empty text passes through the second step unchanged,
 * since there is no tag to find in it.
 */
#include "common/format/dberrormessage.h"

#include "common/format/tagreplace.h"
#include "groundwork/random/random.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/text/xstring.h"

namespace common {

namespace {

    std::string MappedText(int error)
    {
        CResData mapping;
        if (!mapping.Load("xrs/config_message_mapping.xrs"))
            return {};
        mapping.MainChunk();
        mapping.FirstItem();
        for (bool more = mapping.ItemExists() != 0; more; more = mapping.NextItem(0) != 0) {
            char const* keyword = mapping.GetKeyword();
            if (mapping.IsComment() || !keyword || xStricmp(keyword, "id") != 0)
                continue;
            int32_t number = 0; // stays 0 when the value is no number
            mapping.GetLong(0, &number);
            if (number != error)
                continue;
            // A matching item without a name ends the search with an empty text; later items of
            // the same number are not tried.
            char const* name = mapping.GetString(1);
            if (!name)
                return {};
            return ResourceStrings::StringListManager::GetSharedInstance().GetString(name, "");
        }
        return {};
    }

} // namespace

std::string GetDBErrorMessage(int error, std::string const* name, std::string const* email, uint32_t deviceId)
{
    std::string text = MappedText(error);
    switch (error) {
    case kDBErrorUserNameTaken:
    case 24401:
    case 24613:
        if (name) {
            // With the name "Ann" and a draw of 42 the suggestion is "Ann42".
            std::string const alternative = *name + std::to_string(xRandForFun(100));
            // Searched without braces, so a text that holds just {ALT_USERNAME} also comes here.
            // The replacements below use the braces, which keeps {USERNAME} from matching inside
            // {ALT_USERNAME}.
            if (text.find("USERNAME") != std::string::npos) {
                ReplaceStringTag(text, "USERNAME", *name);
                ReplaceStringTag(text, "ALT_USERNAME", alternative);
            } else {
                ReplaceStringTag(text, "NICKNAME", *name);
                ReplaceStringTag(text, "ALT_NICKNAME", alternative);
            }
        }
        break;
    case 24117:
    case 24618:
        ReplaceUnsginedLongTag(text, "DEVICE_ID", deviceId);
        break;
    case 24303:
    case 24304:
        if (email)
            ReplaceStringTag(text, "EMAIL", *email);
        break;
    default:
        break;
    }
    return text;
}

} // namespace common
