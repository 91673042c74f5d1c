#pragma once

#include <cstdint>
#include <string>

// The exception object of the foundation's throw functions; they throw a
// pointer to a new one, which the catcher deletes.
class CException {
public:
    CException();
    explicit CException(char const* message);
    // A null text keeps that field's default.
    CException(char const* method, char const* message, char const* fileName, uint32_t line);
    CException(CException const&) = default;
    CException& operator=(CException const&) = default;
    virtual ~CException() = default;

    // Writes the exception between two dashed lines to the debug output.
    virtual void Dump();

    [[nodiscard]] std::string const& GetFilename() const { return m_fileName; }
    [[nodiscard]] std::string const& GetMethod() const { return m_method; }
    [[nodiscard]] uint32_t GetLine() const { return m_line; }
    // The message, or "File=<file> Line=<line>" when the message is empty.
    [[nodiscard]] std::string GetMsg() const;
    operator char const*() const { return m_message.c_str(); }

protected:
    std::string m_fileName { "Unknown" };
    std::string m_message { "N/A" };
    std::string m_method { "Unknown" };
    uint32_t m_line { 0 };
};

// A communication failure; its message reads "Communication error: '<message>'".
class CCommException : public CException {
public:
    CCommException(char const* method, char const* message, char const* fileName, uint32_t line);
};

[[noreturn]] void throw_pCException(char const* message);
[[noreturn]] void throw_pCExceptionf(char const* format, ...) __attribute__((format(printf, 1, 2)));
// Throws the text pointer itself.
[[noreturn]] void throw_String(char const* text);
