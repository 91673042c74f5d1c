/*
 * Turns the arguments of a typed KCBL call into a flat array of KcblArgument entries, with the
 * types checked at compile time. PackWrite and PackRead take the type code at the front, store it
 * and pass the rest to a helper, which stores the value or target and calls back with what
 * remains, until KEND stops the recursion. The write side stores numbers and pointers to the
 * caller's data, the read side pointers to be filled. The array must have room for one entry per
 * argument, KEND included.
 */
#pragma once

#include "groundwork/kcbl/kcbltypecodes.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// Only pointers to xmoney are stored here, so the incomplete type is enough.
class xmoney;

// One entry of a typed KCBL argument list: a type code, or a value or target
// of the type its code names. The list is what NewItem, NewChunk, ReplaceItem
// and GetItem build from their arguments; the worker reads each entry with the
// member its code says was written, so a 32-bit value is never read as a
// wider one.
union KcblArgument {
    uint32_t code;
    int32_t longValue;
    uint32_t ulongValue;
    double doubleValue;
    // Borrowed, like money and array below: what it points to must live as long as the list is
    // read.
    char const* text;
    xmoney const* money;
    void const* array;
    char* buffer;
    void* target;
};

// A cursor over a list that ends with KEND. Valid while the list is.
struct KcblArgumentList {
    KcblArgument const* next;

    // Both members step past the entry they return, so a reader calls Code once, then Take for
    // each entry that code brings with it. KEND is the only end mark; reading on after it leaves
    // the list.
    uint32_t Code() { return (next++)->code; }
    KcblArgument const& Take() { return *next++; }
};

namespace kcbl_detail {

// Depends on T so that a static_assert on it fires when the template is instantiated, not when it
// is merely parsed.
template<typename T> inline constexpr bool kDependentFalse = false;

// Integers that a 32-bit interface long holds on every platform: a 64-bit
// integer (a Linux long) is refused rather than cut.
template<typename T>
concept Integer32 = std::integral<T> && !std::same_as<T, bool> && sizeof(T) <= 4;

// Tested on the decayed type, so a literal such as "abc" counts as char const*. A nullptr is
// accepted and gives a null text.
template<typename T>
concept TextArgument = std::same_as<T, char const*> || std::same_as<T, char*> || std::same_as<T,
    std::string> || std::same_as<T, std::nullptr_t>;

// Both ends are included, which makes five codes; both packers follow each with a number and a
// pointer.
constexpr bool IsArrayCode(uint32_t code) { return code >= 0x10000007 && code <= 0x1000000B; }

// ---- writing: NewItem, NewChunk, ReplaceItem ----

template<uint32_t Code, typename V> constexpr bool WriteValueAccepted()
{
    // A bool fits KBOOL alone, since Integer32 leaves it out. KDOUBLE also takes 64-bit integers,
    // which are rounded beyond 2^53.
    if constexpr (Code == KBOOL.value)
        return Integer32<V> || std::same_as<V, bool>;
    else if constexpr (Code == KLONG.value || Code == KULONG.value)
        return Integer32<V>;
    else if constexpr (Code == KDOUBLE.value)
        return std::is_arithmetic_v<V> && !std::same_as<V, bool>;
    else if constexpr (Code == KSTRING.value)
        return TextArgument<V>;
    else if constexpr (Code == KMONEY.value)
        return std::same_as<V, xmoney const*> || std::same_as<V, xmoney*>;
    else
        return false;
}

template<uint32_t Code, typename P> constexpr bool WriteArrayAccepted()
{
    using Element = std::remove_cv_t<std::remove_pointer_t<P>>;
    // A non-pointer can only be nullptr. Const and non-const elements both pass, as the array is
    // only read.
    if constexpr (!std::is_pointer_v<P>)
        return std::same_as<P, std::nullptr_t>;
    else if constexpr (Code == KBOOLARRAY.value)
        return std::same_as<Element, int>;
    else if constexpr (Code == KLONGARRAY.value)
        return std::same_as<Element, int32_t>;
    else if constexpr (Code == KULONGARRAY.value)
        return std::same_as<Element, uint32_t>;
    else if constexpr (Code == KDOUBLEARRAY.value)
        return std::same_as<Element, double>;
    else
        return std::same_as<Element, xmoney>;
}

// The casts keep 32 bits, not the sign: 4000000000u given for KLONG is stored as -294967296.
template<uint32_t Code, typename V> KcblArgument WriteValue(V const& value)
{
    KcblArgument entry {};
    if constexpr (Code == KBOOL.value)
        entry.longValue = value ? 1 : 0;
    else if constexpr (Code == KLONG.value)
        entry.longValue = static_cast<int32_t>(value);
    else if constexpr (Code == KULONG.value)
        entry.ulongValue = static_cast<uint32_t>(value);
    else if constexpr (Code == KDOUBLE.value)
        entry.doubleValue = static_cast<double>(value);
    else if constexpr (Code == KSTRING.value) {
        // The packers pass values by reference, so this points into the caller's own string, not
        // into a copy that dies on return.
        if constexpr (std::same_as<std::decay_t<V>, std::string>)
            entry.text = value.c_str();
        else
            entry.text = value;
    } else
        entry.money = value;
    return entry;
}

// Chosen when the arguments run out before KEND.
template<typename T = void> void PackWrite(KcblArgument*)
{
    static_assert(kDependentFalse<T>, "a KCBL argument list ends with KEND");
}

// Catches anything but a type code where one is due, because the KcblTypeCode overload is more
// specialized and wins otherwise. In KLONG, 5, 7, KEND the 7 lands here.
template<typename T, typename... Rest> void PackWrite(KcblArgument*, T const&, Rest const&...)
{
    static_assert(kDependentFalse<T>, "a KCBL type code (KLONG, KSTRING, ... or KEND) is expected here");
}

// Declared ahead because the helpers call it and its definition calls them.
template<uint32_t Code, typename... Rest> void PackWrite(KcblArgument* out, KcblTypeCode<Code>, Rest const&... rest);

template<uint32_t Code, typename V, typename... Rest>
void PackWriteValue(KcblArgument* out, V const& value, Rest const&... rest)
{
    using Value = std::decay_t<V>;
    static_assert(WriteValueAccepted<Code, Value>(),
        "the value does not match its KCBL type code (KLONG/KULONG/KBOOL take 32-bit integers, KDOUBLE a "
        "number, KSTRING a text, KMONEY an xmoney pointer)");
    *out = WriteValue<Code>(value);
    PackWrite(out + 1, rest...);
}

template<uint32_t Code, typename C, typename P, typename... Rest>
void PackWriteArray(KcblArgument* out, C const& count, P const& values, Rest const&... rest)
{
    static_assert(Integer32<C>, "an array's count is a 32-bit integer");
    static_assert(WriteArrayAccepted<Code, std::decay_t<P>>(),
        "the array does not match its KCBL type code (int for KBOOLARRAY, int32_t, uint32_t, double, xmoney)");
    // The count goes before the pointer: KLONGARRAY, 3, p, KEND fills four entries in that order.
    // The count must not exceed the elements at values, which the types cannot show.
    out[0].longValue = static_cast<int32_t>(count);
    out[1].array = values;
    PackWrite(out + 2, rest...);
}

// KLONG, 5, KSTRING, "ab", KEND gives five entries: code, 5, code, text pointer, KEND.
template<uint32_t Code, typename... Rest> void PackWrite(KcblArgument* out, KcblTypeCode<Code>, Rest const&... rest)
{
    out->code = Code;
    if constexpr (Code == KEND.value)
        static_assert(sizeof...(Rest) == 0, "KEND ends a KCBL argument list; nothing may follow it");
    else if constexpr (Code >= KBOOL.value && Code <= KMONEY.value) {
        // This only counts arguments. KLONG followed directly by KEND passes here and is refused
        // in PackWriteValue, where KEND is taken as the value.
        static_assert(sizeof...(Rest) >= 1, "a KCBL type code needs its value");
        PackWriteValue<Code>(out + 1, rest...);
    } else if constexpr (IsArrayCode(Code)) {
        static_assert(sizeof...(Rest) >= 2, "an array type code needs a count and the values");
        PackWriteArray<Code>(out + 1, rest...);
    } else
        static_assert(kDependentFalse<KcblTypeCode<Code>>, "not a type code of an argument list");
}

// ---- reading: GetItem ----

template<uint32_t Code, typename P> constexpr bool ReadTargetAccepted()
{
    // The pointer type must match exactly, because the target is written through: const pointers
    // and nullptr are refused.
    if constexpr (Code == KBOOL.value || Code == KBOOLARRAY.value)
        return std::same_as<P, int*>;
    else if constexpr (Code == KLONG.value || Code == KLONGARRAY.value)
        return std::same_as<P, int32_t*>;
    else if constexpr (Code == KULONG.value || Code == KULONGARRAY.value)
        return std::same_as<P, uint32_t*>;
    else if constexpr (Code == KDOUBLE.value || Code == KDOUBLEARRAY.value)
        return std::same_as<P, double*>;
    else if constexpr (Code == KMONEY.value || Code == KMONEYARRAY.value)
        return std::same_as<P, xmoney*>;
    else
        return std::same_as<P, char*>;
}

template<typename T = void> void PackRead(KcblArgument*)
{
    static_assert(kDependentFalse<T>, "a KCBL argument list ends with KEND");
}

// Arguments go by value here, unlike in PackWrite, so an array such as char name[20] arrives as
// the char* that ReadTargetAccepted wants.
template<typename T, typename... Rest> void PackRead(KcblArgument*, T, Rest...)
{
    static_assert(kDependentFalse<T>, "a KCBL type code (KLONG, KSTRING, ... or KEND) is expected here");
}

template<uint32_t Code, typename... Rest> void PackRead(KcblArgument* out, KcblTypeCode<Code>, Rest... rest);

template<uint32_t Code, typename P, typename... Rest> void PackReadTarget(KcblArgument* out, P target, Rest... rest)
{
    static_assert(ReadTargetAccepted<Code, P>(),
        "the target does not match its KCBL type code (int* for KBOOL, int32_t*, uint32_t*, double*, xmoney*)");
    out->target = target;
    PackRead(out + 1, rest...);
}

template<uint32_t Code, typename C, typename P, typename... Rest>
void PackReadSized(KcblArgument* out, C count, P target, Rest... rest)
{
    static_assert(Integer32<C>, "a count or maximum length is a 32-bit integer");
    static_assert(ReadTargetAccepted<Code, P>(),
        "the target does not match its KCBL type code (char* for KSTRING, int*, int32_t*, uint32_t*, double*, "
        "xmoney* for the arrays)");
    // For KSTRING this is the maximum length, for arrays the count. It must be true of the target,
    // whose type carries no size.
    out[0].longValue = static_cast<int32_t>(count);
    out[1].target = target;
    PackRead(out + 2, rest...);
}

template<uint32_t Code, typename... Rest> void PackRead(KcblArgument* out, KcblTypeCode<Code>, Rest... rest)
{
    out->code = Code;
    // KSTRING is tested before the KBOOL to KMONEY range because it lies inside it, and there it
    // would be packed without its maximum length. Reading a text thus takes three entries, writing
    // one takes two.
    if constexpr (Code == KEND.value)
        static_assert(sizeof...(Rest) == 0, "KEND ends a KCBL argument list; nothing may follow it");
    else if constexpr (Code == KSTRING.value || IsArrayCode(Code)) {
        static_assert(sizeof...(Rest) >= 2, "this type code needs a count (or maximum length) and a target");
        PackReadSized<Code>(out + 1, rest...);
    } else if constexpr (Code >= KBOOL.value && Code <= KMONEY.value) {
        static_assert(sizeof...(Rest) >= 1, "a KCBL type code needs its target");
        PackReadTarget<Code>(out + 1, rest...);
    } else
        static_assert(kDependentFalse<KcblTypeCode<Code>>, "not a type code of an argument list");
}

} // namespace kcbl_detail
