/*
 * Keeps each name in its own NUL-terminated block, taken from the memory resource when there is
 * one and from the heap otherwise. The stored size leaves out the NUL, so allocation and release
 * both add one and must stay in step.
 */
#include "common/clientupdate/normfilenames.h"

#include <cstring>
#include <new>

NormFileNames::NormFileNames(NormFileNames const& other)
{
    SetNorm(other.NormView());
    SetPacked(other.PackedView());
}

NormFileNames& NormFileNames::operator=(NormFileNames const& other)
{
    if (this != &other) {
        SetNorm(other.NormView());
        SetPacked(other.PackedView());
    }
    return *this;
}

NormFileNames::~NormFileNames()
{
    Free(m_norm, m_normSize);
    Free(m_packed, m_packedSize);
}

void NormFileNames::Set(char*& text, uint32_t& size, std::string_view name)
{
    if (name.size() >= UINT32_MAX)
        throw std::bad_alloc();
    // The new block is filled before the old one goes: the name may lie in it.
    auto const newSize = static_cast<uint32_t>(name.size());
    char* const block = static_cast<char*>(
        m_names ? m_names->allocate(newSize + size_t { 1 }, 1) : ::operator new(newSize + size_t { 1 }));
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (newSize != 0)
        std::memcpy(block, name.data(), newSize);
    block[newSize] = '\0';
    // Needs the old size to return the old block, so `size` may change only afterwards.
    Free(text, size);
    text = block;
    size = newSize;
}

void NormFileNames::Free(char* text, uint32_t size)
{
    if (!text)
        return;
    if (m_names)
        m_names->deallocate(text, size + size_t { 1 }, 1);
    else
        ::operator delete(text);
}
