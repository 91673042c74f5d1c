// High card: a two-seat table game. Each seated player bets 10; the server
// deals the player one card and the house one; the higher card pays 20 (the
// bet back and as much again), a tie gives the bet back.
#pragma once

#include "common/servertable/defaultgamesettingsreader.h"
#include "common/servertable/servertablebase.h"
#include "common/table/clienttablebase.h"
#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <random>

namespace highcard {

inline constexpr char kTableName[] = "HighCard";
inline constexpr int32_t kSeats = 2;
inline constexpr int32_t kBet = 10;
// The table node's items between the two halves.
inline constexpr char kBetItem[] = "Bet";
inline constexpr char kResultItem[] = "Result";

// What a round pays on the cards (1 to 13) dealt.
[[nodiscard]] inline int32_t Payout(int32_t player, int32_t house)
{
    return player > house ? 2 * kBet : player == house ? kBet : 0;
}

// The server half: runs the rounds and books them in the database.
class Server : public CServerTableBase {
public:
    Server();

    int32_t GetSlotCount() override { return kSeats; }
    char const* GetTableName() override { return kTableName; }
    int32_t CreateGamePlayer(int32_t, int32_t) override { return 1; }
    void DeleteGamePlayer(int32_t) override { }
    void InitNewRound() override;
    int32_t ServerInit() override { return 1; }
    int32_t ServerExit() override { return 1; }
    int32_t GameHandler() override;
    int32_t SendTableInfo() override { return 1; }
    void CheckForBets() override;
    int32_t IsBetInSlot(int32_t slot) override { return HasPlayerBet(slot); }
    void SlotChanged(int32_t) override { }
    void AddGameSpecData() override { }
    void StoreGame() override { }
    void RestoreGame() override { }
    xmoney GetPendingCash(uint32_t) override { return xmoney(0); }
    int32_t IsPlayerNotPlaying(int32_t) override { return 0; }
    xmoney GetMinimumBet() override { return xmoney(kBet); }
    DefaultGameSettingsReader& GetDefaultGameSettingsReader() override { return m_settings; }

private:
    // The round in play: dealt and booked, then shown to the clients.
    bool m_presented { false };
    std::mt19937 m_cards { std::random_device {}() };
    struct : DefaultGameSettingsReader {
        void ReadValues(CKCBL&) override { }
        void ValuesRead(bool) override { }
    } m_settings;
};

// The client half: takes a seat, bets once and reads the result.
class Client : public CClientTableBase {
public:
    int32_t GetSlotCount() override { return kSeats; }
    char const* GetTableName() override { return kTableName; }
    int32_t CreateGamePlayer(int32_t, int32_t) override { return 1; }
    void DeleteGamePlayer(int32_t) override { }
    void InitNewRound() override;
    int32_t InitClient() override { return 1; }
    int32_t ExitClient() override { return 1; }
    int32_t GameOperation1() override { return 0; }
    int32_t GameOperation2() override { return 0; }
    int32_t GameOperation3() override { return 0; }
    int32_t GameOperation4() override { return 0; }
    int32_t GameOperation5() override { return 0; }
    int32_t GameOperation6() override { return 0; }
    int32_t GameOperation7() override { return 0; }
    int32_t GameOperation8() override { return 0; }
    void HandleNewRoundTime(int32_t, int32_t) override { }
    void PlayerStatusChanged() override { }
    int32_t GameStateHandler() override { return 1; }
    int32_t WaitingHandler() override { return 1; }
    void BetTimeout() override { }
    int32_t RecvTableInfo() override;
    int32_t ParseGameSpec() override { return 1; }
    void SlotDeallocated(int32_t, int32_t, int32_t) override { }
    void HandleAlloc(int32_t, int32_t, int32_t) override { }
    int32_t HandleBet() override;
    void TimeLeftTick(int32_t) override { }
    int32_t CheckBetData() override { return 1; }
    void ReconnectEnded() override { }
    int32_t IsSeated() override { return HaveSlot(); }
    int32_t EnableSlotAllocButtons() override { return 1; }
    void DisableSlotAllocButtons() override { }
    void ShowGameWindow(bool) override { }
    void MsgBoxButtonPressed() override { }
    xmoney GetClientPlayerTotalBet() override { return m_totalBet; }

    [[nodiscard]] bool Joined() const { return m_joinFlag != 0 && !IsReconnecting(); }
    [[nodiscard]] bool PracticeMoneyReady() const { return m_practiceMoneyState == 3; }
    [[nodiscard]] bool RoundOver() const { return m_resultRead && m_clientState == 4; }
    [[nodiscard]] int32_t PlayerCard() const { return m_playerCard; }
    [[nodiscard]] int32_t HouseCard() const { return m_houseCard; }
    [[nodiscard]] int32_t Win() const { return m_win; }

private:
    xmoney m_totalBet { 0 };
    bool m_resultRead { false };
    int32_t m_playerCard { 0 };
    int32_t m_houseCard { 0 };
    int32_t m_win { -1 };
};

} // namespace highcard
