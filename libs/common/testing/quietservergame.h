// The least a game module writes to have a server table: every operation the
// table asks of its game answers neutrally, so a test, bench or fuzz target
// overrides only what it looks at.
#pragma once

#include "common/servertable/defaultgamesettingsreader.h"
#include "common/servertable/servertablebase.h"

#include <cstdint>

template<class Base = CServerTableBase> class QuietServerGame : public Base {
public:
    using Base::Base;

    int32_t GetSlotCount() override { return 1; }
    char const* GetTableName() override { return "Quiet"; }
    int32_t CreateGamePlayer(int32_t, int32_t) override { return 1; }
    void DeleteGamePlayer(int32_t) override { }
    void InitNewRound() override { }
    int32_t ServerInit() override { return 1; }
    int32_t ServerExit() override { return 1; }
    int32_t GameHandler() override { return 1; }
    int32_t SendTableInfo() override { return 1; }
    void CheckForBets() override { }
    void SlotChanged(int32_t) override { }
    void AddGameSpecData() override { }
    void StoreGame() override { }
    void RestoreGame() override { }
    xmoney GetPendingCash(uint32_t) override { return xmoney(0); }
    int32_t IsPlayerNotPlaying(int32_t) override { return 0; }
    xmoney GetMinimumBet() override { return xmoney(1); }
    DefaultGameSettingsReader& GetDefaultGameSettingsReader() override { return m_quietReader; }

private:
    struct : DefaultGameSettingsReader {
        void ReadValues(CKCBL&) override { }
        void ValuesRead(bool) override { }
    } m_quietReader;
};
