#pragma once

#include <cstdint>

// The abstract buffered file of the system. Results are 1 for success and 0
// for failure unless said otherwise; every operation but SetFileBounds fails
// (or does nothing) while no file is open.
class CFileBase {
public:
    virtual ~CFileBase() = default;

    virtual bool Open(char const* name, int32_t flags) = 0;
    // Narrows the file to `length` bytes from `start` (0 = up to the end) for
    // Seek, GetPos and GetSize. Always 1.
    virtual int32_t SetFileBounds(uint32_t start, uint32_t length) = 0;
    virtual int32_t Read(void* buffer, uint32_t count) const = 0;
    virtual int32_t Write(void const* buffer, uint32_t count) const = 0;
    virtual int32_t IsEndOfFile() const = 0;
    virtual int32_t ReadByte(signed char* value) const = 0;
    virtual int32_t WriteByte(signed char value) const = 0;
    virtual int32_t ReadWord(int16_t* value) const = 0;
    virtual int32_t WriteWord(int16_t value) const = 0;
    virtual int32_t ReadLong(int32_t* value) const = 0;
    virtual int32_t WriteLong(int32_t value) const = 0;
    virtual int32_t ReadFloat(float* value) const = 0;
    virtual int32_t WriteFloat(float value) const = 0;
    virtual int32_t ReadDouble(double* value) const = 0;
    virtual int32_t WriteDouble(double value) const = 0;
    virtual int32_t Seek(int32_t offset, int16_t origin) const = 0;
    virtual int32_t GetPos(uint32_t* position, int32_t flags) const = 0;
    virtual int32_t GetSize(uint32_t* size) const = 0;
    // Reads one line (at most size - 1 characters, the newline kept); the
    // length read, 0 at the end or on error.
    virtual int32_t ReadString(char* buffer, int32_t size) const = 0;
    virtual int32_t Print(char const* format, ...) const __attribute__((format(printf, 2, 3))) = 0;
    virtual void Close() = 0;

protected:
    CFileBase() = default;
    CFileBase(CFileBase const&) = default;
    CFileBase& operator=(CFileBase const&) = default;
};
