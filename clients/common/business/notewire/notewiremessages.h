#pragma once

// The bus names of the player-message business's family ("Notewire.*"): the requests it
// hears and the messages, lists and status updates it posts.

namespace common::messages {

constexpr char const* kNotewireConnect = "Notewire.Connect";
constexpr char const* kNotewireFailed = "Notewire.Failed";
constexpr char const* kNotewireMessage = "Notewire.Message";
constexpr char const* kNotewireMessageList = "Notewire.MessageList";
constexpr char const* kNotewireMessageRead = "Notewire.MessageRead";
constexpr char const* kNotewireMessageStatusUpdate = "Notewire.MessageStatusUpdate";
constexpr char const* kNotewireRequestMessage = "Notewire.RequestMessage";
constexpr char const* kNotewireRequestMessageList = "Notewire.RequestMessageList";

} // namespace common::messages
