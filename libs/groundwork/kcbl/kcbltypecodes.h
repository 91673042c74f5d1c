#pragma once

#include <cstdint>

// The markers of the typed argument lists of CKCBL::NewItem, NewChunk,
// ReplaceItem and GetItem. Each marker has a type of its own, so that the
// argument lists are checked while compiling; every marker converts to its
// 32-bit code, which is what the lists carry at run time. On the wire and on
// disk every value is text: the codes never leave the process.
template<uint32_t Code> struct KcblTypeCode {
    static constexpr uint32_t value = Code;
    constexpr operator uint32_t() const { return Code; }
};

inline constexpr KcblTypeCode<0x10000000> KEND {};
inline constexpr KcblTypeCode<0x10000001> KBOOL {};
inline constexpr KcblTypeCode<0x10000002> KLONG {};
inline constexpr KcblTypeCode<0x10000003> KULONG {};
inline constexpr KcblTypeCode<0x10000004> KDOUBLE {};
inline constexpr KcblTypeCode<0x10000005> KSTRING {};
inline constexpr KcblTypeCode<0x10000006> KMONEY {};
inline constexpr KcblTypeCode<0x10000007> KBOOLARRAY {};
inline constexpr KcblTypeCode<0x10000008> KLONGARRAY {};
inline constexpr KcblTypeCode<0x10000009> KULONGARRAY {};
inline constexpr KcblTypeCode<0x1000000A> KDOUBLEARRAY {};
inline constexpr KcblTypeCode<0x1000000B> KMONEYARRAY {};
// Tells CKCBL::CreateNewItem that the first code is the first entry of the list.
inline constexpr KcblTypeCode<0x1000000C> KTYPEINLIST {};
