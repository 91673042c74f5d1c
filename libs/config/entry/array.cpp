/*
 * Stores the elements of a braced list, each owned by the array, and reads them by index. The
 * getters that convert share one path: GetValue checks the index and the kind, then Converted runs
 * the conversion of CAlphaNum and puts the element's index before its error text. Writing, cloning
 * and debug output walk the elements and reach into nested arrays through the virtual calls of
 * CValue.
 */
#include "config/entry/array.h"

#include "config/entry/alphanum.h"
#include "config/entry/configerror.h"
#include "config/entry/text.h"

namespace ox2::config {

namespace {

// Runs a conversion and names the element when it fails.
template <typename Convert>
auto Converted(uint32_t index, Convert convert)
{
    try {
        return convert();
    } catch (std::string const& reason) {
        ThrowConfigError(text::Format("Array element %u: %s", static_cast<unsigned>(index), reason.c_str()));
    }
}

} // namespace

void CArray::GetText(std::string& out) const
{
    // The elements 1 and { 2, 3 } give { 1, { 2, 3 } }; an empty array gives the braces with two
    // spaces between them.
    out = "{ ";
    std::string element;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (i > 0)
            out += ", ";
        m_elements[i]->GetText(element);
        out += element;
    }
    out += " }";
}

bool CArray::IsSame(CValue const* other) const
{
    if (!other || other->GetType() != VALUE_ARRAY)
        return false;
    auto const* array = static_cast<CArray const*>(other);
    if (array->m_elements.size() != m_elements.size())
        return false;
    // Elements are compared by address, so the clone of a non-empty array is not the same as its
    // source.
    for (size_t i = 0; i < m_elements.size(); ++i)
        if (array->m_elements[i] != m_elements[i])
            return false;
    return true;
}

std::unique_ptr<CValue> CArray::Clone() const
{
    auto copy = std::make_unique<CArray>();
    for (auto const& element : m_elements)
        copy->Append(element->Clone());
    return copy;
}

void CArray::GetDebugText(std::string& out) const
{
    out.assign(1, '{');
    std::string element;
    for (auto const& value : m_elements) {
        value->GetDebugText(element);
        out += element + " ";
    }
    out += "}";
}

CAlphaNum const& CArray::GetValue(uint32_t index) const
{
    if (index >= m_elements.size())
        ThrowConfigError(text::Format("Array element %u: No such element", static_cast<unsigned>(index)));
    // The kind must be known before the cast below, which checks nothing itself.
    if (m_elements[index]->GetType() != VALUE_SCALAR)
        ThrowConfigError(text::Format("Array element %u: Not a scalar", static_cast<unsigned>(index)));
    return static_cast<CAlphaNum const&>(*m_elements[index]);
}

bool CArray::GetBool(uint32_t index) const
{
    CAlphaNum const& value = GetValue(index);
    return Converted(index, [&] { return value.ToBool(); });
}

void CArray::GetString(std::string& out, uint32_t index) const
{
    out = GetValue(index).GetRawText();
}

double CArray::GetDouble(uint32_t index) const
{
    CAlphaNum const& value = GetValue(index);
    return Converted(index, [&] { return value.ToDouble(); });
}

void CArray::GetMoney(xmoney& out, uint32_t index) const
{
    CAlphaNum const& value = GetValue(index);
    // The amount leaves through out; the returned true is dropped.
    Converted(index, [&] {
        value.ToMoney(out);
        return true;
    });
}

int32_t CArray::GetLong(uint32_t index) const
{
    CAlphaNum const& value = GetValue(index);
    return Converted(index, [&] { return value.ToLong(); });
}

uint32_t CArray::GetULong(uint32_t index) const
{
    CAlphaNum const& value = GetValue(index);
    return Converted(index, [&] { return value.ToULong(); });
}

IArray* CArray::GetArray(uint32_t index) const
{
    if (index >= m_elements.size())
        ThrowConfigError(text::Format("Array element %u: No such element", static_cast<unsigned>(index)));
    if (m_elements[index]->GetType() != VALUE_ARRAY)
        ThrowConfigError(text::Format("Array element %u: Not an array", static_cast<unsigned>(index)));
    // The array keeps ownership of the nested one.
    return static_cast<CArray*>(m_elements[index].get());
}

} // namespace ox2::config
