/*
 * Checks how the installer turns a command line into arguments, both from plain text and from a
 * packed line. Join and Pack make such lines, Split cuts text into arguments, and
 * InstallerProgram::Arguments accepts either form and reports whether it could read it. A helper
 * builds packed lines with a freely chosen stated length, so the tests can also feed in lines
 * whose number and content disagree.
 */
#include "installer/startup/commandline.h"
#include "installer/startup/installerprogram.h"

#include "groundwork/compress/zzip.h"
#include "groundwork/core/memory.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/text/uucode.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

// "Z", the four digits, and the UU text of the block that `bytes` compress to.
std::string PackedBytes(std::string const& bytes, uint32_t statedLength)
{
    // The stated length is a separate parameter and is never compared with the real size here,
    // which lets a caller build a line with a false number.
    CZZip zip;
    uint32_t length = static_cast<uint32_t>(bytes.size());
    // The compressed block is read back from this same buffer, so it needs room for the input plus
    // the extra bytes the compressor asks for.
    auto* buffer = static_cast<uint8_t*>(xAllocMem(length + zip.ExtraBytesNeededForCompression()));
    std::memcpy(buffer, bytes.data(), length);
    EXPECT_EQ(zip.CompressBuffer(&buffer, length, 1, 0), 1);
    // UU text takes four characters for three bytes plus some line overhead, so twice the length
    // and 64 more leaves enough room even for short input.
    std::vector<char> text(length * 2 + 64);
    uint32_t const written = UUEncode(reinterpret_cast<char const*>(buffer), text.data(), length);
    xFreeMem(buffer);
    char digits[8];
    // The number is padded to four digits: 12 becomes "0012", and the 4001 bytes of the noise case
    // fit without padding.
    std::snprintf(digits, sizeof(digits), "%04u", statedLength);
    return std::string("Z") + digits + std::string(text.data(), written);
}

} // namespace

TEST(InstallerCommandLine, SplitsAtBlanksOnlyWithQuotesAsTheOnlyGrouping)
{
    struct Case {
        std::string text;
        Arguments expected;
    };
    // A quote ends the word before it even without a blank, an empty pair of quotes gives no
    // argument, a tab is an ordinary character, and a backslash does not protect a quote. In the
    // last case the quote therefore ends "x\" and opens a group that runs to the end of the text.
    std::vector<Case> const cases = {
        { "a \"b c\" d", { "a", "b c", "d" } },
        { "ab\"cd\"", { "ab", "cd" } },
        { "a  b", { "a", "b" } },
        { "a \"\" b", { "a", "b" } },
        { "a\tb c", { "a\tb", "c" } },
        { "\"open to the end", { "open to the end" } },
        { "  ", {} },
        { "", {} },
        { "x\\\"y", { "x\\", "y" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(installer::CommandLine::Split(c.text), c.expected) << "[" << c.text << "]";
}

TEST(InstallerCommandLine, JoinedArgumentsSplitBackUnchanged)
{
    // Join leaves out the program name in argv[0], so four entries come back as three arguments.
    char const* argv[] = { "setupdesk", "plain", "with blank", "tab\there" };
    std::string const text = installer::CommandLine::Join(4, argv);
    EXPECT_EQ(installer::CommandLine::Split(text), (Arguments { "plain", "with blank", "tab\there" }));
}

TEST(InstallerCommandLine, APackedLineSplitsLikeThePlainTextItHolds)
{
    HostGlobals globals;
    // Twelve bytes: eleven characters and the zero byte.
    std::string const twelve("a \"b c\" dxy", 11);
    std::string const packed = PackedBytes(twelve + std::string(1, '\0'), 12);
    ASSERT_EQ(packed.substr(0, 5), "Z0012");
    std::vector<std::string> arguments;
    ASSERT_TRUE(installer::InstallerProgram::Arguments(packed, arguments));
    EXPECT_EQ(arguments, installer::CommandLine::Split(twelve));

    // Here Pack itself makes the line, so this also proves that its output has the form Arguments
    // expects.
    std::string const round = installer::CommandLine::Pack("-campaign \"spring 2027\"");
    ASSERT_TRUE(installer::InstallerProgram::Arguments(round, arguments));
    EXPECT_EQ(arguments, (Arguments { "-campaign", "spring 2027" }));
}

TEST(InstallerCommandLine, RefusesPackedLinesThatDoNotHoldExactlyTheirText)
{
    HostGlobals globals;
    std::string const text = std::string("abc") + '\0';
    // A block over 2048 bytes: text that barely compresses.
    std::string noise;
    // A fixed start value gives the same text on every run. The state wraps at 32 bits, and its
    // upper half picks one of 90 characters from '!' to 'z': the first state is 3429651764, its
    // upper half 52332, the remainder 42, and the character 'K'.
    uint32_t state = 7;
    for (int i = 0; i < 4000; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>('!' + (state >> 16) % 90);
    }
    // With the zero byte in place and the true length stated, the size of the block is the only
    // thing wrong in that case.
    noise += '\0';
    struct Case {
        char const* what;
        std::string packed;
    };
    std::vector<Case> const cases = {
        { "stated length too short", PackedBytes(text, 3) },
        { "stated length too long", PackedBytes(text, 5) },
        { "no zero byte", PackedBytes("abcd", 4) },
        { "block over 2048 bytes", PackedBytes(noise, static_cast<uint32_t>(noise.size())) },
        { "not a block", "Z0004" + std::string("$86)C") },
        { "length not digits", "Z00x4abc" },
        { "nothing after the digits", "Z0004" },
        { "too short", "Z00" },
    };
    for (auto const& c : cases) {
        // The list starts with an entry so that the check below proves a refused line empties it,
        // rather than leaving old arguments behind.
        std::vector<std::string> arguments { "stale" };
        EXPECT_FALSE(installer::InstallerProgram::Arguments(c.packed, arguments)) << c.what;
        EXPECT_TRUE(arguments.empty()) << c.what;
    }
    // A plain line beginning with another letter is never unpacked.
    std::vector<std::string> arguments;
    ASSERT_TRUE(installer::InstallerProgram::Arguments("z0004abc", arguments));
    EXPECT_EQ(arguments, (Arguments { "z0004abc" }));
}
