/*
 * Carries a message with the method, file and line it came from, and offers functions that throw
 * it. The throw functions allocate the exception and throw the pointer, so a handler must catch
 * CException* and delete it. Null texts leave the defaults in place, while empty texts replace
 * them, which decides what GetMsg returns.
 */
#include "groundwork/crash/exception.h"

#include "platform/system/debugoutput.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kFormatBuffer = 5000;

} // namespace

CException::CException() = default;

CException::CException(char const* message)
{
    if (message)
        m_message = message;
}

CException::CException(char const* method, char const* message, char const* fileName, uint32_t line)
    : m_line(line)
{
    if (method)
        m_method = method;
    if (message)
        m_message = message;
    if (fileName)
        m_fileName = fileName;
}

std::string CException::GetMsg() const
{
    // The default message "N/A" is not empty, so the file and line form appears only after an
    // empty message was given.
    if (!m_message.empty())
        return m_message;
    return "File=" + m_fileName + " Line=" + std::to_string(m_line);
}

void CException::Dump()
{
    std::string const dashes(79, '-');
    platform::WriteDebugOutput((dashes + "\n").c_str());
    char text[kFormatBuffer];
    std::snprintf(text, sizeof text, "Exception in method: %s, message: '%s', source: %s, line: %" PRIu32 "\n",
        m_method.c_str(), m_message.c_str(), m_fileName.c_str(), m_line);
    platform::WriteDebugOutput(text);
    platform::WriteDebugOutput((dashes + "\n").c_str());
}

// The base gets a null message since the full text is set in the body. A null message here gives
// "Communication error: ''".
CCommException::CCommException(char const* method, char const* message, char const* fileName, uint32_t line)
    : CException(method, nullptr, fileName, line)
{
    m_message = std::string("Communication error: '") + (message ? message : "") + "'";
}

void throw_pCException(char const* message) { throw new CException(message); }

void throw_pCExceptionf(char const* format, ...)
{
    // Zeroed so that a null format throws an empty message; GetMsg then answers "File=Unknown
    // Line=0".
    char text[kFormatBuffer] {};
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
    }
    throw new CException(text);
}

// Handlers must catch char const*. The text has to outlive the unwinding, so a string literal
// suits and a buffer local to the thrower does not.
void throw_String(char const* text) { throw text; }
