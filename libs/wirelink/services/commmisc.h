#pragma once

#include <cstdint>
#include <string>

struct SGlobals;
struct SSysGlobals;

// Hands the host's process globals to the foundation (glb, sglb).
void xCommDllSetGlobals(SGlobals* globals, SSysGlobals* systemGlobals);

// Logs whether the machine has a network connection (an interface other than
// loopback that is up); nothing is dialled.
void xEstablishDialUpConnection();

// The key of xDecryptBlowFishOpenSSL (its first 16 bytes take effect); empty
// until set, and no key is built in.
void xSetDecryptBlowFishKey(std::string const& key);

// Decrypts a Blowfish-CBC buffer (zero vector, standard block padding) with
// the key set above; `plain` gets the text up to its first zero byte. False
// without a key, for a length that is not a positive multiple of 8, or for
// bad padding.
bool xDecryptBlowFishOpenSSL(unsigned char* data, int length, std::string& plain);

// The decimal text of a number (the communication nodes name their log
// channels with it).
std::string xLongToString(int32_t value);
