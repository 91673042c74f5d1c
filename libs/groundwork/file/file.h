#pragma once

#include "groundwork/file/filebase.h"

#include <cstdio>
#include <string>

// Open flags of CFile.
enum : int32_t {
    XFILE_READ = 0x1, // "rb"
    XFILE_WRITE = 0x2, // "wb", created or emptied
    XFILE_READWRITE = 0x4, // "rb+"
    XFILE_APPEND = 0x8, // "a+"
    XFILE_LITTLEENDIAN = 0x20,
    XFILE_BIGENDIAN = 0x40,
    XFILE_CREATEFOLDERS = 0x100,
};

// Seek origins and the GetPos flag of CFile.
enum : int16_t {
    XSEEK_START = 0x1,
    XSEEK_CURRENT = 0x2,
    XSEEK_END = 0x4,
    XSEEK_ABSOLUTE = 0x80, // ignore the bounds
};

// The buffered file of the system. Values of 16, 32 and 64 bits are swapped
// when the file was opened with a byte order other than the machine's; a file
// can be narrowed to a window (SetFileBounds) that positions, seeks and sizes
// count from. Paths accept '/' and '\' and are found without regard to case.
//
// A relative path is relocated into the per-user data folder
// (platform::RelocationFolder): reads prefer the relocated copy when there is
// one, writes always go there, read-write and append opens first copy the
// installation's file there when only that exists.
class CFile : public CFileBase {
public:
    CFile();
    ~CFile() override;
    CFile(CFile const&) = delete;
    CFile& operator=(CFile const&) = delete;

    bool Open(char const* name, int32_t flags) override;
    int32_t SetFileBounds(uint32_t start, uint32_t length) override;
    int32_t Read(void* buffer, uint32_t count) const override;
    int32_t Write(void const* buffer, uint32_t count) const override;
    int32_t IsEndOfFile() const override;
    int32_t ReadByte(signed char* value) const override;
    int32_t WriteByte(signed char value) const override;
    int32_t ReadWord(int16_t* value) const override;
    int32_t WriteWord(int16_t value) const override;
    int32_t ReadLong(int32_t* value) const override;
    int32_t WriteLong(int32_t value) const override;
    int32_t ReadFloat(float* value) const override;
    int32_t WriteFloat(float value) const override;
    int32_t ReadDouble(double* value) const override;
    int32_t WriteDouble(double value) const override;
    // Origin XSEEK_START, XSEEK_CURRENT or XSEEK_END, plus XSEEK_ABSOLUTE to
    // ignore the bounds; without an origin bit the offset counts from the
    // start of the file itself.
    int32_t Seek(int32_t offset, int16_t origin) const override;
    int32_t GetPos(uint32_t* position, int32_t flags) const override;
    int32_t GetSize(uint32_t* size) const override;
    int32_t ReadString(char* buffer, int32_t size) const override;
    // Formats in the "C" locale and writes the text; a text of more than
    // 10,000 characters is replaced by "**** STRING TO LONG ****\n".
    int32_t Print(char const* format, ...) const override __attribute__((format(printf, 2, 3)));
    void Close() override;

    // Hands buffered data to the system, so that a full disk shows here
    // rather than being lost at Close.
    int32_t Flush() const;

    // The path actually opened (the relocated one when relocation applied);
    // empty while closed.
    [[nodiscard]] char const* GetFileName() const { return m_name.c_str(); }
    [[nodiscard]] bool IsOpen() const { return m_stream != nullptr; }
    // The system's descriptor of the open file, -1 while closed. Reading or
    // writing through it bypasses the buffer: only for a file that has not
    // been read or written through CFile since it was opened.
    [[nodiscard]] int Descriptor() const;

protected:
    int32_t ReadSwapped(void* value, uint32_t size) const;
    int32_t WriteSwapped(void const* value, uint32_t size) const;

    FILE* m_stream { nullptr };
    std::string m_name;
    bool m_relocate { false };
    bool m_machineLittleEndian { true };
    bool m_swap { false };
    uint32_t m_boundsStart { 0 };
    uint32_t m_boundsLength { 0 };
};
