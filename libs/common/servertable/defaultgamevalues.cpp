/*
 * Loads the game values document when the table record is parsed and passes the game's own chunk
 * to the registered reader. SetReader has to come before that parse: without a name and a reader
 * the parse reads nothing and still reports success.
 */
#include "common/servertable/defaultgamevalues.h"

#include "common/servertable/defaultgamesettingsreader.h"
#include "db/record/c2dbtable.h"
#include "groundwork/kcbl/kcbl.h"

void DefaultGameValues::SetReader(char const* name, DefaultGameSettingsReader& reader)
{
    m_name = name ? name : "";
    m_reader = &reader;
}

int32_t DefaultGameValues::ParseTableOptions(void* context, c2dbTable* record)
{
    auto* values = static_cast<DefaultGameValues*>(context);
    if (!values)
        return 1;
    if (record && record->m_parameters[1] != 0)
        values->m_tableOptions = true;
    values->ParseDefaultValues();
    return 1;
}

void DefaultGameValues::ParseDefaultValues()
{
    if (m_name.empty() || !m_reader)
        return;
    CKCBL document;
    // A missing file is expected: the game then keeps its built-in values.
    if (document.Load("xrs/config_game_values.xrs")) {
        document.MainChunk();
        document.FirstItem();
        if (document.FindSubChunk(m_name.c_str()) && document.EnterChunk()) {
            m_reader->ReadValues(document);
            document.ExitChunk();
        }
    }
    // Reached on both outcomes of the load, so the reader gets its closing call even when
    // ReadValues never ran.
    m_reader->ValuesRead(m_tableOptions);
}
