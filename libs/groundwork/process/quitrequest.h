#pragma once

#include <cstdint>

// The program's quit request, kept in the globals. Waiting loops of the
// libraries end when it is set.

// Only with globals and quitting enabled: stores `quit`, and for a non-zero
// value posts "UserWantToQuit" (no arguments) on the message coordinator.
void xSetUserWantToQuit(uint8_t quit);
// The stored request; 0 without globals.
int32_t xDoUserWantToQuit();
// 1 by default; 0 without globals.
uint8_t xIsEnableUserWantToQuit();
void xEnableUserWantToQuit(uint8_t enable);
