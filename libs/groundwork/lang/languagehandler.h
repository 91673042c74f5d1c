#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>

class CKCBL;
namespace msgcoord {
template<typename T> class SubscriptionHookup;
}

// The current language and the translation of resource file names into that
// language's own files below "language/_<code>/", in the opened archives or
// on disk. Once the module updater has validated the installation
// ("FilemapClient.Success"), a language file on disk counts only when the
// server map "srvmap.lst" lists it. The main loop's thread only.
class LanguageHandler {
public:
    static LanguageHandler& Instance();

    virtual ~LanguageHandler();
    LanguageHandler(LanguageHandler const&) = delete;
    LanguageHandler& operator=(LanguageHandler const&) = delete;

    void SetCurrentLanguage(std::string language);
    [[nodiscard]] std::string GetLanguageIso() const;

    // The language's own version of `fileName`: "language/_<code>/<name>" in
    // lower case when an opened archive holds it, the same with '\'
    // separators when it is on disk (and listed in the server map, once one
    // was read); else `fileName` itself. Unchanged while no language is set.
    [[nodiscard]] std::string GetLanguageFilename(std::string fileName) const;

private:
    LanguageHandler();

    void OnFilemapSuccess(std::list<std::string> const& arguments);
    bool ReadFilemap(CKCBL& document);

    std::string m_language;
    bool m_fileMapRead { false };
    // Lower case, '\' separators.
    std::set<std::string> m_fileMap;
    std::unique_ptr<msgcoord::SubscriptionHookup<LanguageHandler>> m_subscription;
};
