/*
 * Checks the text of a typed key code by its length and by a scan from the first to the last
 * character that is not a blank.
 */
#include "installer/presentation/keycodetext.h"

#include "common/clientupdate/campaignalphabets.h"

namespace installer {

bool IsKeyCodeText(std::string const& text)
{
    // The outer blanks count too, so a code of full length with one blank after it is refused.
    if (text.size() > campaign::kMaxCodeLength)
        return false;
    size_t const first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    size_t const last = text.find_last_not_of(' ');
    for (size_t i = first; i <= last; ++i) {
        char const c = text[i];
        bool const allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace installer
