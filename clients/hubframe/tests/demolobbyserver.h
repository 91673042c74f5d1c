#pragma once

#include "wirelink/testing/appservertestserver.h"

#include <string>

// The application server of the demo operator as far as the lobby asks it at
// start: it lets the player in and has no tournaments, no free-game offers and
// no messaging account for the player.
inline ScriptedAppServer::Reply DemoLobbyServe(ScriptedAppServer::Request const& request)
{
    auto const say = [&request](std::string const& inner) {
        std::string xml = "<" + request.service + ">";
        xml += inner;
        xml += "</" + request.service + ">";
        return ScriptedAppServer::Reply { { ScriptedAppServer::Answer { xml } } };
    };
    if (request.service == "DEDEVOUser.AllowLogin")
        return say("<Result>1</Result><ServerType>1</ServerType>");
    if (request.service == "DEDEVOTournament.GetAvailableTournaments"
        || request.service == "DEDEVOFreeGames.GetAvailableFreeGames")
        return say("<count>0</count>");
    if (request.service == "DEDEVOMessenger.GetNotewireAccount")
        return say("<username></username><password></password>");
    return {};
}
