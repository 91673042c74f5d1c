#pragma once

#include <cstdint>
#include <string>

// One message from the operator to the player: a title, a text, what the
// client does with it, and how and where it is shown. It travels as the text
// form of ServerMessageMarshaller; the message id is not part of that form.
class ServerMessage {
public:
    static constexpr size_t kMaxTitle = 256;
    static constexpr size_t kMaxMessage = 512;
    static constexpr size_t kMaxAction = 256;

    ServerMessage() = default;
    // Title, message and action are cut to their maxima; a null action
    // becomes "NONE:", a null title or message stays empty.
    ServerMessage(uint32_t id, char const* title, char const* message, char const* action, uint32_t icon,
        uint32_t filterId, uint32_t filterValue, uint32_t toTableChat, uint32_t productId, uint32_t lifeTime);
    ServerMessage(ServerMessage const&) = default;
    ServerMessage& operator=(ServerMessage const&) = default;
    virtual ~ServerMessage() = default;

    bool operator==(uint32_t id) const { return m_messageId == id; }

    [[nodiscard]] uint32_t GetMessageId() const { return m_messageId; }
    [[nodiscard]] std::string const& GetTitle() const { return m_title; }
    [[nodiscard]] std::string const& GetMessageA() const { return m_message; }
    [[nodiscard]] std::string const& GetAction() const { return m_action; }
    [[nodiscard]] uint32_t GetIcon() const { return m_icon; }
    [[nodiscard]] uint32_t GetFilterId() const { return m_filterId; }
    [[nodiscard]] uint32_t GetFilterValue() const { return m_filterValue; }
    [[nodiscard]] uint32_t GetToTableChatFlag() const { return m_toTableChat; }
    [[nodiscard]] uint32_t GetProductId() const { return m_productId; }
    [[nodiscard]] uint32_t GetLifeTime() const { return m_lifeTime; }
    [[nodiscard]] bool HasAction() const { return !m_action.empty(); }

private:
    friend class ServerMessageMarshaller;

    std::string m_title;
    std::string m_message;
    std::string m_action;
    uint32_t m_messageId { 0 };
    uint32_t m_icon { 1 };
    uint32_t m_filterId { 0 };
    uint32_t m_filterValue { 0 };
    uint32_t m_toTableChat { 0 };
    uint32_t m_productId { 0 };
    uint32_t m_lifeTime { 0 };
};
