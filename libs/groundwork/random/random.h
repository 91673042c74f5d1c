#pragma once

#include <cstdint>

// The system's random numbers. They come from the operator's library
// "bridgecalls" in the program folder; for each export it lacks, the
// operating system's cryptographic generator stands in.

// A number from 0 to range - 1. *ok (when given) is 1 on success and 0 when
// the library reports a failure or hands back a number outside the range;
// the result is then 0. A range of 0 gives 0 with ok 1 and loads nothing.
// The third argument is not used.
uint32_t xRand(uint32_t range, int* ok = nullptr, int reserved = 0);

// A 32-bit random number; 1 on success, 0 when the library or the system
// generator fails (out is then 0).
int xRandRaw(uint32_t& out);

// Weak ("for fun") numbers for identifiers and cosmetics, never for games.
uint32_t xRandForFun();
// From 0 to range - 1; 0 for a range of 0.
uint32_t xRandForFun(uint32_t range);
// A fraction in [0, 1).
double xRandForFunDouble();
