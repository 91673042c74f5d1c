// Reads launcher files from outside, and checks that any program path written
// into a launcher reads back unchanged.
#include "platform/file/desktopentry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    platform::DesktopEntry entry;
    if (entry.Parse(input)) {
        (void)entry.ExecProgram();
        (void)entry.Value("Path");
    } else {
        entry.Create("fuzz");
    }
    std::string const program(input.substr(0, 256));
    if (program.find('\0') != std::string::npos)
        return 0;
    entry.SetExecProgram(program);
    entry.SetValue("Path", program);
    if (entry.ExecProgram() != program || entry.Value("Path") != program)
        std::abort();
    return 0;
}
