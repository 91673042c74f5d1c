// Rule definitions plus values: the input, cut at the line "%%VALUES%%",
// becomes a rule definition file and lines "set=value" checked against it,
// both with and without stopping at the first failing rule.
#include "common/forms/rulesetvalidator.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

void Setup()
{
    static std::string const folder = fuzzsupport::EnterScratchFolder("lobbyforms");
    (void)folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    constexpr std::string_view kCut = "%%VALUES%%\n";
    // Unlike a true line match, this needs no newline before the marker: "a%%VALUES%%\nb=1" is cut
    // at 1, and the values start at 1 + 11 = 12.
    size_t const cut = input.find(kCut);
    std::string_view const definitions = input.substr(0, cut);
    std::string_view values = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kCut.size());
    std::ofstream("rules.xrs", std::ios::binary | std::ios::trunc)
        .write(definitions.data(), static_cast<std::streamsize>(definitions.size()));

    // The low bit of the first byte picks Init's second argument, though that byte is also the
    // definitions' first character: '{' (0x7B) gives true, a space (0x20) false. Init's result is
    // ignored, so values are checked after a failed load too.
    common::RulesetValidator validator;
    (void)validator.Init("rules.xrs", size > 0 && (data[0] & 1));
    while (!values.empty()) {
        size_t const end = values.find('\n');
        std::string_view const line = values.substr(0, end);
        values = end == std::string_view::npos ? std::string_view() : values.substr(end + 1);
        // Only the first '=' splits, so "a=b=c" gives set "a" and value "b=c". Without one, the
        // value must be set empty explicitly, because npos + 1 wraps to 0 and would yield the
        // whole line.
        size_t const equals = line.find('=');
        std::string const set(line.substr(0, equals));
        std::string const value(equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1));
        // One validator serves all lines and both modes, so a valid result also proves that no
        // messages linger from an earlier failure.
        for (bool const stop : { false, true }) {
            bool const valid = validator.Validate(set, value, stop);
            if (valid && !validator.GetErrorMessages().empty())
                std::abort();
        }
    }
    validator.Exit();
    return 0;
}
