/*
 * Serves settings that consist of a single string in a file of their own. SingleValueXrs does the
 * reading for given file, chunk and item names; the three singletons each wrap one such table and
 * differ in which file name they pass to its Load. Their getters load on demand and return the
 * held value even if loading failed. The language code can also be set at run time and written
 * back as a user file.
 */
#include "common/config/singlevaluexrs.h"

#include "common/settings/userfile.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

static ox::log::Log const log("common.singlevaluexrs");

namespace common {

SingleValueXrs::SingleValueXrs(char const* table, char const* file, char const* chunk, char const* item)
    : m_table(table)
    , m_file(file)
    , m_chunk(chunk)
    , m_item(item)
{
}

// Opens `fileName`, which may be a language's variant, while the failure message names the base
// file the table was built with.
bool SingleValueXrs::Load(std::string const& fileName)
{
    if (m_loaded)
        return true;
    CResData resources;
    if (!resources.Load(fileName.c_str()))
        return log.Error("%s::Load(): Failed to load (%s)", m_table, m_file);
    if (!resources.EnterChunk(m_chunk, false))
        return log.Error("%s::Load: unable to enter chunk (%s)", m_table, m_chunk);
    char const* value = resources.FindItem(m_item) ? resources.GetString(0) : nullptr;
    if (!value)
        return log.Error("%s::Load: Unable to retrieve item(%s)", m_table, m_item);
    m_value = value;
    // The value is already stored here, but m_loaded stays false on failure, so the next call
    // reads the file again.
    if (!resources.ExitChunk())
        return log.Error("%s::Load: Unable to leave KCBL data chunk\n", m_table);
    m_loaded = true;
    return true;
}

CurrencyIsoXrs::CurrencyIsoXrs()
    : m_table("CurrencyIsoXrs", "xrs/config_currency_iso.xrs", "CurrencyIso", "CURRENCY_ISO")
{
}

CurrencyIsoXrs& CurrencyIsoXrs::Instance()
{
    static CurrencyIsoXrs instance;
    return instance;
}

bool CurrencyIsoXrs::Load() { return m_table.Load(m_table.FileName()); }

std::string CurrencyIsoXrs::GetCurrencyIso()
{
    Load();
    return m_table.Value();
}

ProductIdXrs::ProductIdXrs()
    : m_table("ProductIdXrs", "xrs/config_product_id.xrs", "ProductId", "PRODUCT_ID")
{
}

ProductIdXrs& ProductIdXrs::Instance()
{
    static ProductIdXrs instance;
    return instance;
}

bool ProductIdXrs::Load()
{
    // Checked here as well as in the table, so that the language's file name is not worked out on
    // every call. Once loaded, the id stays the same even if the language changes.
    if (m_table.IsLoaded())
        return true;
    return m_table.Load(LanguageHandler::Instance().GetLanguageFilename(m_table.FileName()));
}

std::string ProductIdXrs::GetProductId()
{
    Load();
    return m_table.Value();
}

LanguageIsoXrs::LanguageIsoXrs()
    : m_table("LanguageIsoXrs", "xrs/config_language_iso.xrs", "LanguageIso", "LANGUAGE_ISO")
{
}

LanguageIsoXrs& LanguageIsoXrs::Instance()
{
    static LanguageIsoXrs instance;
    return instance;
}

bool LanguageIsoXrs::Load() { return m_table.Load(m_table.FileName()); }

std::string LanguageIsoXrs::GetLanguageIso()
{
    Load();
    return m_table.Value();
}

// Refuses an empty code without touching anything; otherwise the value in memory changes first and
// saving is a separate, optional step.
bool LanguageIsoXrs::SetLanguageIso(std::string const& code, bool save)
{
    if (code.empty())
        return false;
    // Must come before SetValue, which overwrites the value compared. It describes the latest
    // call: going from "en" to "de" gives true, setting "de" once more gives false.
    m_changed = code != m_table.Value();
    m_table.SetValue(code);
    if (!save)
        return true;
    CKCBL document;
    // Chunk and item carry the same names the constructor gave the table, which is what Load looks
    // for; change them together.
    if (!document.NewChunk(KSTRING, "LanguageIso", KEND)
        || !document.NewItem("LANGUAGE_ISO", KSTRING, code.c_str(), KEND))
        return log.Error("LanguageIsoXrs::SetLanguageIso: Unable to build the document");
    // False here means not saved: the new code is still in effect for this run.
    if (!WriteUserFile(m_table.FileName(), document.ExportString(), true))
        return log.Error("LanguageIsoXrs::SetLanguageIso: Unable to save (%s)", m_table.FileName());
    return true;
}

} // namespace common
