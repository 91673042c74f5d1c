#pragma once

#include <string>
#include <vector>

class CResData;

namespace installer {

// The game packages the installer offers, read from a resource file:
//
//   { = GamePackages
//       { = Mandatory
//           Module = "Lobby"
//       }
//       { = GamePackage, STR_PACKAGE_CARDS
//           Module = "Poker"
//       }
//   }
//
// Chunk and item names are case-sensitive; other items are skipped. Each
// package's first value is the key of its display name in the shared
// resource strings. Module names are kept once each, in file order. Every
// failure is one line on "installer.gamepackages". Main thread only.
class GamePackages {
public:
    class GamePackage {
    public:
        GamePackage() = default;
        GamePackage(GamePackage const&) = default;
        GamePackage& operator=(GamePackage const&) = default;
        virtual ~GamePackage() = default;

        // Reads the chunk "GamePackage" found from the document's current
        // item on; false (logged) when it or a module name is missing.
        bool Init(CResData& document);
        [[nodiscard]] std::string const& GetName() const { return m_name; }
        [[nodiscard]] std::vector<std::string> const& GetModules() const { return m_modules; }

    private:
        std::vector<std::string> m_modules;
        std::string m_name;
    };

    GamePackages() = default;
    GamePackages(GamePackages const&) = default;
    GamePackages& operator=(GamePackages const&) = default;
    virtual ~GamePackages() = default;

    // Reads the file; the mandatory modules end with "Lang_" and the
    // language code. False (logged) when the file or its chunk
    // "GamePackages" cannot be read; packages read so far stay.
    bool Init(std::string const& fileName, std::string const& languageIso);
    // The same with the process's current language.
    bool Init(std::string const& fileName);

    [[nodiscard]] std::vector<GamePackage> const& GetPackages() const { return m_packages; }
    [[nodiscard]] std::vector<std::string> const& GetMandatoryModules() const { return m_mandatory; }
    // The modules of the first package of that display name, with the
    // mandatory ones it lacks appended when asked; empty for an unknown
    // name. Valid until the next call or Init.
    std::vector<std::string> const& GetModules(std::string const& name, bool withMandatory);

private:
    std::vector<GamePackage> m_packages;
    std::vector<std::string> m_mandatory;
    std::vector<std::string> m_result;
};

} // namespace installer
