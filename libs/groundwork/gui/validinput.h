#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The process's registry of named character filters that text entry
// controls check typed and pasted characters against. Filters come from the
// chunk "ValidInput" of resource files: each item is one filter, its keyword
// the name, each text value one range ("c", "c-" up to 65535, "c-d"). The
// first definition of a name wins. GUI thread only.
class ValidInput {
public:
    // Ranges of UCS-4 code points, both ends inclusive, in the order added.
    class Filter {
    public:
        Filter() = default;
        Filter(Filter const&) = default;
        Filter& operator=(Filter const&) = default;
        virtual ~Filter() = default;

        // Appends the range unchecked (low > high matches nothing); true.
        bool SetValidCharacters(int low, int high);
        // Whether some range holds `ch`; false for a filter without ranges.
        [[nodiscard]] bool IsUCS4CharacterValid(int ch) const;
        [[nodiscard]] std::vector<std::pair<int, int>> const& Ranges() const { return m_ranges; }

    private:
        std::vector<std::pair<int, int>> m_ranges;
    };

    static ValidInput& Instance();

    ValidInput() = default;
    virtual ~ValidInput() = default;
    ValidInput(ValidInput const&) = delete;
    ValidInput& operator=(ValidInput const&) = delete;

    // Adds the filters of one resource file, keeping those already known.
    // False (logged) when the file cannot be loaded or has no chunk
    // "ValidInput"; nothing is added then.
    bool LoadConfig(std::string const& fileName);
    // The filter of that exact name, or null. The filter stays valid until
    // the registry ends, also after ResetFilters, so a control holding one
    // keeps a working filter until it is given another.
    [[nodiscard]] Filter const* GetFilter(std::string const& name) const;
    // Forgets every name; the filters handed out stay alive (see GetFilter).
    void ResetFilters();

private:
    std::map<std::string, std::unique_ptr<Filter>> m_filters;
    // Filters removed by ResetFilters that controls may still hold.
    std::vector<std::unique_ptr<Filter>> m_retired;
};
