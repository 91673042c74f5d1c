#pragma once

#include "common/business/downloader/downloader.h"
#include "common/config/configmainxrs.h"
#include "common/player/keycode.h"
#include "timer/alarm/timer.h"

// The client's configuration singletons as they stand before anything read
// a file, so that each test reads its own files again.
inline common::ConfigMainXrs const& PristineConfig()
{
    static common::ConfigMainXrs const pristine = common::ConfigMainXrs::Instance();
    return pristine;
}

namespace {
// Taken while the program starts, before any test loads the configuration.
[[maybe_unused]] common::ConfigMainXrs const& g_pristineConfig = PristineConfig();
// The timer singleton first, so that it outlives the services whose alarms it keeps.
[[maybe_unused]] timer::Timer& g_timer = timer::Timer::Instance();
}

inline void ResetClientState()
{
    common::ConfigMainXrs::Instance() = PristineConfig();
    common::KeyCode::Instance() = common::KeyCode();
    common::Downloader::ResetForTesting();
}
