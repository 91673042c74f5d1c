#pragma once

#include "hubframe/business/lobbyservice.h"

#include "groundwork/money/xmoney.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace hubframe::business {

// The lobby services that live in libraries of their own; each is a slot
// that starts with the process's service plugged in.
enum class LobbySlot : size_t { ExternalMessages, Tournaments, Notewire, PlayerChat, FreeGames, Count };

// What the casino business reads of the main configuration and the ISO
// files, taken in one go when a start-up stage runs.
struct CasinoConfig {
    std::string currencyIso;
    std::string languageIso;
    std::string casinoPrefix;
    std::string registryPath;
    std::string casinoShortname;
    bool useLoginSavePassword { false };
    bool useLoginSaveUsername { false };
    bool appendCasinoShortnameToPin { false };
    xmoney initialForFunMoney;
    bool useNotewire { false };
    bool muteSoundWhenFocusLost { true };
    std::string lobbyMusicPath;
    std::string lobbyStartPath;
    std::string lobbyStartPath2;
    std::string lobbyEndPath;
    std::string lobbyEndPath2;
};

// Every call the casino business makes into the singletons of the client
// libraries and the foundation, one virtual function each. The business
// drives the process's services through this one object, so that tests can
// record the order of the calls and make any of them fail. This class calls
// the real singletons; the lobby services of other libraries sit in slots.
// Main thread only.
class CasinoServices {
public:
    CasinoServices();
    virtual ~CasinoServices();
    CasinoServices(CasinoServices const&) = delete;
    CasinoServices& operator=(CasinoServices const&) = delete;

    // Replaces the slot's service (a null one puts the idle stand-in back).
    // The service that leaves is stopped first.
    void Plug(LobbySlot slot, std::unique_ptr<LobbyService> service);
    [[nodiscard]] LobbyService& Slot(LobbySlot slot);

    // The data-driven handlers and the task factories.
    virtual void LoadTaskHandler();
    virtual void LoadConditionHandler();
    virtual void LoadStateHandler();
    // "DynamicResourceStrings", "FilemapClient" or "URLDispatcher".
    virtual void AddFactory(std::string const& name);

    // Resource strings and input tables; each localises the file name first.
    virtual bool LoadStringFile(std::string const& fileName);
    virtual void LoadValidInput(std::string const& fileName);
    virtual void LoadCharacterConvert(std::string const& fileName);

    virtual CasinoConfig ReadConfig();

    // The player session.
    virtual bool PlayerInit(CasinoConfig const& config);
    virtual void ClearStoredPassword();
    virtual void ClearStoredUsername();
    virtual bool SetAppendCasinoShortnameToPin(bool value);
    virtual bool SetInitialForFunMoney(xmoney const& value);
    virtual bool SendMachineInfoAndProductId();
    virtual bool KeyCodeInit();
    [[nodiscard]] virtual bool IsOnline();
    [[nodiscard]] virtual bool IsPlaying();

    // Sound, settings and the window.
    virtual bool SoundPlayerInit();
    virtual bool SettingsLoad(std::string const& fileName, std::string const& defaultFileName);
    virtual void SetMuteWhenLostFocus(bool mute);
    virtual bool LoadDefineFile(std::string const& path);
    virtual bool UnloadDefineFile(std::string const& path);
    virtual bool LoadSoundFile(std::string const& name, std::string const& path);
    virtual bool LoadBackgroundMusic(std::string const& path);
    virtual void PlaySound(std::string const& name, bool wait);
    virtual void StopSound(std::string const& name);
    [[nodiscard]] virtual std::string ResourceString(std::string const& key);
    virtual void SetWindowTitle(std::string const& title);
    [[nodiscard]] virtual bool ServerSettingsFixed();
    virtual void SetValidateFlag();
    virtual bool GameListInit();
    virtual bool DownloaderInit();

    // One pass of the main loop.
    virtual void TaskManagerUpdate();
    virtual void ConnectionTick();
    virtual void PlayerTick();
    virtual void DownloaderTick();
    virtual void SoundPlayerTick();

    // Shut-down.
    virtual void EnableFlipScreen(bool enable);
    virtual void EndAllTasks();
    virtual void SoundPlayerExit();
    virtual void ConnectionExit();
    virtual void PlayerExit();
    virtual void KeyCodeExit();
    virtual void DownloaderExit();
    virtual void SettingsSave();

    // The foundation's quit request and the screen.
    virtual void ClearUserWantToQuit();
    virtual bool CaptureScreen(std::string const& path);

private:
    std::array<std::unique_ptr<LobbyService>, static_cast<size_t>(LobbySlot::Count)> m_slots;
};

} // namespace hubframe::business
