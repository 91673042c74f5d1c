#pragma once

#include <cstdint>
#include <string>

class DefaultGameSettingsReader;
struct c2dbTable;

// Hands a game's default values from "xrs/config_game_values.xrs" (the chunk
// named after the game) to the game module's reader when the table creator
// parses the table record.
class DefaultGameValues {
public:
    DefaultGameValues() = default;
    DefaultGameValues(DefaultGameValues const&) = default;
    DefaultGameValues& operator=(DefaultGameValues const&) = default;
    virtual ~DefaultGameValues() = default;

    // `reader` must outlive this object (it is the game module's table's).
    void SetReader(char const* name, DefaultGameSettingsReader& reader);
    // A parse function of the table creator: `context` is a DefaultGameValues.
    // Notes whether the record carries table options, then hands the game's
    // defaults to the reader. Never fails: a missing file or chunk leaves the
    // reader to its own defaults.
    static int32_t ParseTableOptions(void* context, c2dbTable* record);

    [[nodiscard]] bool HasTableOptions() const { return m_tableOptions; }

private:
    void ParseDefaultValues();

    bool m_tableOptions { false }; // set once a record with options was parsed; never reset
    std::string m_name;
    DefaultGameSettingsReader* m_reader { nullptr };
};
