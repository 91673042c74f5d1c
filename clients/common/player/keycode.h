#pragma once

#include <string>

namespace common {

// The marketing campaign code (the key code) the player installed with, kept
// in "cam.cas" (100 bytes: the code, then zero bytes) in the user's data
// folder. The login and registration send it; the PLX pages send the
// campaign code and visitor id it carries. Main thread only.
class KeyCode {
public:
    static constexpr size_t kMaxLength = 100;

    static KeyCode& Instance();
    KeyCode() = default;
    KeyCode(KeyCode const&) = default;
    KeyCode& operator=(KeyCode const&) = default;
    virtual ~KeyCode() = default;

    // Reads the configuration and "cam.cas". Without a readable file the
    // code becomes 100 blanks unless the configuration makes it mandatory.
    // Always true.
    bool Init();
    void Exit() { }

    // Takes the first 100 characters in upper case, when the bypass code
    // (compared as given, ignoring case) or the validation accepts them, and
    // stores them; true when taken (also when the file could not be written).
    bool SetKeyCode(std::string const& code);
    // False, leaving `code` alone, while no code is set.
    bool GetKeyCode(std::string& code) const;
    // The campaign name the code carries; without one the whole code when
    // validation is off, else false.
    bool GetCampaignCode(std::string& code) const;
    // The visitor id the code carries (empty when none); false while no code
    // is set.
    bool GetVisitorId(std::string& id) const;

private:
    bool Load();
    bool Save() const;
    // The campaign name and id the decoder finds (empty when none).
    void Decode(std::string& name, std::string& id) const;

    std::string m_keyCode;
    std::string m_casinoPrefix;
    bool m_keyCodeSet { false };
    std::string m_bypassCode;
};

} // namespace common
