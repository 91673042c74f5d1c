#pragma once

#include <string>

namespace common {

// What the chat client asks of the player session: three requests, answered
// on the bus with "Player.GetCashierChatConfiguration.Success",
// "Player.PLXGetGameClientUID.Success" and
// "Player.PLXGetAuthenticationToken.Success" (or ".Failed"), and the values
// those answers leave behind. Main thread only.
class ChatSession {
public:
    ChatSession() = default;
    virtual ~ChatSession() = default;
    ChatSession(ChatSession const&) = delete;
    ChatSession& operator=(ChatSession const&) = delete;

    virtual void GetCashierChatConfiguration() = 0;
    virtual void PLXGetGameClientUID() = 0;
    virtual void PLXGetAuthenticationToken() = 0;

    [[nodiscard]] virtual std::string GetGPMessageServer() const = 0;
    [[nodiscard]] virtual int GetGPMessageServerPort() const = 0;
    [[nodiscard]] virtual std::string GetUsername() const = 0;
    [[nodiscard]] virtual std::string GetPLXGameClientUID() const = 0;
    [[nodiscard]] virtual std::string GetPLXAuthenticationToken() const = 0;
};

// The process's player session (common::Player::Instance()).
class PlayerChatSession final : public ChatSession {
public:
    void GetCashierChatConfiguration() override;
    void PLXGetGameClientUID() override;
    void PLXGetAuthenticationToken() override;
    [[nodiscard]] std::string GetGPMessageServer() const override;
    [[nodiscard]] int GetGPMessageServerPort() const override;
    [[nodiscard]] std::string GetUsername() const override;
    [[nodiscard]] std::string GetPLXGameClientUID() const override;
    [[nodiscard]] std::string GetPLXAuthenticationToken() const override;
};

} // namespace common
