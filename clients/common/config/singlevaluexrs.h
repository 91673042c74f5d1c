#pragma once

#include <string>

class CResData;

namespace common {

// The one shape of the single-value configuration tables: a chunk of a
// resource file holding one item whose first value is the table's value.
// Loaded on first use, retried on every call until a load succeeds.
class SingleValueXrs {
public:
    SingleValueXrs(char const* table, char const* file, char const* chunk, char const* item);
    SingleValueXrs(SingleValueXrs const&) = default;
    SingleValueXrs& operator=(SingleValueXrs const&) = default;
    virtual ~SingleValueXrs() = default;

    // Reads the file unless a load succeeded already; `fileName` is the file
    // to read (the table's own file name, or a language's version of it).
    bool Load(std::string const& fileName);
    [[nodiscard]] bool IsLoaded() const { return m_loaded; }
    void Forget() { m_loaded = false; }
    [[nodiscard]] std::string const& Value() const { return m_value; }
    void SetValue(std::string value) { m_value = std::move(value); }
    [[nodiscard]] char const* FileName() const { return m_file; }

private:
    char const* m_table;
    char const* m_file;
    char const* m_chunk;
    char const* m_item;
    bool m_loaded { false };
    std::string m_value;
};

// The currency code of "xrs/config_currency_iso.xrs".
class CurrencyIsoXrs {
public:
    static CurrencyIsoXrs& Instance();
    CurrencyIsoXrs(CurrencyIsoXrs const&) = default;
    CurrencyIsoXrs& operator=(CurrencyIsoXrs const&) = default;
    virtual ~CurrencyIsoXrs() = default;

    bool Load();
    std::string GetCurrencyIso();

private:
    CurrencyIsoXrs();
    SingleValueXrs m_table;
};

// The product id of the current language's "xrs/config_product_id.xrs".
class ProductIdXrs {
public:
    static ProductIdXrs& Instance();
    ProductIdXrs(ProductIdXrs const&) = default;
    ProductIdXrs& operator=(ProductIdXrs const&) = default;
    virtual ~ProductIdXrs() = default;

    std::string GetProductId();
    // The next GetProductId reads the file again.
    void Reload() { m_table.Forget(); }

private:
    ProductIdXrs();
    bool Load();
    SingleValueXrs m_table;
};

// The chosen language code of "xrs/config_language_iso.xrs", which the
// player can change and save.
class LanguageIsoXrs {
public:
    static LanguageIsoXrs& Instance();
    LanguageIsoXrs(LanguageIsoXrs const&) = default;
    LanguageIsoXrs& operator=(LanguageIsoXrs const&) = default;
    virtual ~LanguageIsoXrs() = default;

    std::string GetLanguageIso();
    // Holds the code (false for an empty one, changing nothing); with `save`
    // writes it, scrambled, as the file's new content in one step, so that a
    // crash leaves the old file or the new one whole. The file goes to the
    // per-user data folder. The result of the save.
    bool SetLanguageIso(std::string const& code, bool save);
    [[nodiscard]] bool IsLanguageChanged() const { return m_changed; }

private:
    LanguageIsoXrs();
    bool Load();
    bool m_changed { false };
    SingleValueXrs m_table;
};

} // namespace common
