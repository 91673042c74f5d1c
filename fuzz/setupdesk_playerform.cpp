// The registration form as a player fills it: the input's lines are the
// fields, checked in the form's order against a rule file like the
// installation's; whatever passes must be a form the server may be sent.
#include "installer/presentation/playerinfoview.h"

#include "common/forms/rulesetvalidator.h"
#include "groundwork/text/unicode.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// The validator is built on the first call and kept for every later input, so the rule file is
// written and parsed once per process. It is held by a pointer that is never deleted, so no
// destructor runs for it at exit.
common::RulesetValidator& Validator()
{
    static common::RulesetValidator* const validator = [] {
        fuzzsupport::EnterScratchFolder("playerform");
        // The stream is a temporary that closes at the end of this statement, so the rules are on
        // file before Init reads them.
        std::ofstream("rules.xrs") << "{ = Rulesets\n  { = String, Email\n    MinLength = 3\n    MaxLength = 80\n"
                                      "    RegExp = \"^[^@ ]+@[^@ ]+$\"\n  }\n  { = String, PromoCodeValidation\n"
                                      "    RegExp = \"^[A-Z0-9]{4,12}$\"\n  }\n}\n";
        auto* made = new common::RulesetValidator;
        if (!made->Init("rules.xrs", false))
            std::abort();
        return made;
    }();
    return *validator;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    common::RulesetValidator& validator = Validator();
    std::string_view input(reinterpret_cast<char const*>(data), size);
    std::string fields[16];
    // Missing lines leave their fields empty, and text after the sixteenth line is ignored.
    // Without a newline, `end` is npos and the field takes all that remains.
    for (std::string& field : fields) {
        size_t const end = input.find('\n');
        field = std::string(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    installer::AccountDetails details;
    details.name = fields[0];
    details.lastName = fields[1];
    details.address1 = fields[2];
    details.town = fields[3];
    details.zip = fields[4];
    details.country = fields[5];
    details.state = fields[6];
    details.phone = fields[7];
    details.email = fields[8];
    details.nickname = fields[9];
    // Only the line's length counts: days run from 0 to 32 and months from 0 to 13, so values just
    // outside the calendar occur too.
    details.birthDate.day = static_cast<int16_t>(fields[10].size() % 33);
    details.birthDate.month = static_cast<int16_t>(fields[11].size() % 14);
    // Years run from 1800 to 2099: 12 characters give 1884, 13 give 1891, on either side of the
    // 1890 limit below.
    details.birthDate.year = static_cast<int16_t>(1800 + fields[12].size() * 7 % 300);
    bool const countryChosen = !fields[13].empty();
    bool const loggedIn = fields[14] == "in";
    std::string const& password = fields[15];
    char const* refusal = installer::FirstRefusal(details, countryChosen, loggedIn, password, validator);
    // Null means that no field was refused; a refusal is not checked further.
    if (!refusal) {
        if (details.name.empty() || details.nickname.empty() || GetStringUTF8Length(details.nickname) < 2
            || !countryChosen || (details.country == "US" && details.state.empty())
            || details.email.find('@') == std::string::npos)
            std::abort();
        // The year limit is only demanded of a player who is not logged in.
        if (!loggedIn && details.birthDate.year < 1890)
            std::abort();
    }
    (void)validator.Validate("PromoCodeValidation", fields[9] + fields[10] + fields[11], true);
    return 0;
}
