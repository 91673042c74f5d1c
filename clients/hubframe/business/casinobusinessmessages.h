#pragma once

// The bus names of the casino business's family ("CasinoBusiness.*") and of the requests
// it hears from the programs around it ("Application.*", "Didiru.*").

namespace hubframe::messages {

constexpr char const* kApplicationRestart = "Application.Restart";
constexpr char const* kApplicationShutDown = "Application.ShutDown";
constexpr char const* kCasinoBusinessInit = "CasinoBusiness.Init";
constexpr char const* kCasinoBusinessInitDone = "CasinoBusiness.Init.Done";
constexpr char const* kCasinoBusinessInitFailed = "CasinoBusiness.Init.Failed";
constexpr char const* kCasinoBusinessInitCommon = "CasinoBusiness.InitCommon";
constexpr char const* kCasinoBusinessInitCommonDone = "CasinoBusiness.InitCommon.Done";
constexpr char const* kCasinoBusinessInitCommonFailed = "CasinoBusiness.InitCommon.Failed";
constexpr char const* kCasinoBusinessScreenSaved = "CasinoBusiness.ScreenSaved";
constexpr char const* kDidiruSaveScreen = "Didiru.SaveScreen";

} // namespace hubframe::messages
