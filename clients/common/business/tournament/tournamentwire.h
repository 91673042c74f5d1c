#pragma once

#include "groundwork/money/xmoney.h"
#include "xml/paramio/paramio.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The player numbers of a qualifying tournament: decimal numbers separated
// by commas or blanks. Reading stops at the first text that is no number.
std::vector<int32_t> ParsePlayerPins(std::string_view text);

// One record of a tournament's result text.
struct TournamentResult {
    int32_t playerId { 0 };
    xmoney chips;
    xmoney firstWin;
    xmoney secondWin;
    int32_t finalPosition { 0 };
};

// The records of a result text: five fields per record, each closed by ";".
// At most `count` records are read; a text with fewer, or whose last field
// lacks its ";", gives what is there. A record with an amount that is no
// decimal number ends the reading (it is not taken as 0).
std::vector<TournamentResult> ParseResultText(std::string_view text, int64_t count);

// The checked money parser: false, value untouched, for a text that is no
// decimal amount.
bool ParseMoney(std::string const& text, xmoney& value);

// `atol` on a field: leading blanks, a sign, digits; 0 when none.
int32_t FieldNumber(std::string_view field);

void PostTournamentMessage(char const* name, std::vector<std::string> const& arguments);
void PostTournamentMessage(char const* name);
// One argument: the decimal number.
void PostTournamentMessage(char const* name, int64_t value);

// A field's path in a request: the service root, ":" and the field.
std::string ServiceKey(char const* service, char const* field);

// A request to a tournament service: the fields under the service root, in
// the order they are added.
class ServiceRequest {
public:
    explicit ServiceRequest(char const* service)
        : m_service(service)
    {
    }
    template<class T> ServiceRequest& Add(char const* field, T const& value)
    {
        m_request.write(ServiceKey(m_service, field).c_str(), value);
        return *this;
    }
    [[nodiscard]] ParamIO const& Document() const { return m_request; }

private:
    char const* m_service;
    ParamIO m_request { ":" };
};

} // namespace common
