#pragma once

#include <map>
#include <string>
#include <vector>

namespace common {

// The selectable languages of "xrs/config_languages.xrs": items
// "Language = name, code" of the chunk "Languages"; the first item of a name
// wins. Loaded on first use, retried until a load succeeds. Main thread only.
class LanguagesXrs {
public:
    static LanguagesXrs& Instance();
    LanguagesXrs(LanguagesXrs const&) = default;
    LanguagesXrs& operator=(LanguagesXrs const&) = default;
    virtual ~LanguagesXrs() = default;

    // The names in byte order.
    std::vector<std::string> GetLanguages();
    // The first name in byte order whose code is exactly `code`; empty when none.
    std::string GetLanguage(std::string const& code);
    // The code of exactly that name; empty when none.
    std::string GetIsoLanguage(std::string const& name);

private:
    LanguagesXrs() = default;
    bool Load();

    bool m_loaded { false };
    std::map<std::string, std::string> m_languages;
};

} // namespace common
