/*
 * Keeps a document as a tree of chunks, each a list of items with its own cursor, and navigates,
 * reads and edits at the cursor of m_current. FindItem leaves the cursor on its match, and the
 * typed getters then convert that item's text. Edits complete an item first, in BuildItem or in
 * NewTextItem, before InsertItem links it and opens a chunk for a "{" keyword. Items and their
 * chunks live in m_arena or on the heap, and m_hasHeapItems tells Free and KillItem whether the
 * tree must be walked to release them.
 */
#include "groundwork/kcbl/kcbl.h"

#include "groundwork/kcbl/kcblitembuilder.h"
#include "groundwork/kcbl/kcblnumber.h"
#include "groundwork/log/log.h"
#include "groundwork/money/xmoney.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

ox::log::Log const log("container.kcbl");

using kcbl_number::EqualsNoCase;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A null `wanted` matches anything, even a value the item does not have. A given one fails on an
// array and on an item with too few values.
bool ValueMatches(TKCBLKeyword const* item, int32_t n, char const* wanted)
{
    if (!wanted)
        return true;
    return n < item->numValues && item->GetKind(n) != TKCBLKeyword::KindArray && EqualsNoCase(item->values[n], wanted);
}

} // namespace

CKCBL::CKCBL()
    : m_current(&m_main)
{
}

CKCBL::~CKCBL() { Free(); }

// ---- whole documents ----

void CKCBL::Free()
{
    // Heap items can only be reached through the links of the tree, and those links may run
    // through arena items and chunks. The walk therefore has to come before m_arena.Reset.
    if (m_hasHeapItems)
        FreeChunkContent(&m_main);
    else
        m_main.Forget(); // every item and chunk lives in the arena
    m_arena.Reset();
    m_hasHeapItems = false;
    m_chunkStack.clear();
    // The cursor may have stood in a nested chunk that is gone now, so it goes back to the one
    // chunk that is part of the document object itself.
    m_current = &m_main;
    m_initialised = 0;
}

int32_t CKCBL::Init()
{
    // Free sets m_initialised to 0, so the flag is raised after it. It also leaves the main list
    // without nodes, which is what makes InsertIDontExist link the sentinel again.
    Free();
    m_initialised = 1;
    InsertIDontExist();
    return 1;
}

int32_t CKCBL::InsertIDontExist()
{
    // The sentinel lives in its chunk and heads its list; it is linked once.
    if (m_current->GetNumNodes() == 0)
        m_current->InsertLast(&m_current->sentinel.node, 1);
    return 1;
}

void CKCBL::FreeChunkContent(TKCBLChunk* chunk)
{
    if (!chunk)
        return;
    // Iterative, so that no depth of nesting can exhaust the stack. A chunk
    // of a heap item is deleted once its own items are gone.
    struct Pending {
        // `owned` is set for the chunk of a heap item, which must be deleted here. The chunk
        // passed in is never owned: it may be the document's m_main, and KillItem deletes its own.
        TKCBLChunk* chunk;
        bool owned;
    };
    std::vector<Pending> pending;
    Pending current { chunk, false };
    for (;;) {
        TKCBLChunk* list = current.chunk;
        list->First();
        while (list->Exists()) {
            auto* item = static_cast<TKCBLKeyword*>(list->Get());
            // The list node is part of the item, so the item is unlinked while its memory is still
            // there and released only afterwards.
            list->Delete(0);
            // The sentinel is a member of its chunk and not an allocation of its own, so it is
            // unlinked but never released.
            if (list->IsSentinel(item))
                continue;
            // The nested chunk is noted before the item goes, as the item holds the only pointer
            // to it used here. A chunk has the same home as its item, so inArena of the item
            // decides for both.
            if (item->subChunk)
                pending.push_back({ item->subChunk, !item->inArena });
            TKCBLKeyword::Release(item);
        }
        if (current.owned)
            delete list;
        if (pending.empty())
            break;
        current = pending.back();
        pending.pop_back();
    }
}

// ---- settings ----

void CKCBL::SetMaxLineLength(int32_t length)
{
    if (length == 0)
        m_maxLineLength = 1000000;
    else if (length > 0)
        m_maxLineLength = length;
}

void CKCBL::SetFloatPrecision(int32_t digits) { m_floatDigits = digits < 0 ? -1 : std::min(digits, 10); }

void CKCBL::SetDoublePrecision(int32_t digits) { m_doubleDigits = digits < 0 ? -1 : std::min(digits, 10); }

void CKCBL::SetMoneyPrecision(int32_t digits)
{
    uint32_t const asUnsigned = static_cast<uint32_t>(digits);
    m_moneyPrecision = static_cast<int32_t>(std::min<uint32_t>(asUnsigned, xmoney::GetNumberOfDigits()));
}

// ---- navigation ----

int32_t CKCBL::NextItemWalking()
{
    TKCBLKeyword const* item = Current();
    if (item && item->subChunk)
        return EnterChunk();
    if (m_current->Next())
        return 1;
    // The parent's cursor still stands on the "{" item that was entered. Without the extra Next,
    // the following walking step would enter the same chunk again.
    if (m_current->parent) {
        m_current = m_current->parent;
        m_current->Next();
    }
    return 0;
}

int32_t CKCBL::ItemType() const
{
    TKCBLKeyword const* item = Current();
    if (!item)
        return 0;
    return item->subChunk ? 2 : 1;
}

int32_t CKCBL::EnterChunk()
{
    TKCBLKeyword const* item = Current();
    if (!item || !item->subChunk)
        return 0;
    m_current = item->subChunk;
    // The result is not looked at: a chunk that holds nothing but its sentinel is entered too, and
    // the call still returns 1.
    FirstItem();
    return 1;
}

int CKCBL::EnterChunk(char const* name, bool logFailure)
{
    if (!name || !*name)
        return logFailure ? log.Error("CKCBL::EnterNamedChunk: Chunk name is missing.") : 0;
    // The search runs over the main chunk from wherever its cursor stands, so restart mode is
    // needed to reach items before it. A failed search leaves the main chunk current and the
    // restart mode at 1; the earlier position is not restored.
    MainChunk();
    m_restartMode = 1;
    if (!FindItem("{", name))
        return logFailure ? log.Error("CKCBL::EnterNamedChunk: Can't find chunk named %s.", name) : 0;
    if (!EnterChunk())
        return logFailure ? log.Error("CKCBL::EnterNamedChunk: Failed to enter chunk named %s.", name) : 0;
    return 1;
}

int32_t CKCBL::ExitChunk()
{
    if (!m_current->parent)
        return 0;
    // Only m_current changes. The parent's list kept its own cursor, normally on the "{" item, so
    // NextItem goes on behind the chunk.
    m_current = m_current->parent;
    return 1;
}

// Saves the chunk but not the item in it: after PopChunk the cursor is wherever that chunk's list
// has it by then.
void CKCBL::PushChunk() { m_chunkStack.push_back(m_current); }

void CKCBL::PopChunk()
{
    if (m_chunkStack.empty())
        return;
    m_current = m_chunkStack.back();
    m_chunkStack.pop_back();
}

int32_t CKCBL::FindItem(char const* keyword, char const* value0, char const* value1, char const* value2)
{
    if (!keyword)
        return 0;
    TKCBLChunk* chunk = m_current;
    // With the cursor on no item there is nothing left to search, unless restart mode lets the
    // search begin again at the first item.
    if (!chunk->Exists() && m_restartMode == 0)
        return 0;
    // The search must start on a real item. FirstItem steps over the sentinel, so a loop that
    // started on it would never meet its start again and would not end.
    if (!chunk->Exists() || chunk->IsSentinel(Current())) {
        if (!FirstItem())
            return 0;
    }
    // Readers look up many keywords a chunk lacks: most items differ in
    // their first letter, which is compared here before the whole keyword.
    char const first = Lower(keyword[0]);
    // The current item is tested first, so looking for the next item of the same keyword takes a
    // NextItem in between. With restart mode, items A, B, C and the cursor on B, the order is B,
    // C, A; coming back to B ends the search with the cursor where it began.
    TKCBLKeyword const* const start = Current();
    for (;;) {
        auto const* item = static_cast<TKCBLKeyword const*>(chunk->Get());
        if (Lower(item->keyword[0]) == first && EqualsNoCase(item->keyword, keyword) && ValueMatches(item, 0, value0)
            && ValueMatches(item, 1, value1) && ValueMatches(item, 2, value2))
            return 1;
        if (!chunk->Next()) {
            if (m_restartMode == 0)
                return 0;
            FirstItem();
        }
        if (chunk->Get() == start)
            return 0;
    }
}

// ---- the current item ----

int32_t CKCBL::GetNumStrings() const
{
    TKCBLKeyword const* item = Current();
    return item ? item->numValues : 0;
}

int CKCBL::GetString(char const* keyword, char** copy, bool logFailure)
{
    if (!keyword || !copy)
        return log.Error("CKCBL::GetString: Missing variable(s).");
    if (!FindItem(keyword))
        return logFailure ? log.Error("CKCBL::GetString: Unable to find item: %s", keyword) : 0;
    // The old buffer is kept until the item has been found, so a missing item leaves *copy as it
    // was. Any later failure leaves it null. On entry *copy must be null or come from new[].
    delete[] * copy;
    *copy = nullptr;
    char const* value = GetString(0);
    if (!value)
        return logFailure ? log.Error("CKCBL::GetString: Failed to get string: %s", keyword) : 0;
    size_t const length = std::strlen(value);
    *copy = new (std::nothrow) char[length + 1];
    if (!*copy)
        return log.Error("CKCBL::GetString: Out of memory.");
    std::memcpy(*copy, value, length + 1);
    return 1;
}

int32_t CKCBL::GetDataType(int32_t n) const
{
    TKCBLKeyword const* item = Current();
    if (!item)
        return 0;
    if (n < 0 || n >= item->numValues)
        return 2;
    switch (item->GetKind(n)) {
    case TKCBLKeyword::KindArray:
        return 3;
    case TKCBLKeyword::KindComment:
        return 1;
    default:
        return 2;
    }
}

namespace {

// The text of scalar value n, or null when it is absent or an array.
char const* ScalarText(TKCBLKeyword const* item, int32_t n)
{
    // The null returned here needs no check in the getters: ScanBool and ScanMoney, for instance,
    // answer it with false.
    if (!item || n < 0 || n >= item->numValues || item->GetKind(n) == TKCBLKeyword::KindArray)
        return nullptr;
    return item->values[n];
}

bool ScanBool(char const* text, int* value)
{
    if (!text)
        return false;
    if (EqualsNoCase(text, "TRUE") || EqualsNoCase(text, "1") || EqualsNoCase(text, "YES"))
        *value = 1;
    else if (EqualsNoCase(text, "FALSE") || EqualsNoCase(text, "0") || EqualsNoCase(text, "NO"))
        *value = 0;
    else
        return false;
    return true;
}

bool ScanMoney(char const* text, xmoney* value)
{
    if (!text)
        return false;
    xmoney const parsed(text);
    if (!parsed.IsValid())
        return false;
    *value = parsed;
    return true;
}

// Converts the first `count` elements; an array that is longer is fine, a shorter one fails. Each
// element is stored as soon as it converts, so a failure at element 2 leaves elements 0 and 1
// written. A count of 0 succeeds on any array.
template<typename T, typename Scan>
int32_t ScanArray(TKCBLKeyword const* item, int32_t n, T* values, int32_t count, Scan scan)
{
    if (!item || !values || count < 0 || n < 0 || n >= item->numValues || item->GetKind(n) != TKCBLKeyword::KindArray)
        return 0;
    char const* element = item->values[n];
    // Elements lie one after the other, each with its NUL, and one more NUL follows the last. For
    // 10 and 20 the elements start at offsets 0 and 3, and `end` is offset 6; asking for a third
    // element arrives at `end` and fails.
    char const* const end = item->ValueEnd(n) - 1; // the NUL that closes the array
    for (int32_t i = 0; i < count; ++i) {
        if (element >= end)
            return 0;
        T converted {};
        if (!scan(element, &converted))
            return 0;
        values[i] = converted;
        element += std::strlen(element) + 1;
    }
    return 1;
}

} // namespace

int32_t CKCBL::GetLong(int32_t n, int32_t* value) const
{
    return value && kcbl_number::ScanLong(ScalarText(Current(), n), value);
}

int32_t CKCBL::GetULong(int32_t n, uint32_t* value) const
{
    return value && kcbl_number::ScanULong(ScalarText(Current(), n), value);
}

int32_t CKCBL::GetFloat(int32_t n, float* value) const
{
    return value && kcbl_number::ScanFloat(ScalarText(Current(), n), value);
}

int32_t CKCBL::GetDouble(int32_t n, double* value) const
{
    return value && kcbl_number::ScanDouble(ScalarText(Current(), n), value);
}

int32_t CKCBL::GetBool(int32_t n, int* value) const { return value && ScanBool(ScalarText(Current(), n), value); }

int32_t CKCBL::GetMoney(int32_t n, xmoney* value) const { return value && ScanMoney(ScalarText(Current(), n), value); }

int32_t CKCBL::GetBoolArray(int32_t n, int* values, int32_t count) const
{
    return ScanArray(Current(), n, values, count, ScanBool);
}

int32_t CKCBL::GetLongArray(int32_t n, int32_t* values, int32_t count) const
{
    return ScanArray(Current(), n, values, count, kcbl_number::ScanLong);
}

int32_t CKCBL::GetULongArray(int32_t n, uint32_t* values, int32_t count) const
{
    return ScanArray(Current(), n, values, count, kcbl_number::ScanULong);
}

int32_t CKCBL::GetDoubleArray(int32_t n, double* values, int32_t count) const
{
    return ScanArray(Current(), n, values, count, kcbl_number::ScanDouble);
}

int32_t CKCBL::GetMoneyArray(int32_t n, xmoney* values, int32_t count) const
{
    return ScanArray(Current(), n, values, count, ScanMoney);
}

int32_t CKCBL::GetNumArrayItems(int32_t n, int32_t* count) const
{
    TKCBLKeyword const* item = Current();
    if (!count || !item || n < 0 || n >= item->numValues || item->GetKind(n) != TKCBLKeyword::KindArray)
        return 0;
    *count = item->CountElements(n);
    return 1;
}

char const* CKCBL::GetArrayItem(int32_t n, int32_t i) const
{
    TKCBLKeyword const* item = Current();
    if (!item || i < 0 || i >= item->CountElements(n))
        return nullptr;
    char const* element = item->values[n];
    // Elements have no index of their own, so each call steps over i strings. Reading a long array
    // this way takes quadratic time; the typed array getters pass over it once.
    for (int32_t k = 0; k < i; ++k)
        element += std::strlen(element) + 1;
    return element;
}

// Each type code in the list stands for the next value of the item, and the getters used here read
// the current item, the same one `item` points to. Targets filled before a failing value keep what
// they were given.
int32_t CKCBL::GetItemVA(char const* keyword, KcblArgumentList& arguments)
{
    if (keyword && !FindItem(keyword))
        return 0;
    TKCBLKeyword const* item = Current();
    if (!item)
        return 0;
    constexpr int32_t kMaxArrayCount = 65535;
    for (int32_t n = 0;; ++n) {
        uint32_t const code = arguments.Code();
        // KEND is tested before the value count, so values the caller did not ask for are ignored,
        // while asking for more than the item has fails.
        if (code == KEND)
            return 1;
        if (n >= item->numValues)
            return 0;
        int32_t ok = 0;
        switch (code) {
        case KBOOL:
            ok = GetBool(n, static_cast<int*>(arguments.Take().target));
            break;
        case KLONG:
            ok = GetLong(n, static_cast<int32_t*>(arguments.Take().target));
            break;
        case KULONG:
            ok = GetULong(n, static_cast<uint32_t*>(arguments.Take().target));
            break;
        case KDOUBLE:
            ok = GetDouble(n, static_cast<double*>(arguments.Take().target));
            break;
        case KMONEY:
            ok = GetMoney(n, static_cast<xmoney*>(arguments.Take().target));
            break;
        case KSTRING: {
            // The length comes before the buffer in the list, and it does not count the NUL. A
            // maximum of 31 needs a buffer of 32 bytes; a text of 32 characters fails and is not
            // cut.
            int32_t const maximum = arguments.Take().longValue;
            auto* buffer = static_cast<char*>(arguments.Take().target);
            char const* text = ScalarText(item, n);
            if (!text || !buffer || maximum < 0)
                return 0;
            size_t const length = std::strlen(text);
            if (length > static_cast<size_t>(maximum))
                return 0;
            std::memcpy(buffer, text, length + 1);
            ok = 1;
            break;
        }
        case KBOOLARRAY:
        case KLONGARRAY:
        case KULONGARRAY:
        case KDOUBLEARRAY:
        case KMONEYARRAY: {
            int32_t const count = arguments.Take().longValue;
            void* target = arguments.Take().target;
            // Only the upper limit is tested here, as ScanArray refuses a negative count and a
            // null target.
            if (count > kMaxArrayCount)
                return 0;
            if (code == KBOOLARRAY)
                ok = GetBoolArray(n, static_cast<int*>(target), count);
            else if (code == KLONGARRAY)
                ok = GetLongArray(n, static_cast<int32_t*>(target), count);
            else if (code == KULONGARRAY)
                ok = GetULongArray(n, static_cast<uint32_t*>(target), count);
            else if (code == KDOUBLEARRAY)
                ok = GetDoubleArray(n, static_cast<double*>(target), count);
            else
                ok = GetMoneyArray(n, static_cast<xmoney*>(target), count);
            break;
        }
        default:
            return log.Error("Unknown data type (Missing KEND?) in keyword \"%s\"", item->keyword);
        }
        if (!ok)
            return 0;
    }
}

// ---- editing ----

TKCBLKeyword* CKCBL::BuildItem(char const* keyword, KcblArgumentList& arguments, uint32_t firstTypeCode)
{
    if (!keyword) {
        log.Error("CKCBL::CreateNewItem: Missing keyword.");
        return nullptr;
    }
    // The text is collected in the document's scratch vectors, keyword first and then the values,
    // so only one item can be under construction at a time. Until Build no item exists, which is
    // why the failure paths have nothing to release.
    ItemBuilder builder(m_scratchText, m_scratchStarts);
    builder.Append(keyword, std::strlen(keyword));
    builder.EndText();
    // Shared by the number and money values below. Each text is copied into the builder before the
    // next one overwrites it.
    char number[kcbl_number::kDoubleTextSize];
    auto const appendNumber = [&](size_t length) { builder.Append(number, length); };
    auto const appendBool = [&](int value) { value ? builder.Append("TRUE", 4) : builder.Append("FALSE", 5); };
    auto const appendDouble
        = [&](double value) { appendNumber(kcbl_number::FormatDouble(value, m_doubleDigits, number)); };
    auto const appendMoney = [&](xmoney const& value) {
        char* end = value.ToChars(number, number + sizeof number, -1, m_moneyPrecision, xmoney::ROUND_TRUNCATE);
        if (end)
            appendNumber(kcbl_number::TrimZeros(number, static_cast<size_t>(end - number)));
    };
    enum class Problem { NullString, NullMoney, BadArray, UnknownType };
    auto const fail = [&](Problem problem) -> TKCBLKeyword* {
        switch (problem) {
        case Problem::NullString:
            log.Error("Tried to add NULL string in keyword \"%s\"", keyword);
            break;
        case Problem::NullMoney:
            log.Error("Tried to add NULL money value in keyword \"%s\"", keyword);
            break;
        case Problem::BadArray:
            log.Error("Tried to add an invalid array in keyword \"%s\"", keyword);
            break;
        case Problem::UnknownType:
            log.Error("Unknown data type (Missing KEND?) in keyword \"%s\"", keyword);
            break;
        }
        return nullptr;
    };

    // A caller may have taken the first code off the list already and pass it in; the codes after
    // it come from the list either way.
    uint32_t code = firstTypeCode == KTYPEINLIST ? arguments.Code() : firstTypeCode;
    for (; code != KEND; code = arguments.Code()) {
        switch (code) {
        case KBOOL:
        case KLONG:
        case KULONG:
        case KDOUBLE:
        case KSTRING:
        case KMONEY: {
            KcblArgument const& value = arguments.Take();
            // Null pointers are refused before BeginValue, as the code further down takes the
            // length of the text and dereferences the money value.
            if (code == KSTRING && !value.text)
                return fail(Problem::NullString);
            if (code == KMONEY && !value.money)
                return fail(Problem::NullMoney);
            builder.BeginValue(TKCBLKeyword::KindPlain);
            if (code == KBOOL)
                appendBool(value.longValue);
            else if (code == KLONG)
                appendNumber(kcbl_number::FormatLong(value.longValue, number));
            else if (code == KULONG)
                appendNumber(kcbl_number::FormatULong(value.ulongValue, number));
            else if (code == KDOUBLE)
                appendDouble(value.doubleValue);
            else if (code == KSTRING)
                builder.Append(value.text, std::strlen(value.text));
            else
                appendMoney(*value.money);
            builder.EndText();
            break;
        }
        case KBOOLARRAY:
        case KLONGARRAY:
        case KULONGARRAY:
        case KDOUBLEARRAY:
        case KMONEYARRAY: {
            int32_t const count = arguments.Take().longValue;
            void const* array = arguments.Take().array;
            // A null pointer is accepted with a count of 0. The result is an array value without
            // elements, just its closing NUL.
            if (count < 0 || (count > 0 && !array))
                return fail(Problem::BadArray);
            builder.BeginValue(TKCBLKeyword::KindArray);
            for (int32_t i = 0; i < count; ++i) {
                if (code == KBOOLARRAY)
                    appendBool(static_cast<int const*>(array)[i]);
                else if (code == KLONGARRAY)
                    appendNumber(kcbl_number::FormatLong(static_cast<int32_t const*>(array)[i], number));
                else if (code == KULONGARRAY)
                    appendNumber(kcbl_number::FormatULong(static_cast<uint32_t const*>(array)[i], number));
                else if (code == KDOUBLEARRAY)
                    appendDouble(static_cast<double const*>(array)[i]);
                else
                    appendMoney(static_cast<xmoney const*>(array)[i]);
                builder.EndText();
            }
            // This second EndText after the last element writes the NUL that closes the array, the
            // one ScanArray takes as its end.
            builder.EndText();
            break;
        }
        default:
            return fail(Problem::UnknownType);
        }
    }
    TKCBLKeyword* item = builder.Build(nullptr);
    if (!item)
        log.Error("Out of memory");
    return item;
}

int32_t CKCBL::InsertItem(TKCBLKeyword* item, bool before)
{
    TKCBLChunk* chunk = m_current;
    // The cursor stands on no item, for instance after the last one was deleted, so there is no
    // neighbour to insert beside and the item goes to the end.
    if (!chunk->Exists()) {
        chunk->InsertLast(&item->node, 1);
        chunk->Last();
        // Last leaves the cursor on the tail, which is the new item.
    } else if (before) {
        chunk->InsertBefore(&item->node, 1);
        // After the insertion the cursor is still on the old item, so one step back makes the new
        // one current.
        chunk->Prev();
    } else
        chunk->InsertAfter(&item->node, 1);
    // Stays set until Free, even if this item is deleted earlier. From here on Free and KillItem
    // have to walk chunks to find what is on the heap.
    if (!item->inArena)
        m_hasHeapItems = true;
    if (std::strcmp(item->keyword, "{") == 0)
        return OpenChunk(item);
    return 1;
}

// Gives a "{" item its chunk and moves into it, so that items added next land inside until
// ExitChunk. The chunk is taken from where the item lives, because FreeChunkContent and KillItem
// look at the item's inArena to decide whether to delete it.
int32_t CKCBL::OpenChunk(TKCBLKeyword* item)
{
    TKCBLChunk* chunk = nullptr;
    if (item->inArena) {
        // Never destroyed: the chunk owns nothing but links to arena items.
        if (void* block = m_arena.Allocate(sizeof(TKCBLChunk)))
            chunk = new (block) TKCBLChunk;
    } else
        chunk = new (std::nothrow) TKCBLChunk;
    if (!chunk)
        return log.Error("Out of memory");
    chunk->parent = m_current;
    item->subChunk = chunk;
    m_current = chunk;
    InsertIDontExist();
    return 1;
}

int32_t CKCBL::CreateNewItem(char const* keyword, KcblArgumentList& arguments, uint32_t firstTypeCode)
{
    // Init starts with Free and so has to run before anything is linked. A document that was never
    // set up becomes usable with its first new item.
    if (!m_initialised)
        Init();
    TKCBLKeyword* item = BuildItem(keyword, arguments, firstTypeCode);
    if (!item)
        return 0;
    return InsertItem(item, false);
}

int32_t CKCBL::NewTextItem(char const* keyword, std::span<std::string_view const> values)
{
    if (!keyword)
        return log.Error("CKCBL::NewTextItem: Missing keyword.");
    size_t const keywordSize = std::strlen(keyword);
    size_t textSize = keywordSize + 1;
    // Two extra bytes per value: its kind byte in front and its NUL behind. Keyword "Port" with
    // values "80" and "tcp" takes 5 + 4 + 5 = 14 bytes.
    for (std::string_view const value : values)
        textSize += value.size() + 2;
    // Both numbers are cast to int32_t below; the limit, just under 2^30, keeps them well inside
    // that range.
    if (textSize > 0x3FFFFFFF || values.size() > 0x3FFFFFFF)
        return log.Error("CKCBL::NewTextItem: item too large in keyword \"%s\"", keyword);
    if (!m_initialised)
        Init();
    auto const numValues = static_cast<int32_t>(values.size());
    size_t const size = TKCBLKeyword::BlockSize(numValues, static_cast<int32_t>(textSize));
    void* block = size ? m_arena.Allocate(size) : nullptr;
    if (!block)
        return log.Error("Out of memory");
    TKCBLKeyword* item = TKCBLKeyword::Place(block, numValues, static_cast<int32_t>(textSize), true);
    char* out = item->keyword;
    std::memcpy(out, keyword, keywordSize + 1);
    out += keywordSize + 1;
    for (size_t i = 0; i < values.size(); ++i) {
        std::string_view const value = values[i];
        // Only a value that is not all bare can hold a NUL.
        bool const bare = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
            return kcbl_detail::kBareBytes[static_cast<unsigned char>(c)];
        });
        // Readers measure values with strlen, so a NUL inside would cut the value short. The item
        // is not linked yet when this fails, so the document's items stay as they were; the space
        // taken from the arena is not handed back.
        if (!bare && value.find('\0') != std::string_view::npos)
            return log.Error("CKCBL::NewTextItem: NUL byte in a value of keyword \"%s\"", keyword);
        *out++ = static_cast<char>(bare ? TKCBLKeyword::KindPlain | TKCBLKeyword::kBare : TKCBLKeyword::KindPlain);
        // The pointer is set past the kind byte, so that byte lies directly before the value's
        // text.
        item->values[i] = out;
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!value.empty())
            std::memcpy(out, value.data(), value.size());
        out += value.size();
        *out++ = '\0';
    }
    return InsertItem(item, false);
}

int32_t CKCBL::ReplaceItemVA(char const* keyword, KcblArgumentList& arguments)
{
    if (keyword ? !FindItem(keyword) : !Current())
        return 0;
    TKCBLKeyword const* old = Current();
    // The sentinel belongs to the chunk and heads its list, so it can be neither replaced nor
    // deleted.
    if (m_current->IsSentinel(old))
        return 0;
    // The new item is built before the old one goes, so that a failure loses
    // nothing, and it takes the old one's place.
    std::string const name = keyword ? keyword : old->keyword;
    TKCBLKeyword* item = BuildItem(name.c_str(), arguments, KTYPEINLIST);
    if (!item)
        return 0;
    // The arguments may point into the old item, such as a text from GetString. BuildItem has
    // copied them by now, so the old item can go. If it carried a chunk, the whole chunk goes too,
    // and a new "{" item starts with an empty one.
    if (!KillItem()) {
        TKCBLKeyword::Release(item);
        return 0;
    }
    // KillItem left the cursor on the item that followed, so inserting before it restores the
    // position: with A, B, C and B replaced, the new item goes in front of C. If the old item was
    // the last, InsertItem appends.
    return InsertItem(item, true);
}

// Without this, PopChunk could make a deleted chunk current. A stacked chunk is dropped when it is
// `chunk` itself or has it among its parents. The parent links are read on the way up, so this
// must run before any of those chunks are freed.
void CKCBL::DropStackedChunksBelow(TKCBLChunk const* chunk)
{
    std::erase_if(m_chunkStack, [chunk](TKCBLChunk const* stacked) {
        for (; stacked; stacked = stacked->parent)
            if (stacked == chunk)
                return true;
        return false;
    });
}

int32_t CKCBL::KillItem()
{
    auto* item = Current();
    if (!item || m_current->IsSentinel(item))
        return 0;
    if (item->subChunk) {
        DropStackedChunksBelow(item->subChunk);
        // A chunk with nothing on the heap below it is left as it stands:
        // once its item is unlinked nothing reaches it, and its memory goes
        // with the arena, so walking its items would only fetch them.
        if (m_hasHeapItems) {
            // Empties the chunk but does not delete the chunk object, which is done here if it
            // came from the heap. A heap chunk belongs to a heap item, and linking that item set
            // m_hasHeapItems, so this branch is not missed for one.
            FreeChunkContent(item->subChunk);
            if (!item->inArena)
                delete item->subChunk;
        }
    }
    // Unlinking moves the cursor on to the next item, and it has to happen while the item, which
    // contains the list node, still exists.
    m_current->Delete(0);
    TKCBLKeyword::Release(item);
    return 1;
}
