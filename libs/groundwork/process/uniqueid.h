#pragma once

#include <cstdint>
#include <string>

// a = the globals' counter after adding 1 (0 skipped; without globals a
// random number from 1 to 32767), b = the process id,
// c = (r1 + r2) * 1024 + r3 with three random numbers below 32768.
void xGetUID(uint32_t& a, uint32_t& b, uint32_t& c);

// 96 random bits as "%08x-%08x-%08x" (26 characters); 1 on success, 0 (uid
// unchanged) when no random numbers can be had.
int xCreateUID(std::string& uid);

// Fills 128 characters: "<machine address>_<process id>_" followed by
// decimal digits of weak random numbers up to the 127th character, then the
// terminator. Returns 1.
int xCreatePUID(char* buffer);
