/*
 * Fills one shared settings object from two resource files, read in a fixed order: the common file
 * first, then the current language's, whose values replace the earlier ones. The key table in
 * configmainkeys.h drives both the reading and the getters through macros, and the type of each
 * member picks the Read overload. A key that cannot be read leaves its member alone, so the
 * initial value or the common file's value shows through. Getters call Load first and then return
 * the member whatever Load said, so before a successful load they answer with initial values.
 */
#include "common/config/configmainxrs.h"

#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/text/xstring.h"

static ox::log::Log const log("common.configmainxrs");

namespace common {

namespace {

    // Base name only: Load asks LanguageHandler for the file that belongs to the current language
    // before opening the second one.
    constexpr char kCommonFile[] = "xrs/config_common_main.xrs";
    constexpr char kLanguageFile[] = "xrs/config_language_main.xrs";

    // How loudly a key missing from the common file is logged; the key table picks one for each
    // key.
    enum class Report { Warn, WarnDefault, Error, Silent };

    // Rewinds before searching, so a lookup does not depend on where the previous one left the
    // cursor and the keys may stand in any order in the file.
    bool FindKey(CResData& resources, char const* key)
    {
        resources.FirstItem();
        return resources.FindItem(key) != 0;
    }

    bool Read(CResData& resources, char const* key, bool& value)
    {
        // GetBool writes an int, so the flag goes through a local; `value` is assigned after both
        // calls succeeded and otherwise keeps what it held.
        int flag = 0;
        if (!FindKey(resources, key) || !resources.GetBool(0, &flag))
            return false;
        value = flag != 0;
        return true;
    }

    bool Read(CResData& resources, char const* key, int32_t& value)
    {
        return FindKey(resources, key) && resources.GetLong(0, &value);
    }

    bool Read(CResData& resources, char const* key, std::string& value)
    {
        char const* text = FindKey(resources, key) ? resources.GetString(0) : nullptr;
        if (!text)
            return false;
        value = text;
        return true;
    }

    bool Read(CResData& resources, char const* key, xmoney& value)
    {
        char const* text = FindKey(resources, key) ? resources.GetString(0) : nullptr;
        if (!text)
            return false;
        value = xmoney(text);
        return true;
    }

    bool Read(CResData& resources, char const* key, std::set<std::string>& value)
    {
        // Returns before the clear, so a file without the key keeps the set read earlier.
        if (!FindKey(resources, key))
            return false;
        // A set is replaced, not merged: with {a, b} from the common file and {c} from the
        // language file, {c} remains. An item without strings leaves the set empty.
        value.clear();
        for (int32_t i = 0; i < resources.GetNumStrings(); ++i)
            if (char const* text = resources.GetString(i))
                value.insert(text);
        return true;
    }

    void ReportMissing(char const* key, Report report)
    {
        switch (report) {
        case Report::Warn:
            log.Warning("ConfigXrs::Load: Unable to retrieve item(%s)", key);
            break;
        case Report::WarnDefault:
            // The 0.01 is fixed text, not taken from the key's initial value; keep the two in step
            // when giving a key this kind.
            log.Warning("ConfigXrs::Load: Unable to retrieve item(%s), defaulting to 0.01", key);
            break;
        case Report::Error:
            log.Error("ConfigXrs::Load: Unable to retrieve item(%s)", key);
            break;
        case Report::Silent:
            break;
        }
    }

} // namespace

ConfigMainXrs& ConfigMainXrs::Instance()
{
    static ConfigMainXrs instance;
    return instance;
}

bool ConfigMainXrs::Load()
{
    // Set once the common file has been opened and both passes are over; from then on each
    // getter's call to Load ends here.
    if (m_loaded)
        return true;
    CResData common;
    CResData language;
    // Leaves m_loaded false, so the next getter call tries again; the language file is not touched
    // in that case.
    if (!common.Load(kCommonFile))
        return log.Error("ConfigXrs::Load(): Failed to load (%s)", kCommonFile);
    HandleSettings(common, true);
    std::string const languageFile = LanguageHandler::Instance().GetLanguageFilename(kLanguageFile);
    // A missing language file is logged but does not fail the load: the values of the common file
    // stand.
    if (!language.Load(languageFile.c_str()))
        log.Error("ConfigXrs::Load(): Failed to load (%s)", kLanguageFile);
    else
        HandleSettings(language, false);
    m_loaded = true;
    return true;
}

// One pass over the "Config" chunk of either file. `report` is true for the common file alone,
// because a language file need only hold the keys it overrides.
bool ConfigMainXrs::HandleSettings(CResData& resources, bool report)
{
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    if (!resources.EnterChunk("Config", false))
        return log.Error("ConfigXrs::Load: unable to enter chunk (Config)");
// Expands to one read for each key: the key's name serves as the item name in the file, as the
// member name behind "m_" and in the log line. A new key in the table therefore needs no code
// here, as long as a Read overload exists for its type.
#define COMMON_CONFIG_READ(type, key, getter, initial, reportKind)                                                     \
    if (!Read(resources, #key, m_##key) && report)                                                                     \
        ReportMissing(#key, Report::reportKind);
    COMMON_CONFIG_MAIN_KEYS(COMMON_CONFIG_READ)
#undef COMMON_CONFIG_READ
    // Published from the values held now, whichever file gave them.
    strings.SetString("CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY",
        m_STARTUP_PRACTICE_MONEY.ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_TRUNCATE), "");
    strings.SetString("CONST_STR_BANNERDEFAULT_BANNERLINK", m_BANNERDEFAULT_BANNERLINK, "");
    // Worked out again in each pass, so a CASHIERTYPE from the language file also decides this
    // flag.
    m_miniCashier = xStricmp(m_CASHIERTYPE.c_str(), "MINICASHIER") == 0;
    if (!resources.ExitChunk())
        return log.Error("ConfigXrs::Load: Unable to leave KCBL data chunk\n");
    return true;
}

// Defines the getters the header declares from the same table. The result of Load is ignored on
// purpose of the fallback: the member always holds at least its initial value.
#define COMMON_CONFIG_DEFINE_GETTER(type, key, getter, initial, report)                                                \
    COMMON_CONFIG_GETTER_##type ConfigMainXrs::getter()                                                                \
    {                                                                                                                  \
        Load();                                                                                                        \
        return m_##key;                                                                                                \
    }
COMMON_CONFIG_MAIN_KEYS(COMMON_CONFIG_DEFINE_GETTER)
#undef COMMON_CONFIG_DEFINE_GETTER

bool ConfigMainXrs::UseMiniCashier()
{
    Load();
    return m_miniCashier;
}

bool ConfigMainXrs::PLXBuyInCheckbox()
{
    Load();
    return m_plxBuyInCheckbox;
}

bool ConfigMainXrs::InstallerSkipUserRegistration()
{
    Load();
    // Either setting is enough: a PLX client skips registration even when the installer key is
    // false.
    return m_INSTALLER_SKIP_USER_REGISTRATION || m_PLX_CLIENT;
}

ConfigMainXrs::ClockFormat ConfigMainXrs::GetLobbyClockFormat()
{
    Load();
    // No range check: a number in the file outside 0 to 2 reaches the caller as it is, so a switch
    // over the result needs a default.
    return static_cast<ClockFormat>(m_LOBBY_CLOCK_FORMAT);
}

bool ConfigMainXrs::PLXOpenPageInGizmo(std::string const& page)
{
    Load();
    return m_PLX_PAGES_OPEN_IN_GIZMO.count(page) != 0;
}

} // namespace common
