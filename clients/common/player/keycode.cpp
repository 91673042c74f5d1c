/*
 * Holds one campaign code in memory and in a small user file. Init comes first: it fetches the
 * bypass code and prefix that SetKeyCode uses and loads the stored code. SetKeyCode replaces and
 * saves the code, while the getters decode its name and id afresh on each call. They all depend on
 * m_keyCodeSet, which tells whether there is a code at all.
 */
#include "common/player/keycode.h"

#include "common/clientupdate/campaigncode.h"
#include "common/config/configmainxrs.h"
#include "common/settings/userfile.h"
#include "groundwork/file/file.h"
#include "groundwork/text/xstring.h"

namespace common {

namespace {

    char const* const kFileName = "cam.cas";

} // namespace

KeyCode& KeyCode::Instance()
{
    static KeyCode instance;
    return instance;
}

bool KeyCode::Init()
{
    ConfigMainXrs& config = ConfigMainXrs::Instance();
    bool const mandatory = config.IsKeyCodeMandatory();
    m_bypassCode = config.GetKeyCodeBackdoor();
    m_casinoPrefix = config.GetCasinoPrefix();
    // Load stands first in the condition so that a stored code is read even when one is mandatory.
    // The blanks count as a set code but are not saved.
    if (!Load() && !mandatory) {
        m_keyCode.assign(kMaxLength, ' ');
        m_keyCodeSet = true;
    }
    return true;
}

bool KeyCode::Load()
{
    CFile file;
    if (!file.Open(kFileName, XFILE_READ))
        return false;
    char text[kMaxLength + 1] = {};
    if (file.ReadString(text, sizeof text) <= 0)
        return false;
    m_keyCode = text;
    m_keyCodeSet = true;
    return true;
}

bool KeyCode::Save() const
{
    if (!m_keyCodeSet || m_keyCode.size() > kMaxLength)
        return false;
    std::string block = m_keyCode;
    // The padding gives the file one size for every code: 12 characters are followed by 88 zero
    // bytes.
    block.resize(kMaxLength, '\0');
    return WriteUserFile(kFileName, block, false);
}

bool KeyCode::SetKeyCode(std::string const& code)
{
    std::string const given = code.substr(0, kMaxLength);
    std::string upper = given;
    xStrUpperCase(upper.data());
    // Without the test for empty, an unset bypass code would match an empty input.
    bool const bypass = !m_bypassCode.empty() && xStricmp(given.c_str(), m_bypassCode.c_str()) == 0;
    if (!bypass && ConfigMainXrs::Instance().ValidateKeyCode()) {
        char* field2 = nullptr;
        char* field3 = nullptr;
        // A refusal returns before anything is assigned, so the previous code stays in force.
        if (ValidCampaignCode2(upper.c_str(), m_casinoPrefix.c_str(), field2, field3) == 0)
            return false;
    }
    m_keyCode = upper;
    m_keyCodeSet = true;
    Save();
    return true;
}

bool KeyCode::GetKeyCode(std::string& code) const
{
    if (!m_keyCodeSet)
        return false;
    code = m_keyCode;
    return true;
}

void KeyCode::Decode(std::string& name, std::string& id) const
{
    // Zeroed, so that a field the decoder leaves untouched comes back as an empty text.
    char campaignName[21] = {};
    char campaignText[31] = {};
    char campaignId[11] = {};
    DecodeCampaign(m_keyCode.c_str(), nullptr, campaignName, campaignText, campaignId);
    name = campaignName;
    id = campaignId;
}

bool KeyCode::GetCampaignCode(std::string& code) const
{
    if (!m_keyCodeSet)
        return false;
    std::string name;
    std::string id;
    Decode(name, id);
    if (!name.empty()) {
        code = name;
        return true;
    }
    // With validation on, a code without a name is not passed off as a campaign code.
    if (ConfigMainXrs::Instance().ValidateKeyCode())
        return false;
    code = m_keyCode;
    return true;
}

bool KeyCode::GetVisitorId(std::string& id) const
{
    if (!m_keyCodeSet)
        return false;
    std::string name;
    Decode(name, id);
    return true;
}

} // namespace common
