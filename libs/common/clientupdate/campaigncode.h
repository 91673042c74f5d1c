#pragma once

#include <string>

// Campaign codes: marketing codes a player types in to tie a new account to
// an advertising campaign. They carry a check character and unlock nothing.
// Texts handed out are new char arrays that the caller frees with delete[].

// Checks a code of the current form (blanks and '-' are ignored). With an
// expected name, field 1 must decode to it. A caller asks for field 2 or 3 by
// putting any non-null value in the out variable; both are set to null first
// and a copy of each asked-for field is handed out as soon as it is read,
// also when a later check fails. 1 valid, 0 invalid.
int ValidCampaignCode2(char const* code, char const* expectedName, char*& field2, char*& field3);

// Decodes a code into the campaign name (21 bytes), the campaign code text
// (31 bytes) and the campaign id (11 bytes), all zeroed first. A code of the
// older form is read only with a key file. 1 on success.
int DecodeCampaign(char const* code, char const* keyFile, char* campaignName, char* campaignCode, char* campaignId);

// Checks a code of the older form; a valid one is handed out unescaped. A
// code equal to `expected` (ignoring case) is valid and nothing is handed out.
int ValidCampaignCode1(char const* code, char const* expected, char*& unescaped);

// Unscrambles older-form text in place with the key file; an error leaves it
// empty. 1 when every character was handled.
int Unscramble1(char const* keyFile, std::string& text);
