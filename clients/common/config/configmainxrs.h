#pragma once

#include "common/config/configmainkeys.h"
#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <set>
#include <string>

class CResData;

namespace common {

// The client's main settings: the keys of the "Config" chunk of
// "xrs/config_common_main.xrs", overridden by those of the current language's
// "xrs/config_language_main.xrs" (see configmainkeys.h for every key, its
// type, initial value and getter). Loads itself on the first getter call,
// retries on every call while the common file cannot be loaded, and never
// changes afterwards. Publishes the practice money and the default banner
// link as resource strings. Main thread only.
class ConfigMainXrs {
public:
    // The lobby clock's format number; what each means is the lobby's business.
    enum ClockFormat : int32_t { ClockFormat0 = 0, ClockFormat1 = 1, ClockFormat2 = 2 };

    static ConfigMainXrs& Instance();
    ConfigMainXrs(ConfigMainXrs const&) = default;
    ConfigMainXrs& operator=(ConfigMainXrs const&) = default;
    virtual ~ConfigMainXrs() = default;

#define COMMON_CONFIG_GETTER_Bool bool
#define COMMON_CONFIG_GETTER_Long int32_t
#define COMMON_CONFIG_GETTER_Text std::string
#define COMMON_CONFIG_GETTER_Money xmoney
#define COMMON_CONFIG_GETTER_Set std::set<std::string>
#define COMMON_CONFIG_DECLARE_GETTER(type, key, getter, initial, report) COMMON_CONFIG_GETTER_##type getter();
    COMMON_CONFIG_MAIN_KEYS(COMMON_CONFIG_DECLARE_GETTER)
#undef COMMON_CONFIG_DECLARE_GETTER

    // Derived and key-less values.
    bool UseMiniCashier();
    bool PLXBuyInCheckbox();
    bool InstallerSkipUserRegistration();
    ClockFormat GetLobbyClockFormat();
    // True when the PLX page set holds exactly this name (case-sensitive).
    bool PLXOpenPageInGizmo(std::string const& page);

private:
    ConfigMainXrs() = default;
    virtual bool Load();
    bool HandleSettings(CResData& resources, bool report);

    bool m_loaded { false };
#define COMMON_CONFIG_DECLARE_MEMBER(type, key, getter, initial, report) COMMON_CONFIG_GETTER_##type m_##key = initial;
    COMMON_CONFIG_MAIN_KEYS(COMMON_CONFIG_DECLARE_MEMBER)
#undef COMMON_CONFIG_DECLARE_MEMBER
    bool m_miniCashier { false };
    bool m_plxBuyInCheckbox { false };
};

} // namespace common
